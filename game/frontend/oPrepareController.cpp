// The hub controller oPrepareController: turns the keys into one press flag per step, keeps which
// of the hub's screens is open, moves the menu positions the cursors follow, equips skills on the
// loadout screen, buys upgrades with stars, shows and hides the screens' layer pairs, raises the
// exit prompt, dismisses pop-ups and starts the next run. Choices go straight into the permanent
// record; the saver writes it when a save is requested.
#include <algorithm>

#include "Hub.h"
#include "MenuPresses.h"

namespace {

using namespace hub;
using frontend::MenuPresses;

// The two layers of each sub-screen, by base menu entry.
const char* const kLayers[5][2] = {
    {"layerLoadoutInstances", "layerLoadoutAssets"},
    {"layerUpgradeInstances", "layerUpgradeAssets"},
    {"layerStatsInstances", "layerStatsAssets"},
    {"layerCosmeticsInstances", "layerCosmeticsAssets"},
    {"layerCharacterInstances", "layerCharacterAssets"},
};
enum Screen { kLoadout, kUpgrade, kStats, kCosmetics, kCharacter, kStartRun };
const kql::Var* const kOpenFlags[5] = {&inLoadout, &inUpgrade, &inStats, &inCosmetics, &inCharacter};
constexpr double kMaxLevel = 8;

bool Exists(const kql::Self& s, int object) { return kql::Gt(kql::Num(s.call(fn::instance_number, object)), 0); }
double Field(const kql::Self& s, const kql::Var& v) { return kql::Num(s.get(v)); }
void Add(const kql::Self& s, const kql::Var& v, double d) { s.set(v, Field(s, v) + d); }

// Out-of-range positions wrap around their menu.
void Wrap(const kql::Self& s, const kql::Var& v, double last) {
  const double p = Field(s, v);
  if (kql::Lt(p, 0)) s.set(v, last);
  else if (kql::Gt(p, last)) s.set(v, 0);
}

void ShowExitPrompt(const kql::Self& s, bool visible) {
  s.call(fn::layer_set_visible, "instExitPrompt", kql::Bool(visible));
}

void Open(const kql::Self& s, Screen screen) {
  Play(s, kAccept);
  for (const char* layer : kLayers[screen]) s.call(fn::layer_set_visible, layer, kql::Bool(true));
  SetFlag(s, inBaseMenu, false);
  SetFlag(s, *kOpenFlags[screen], true);
}

void Close(const kql::Self& s, Screen screen, bool save) {
  Play(s, kBack);
  if (save) RequestSave(s);
  for (const char* layer : kLayers[screen]) s.call(fn::layer_set_visible, layer, kql::Bool(false));
  SetFlag(s, inBaseMenu, true);
  SetFlag(s, *kOpenFlags[screen], false);
}

// Every step a row is being changed, each slot's equipped number is kept within 0 to the slot's
// unlocked maximum, cycling past either end. A maximum above 3 counts as 3: there are four skills.
void CycleEquipped(const kql::Self& s) {
  for (SlotNo n : {kAttack, kDefense, kSupport}) {
    const Slot& slot = SlotOf(n);
    const double most = std::min(kql::Num(s.get(obj::oPermanentRecord, slot.unlocked)), 3.0);
    const double no = kql::Num(s.get(obj::oPermanentRecord, slot.equippedNo));
    if (kql::Lt(no, 0)) s.set(obj::oPermanentRecord, slot.equippedNo, most);
    else if (kql::Gt(no, most)) s.set(obj::oPermanentRecord, slot.equippedNo, 0.0);
  }
}

void ChangeLoadout(const kql::Self& s, const MenuPresses& p) {
  const Slot& slot = SlotOf(SlotOfRow(s.get(loadoutMenuPosition)));
  const double no = kql::Num(s.get(obj::oPermanentRecord, slot.equippedNo));
  if (p.back || p.confirm) {
    SetFlag(s, loadoutChangingOption, false);
    RequestSave(s);
    Play(s, kBack);
  } else if (p.up || p.left) {
    Play(s, kMove);
    s.set(obj::oPermanentRecord, slot.equippedNo, no - 1);
  } else if (p.down || p.right) {
    Play(s, kMove);
    s.set(obj::oPermanentRecord, slot.equippedNo, no + 1);
  }
  CycleEquipped(s);
}

// The upgrade of the row's equipped skill: 2^(level + 3) stars, never past level 8.
void Purchase(const kql::Self& s) {
  const Slot& slot = SlotOf(SlotOfRow(s.get(upgradeMenuPosition)));
  const int no = Equipped(s, slot);
  const double level = kql::Num(s.getAt(obj::oPermanentRecord, slot.levels, no));
  const double cost = kql::Num(s.call(fn::power, 2, level + 3));
  const double have = kql::Num(s.get(obj::oPermanentRecord, stars));
  if (kql::Ge(have, cost) && kql::Lt(level, kMaxLevel)) {
    Play(s, kAccept);
    s.set(obj::oPermanentRecord, stars, have - cost);
    s.setAt(obj::oPermanentRecord, slot.levels, no, kql::Real(level + 1));
    RequestSave(s);
  } else {
    Play(s, kRefused);
  }
}

// The press for the state in force; false when it closed the exit prompt, which ends the step.
bool FirstDispatch(const kql::Self& s, const MenuPresses& p) {
  if (Flag(s, exitPromptUp)) {
    const bool quit = kql::Truth(s.get(exitPromptPosition));
    if (p.left || p.right) {
      Play(s, kMove);
      s.set(exitPromptPosition, quit ? 0 : 1);
    } else if (p.confirm && quit) {
      Play(s, kAccept);
      s.call(fn::game_end);
    } else if (p.back || p.confirm) {
      SetFlag(s, exitPromptUp, false);
      Play(s, kBack);
      ShowExitPrompt(s, false);
      SetFlag(s, inBaseMenu, true);
      return false;
    }
  } else if (Flag(s, inBaseMenu)) {
    if (p.up) Play(s, kMove), Add(s, baseMenuPosition, -1);
    else if (p.down) Play(s, kMove), Add(s, baseMenuPosition, 1);
  } else if (Flag(s, inLoadout) && Flag(s, loadoutChangingOption)) {
    ChangeLoadout(s, p);
  } else if (Flag(s, inLoadout)) {
    if (p.confirm) SetFlag(s, loadoutChangingOption, true), Play(s, kAccept);
    else if (p.up) Add(s, loadoutMenuPosition, -1), Play(s, kMove);
    else if (p.down) Add(s, loadoutMenuPosition, 1), Play(s, kMove);
  } else if (Flag(s, inUpgrade)) {
    if (p.up) Add(s, upgradeMenuPosition, -1), Play(s, kMove);
    else if (p.down) Add(s, upgradeMenuPosition, 1), Play(s, kMove);
    else if (p.confirm) Purchase(s);
  }
  return true;
}

// Opening and closing screens, the exit prompt, the start of the run and the pop-ups' dismissal:
// the first row that applies.
void SecondDispatch(const kql::Self& s, const MenuPresses& p, bool wasChanging) {
  const bool base = Flag(s, inBaseMenu);
  const int entry = kql::CaseOf(s.get(baseMenuPosition), 6);
  const bool pick = base && p.confirm;
  const double unlocked = kql::Num(s.get(obj::oPermanentRecord, charactersUnlocked));
  if (pick && entry == kStartRun) {
    Play(s, kAccept);
    s.call(fn::instance_create_layer, 0, 0, "layerTransitions", obj::oTransToPlay);
  } else if (pick && entry == kCharacter && kql::Gt(unlocked, 0)) {
    Open(s, kCharacter);
  } else if (pick && entry == kCharacter && kql::Lt(unlocked, 1)) {
    s.script(kql_Script_MessagePopup, "NOTICE:", "Extra characters unlock at 256 coins!");
    SetFlag(s, inBaseMenu, false);
  } else if (base && p.back) {
    SetFlag(s, exitPromptUp, true);
    SetFlag(s, inBaseMenu, false);
    s.set(exitPromptPosition, 0);
    Play(s, kBack);
    ShowExitPrompt(s, true);
  } else if (!base && Flag(s, inCharacter) && p.back) {
    Close(s, kCharacter, true);
  } else if (pick && entry == kCosmetics) {
    Open(s, kCosmetics);
  } else if (!base && Flag(s, inCosmetics) && p.back) {
    Close(s, kCosmetics, true);
  } else if (pick && entry == kUpgrade) {
    Open(s, kUpgrade);
  } else if (!base && Flag(s, inUpgrade) && p.back) {
    Close(s, kUpgrade, false);
  } else if (pick && entry == kLoadout) {
    Open(s, kLoadout);
    SetFlag(s, loadoutChangingOption, false);
  } else if (!base && Flag(s, inLoadout) && p.back && !wasChanging) {
    Close(s, kLoadout, false);
    SetFlag(s, loadoutChangingOption, false);
  } else if (pick && entry == kStats) {
    Open(s, kStats);
  } else if (!base && Flag(s, inStats) && p.back) {
    Close(s, kStats, false);
  } else if (Exists(s, obj::oUnlockPopup) && (p.confirm || p.back)) {
    s.call(fn::instance_destroy, obj::oUnlockPopup);
    SetFlag(s, inBaseMenu, true);
  } else if (Exists(s, obj::oMessagePopup) && (p.confirm || p.back)) {
    s.call(fn::instance_destroy, obj::oMessagePopup);
    SetFlag(s, inBaseMenu, true);
  }
}

}  // namespace

