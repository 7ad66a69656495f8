// The debug overlay oDebug: while debugOn is true, lines of developer information in the GUI layer
// and cheat keys that fill the skill energies and add coins and stars to the run. debugOn starts
// false and nothing sets it, so in normal play the object does nothing.
#include "game/GameApi.h"

namespace {

const kql::Var lineone("lineone");
const kql::Var linetwo("linetwo");
const kql::Var linethree("linethree");
const kql::Var linefour("linefour");
const kql::Var linefive("linefive");
const kql::Var linesix("linesix");
const kql::Var debugOn("debugOn");
const kql::Var debugtext("debugtext");

const kql::Var energyAttack("energyAttack");
const kql::Var energyDefense("energyDefense");
const kql::Var energySupport("energySupport");
const kql::Var coinsCollected("coinsCollected");
const kql::Var powerCollected("powerCollected");
const kql::Var generations("generations");
const kql::Var equippedAttackNo("equippedAttackNo");
const kql::Var equippedDefenseNo("equippedDefenseNo");
const kql::Var equippedSupportNo("equippedSupportNo");
const kql::Var attackLevels("attackLevels");
const kql::Var defenseLevels("defenseLevels");
const kql::Var supportLevels("supportLevels");
const kql::Var fps("fps");
const kql::Var room_speed("room_speed");
const kql::Var shouldIBuild("shouldIBuild");
const kql::Var shouldIDestroy("shouldIDestroy");

constexpr int kF1 = 112, kF2 = 113, kF3 = 114, kKey9 = 57, kKey0 = 48;
constexpr double kLineHeight = 20;

bool Pressed(const kql::Self& s, int key) { return kql::Truth(s.call(fn::keyboard_check_pressed, key)); }

kql::Value Str(const kql::Self& s, const kql::Value& v) { return s.call(fn::string, v); }

// The level of the equipped skill of one kind, from the permanent record.
kql::Value EquippedLevel(const kql::Self& s, const kql::Var& levels, const kql::Var& equipped) {
  return s.getAt(obj::oPermanentRecord, levels, kql::Int(s.get(obj::oPermanentRecord, equipped)));
}

}  // namespace

KQL_EVENT_FN(kql_Object_oDebug_Create_0) {
  kql::Self s(self, other);
  s.set(lineone, kql::Bool(true));
  s.set(linetwo, kql::Bool(false));
  s.set(linethree, kql::Bool(false));
  s.set(linefour, kql::Bool(false));
  s.set(linefive, kql::Bool(true));
  s.set(linesix, kql::Bool(false));
  s.set(debugOn, kql::Bool(false));
}

// The cheat keys, each tested on its own: several pressed in one step all take effect.
KQL_EVENT_FN(kql_Object_oDebug_Step_0) {
  kql::Self s(self, other);
  if (!kql::Truth(s.get(debugOn))) return;
  constexpr int store = obj::oDataStore;
  if (Pressed(s, kF1)) s.set(store, energyAttack, 100.0);
  if (Pressed(s, kF2)) s.set(store, energyDefense, 100.0);
  if (Pressed(s, kF3)) s.set(store, energySupport, 100.0);
  if (Pressed(s, kKey9)) s.set(store, coinsCollected, s.get(store, coinsCollected) + 8);
  if (Pressed(s, kKey0)) s.set(store, powerCollected, s.get(store, powerCollected) + 256);
}

// The lines that are switched on, 20 pixels apart from y 20; a line that is off takes no room.
KQL_EVENT_FN(kql_Object_oDebug_Draw_64) {
  kql::Self s(self, other);
  if (!kql::Truth(s.get(debugOn))) return;
  s.call(fn::draw_set_colour, 0xFFFFFF);
  s.call(fn::draw_set_alpha, 1);
  s.call(fn::draw_set_font, font::fntHud);
  s.call(fn::draw_set_halign, 0);
  double offset = kLineHeight;
  auto line = [&](const kql::Value& text) {
    s.set(debugtext, Str(s, text));
    s.call(fn::draw_text, 0, offset, s.get(debugtext));
    offset += kLineHeight;
  };
  if (kql::Truth(s.get(lineone)))
    line(kql::Text("FPS:") + Str(s, s.builtin(fps)) + kql::Text(" ROOM SPEED: ") + Str(s, s.builtin(room_speed)));
  if (kql::Truth(s.get(linetwo))) {
    const kql::Value cell = s.script(kql_Script_FindTolvicGridLoc);
    line(kql::Text("TVQ X:") + Str(s, s.call(fn::array_get, cell, 0)) + kql::Text(" TVQ Y: ") +
         Str(s, s.call(fn::array_get, cell, 1)));
  }
  if (kql::Truth(s.get(linethree)))
    line(kql::Text("BUILD:") + Str(s, s.get(obj::oWallBuilder, shouldIBuild)) + kql::Text(" WALL 0:") +
         Str(s, s.script(kql_Script_CheckForWallsAt, 0)));
  if (kql::Truth(s.get(linefour)))
    line(kql::Text("DESTROY:") + Str(s, s.get(obj::oWallBuilder, shouldIDestroy)) + kql::Text(" WALL 27:") +
         Str(s, s.script(kql_Script_CheckForWallsAt, 27)));
  if (kql::Truth(s.get(linefive))) line(kql::Text("GEN:") + Str(s, s.get(obj::oDataStore, generations)));
  if (kql::Truth(s.get(linesix)))
    line(kql::Text("A:") + Str(s, EquippedLevel(s, attackLevels, equippedAttackNo)) + kql::Text(" D:") +
         Str(s, EquippedLevel(s, defenseLevels, equippedDefenseNo)) + kql::Text(" S:") +
         Str(s, EquippedLevel(s, supportLevels, equippedSupportNo)));
}
