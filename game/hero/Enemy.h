// What the enemies share: the fields of the enemy parent oEnemy that its kinds, its attacks and the
// skills read, and the steps the kinds take alike: the gates that hold every enemy still, the
// replanning after a wall, the grid step, the bursts and the removals. Records are inline so that
// each binds once (GameApi.h).
#pragma once

#include "Hero.h"

namespace enemy {

// Fields of oEnemy (set by its Create).
inline const kql::Var moveTimer("moveTimer");
inline const kql::Var moveCooldown("moveCooldown");
inline const kql::Var moveTime("moveTime");
inline const kql::Var dirFacing("dirFacing");
inline const kql::Var moveDistance("moveDistance");
inline const kql::Var homeX("homeX");
inline const kql::Var homeY("homeY");
inline const kql::Var desiredX("desiredX");
inline const kql::Var desiredY("desiredY");
inline const kql::Var moveMode("moveMode");
inline const kql::Var palNo("palNo");
inline const kql::Var pickpocketed("pickpocketed");
inline const kql::Var somethingElseHitMe("somethingElseHitMe");
inline const kql::Var attackTimer("attackTimer");
inline const kql::Var attackCooldown("attackCooldown");
inline const kql::Var iAmEnemy("iAmEnemy");
// The enemy attacks' and the bursts' animation speed, held while paused.
inline const kql::Var savedSpeed("savedSpeed");

// Fields of other objects.
inline const kql::Var enemyMoveCooldown("enemyMoveCooldown");          // oDataStore
inline const kql::Var enemyShotMoveCooldown("enemyShotMoveCooldown");  // oDataStore
inline const kql::Var myLevel("myLevel");                              // the skill objects
inline const kql::Var enemiesKOd("enemiesKOd");                        // the attack skill objects
inline const kql::Var enemiesKilled("enemiesKilled");                  // oPermanentRecord
inline const kql::Var totalStarsCollected("totalStarsCollected");      // oPermanentRecord
inline const kql::Var direction("direction");
inline const kql::Var room_height("room_height");

// The layer enemies, their shots and their bursts are made on.
inline constexpr const char* kLayer = "layerEnemies";


// At least one instance of the object (or of a descendant) lives.
bool Exists(const kql::Self& s, int object);
// Plays a sound effect: priority 10, not looped.
void Sound(const kql::Self& s, int sound);

// The gates every moving kind and the parent's step test first: the run's opening transition, a
// pause (which also clears moveTime), deep freeze, the hero's knock-out. True when one holds and
// the enemy does nothing more this step.
bool Held(const kql::Self& s);

// flags[dir] of a free-direction array.
bool Free(const kql::Value& flags, const kql::Value& dir);
// EnemyMoveCheck at the enemy's own place and move distance.
kql::Value FreeWays(const kql::Self& s);
// In a move step of the normal mode (moveMode 1), whether the way ahead is blocked; the flags are
// left in `flags` then.
bool BlockedAtMove(const kql::Self& s, kql::Value* flags);
// The pursuing kinds' choice after a wall: the planner's heading toward (desiredX, desiredY) as a
// direction code (its movement undone), turned back when the target lies behind and that way is
// free, else any free direction; boxed in, moveTime is cleared.
void Replan(const kql::Self& s, const kql::Value& flags);
// The grid step along dirFacing when moveTime is true.
void MoveIfTime(const kql::Self& s);
// The pursuing kinds' move: in a move step, straight on while the way ahead is free (side openings
// pass by), replanned at a wall; then the grid step.
void PursueAndMove(const kql::Self& s);

// A new instance of the object at the instance's place on the enemies' layer (a burst, a shot);
// its id.
int MakeHere(const kql::Self& s, int object);
// The End Step removals every enemy and enemy attack shares: more than 300 pixels below the room
// (no burst), and the indirect hit of a laser (a burst); both are tested.
void RemoveBelowOrHit(const kql::Self& s);
// image_speed held at 0 while paused and the saved speed otherwise (attacks and bursts).
void AnimateUnlessPaused(const kql::Self& s);

}  // namespace enemy
