// The options screen's controller oOptionsController: the menu of the two volumes, the window size
// and its apply entry, leaving and erasing the save; the exit prompt and the really-prompt asked
// before applying a window size or erasing. The press flags are the hub's.
#include "Hub.h"
#include "MenuPresses.h"

namespace {

using namespace hub;
using frontend::MenuPresses;

const kql::Var menuPosition("menuPosition");
const kql::Var reallyPromptUp("reallyPromptUp");
const kql::Var reallyPromptPosition("reallyPromptPosition");
const kql::Var musicVolume("musicVolume");
const kql::Var sfxVolume("sfxVolume");
const kql::Var currentChoice("currentChoice");
const kql::Var maxChoices("maxChoices");
const kql::Var resolutionNumber("resolutionNumber");
const kql::Global room_from("room_from");

enum Entry { kMusic, kEffects, kWindowSize, kApply, kLeave, kErase };

void ShowLayer(const kql::Self& s, const char* layer, bool visible) {
  s.call(fn::layer_set_visible, layer, kql::Bool(visible));
}

// A volume one up or down, cycling through 0 to 10; the group's gain and the bar follow.
void StepVolume(const kql::Self& s, const kql::Var& volume, int group, int bar, double by) {
  double v = kql::Num(s.get(obj::oSoundControl, volume)) + by;
  if (kql::Gt(v, 10)) v = 0;
  else if (kql::Lt(v, 0)) v = 10;
  s.set(obj::oSoundControl, volume, v);
  s.call(fn::audio_group_set_gain, group, v / 10, 1);
  s.set(bar, currentLevel, v);
}

void ExitPrompt(const kql::Self& s, const MenuPresses& p) {
  const bool leave = kql::Truth(s.get(exitPromptPosition));
  if (p.left || p.right) {
    Play(s, kMove);
    s.set(exitPromptPosition, leave ? 0 : 1);
  } else if (p.confirm && leave) {
    Play(s, kAccept);
    ShowLayer(s, "instExitPrompt", false);
    s.call(fn::room_goto, rm::roomTitleScreen);
  } else if (p.back || p.confirm) {
    SetFlag(s, exitPromptUp, false);
    Play(s, kBack);
    ShowLayer(s, "instExitPrompt", false);
  }
}

// Yes applies the entry that opened the prompt and asks for a save.
void ReallyPrompt(const kql::Self& s, const MenuPresses& p) {
  const bool yes = kql::Truth(s.get(reallyPromptPosition));
  if (p.left || p.right) {
    Play(s, kMove);
    s.set(reallyPromptPosition, yes ? 0 : 1);
  } else if (p.confirm && yes) {
    Play(s, kAccept);
    ShowLayer(s, "instReallyPrompt", false);
    const int entry = kql::CaseOf(s.get(menuPosition), 6);
    if (entry == kApply) {
      s.set(obj::oPermanentRecord, resolutionNumber, s.get(obj::oOptionsResolutionText, currentChoice));
      s.script(kql_Script_ChangeResolution, s.get(obj::oPermanentRecord, resolutionNumber));
    }
    if (entry == kErase) s.script(kql_Script_EraseAllSaveData);
    RequestSave(s);
    SetFlag(s, reallyPromptUp, false);
  } else if (p.back || p.confirm) {
    SetFlag(s, reallyPromptUp, false);
    Play(s, kBack);
    ShowLayer(s, "instReallyPrompt", false);
  }
}

void OpenReallyPrompt(const kql::Self& s) {
  s.set(reallyPromptPosition, 0);
  SetFlag(s, reallyPromptUp, true);
  Play(s, kAccept);
  ShowLayer(s, "instReallyPrompt", true);
}

void Menu(const kql::Self& s, const MenuPresses& p) {
  if (p.up) s.set(menuPosition, kql::Num(s.get(menuPosition)) - 1), Play(s, kMove);
  else if (p.down) s.set(menuPosition, kql::Num(s.get(menuPosition)) + 1), Play(s, kMove);
  const int entry = kql::CaseOf(s.get(menuPosition), 6);
  const double by = p.left ? -1 : p.right ? 1 : 0;
  if (entry == kMusic && by != 0) {
    Play(s, kAccept);  // before the change, at the old music volume
    StepVolume(s, musicVolume, 1, obj::oOptionsVolumeMusic, by);
  }
  if (entry == kEffects && by != 0) {
    StepVolume(s, sfxVolume, 2, obj::oOptionsVolumeSFX, by);
    Play(s, kAccept);  // after the change, heard at the new effects volume
  }
  if (entry == kWindowSize) {
    constexpr int text = obj::oOptionsResolutionText;
    const double choice = kql::Num(s.get(text, currentChoice)) + by;
    const double most = kql::Num(s.get(text, maxChoices));
    s.set(text, currentChoice, kql::Lt(choice, 0) ? most : kql::Gt(choice, most) ? 0 : choice);
  }
  if ((entry == kApply || entry == kErase) && p.confirm) OpenReallyPrompt(s);
  if (p.back || (entry == kLeave && p.confirm)) {
    s.set(exitPromptPosition, 0);
    SetFlag(s, exitPromptUp, true);
    Play(s, kBack);
    ShowLayer(s, "instExitPrompt", true);
  }
}

}  // namespace

// The title screen's cursor comes back to its options entry.
KQL_EVENT_FN(kql_Object_oOptionsController_Create_0) {
  kql::Self s(self, other);
  s.setGlobal(room_from, kql::Real(rm::roomOptions));
  s.set(menuPosition, 0);
  SetFlag(s, exitPromptUp, false);
  s.set(exitPromptPosition, 0);
  SetFlag(s, reallyPromptUp, false);
  s.set(reallyPromptPosition, 1);
  frontend::ClearMenuPresses(s);
}

KQL_EVENT_FN(kql_Object_oOptionsController_Step_1) { frontend::SetMenuPresses(kql::Self(self, other)); }

KQL_EVENT_FN(kql_Object_oOptionsController_Step_0) {
  kql::Self s(self, other);
  const MenuPresses p = frontend::ReadMenuPresses(s);
  if (Flag(s, exitPromptUp)) ExitPrompt(s, p);
  else if (Flag(s, reallyPromptUp)) ReallyPrompt(s, p);
  else Menu(s, p);
  const double at = kql::Num(s.get(menuPosition));
  if (kql::Lt(at, 0)) s.set(menuPosition, 5);
  else if (kql::Gt(at, 5)) s.set(menuPosition, 0);
}
