// Message boxes over SDL (System.h): the blocking box of the modal message, and the box of the
// asynchronous dialogs, shown on a thread of its own that leaves its answer for the main thread.
//
// SDL's message box opens its own connection to the display and runs its own event loop, so it
// needs neither the main thread nor the game's window; the thread only touches plain bytes. SDL
// shows the box in a process of its own (its X11 box in a fork, or zenity), which the box's thread
// forks and reaps: each box is counted up until its thread is out of SDL, so the end waits for it,
// and the thread is marked while in SDL, so the end knows its children for the box's processes.
// SDL keeps a thread's error text (set when the box's process dies) in storage it frees by itself
// only for the threads it starts: a box's thread gives it back before it counts itself down, so
// neither a normal end nor a signal's leaves it behind.
#include <SDL.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "core/RuntimeMode.h"
#include "core/Thread.h"
#include "platform/Events.h"
#include "platform/GLContext.h"
#include "platform/System.h"
#include "platform/linux/ChildProcesses.h"

namespace {

// kIdle: no box; kOpen: a box is up; kAnswered: its answer waits in g_Answer.
enum { kIdle, kOpen, kAnswered };
std::atomic<int> g_State{kIdle};
std::atomic<int> g_Answer{-1};

}  // namespace

// The blocking box is shown on a thread of its own while the caller waits for it or for a quit
// signal: SDL waits for its box without end (it retries its wait when a signal interrupts it), so
// on a signal the box's processes are ended and the caller goes on without the box's answer.
bool Platform_ShowMessageBox(const char* title, const char* text) {
  struct Box {
    std::string title, text;
    std::atomic<int> result{-2};  // -2 while up, then SDL's result
  };
  auto box = std::make_shared<Box>();
  box->title = title != nullptr ? title : "";
  box->text = text != nullptr ? text : "";
  ChildProcesses_BoxOpened();
  std::thread([box] {
    Thread_ForbidStrings();
    ChildProcesses_BoxShowing();
    const int result =
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, box->title.c_str(), box->text.c_str(), nullptr);
    SDL_TLSCleanup();
    ChildProcesses_BoxClosed();
    box->result.store(result);
  }).detach();
  while (box->result.load() == -2) {
    if (Platform_QuitSignalled()) {
      Platform_EndChildProcesses();
      return true;
    }
    SDL_Delay(20);
  }
  return box->result.load() == 0;
}

bool Platform_OpenMessageBox(const char* title, const char* text, const char* const* buttons, int count) {
  if (count < 1 || count > 3 || !Platform_HasRealDisplay() || g_bHeadless) return false;
  int idle = kIdle;
  if (!g_State.compare_exchange_strong(idle, kOpen)) return false;
  struct Box {
    std::string title, text, labels[3];
    int count;
  };
  auto* box = new Box{title != nullptr ? title : "", text != nullptr ? text : "", {}, count};
  for (int i = 0; i < count; ++i) box->labels[i] = buttons[i] != nullptr ? buttons[i] : "";
  ChildProcesses_BoxOpened();
  std::thread([box] {
    Thread_ForbidStrings();
    ChildProcesses_BoxShowing();
    SDL_MessageBoxButtonData data[3] = {};
    // SDL lays buttons out in array order; the ids are the indices the caller gave.
    for (int i = 0; i < box->count; ++i) {
      data[i].buttonid = i;
      data[i].text = box->labels[i].c_str();
    }
    data[0].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    data[box->count - 1].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    const SDL_MessageBoxData message{SDL_MESSAGEBOX_INFORMATION, nullptr, box->title.c_str(), box->text.c_str(),
                                     box->count, data, nullptr};
    int chosen = -1;
    if (SDL_ShowMessageBox(&message, &chosen) != 0 || chosen < 0 || chosen >= box->count) chosen = box->count - 1;
    SDL_TLSCleanup();
    delete box;
    ChildProcesses_BoxClosed();
    g_Answer.store(chosen);
    g_State.store(kAnswered);
  }).detach();
  return true;
}

int Platform_TakeMessageBoxAnswer() {
  int answered = kAnswered;
  if (!g_State.compare_exchange_strong(answered, kIdle)) return -1;
  return g_Answer.exchange(-1);
}
