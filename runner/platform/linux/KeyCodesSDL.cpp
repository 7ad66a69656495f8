// SDL scancodes (physical keys) to the runner's key codes: each key reports the code the runner's
// own key table gives that key (Windows virtual-key numbering, with a few keys of their own: F11
// and F12 are 128 and 129, the equals and grave keys report 24 and 50, the keypad's clear key 71,
// the keypad's equals 81). Keys the table does not name are not reported.
#include <SDL.h>

#include "platform/linux/KeyCodesSDL.h"

namespace {

struct KeyCode {
  SDL_Scancode scancode;
  int key;
  int control;  // the control character the key types, or -1 when it types text
};

constexpr int kText = -1;

const KeyCode kKeys[] = {
    {SDL_SCANCODE_RETURN, 13, 13},       {SDL_SCANCODE_ESCAPE, 27, 27},     {SDL_SCANCODE_BACKSPACE, 8, 127},
    {SDL_SCANCODE_TAB, 9, 9},            {SDL_SCANCODE_SPACE, 32, kText},   {SDL_SCANCODE_MINUS, 109, kText},
    {SDL_SCANCODE_EQUALS, 24, kText},    {SDL_SCANCODE_LEFTBRACKET, 219, kText},
    {SDL_SCANCODE_RIGHTBRACKET, 221, kText}, {SDL_SCANCODE_BACKSLASH, 220, kText},
    {SDL_SCANCODE_SEMICOLON, 186, kText}, {SDL_SCANCODE_APOSTROPHE, 222, kText},
    {SDL_SCANCODE_GRAVE, 50, kText},     {SDL_SCANCODE_COMMA, 188, kText},  {SDL_SCANCODE_PERIOD, 190, kText},
    {SDL_SCANCODE_SLASH, 191, kText},    {SDL_SCANCODE_F1, 112, 0},         {SDL_SCANCODE_F2, 113, 0},
    {SDL_SCANCODE_F3, 114, 0},           {SDL_SCANCODE_F4, 115, 0},         {SDL_SCANCODE_F5, 116, 0},
    {SDL_SCANCODE_F6, 117, 0},           {SDL_SCANCODE_F7, 118, 0},         {SDL_SCANCODE_F8, 119, 0},
    {SDL_SCANCODE_F9, 120, 0},           {SDL_SCANCODE_F10, 121, 0},        {SDL_SCANCODE_F11, 128, 0},
    {SDL_SCANCODE_F12, 129, 0},          {SDL_SCANCODE_INSERT, 45, 0},      {SDL_SCANCODE_HOME, 36, 0},
    {SDL_SCANCODE_PAGEUP, 33, 0},        {SDL_SCANCODE_DELETE, 46, 0},      {SDL_SCANCODE_END, 35, 0},
    {SDL_SCANCODE_PAGEDOWN, 34, 0},      {SDL_SCANCODE_RIGHT, 39, 0},       {SDL_SCANCODE_LEFT, 37, 0},
    {SDL_SCANCODE_DOWN, 40, 0},          {SDL_SCANCODE_UP, 38, 0},          {SDL_SCANCODE_NUMLOCKCLEAR, 71, 0},
    {SDL_SCANCODE_KP_DIVIDE, 111, kText}, {SDL_SCANCODE_KP_MULTIPLY, 106, kText},
    {SDL_SCANCODE_KP_MINUS, 109, kText}, {SDL_SCANCODE_KP_PLUS, 107, kText}, {SDL_SCANCODE_KP_ENTER, 13, 0},
    {SDL_SCANCODE_KP_PERIOD, 110, kText}, {SDL_SCANCODE_KP_EQUALS, 81, kText},
    {SDL_SCANCODE_KP_0, 96, kText},      {SDL_SCANCODE_KP_1, 97, kText},    {SDL_SCANCODE_KP_2, 98, kText},
    {SDL_SCANCODE_KP_3, 99, kText},      {SDL_SCANCODE_KP_4, 100, kText},   {SDL_SCANCODE_KP_5, 101, kText},
    {SDL_SCANCODE_KP_6, 102, kText},     {SDL_SCANCODE_KP_7, 103, kText},   {SDL_SCANCODE_KP_8, 104, kText},
    {SDL_SCANCODE_KP_9, 105, kText},     {SDL_SCANCODE_LSHIFT, 160, kText}, {SDL_SCANCODE_RSHIFT, 161, kText},
    {SDL_SCANCODE_LCTRL, 162, kText},    {SDL_SCANCODE_RCTRL, 163, kText},  {SDL_SCANCODE_LALT, 164, kText},
    {SDL_SCANCODE_RALT, 165, kText},     {SDL_SCANCODE_LGUI, 91, kText},    {SDL_SCANCODE_RGUI, 92, kText},
};

struct Table {
  int key[SDL_NUM_SCANCODES];
  int control[SDL_NUM_SCANCODES];
  Table() {
    for (int i = 0; i < SDL_NUM_SCANCODES; ++i) key[i] = control[i] = -1;
    for (int i = 0; i < 26; ++i) {
      key[SDL_SCANCODE_A + i] = 'A' + i;
      control[SDL_SCANCODE_A + i] = kText;
    }
    for (int i = 0; i < 9; ++i) {
      key[SDL_SCANCODE_1 + i] = '1' + i;
      control[SDL_SCANCODE_1 + i] = kText;
    }
    key[SDL_SCANCODE_0] = '0';
    control[SDL_SCANCODE_0] = kText;
    for (const KeyCode& k : kKeys) {
      key[k.scancode] = k.key;
      control[k.scancode] = k.control;
    }
  }
};

}  // namespace

int RunnerKeyFromScancode(int scancode, int* control) {
  static const Table table;
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return -1;
  *control = table.control[scancode];
  return table.key[scancode];
}