KQL_EVENT_FN(kql_Object_oPrepareController_Create_0) {
  kql::Self s(self, other);
  for (const kql::Var* v : {&baseMenuPosition, &loadoutMenuPosition, &upgradeMenuPosition, &exitPromptPosition})
    s.set(*v, 0);
  SetFlag(s, inBaseMenu, true);
  for (const kql::Var* v : {&inCosmetics, &inLoadout, &loadoutChangingOption, &inUpgrade, &inStats, &inCharacter,
                            &exitPromptUp})
    SetFlag(s, *v, false);
  frontend::ClearMenuPresses(s);
}

KQL_EVENT_FN(kql_Object_oPrepareController_Step_1) { frontend::SetMenuPresses(kql::Self(self, other)); }

// Nothing while a run is starting; no base menu while a pop-up is shown.
KQL_EVENT_FN(kql_Object_oPrepareController_Step_0) {
  kql::Self s(self, other);
  if (Exists(s, obj::oTransToPlay)) return;
  if (Exists(s, obj::oUnlockPopup)) SetFlag(s, inBaseMenu, false);
  if (Exists(s, obj::oMessagePopup)) SetFlag(s, inBaseMenu, false);
  const MenuPresses p = frontend::ReadMenuPresses(s);
  const bool wasChanging = Flag(s, loadoutChangingOption);
  if (!FirstDispatch(s, p)) return;
  Wrap(s, baseMenuPosition, 5);
  Wrap(s, loadoutMenuPosition, 2);
  Wrap(s, upgradeMenuPosition, 2);
  SecondDispatch(s, p, wasChanging);
}
