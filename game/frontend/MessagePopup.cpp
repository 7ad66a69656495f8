// Script asset MessagePopup: a message pop-up in the middle of the room.
#include "game/GameApi.h"

namespace {
const kql::Var bigtext("bigtext");
const kql::Var messagetext("messagetext");
const kql::Var room_width("room_width");
const kql::Var room_height("room_height");

}  // namespace

// MessagePopup(heading, message): a new oMessagePopup at the room's centre on "layerPopups" with
// the two texts; a text not passed is undefined. Pop-ups already shown stay.
KQL_SCRIPT_FN(kql_Script_MessagePopup) {
  kql::Self s(self, other);
  const int popup = kql::Int(s.call(fn::instance_create_layer, s.builtin(room_width) / kql::Real(2),
                                    s.builtin(room_height) / kql::Real(2), "layerPopups", obj::oMessagePopup));
  s.set(popup, bigtext, kql::Argument(argc, args, 0));
  s.set(popup, messagetext, kql::Argument(argc, args, 1));
  result = kql::Value();
  return result;
}
