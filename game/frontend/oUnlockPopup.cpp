// The unlock pop-up oUnlockPopup: "NOW UNLOCKED:" and the unlock's name in a box at the room's
// centre. The hub removes it on confirm or back; however it goes, it records its unlock as done.
#include "Hub.h"

namespace {

using namespace hub;

// Set by the unlocker right after it creates the pop-up. The 0 set in Create holds only until
// then.
const kql::Var whichUnlock("whichUnlock");
const kql::Var xoff("xoff");
const kql::Var yoff("yoff");
const kql::Var linetwox("linetwox");
const kql::Var linetwoy("linetwoy");
const kql::Var unlockNames("unlockNames");

// Indexed by unlock number, in the same order as the unlocker's ladder: entries 1, 5 and 10 are
// the equipment sets there too.
const char* const kNames[17] = {
    "COLOR: SNOWDAY",      "EQUIPMENT SET 1",      "COLOR: FIRED UP",      "COLOR: FOREST",
    "COLOR: TEAMFIGHT",    "EQUIPMENT SET 2",      "COLOR: ORANGE CREME",  "COLOR: REGAL",
    "COLOR: OASIS",        "COLOR: DANGER ZONE",   "EQUIPMENT SET 3",      "COLOR: VAPORWAVE",
    "COLOR: GUILDPACT",    "COLOR: MINTY FRESH",   "COLOR: FOR THE TREES", "COLOR: THE EVILVERSE",
    "COLOR: SHINING GOLD",
};

}  // namespace

KQL_EVENT_FN(kql_Object_oUnlockPopup_Create_0) {
  kql::Self s(self, other);
  s.set(textBGColor, ShadowColour(s));
  s.set(whichUnlock, 0);
  // The heading sits 350 pixels left of and 70 above the instance's origin. The name sits 80 right
  // of and 80 below the heading.
  s.set(yoff, -70);
  s.set(xoff, -350);
  s.set(linetwoy, 80);
  s.set(linetwox, 80);
  for (int k = 0; k < 17; ++k) s.setAt(unlockNames, k, kNames[k]);
}

KQL_EVENT_FN(kql_Object_oUnlockPopup_Draw_0) {
  kql::Self s(self, other);
  s.call(fn::draw_self);
  s.call(fn::draw_set_alpha, 1);
  s.call(fn::draw_set_font, font::fntPopupTitle);
  s.call(fn::draw_set_halign, 0);
  const kql::Value hx = s.get(x) + s.get(xoff), hy = s.get(y) + s.get(yoff);
  DrawShadowed(s, hx, hy, kql::Text("NOW UNLOCKED:"), 2);
  // The stored name for this pop-up's unlock. whichUnlock is read anew on every draw.
  const kql::Value name = s.call(fn::string, s.getAt(unlockNames, kql::Int(s.get(whichUnlock))));
  s.call(fn::draw_set_colour, s.get(textBGColor));
  s.call(fn::draw_set_font, font::fntMenu);
  // Shadow first, 2 pixels down and right, then the white name over it.
  s.call(fn::draw_text, hx + 2 + s.get(linetwox), hy + 2 + s.get(linetwoy), name);
  s.call(fn::draw_set_colour, kWhite);
  s.call(fn::draw_text, hx + s.get(linetwox), hy + s.get(linetwoy), name);
}

// This only ever raises lastUnlock. For example, with lastUnlock 3, unlock 4 sets it to 4, while
// unlock 2 leaves it at 3. The unlocker announces only unlocks above lastUnlock, so the same
// pop-up does not come back.
KQL_EVENT_FN(kql_Object_oUnlockPopup_CleanUp_0) {
  kql::Self s(self, other);
  const kql::Value k = s.get(whichUnlock);
  if (kql::Lt(kql::Num(s.get(obj::oPermanentRecord, lastUnlock)), kql::Num(k)))
    s.set(obj::oPermanentRecord, lastUnlock, k);
}
