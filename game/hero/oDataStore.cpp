// The run object oDataStore: one instance per run, placed in the play room, holding the playfield,
// the hero's hit points, the skill energies, the maze generator's settings, the difficulty that
// rises section by section and the run's wall style. Its Create gives every field the starting
// value of a run and starts the level music of the wall style.
#include "Hero.h"

namespace {

// A field and its value at the start of a run, in the order the Create stores them.
struct Start {
  kql::Var field;
  double value;
};

const Start kPlayfieldAndCounters[] = {
    {kql::Var("worldLeftSide"), 320},
    {kql::Var("worldRightSide"), 1280},
    {kql::Var("worldTopSide"), 64},
    {kql::Var("worldBottomSide"), 704},
    {kql::Var("powerCollected"), 0},
    {kql::Var("generations"), 0},
    {kql::Var("coinsCollected"), 0},
    {kql::Var("tolvicHP"), 3},
    {kql::Var("barrierMoveCooldown"), 120},
    {kql::Var("energyAttackMax"), 100},
    {kql::Var("energyDefenseMax"), 100},
    {kql::Var("energySupportMax"), 100},
    {kql::Var("energyAttack"), 0},
    {kql::Var("energyDefense"), 0},
    {kql::Var("energySupport"), 0},
};

const Start kSectionsAndTable[] = {
    {kql::Var("maxPowerUpsToGenerate"), 5},
    {kql::Var("minPowerUpsToGenerate"), 3},
    {kql::Var("maxCoinsToGenerate"), 5},
    {kql::Var("minCoinsToGenerate"), 3},
    {kql::Var("maxEnemiesToGenerate"), 8},
    {kql::Var("minEnemiesToGenerate"), 6},
    {kql::Var("enemyMoveCooldown"), 21},
    {kql::Var("enemyMoveCooldownMin"), 10},
    {kql::Var("enemyShotMoveCooldown"), 10},
    {kql::Var("qelTableRows"), 9},
    {kql::Var("qelTableCols"), 7},
    {kql::Var("qelTableColsMin"), 4},
    {kql::Var("qelTableStartX"), 320},
    {kql::Var("qelTableStartY"), 64},
};

const kql::Var isTolvicDead("isTolvicDead");
const kql::Var barrierMove("barrierMove");
const kql::Var energyAttackOn("energyAttackOn");
const kql::Var energyDefenseOn("energyDefenseOn");
const kql::Var energySupportOn("energySupportOn");
const kql::Var wallPalNo("wallPalNo");
const kql::Var wallSpriteNo("wallSpriteNo");
const kql::Var wallSprite("wallSprite");

// A slot whose equipped skill is its emergency skill (0) starts full.
struct Slot {
  kql::Var equipped;
  kql::Var energy;
};
const Slot kSlots[] = {
    {kql::Var("equippedAttackNo"), kql::Var("energyAttack")},
    {kql::Var("equippedDefenseNo"), kql::Var("energyDefense")},
    {kql::Var("equippedSupportNo"), kql::Var("energySupport")},
};


// By wall style: the wall sprite and the level music of character 0.
constexpr int kWallSprite[5] = {spr::sWallA, spr::sWallB, spr::sWallC, spr::sWallD, spr::sWallE};
constexpr int kLevelMusic[5] = {snd::musLevelA, snd::musLevelB, snd::musLevelC, snd::musLevelD, snd::musLevelE};

}  // namespace

KQL_EVENT_FN(kql_Object_oDataStore_Create_0) {
  kql::Self s(self, other);
  for (const Start& f : kPlayfieldAndCounters) s.set(f.field, f.value);
  s.set(isTolvicDead, kql::Bool(false));
  s.set(barrierMove, kql::Bool(true));
  for (const kql::Var* on : {&energyAttackOn, &energyDefenseOn, &energySupportOn}) s.set(*on, kql::Bool(false));
  for (const Slot& slot : kSlots)
    if (kql::Eq(hero::Num(s, obj::oPermanentRecord, slot.equipped), 0)) s.set(slot.energy, 100);
  for (const Start& f : kSectionsAndTable) s.set(f.field, f.value);
  s.set(wallPalNo, s.call(fn::irandom, 9));
  s.set(wallSpriteNo, s.call(fn::irandom, 4));
  const int style = kql::Int(s.get(wallSpriteNo));
  s.set(wallSprite, kWallSprite[style]);
  const bool second = kql::Eq(hero::Num(s, obj::oPermanentRecord, hero::character), 1);
  s.script(kql_Script_PlayMusic, second ? snd::musLevelAlt : kLevelMusic[style], kql::Bool(true));
}
