// The options screen's window-size text oOptionsResolutionText: the size being chosen, starting
// at the applied one.
#include "Hub.h"

namespace {

const kql::Var maxChoices("maxChoices");
const kql::Var currentChoice("currentChoice");
const kql::Var choices("choices");
const kql::Var resolutionNumber("resolutionNumber");

// By resolution number: the ideal size zoomed 1, 1.2, 1.3, 1.4, 1.6, 1.8, 2, then 0.5, 0.6, 0.8.
const char* const kChoices[10] = {"1366 x 768 (NATIVE)", "1639 x 922", "1776 x 998", "1912 x 1075",
                                  "2186 x 1228",         "2459 x 1382", "2732 x 1536", "683 x 384",
                                  "820 x 460",           "1092 x 614"};

}  // namespace

KQL_EVENT_FN(kql_Object_oOptionsResolutionText_Create_0) {
  kql::Self s(self, other);
  s.set(hub::textBGColor, hub::ShadowColour(s));
  s.set(maxChoices, 9);
  s.set(currentChoice, s.get(obj::oPermanentRecord, resolutionNumber));
  for (int i = 0; i < 10; ++i) s.setAt(choices, i, kChoices[i]);
}

// The drawing settings stay set after the event.
KQL_EVENT_FN(kql_Object_oOptionsResolutionText_Draw_0) {
  using namespace hub;
  kql::Self s(self, other);
  s.call(fn::draw_set_colour, s.get(textBGColor));
  TextStyle(s, font::fntMenu);
  DrawShadowed(s, s.get(x), s.get(y), s.getAt(choices, kql::Int(s.get(currentChoice))), 3);
}
