// What the hero, its controller and its display share: the fields of the hero (oTolvic), the
// input controller (oController), the run data store (oDataStore) and the permanent record that
// more than one of their sources reads. Records are inline so that each binds once (GameApi.h).
#pragma once

#include "game/GameApi.h"

namespace hero {

// The hero, oTolvic.
inline const kql::Var hsp("hsp");
inline const kql::Var vsp("vsp");
inline const kql::Var move_speed("move_speed");
inline const kql::Var max_move_cooldown("max_move_cooldown");
inline const kql::Var facing("facing");
inline const kql::Var lastfacing("lastfacing");
inline const kql::Var didIMove("didIMove");
inline const kql::Var invincibleFromHit("invincibleFromHit");
inline const kql::Var invincibleCooldown("invincibleCooldown");
inline const kql::Var invCooldownTimer("invCooldownTimer");
inline const kql::Var damageflash("damageflash");
inline const kql::Var myPalSprite("myPalSprite");
inline const kql::Var myDeathSprite("myDeathSprite");
inline const kql::Var myDieSprite("myDieSprite");

// The input controller, oController: flags 0 or 1.
inline const kql::Var key_up("key_up");
inline const kql::Var key_down("key_down");
inline const kql::Var key_left("key_left");
inline const kql::Var key_right("key_right");
inline const kql::Var key_attack("key_attack");
inline const kql::Var key_defend("key_defend");
inline const kql::Var key_support("key_support");
inline const kql::Var key_confirm("key_confirm");
inline const kql::Var key_pause("key_pause");
inline const kql::Var move_cooldown("move_cooldown");
inline const kql::Var tilemapCollision("tilemapCollision");
inline const kql::Var tilemapBorder("tilemapBorder");

// The run data store, oDataStore.
inline const kql::Var tolvicHP("tolvicHP");
inline const kql::Var isTolvicDead("isTolvicDead");
inline const kql::Var coinsCollected("coinsCollected");
inline const kql::Var powerCollected("powerCollected");
inline const kql::Var generations("generations");

// The permanent record, oPermanentRecord.
inline const kql::Var character("character");
inline const kql::Var tolvicPalNo("tolvicPalNo");

// Built-in instance variables.
inline const kql::Var x("x");
inline const kql::Var y("y");
inline const kql::Var sprite_index("sprite_index");
inline const kql::Var image_index("image_index");
inline const kql::Var image_speed("image_speed");
inline const kql::Var image_alpha("image_alpha");
inline const kql::Var bbox_left("bbox_left");
inline const kql::Var bbox_right("bbox_right");
inline const kql::Var bbox_top("bbox_top");
inline const kql::Var bbox_bottom("bbox_bottom");
inline const kql::Var room_speed("room_speed");

// A field of the first instance of an object, as a number.
inline double Num(const kql::Self& s, int object, const kql::Var& v) { return kql::Num(s.get(object, v)); }

}  // namespace hero
