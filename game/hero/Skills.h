// What the skill activators, the energy bars and the skill objects share: the three slots (the
// controller's key flag, the run store's energy fields, the record's fields, the bar's full
// palette) with the four skills of each, and the rules every skill object follows: the sustained
// drain, the big knock-out report at the end of an attack or defense instance, and the grid move
// of the attacks that travel. Records are inline so that each binds once (GameApi.h).
#pragma once

#include "Hero.h"

namespace skills {

// Fields of the skill objects (the slot parents oAttack, oDefense, oSupport and their children).
inline const kql::Var whichDir("whichDir");
inline const kql::Var moveSpeed("moveSpeed");
inline const kql::Var maxMoveCooldown("maxMoveCooldown");
inline const kql::Var moveCooldown("moveCooldown");
inline const kql::Var tickCooldown("tickCooldown");
inline const kql::Var tickCooldownMax("tickCooldownMax");
inline const kql::Var myLevel("myLevel");
inline const kql::Var enemiesKOd("enemiesKOd");
inline const kql::Var lifetime("lifetime");
inline const kql::Var lifemax("lifemax");
inline const kql::Var numToMake("numToMake");
inline const kql::Var baseX("baseX");
inline const kql::Var baseY("baseY");
inline const kql::Var myR("myR");
inline const kql::Var rSpeed("rSpeed");
inline const kql::Var myTheta("myTheta");
inline const kql::Var thetaSpeed("thetaSpeed");
inline const kql::Var rotationSpeed("rotationSpeed");
inline const kql::Var explosionScale("explosionScale");

// The permanent record's lifetime knock-outs; the achievement poster's flags.
inline const kql::Var enemiesKilled("enemiesKilled");
inline const kql::Var BIG_KO_ATTACK("BIG_KO_ATTACK");
inline const kql::Var BIG_KO_DEFENSE("BIG_KO_DEFENSE");

// Built-in instance variables the skills read.
inline const kql::Var image_number("image_number");
inline const kql::Var image_xscale("image_xscale");
inline const kql::Var image_yscale("image_yscale");
inline const kql::Var image_angle("image_angle");
inline const kql::Var image_blend("image_blend");
inline const kql::Var sprite_width("sprite_width");
inline const kql::Var sprite_height("sprite_height");

enum SlotNo { kAttack, kDefense, kSupport };

// What firing one skill makes: the object, the layer it is made on, whether it is aimed along the
// hero's facing, and whether it drains the slot while it runs (sustained) or empties it at once.
struct Skill {
  int object;
  const char* layer;
  bool aimed;
  bool sustained;
};

struct Slot {
  const kql::Var& key;          // oController: the slot's key flag
  const kql::Var& energy;       // oDataStore: 0 to energyMax
  const kql::Var& energyMax;
  const kql::Var& energyOn;     // oDataStore: a sustained skill of the slot runs
  const kql::Var& equippedNo;   // oPermanentRecord: the equipped skill number
  const kql::Var& equipCounts;  // oPermanentRecord: runs begun with each skill equipped
  const kql::Var& used;         // oPermanentRecord: firings of the slot
  const kql::Var& levels;       // oPermanentRecord: each skill's upgrade level
  int fullPalette;              // the bar's palette row when the slot is full
  Skill skills[4];              // by skill number
};

const Slot& SlotOf(SlotNo n);

// The activators (oAttackSkill, oDefenseSkill, oSupportSkill): the equipped skill taken and counted
// at the room's start; the firing test each step; the equipped skill's icon.
void ActivatorCreate(const kql::Self& s, SlotNo n);
void ActivatorStep(const kql::Self& s, SlotNo n);
void ActivatorDraw(const kql::Self& s);

// A bar's Draw (oEnergyBarAttack and its siblings): the frame, then the fill at the slot's energy.
void BarDraw(const kql::Self& s, SlotNo n);

// The level of skill `skill` of the slot in the permanent record (0 to 8).
double Level(const kql::Self& s, SlotNo n, int skill);

// One step of a sustained skill's drain: a unit of the slot's energy every tickCooldownMax steps
// (result true in the step that takes one).
bool Tick(const kql::Self& s, SlotNo n);
// The end check of a sustained skill: once the slot's energy is 0 or less the slot goes idle and
// the skill destroys itself (result true).
bool EndIfEmpty(const kql::Self& s, SlotNo n);
// Both, in that order.
inline bool Drain(const kql::Self& s, SlotNo n) {
  Tick(s, n);
  return EndIfEmpty(s, n);
}

// A knock-out by a defense piece of the enemy it touches (other): the burst at the enemy on the
// enemies' layer, one more lifetime knock-out, one more enemiesKOd for `credit` (kql::kSelf, or an
// object, whose first instance's count plus one is written to every instance, or kql::kNoone),
// sound 9, and the enemy destroyed.
void KnockOutOther(const kql::Self& s, int credit);

// The end of an attack or defense instance: with the store available and the achievement of the
// flag's name not yet earned, `flag` of the achievement poster is raised when the instance knocked
// out `needed` enemies or more.
void ReportBigKnockOut(const kql::Self& s, const kql::Var& flag, double needed);

// A travelling attack's move: moveSpeed pixels along whichDir (0 up, 1 right, 2 down, 3 left; any
// other value moves nothing).
void Advance(const kql::Self& s);

// The sustained support skills (deep freeze, stealth mode, treasure magnet): one instance that
// sticks to the hero and drains the support slot. They differ in their skill number, start sound,
// drain period by level, turning (0: none) and the stealth's afterimages.
struct SupportSkill {
  int skill;
  int sound;
  double (*period)(double level);
  double rotation;
  bool afterimages;
};
void SupportCreate(const kql::Self& s, const SupportSkill& kind);
void SupportStep(const kql::Self& s, const SupportSkill& kind);

// The orbiting pieces (tornadoes, swords): x and y placed at myR pixels from (baseX, baseY) at
// myTheta degrees, by dPolar_To_Cartesian (90 degrees is below the centre on the screen).
void PlaceOnOrbit(const kql::Self& s);

// audio_play_sound(sound, 10, false): every skill sound, priority 10, not looped.
void Sound(const kql::Self& s, int sound);

// Makes the hero invincible for its usual time after a hit.
void GuardHero(const kql::Self& s);

}  // namespace skills
