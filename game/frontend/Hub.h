// What the hub's objects share: the controller's fields that the screen objects read, the
// permanent record's fields per skill slot, the menu sounds and the hub's shadowed text. Records
// are inline so that each binds once (GameApi.h).
#pragma once

#include "game/GameApi.h"

namespace hub {

// oPrepareController's fields.
inline const kql::Var baseMenuPosition("baseMenuPosition");
inline const kql::Var loadoutMenuPosition("loadoutMenuPosition");
inline const kql::Var upgradeMenuPosition("upgradeMenuPosition");
inline const kql::Var inBaseMenu("inBaseMenu");
inline const kql::Var inCosmetics("inCosmetics");
inline const kql::Var inLoadout("inLoadout");
inline const kql::Var loadoutChangingOption("loadoutChangingOption");
inline const kql::Var inUpgrade("inUpgrade");
inline const kql::Var inStats("inStats");
inline const kql::Var inCharacter("inCharacter");
inline const kql::Var exitPromptUp("exitPromptUp");
inline const kql::Var exitPromptPosition("exitPromptPosition");

// oPermanentRecord's fields read or written here besides the slots'.
inline const kql::Var stars("stars");
inline const kql::Var coins("coins");
inline const kql::Var character("character");
inline const kql::Var charactersUnlocked("charactersUnlocked");
inline const kql::Var tolvicPalNo("tolvicPalNo");
inline const kql::Var tolvicMaxPals("tolvicMaxPals");
inline const kql::Var lastUnlock("lastUnlock");
inline const kql::Var shouldSave("shouldSave");  // oSaverLoader

// Fields the screen objects give themselves, and built-in instance variables.
inline const kql::Var textBGColor("textBGColor");
inline const kql::Var tx("tx");
inline const kql::Var ty("ty");
inline const kql::Var currentText("currentText");
inline const kql::Var currentLevel("currentLevel");
inline const kql::Var x("x");
inline const kql::Var y("y");
inline const kql::Var sprite_index("sprite_index");
inline const kql::Var image_index("image_index");
inline const kql::Var image_xscale("image_xscale");
inline const kql::Var image_yscale("image_yscale");
inline const kql::Var image_angle("image_angle");
inline const kql::Var image_blend("image_blend");
inline const kql::Var image_alpha("image_alpha");

// A truth-valued field of self, read and written as the game language does.
inline bool Flag(const kql::Self& s, const kql::Var& v) { return kql::Truth(s.get(v)); }
inline void SetFlag(const kql::Self& s, const kql::Var& v, bool on) { s.set(v, kql::Bool(on)); }

// One skill slot's fields in the permanent record.
struct Slot {
  const kql::Var& equippedNo;   // the equipped skill, 0 to 3
  const kql::Var& unlocked;     // the highest skill number that may be equipped
  const kql::Var& levels;       // each skill's upgrade level, 0 to 8
  const kql::Var& names;        // each skill's display name
  const kql::Var& equipCounts;  // runs begun with each skill equipped
};
enum SlotNo { kAttack, kDefense, kSupport };
const Slot& SlotOf(SlotNo n);
// The slot of a menu row: 0 attack, 1 defense, any other value support.
SlotNo SlotOfRow(const kql::Value& row);

// The record's equipped skill number of the slot, and its upgrade level.
int Equipped(const kql::Self& s, const Slot& slot);
double EquippedLevel(const kql::Self& s, const Slot& slot);

// Menu sounds: cursor move, accept, back, refused.
enum Sound { kMove = 16, kAccept = 32, kBack = 0, kRefused = 26 };
void Play(const kql::Self& s, Sound sound);
// Asks the saver to write the save file at the end of this step.
void RequestSave(const kql::Self& s);

// The hub's text shadow colour, (36, 159, 222).
kql::Value ShadowColour(const kql::Self& s);
constexpr int kWhite = 0xFFFFFF;
// Alpha 1, the font and left alignment.
void TextStyle(const kql::Self& s, int font);
// The text in textBGColor `offset` pixels right of and below (left, top), then in white there.
void DrawShadowed(const kql::Self& s, const kql::Value& left, const kql::Value& top, const kql::Value& text, double offset);

// Self's sprite and frame drawn with one palette row of the palette sheet (palette-swapped drawing).
void DrawSelfSwapped(const kql::Self& s, const kql::Value& sheet, const kql::Value& palette);

}  // namespace hub
