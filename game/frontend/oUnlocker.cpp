// The hub's unlocker oUnlocker: turns banked coins into unlocks along a fixed ladder, one unlock
// pop-up at a time in ladder order, each unlock's effect applied when its pop-up appears; the
// second character comes with a message pop-up at 40 coins.
#include "Hub.h"

namespace {

using namespace hub;

const kql::Var whichUnlock("whichUnlock");
const kql::Var room_width("room_width");
const kql::Var room_height("room_height");
const kql::Var unlockedAttacks("unlockedAttacks");
const kql::Var unlockedDefenses("unlockedDefenses");
const kql::Var unlockedSupport("unlockedSupport");

constexpr double kLastUnlock = 16;
constexpr double kCharactersAt = 40;
constexpr int kCharactersBefore = 11;  // the characters' test comes after unlock 10

// Unlock k: its coin threshold, and the palette it allows or (palette 0) the equipment set.
struct Rung {
  double coins;
  int palette;
  int equipmentSet;
};
const Rung kLadder[17] = {
    {1, 2, 0},   {2, 0, 1},   {4, 3, 0},   {8, 4, 0},   {16, 5, 0},   {32, 0, 2},   {64, 6, 0},
    {96, 7, 0},  {128, 8, 0}, {192, 9, 0}, {256, 0, 3}, {384, 10, 0}, {512, 11, 0}, {640, 12, 0},
    {768, 13, 0}, {896, 14, 0}, {1024, 15, 0},
};

bool PopupShown(const kql::Self& s) { return kql::Gt(kql::Num(s.call(fn::instance_number, obj::oUnlockPopup)), 0); }

void Announce(const kql::Self& s, int k) {
  const int popup = kql::Int(s.call(fn::instance_create_layer, s.builtin(room_width) / kql::Real(2),
                                    s.builtin(room_height) / kql::Real(2), "layerPopups", obj::oUnlockPopup));
  s.set(popup, whichUnlock, kql::Real(k));
  const Rung& r = kLadder[k];
  if (r.palette > 0) {
    s.set(obj::oPermanentRecord, tolvicMaxPals, kql::Real(r.palette));
  } else {
    for (const kql::Var* v : {&unlockedAttacks, &unlockedDefenses, &unlockedSupport})
      s.set(obj::oPermanentRecord, *v, kql::Real(r.equipmentSet));
  }
}

}  // namespace

// Whatever the ladder offers while no unlock pop-up is shown; once every unlock has been
// announced the unlocker removes itself (the rest of the step still runs).
KQL_EVENT_FN(kql_Object_oUnlocker_Step_0) {
  kql::Self s(self, other);
  const double last = kql::Num(s.get(obj::oPermanentRecord, lastUnlock));
  if (kql::Ge(last, kLastUnlock)) s.call(fn::instance_destroy);
  const double banked = kql::Num(s.get(obj::oPermanentRecord, coins));
  for (int k = 0; k < 17; ++k) {
    if (k == kCharactersBefore && !PopupShown(s) && kql::Ge(banked, kCharactersAt) &&
        kql::Eq(kql::Num(s.get(obj::oPermanentRecord, charactersUnlocked)), 0)) {
      s.script(kql_Script_MessagePopup, "UNLOCK:", "Characters have been unlocked!");
      s.set(obj::oPermanentRecord, charactersUnlocked, 1.0);
    }
    if (!PopupShown(s) && kql::Ge(banked, kLadder[k].coins) && kql::Lt(last, k)) Announce(s, k);
  }
}
