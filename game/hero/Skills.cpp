// The slot table and the rules the skill activators, the bars and the skill objects share (see
// Skills.h).
#include "Skills.h"

#include "game/Play.h"

namespace skills {
namespace {

// The activator's own field: the equipped skill number fixed in ActivatorCreate, used by
// ActivatorStep to choose the skill entry and by ActivatorDraw as the icon's frame.
const kql::Var whichSkill("whichSkill");
const kql::Var energyAttack("energyAttack");
const kql::Var energyAttackMax("energyAttackMax");
const kql::Var energyAttackOn("energyAttackOn");
const kql::Var energyDefense("energyDefense");
const kql::Var energyDefenseMax("energyDefenseMax");
const kql::Var energyDefenseOn("energyDefenseOn");
const kql::Var energySupport("energySupport");
const kql::Var energySupportMax("energySupportMax");
const kql::Var energySupportOn("energySupportOn");
const kql::Var equippedAttackNo("equippedAttackNo");
const kql::Var equippedDefenseNo("equippedDefenseNo");
const kql::Var equippedSupportNo("equippedSupportNo");
const kql::Var attackEquipped("attackEquipped");
const kql::Var defenseEquipped("defenseEquipped");
const kql::Var supportEquipped("supportEquipped");
const kql::Var attackUsed("attackUsed");
const kql::Var defenseUsed("defenseUsed");
const kql::Var supportUsed("supportUsed");
const kql::Var attackLevels("attackLevels");
const kql::Var defenseLevels("defenseLevels");
const kql::Var supportLevels("supportLevels");
const kql::Var id("id");
// When this global is false, ReportBigKnockOut returns before any other test.
const kql::Global steam_api("steam_api");

constexpr const char* kEnemies = "layerEnemies";
constexpr const char* kTolvic = "layerTolvic";
constexpr int kRun = obj::oDataStore;
constexpr int kRecord = obj::oPermanentRecord;
// The bar's palette row while a sustained skill of the slot runs; BarDraw prefers it over the
// slot's fullPalette and over row 0.
constexpr int kActivePalette = 4;

// Indexed by SlotNo, with each slot's skills indexed by skill number. For example, attack skill 1
// (oLaserBeam) is made on the enemies' layer, aimed and sustained, while attack skill 2
// (oTornadoMaker) is neither, so firing it empties the bar at once.
const Slot kSlots[3] = {
    {hero::key_attack, energyAttack, energyAttackMax, energyAttackOn, equippedAttackNo, attackEquipped, attackUsed,
     attackLevels, 1,
     {{obj::oEmergencyAttackShot, kEnemies, true, false},
      {obj::oLaserBeam, kEnemies, true, true},
      {obj::oTornadoMaker, kEnemies, false, false},
      {obj::oFireball, kEnemies, true, false}}},
    {hero::key_defend, energyDefense, energyDefenseMax, energyDefenseOn, equippedDefenseNo, defenseEquipped,
     defenseUsed, defenseLevels, 2,
     {{obj::oEmergencyDefenseShield, kTolvic, false, true},
      {obj::oDefenseExplode, kTolvic, false, false},
      {obj::oFirewallMaker, kTolvic, false, true},
      {obj::oDefenseSwordShield, kTolvic, false, true}}},
    {hero::key_support, energySupport, energySupportMax, energySupportOn, equippedSupportNo, supportEquipped,
     supportUsed, supportLevels, 3,
     {{obj::oEmergencySupportTeleport, kEnemies, false, false},
      {obj::oSupportInvisible, kTolvic, false, true},
      {obj::oMagnet, kTolvic, false, true},
      {obj::oSupportFreeze, kTolvic, false, true}}},
};

double Field(const kql::Self& s, int target, const kql::Var& v) { return kql::Num(s.get(target, v)); }

// The skill number a value names: 0 to 3, and 0 for anything else (only a hand-edited save holds
// another equipped number), so the four-entry tables are never read past their end.
int SkillNumber(const kql::Value& v) {
  const int k = kql::CaseOf(v, 4);
  return k < 0 ? 0 : k;
}

}  // namespace

// n is used as an index unchecked, so it must be kAttack, kDefense or kSupport.
const Slot& SlotOf(SlotNo n) { return kSlots[n]; }

void ActivatorCreate(const kql::Self& s, SlotNo n) {
  const Slot& slot = kSlots[n];
  // The parent's Create runs first; only then is the skill chosen and counted.
  s.inherited();
  const int k = SkillNumber(s.get(kRecord, slot.equippedNo));
  s.set(whichSkill, k);
  // This counts the run's start with that skill. For example, equipped number 2 gives whichSkill 2
  // and adds 1 to equipCounts[2].
  s.setAt(kRecord, slot.equipCounts, k, s.getAt(kRecord, slot.equipCounts, k) + 1);
}

// The activators test neither the pause nor the hero's death: the controller's key flags, set in
// this frame's Begin Step, already hold them back.
void ActivatorStep(const kql::Self& s, SlotNo n) {
  const Slot& slot = kSlots[n];
  if (!kql::Truth(s.get(obj::oController, slot.key))) return;
  // A slot fires only when full. For example, energy 9 of maximum 10 returns here.
  if (kql::Lt(Field(s, kRun, slot.energy), Field(s, kRun, slot.energyMax))) return;
  s.set(kRun, slot.energyOn, kql::Bool(true));
  s.set(kRecord, slot.used, s.get(kRecord, slot.used) + 1);
  const Skill& skill = slot.skills[SkillNumber(s.get(whichSkill))];
  // The skill's Create runs inside the call: the teleport has moved the hero when it returns.
  const kql::Value made = s.call(fn::instance_create_layer, s.get(obj::oTolvic, hero::x),
                                 s.get(obj::oTolvic, hero::y), skill.layer, skill.object);
  // Only an aimed skill gets a direction: the new instance's whichDir copies the hero's facing at
  // the moment of firing.
  if (skill.aimed) s.set(kql::Int(made), whichDir, s.get(obj::oTolvic, hero::facing));
  if (skill.sustained) {
    s.set(kRun, slot.energy, Field(s, kRun, slot.energy) - 1);
  } else {
    // A one-shot skill leaves the slot idle and empty, so energyOn, raised just above, is cleared
    // again.
    s.set(kRun, slot.energy, 0.0);
    s.set(kRun, slot.energyOn, kql::Bool(false));
  }
}

void ActivatorDraw(const kql::Self& s) {
  s.call(fn::draw_sprite_ext, s.get(hero::sprite_index), s.get(whichSkill), s.get(hero::x), s.get(hero::y),
         s.get(image_xscale), s.get(image_yscale), s.get(image_angle), s.get(image_blend), s.get(hero::image_alpha));
}

// The fill rises from the bottom of the frame: the lower fraction f of the fill sprite, its top
// edge H * (1 - f) below the frame's top. The active palette wins over the full one.
void BarDraw(const kql::Self& s, SlotNo n) {
  const Slot& slot = kSlots[n];
  s.inherited();
  const double energy = Field(s, kRun, slot.energy), maximum = Field(s, kRun, slot.energyMax);
  int palette = kql::Ge(energy, maximum) ? slot.fullPalette : 0;
  if (kql::Truth(s.get(kRun, slot.energyOn))) palette = kActivePalette;
  // Example: energy 3 of 12 gives f 0.25; with a fill 40 pixels high, top is 30, so the bottom 10
  // rows are drawn 30 pixels below the frame's top. The frame's top lies sprite_height above y,
  // and the left edge half of sprite_width left of x.
  const double f = energy / maximum;
  s.script(kql_Script_pal_swap_set, spr::sEnergyPal, palette, kql::Bool(false));
  const double w = kql::Num(s.call(fn::sprite_get_width, spr::sEnergyFill));
  const double h = kql::Num(s.call(fn::sprite_get_height, spr::sEnergyFill));
  const double top = h * (1 - f);
  s.call(fn::draw_sprite_part_ext, spr::sEnergyFill, 0, 0, top, w, h * f,
         kql::Num(s.get(hero::x)) - kql::Num(s.get(sprite_width)) / 2,
         kql::Num(s.get(hero::y)) - kql::Num(s.get(sprite_height)) + top, s.get(image_xscale),
         s.get(image_yscale), s.get(image_blend), s.get(hero::image_alpha));
  s.script(kql_Script_pal_swap_reset);
}

double Level(const kql::Self& s, SlotNo n, int skill) { return kql::Num(s.getAt(kRecord, kSlots[n].levels, skill)); }

bool Tick(const kql::Self& s, SlotNo n) {
  const Slot& slot = kSlots[n];
  // Example: with tickCooldownMax 5 and tickCooldown at 5, the calls leave 4, 3, 2, 1 and then 0;
  // the fifth call takes a unit and restarts at 5, so one unit goes every 5 calls.
  const double left = kql::Num(s.get(tickCooldown)) - 1;
  s.set(tickCooldown, left);
  if (!kql::Le(left, 0)) return false;
  s.set(kRun, slot.energy, Field(s, kRun, slot.energy) - 1);
  s.set(tickCooldown, s.get(tickCooldownMax));
  return true;
}

bool EndIfEmpty(const kql::Self& s, SlotNo n) {
  const Slot& slot = kSlots[n];
  // Energy still above 0 keeps the skill running.
  if (kql::Gt(Field(s, kRun, slot.energy), 0)) return false;
  s.set(kRun, slot.energyOn, kql::Bool(false));
  s.set(kRun, slot.energy, 0.0);
  // This destroys the skill instance itself. With the energy at 0, the activator cannot fire the
  // slot again until the bar is back at its maximum.
  s.call(fn::instance_destroy);
  return true;
}

void ReportBigKnockOut(const kql::Self& s, const kql::Var& flag, double needed) {
  if (!kql::Truth(s.global(steam_api))) return;
  if (kql::Truth(s.call(fn::extension_stubfunc_real, flag.name()))) return;
  // The flag is only ever raised here, never cleared.
  if (kql::Ge(kql::Num(s.get(enemiesKOd)), needed)) s.set(obj::oSteamIntegrator, flag, kql::Bool(true));
}

void Advance(const kql::Self& s) {
  // The whole distance is covered in one call. For example, moveSpeed 16 with whichDir 3 lowers x
  // by 16.
  const double d = kql::Num(s.get(moveSpeed));
  switch (kql::CaseOf(s.get(whichDir), 4)) {
    case 0: s.set(hero::y, kql::Num(s.get(hero::y)) - d); break;
    case 1: s.set(hero::x, kql::Num(s.get(hero::x)) + d); break;
    case 2: s.set(hero::y, kql::Num(s.get(hero::y)) + d); break;
    case 3: s.set(hero::x, kql::Num(s.get(hero::x)) - d); break;
    default: break;
  }
}

void KnockOutOther(const kql::Self& s, int credit) {
  s.call(fn::instance_create_layer, s.getOther(hero::x), s.getOther(hero::y), kEnemies, obj::oEnemyExplode);
  s.set(kRecord, enemiesKilled, s.get(kRecord, enemiesKilled) + 1);
  if (credit == kql::kSelf) s.set(enemiesKOd, s.get(enemiesKOd) + 1);
  else if (credit != kql::kNoone) s.set(credit, enemiesKOd, s.get(credit, enemiesKOd) + 1);
  Sound(s, snd::sndKnockOut);
  // This destroys the touched enemy by its id, not the calling defense piece.
  s.call(fn::instance_destroy, s.getOther(id));
}

void PlaceOnOrbit(const kql::Self& s) {
  // The offset array holds [dx, dy]. For example, x becomes baseX plus its element 0.
  const kql::Value offset = s.script(kql_Script_dPolar_To_Cartesian, s.get(myR), s.get(myTheta));
  s.set(hero::x, s.get(baseX) + s.call(fn::array_get, offset, 0));
  s.set(hero::y, s.get(baseY) + s.call(fn::array_get, offset, 1));
}

void Sound(const kql::Self& s, int sound) { s.call(fn::audio_play_sound, sound, 10, kql::Bool(false)); }

void GuardHero(const kql::Self& s) {
  // The timer restarts at the hero's full invincibleCooldown, so a guard during an invincibility
  // that is already running lengthens it to a full period.
  s.set(obj::oTolvic, hero::invCooldownTimer, s.get(obj::oTolvic, hero::invincibleCooldown));
  s.set(obj::oTolvic, hero::invincibleFromHit, kql::Bool(true));
}

}  // namespace skills
