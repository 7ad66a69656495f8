// The barrier's animated overlay oBarrierStatic: a random frame every 30 steps, and the barrier's
// position copied in its own step; it holds still while frozen and after the hero's death.
#include "Maze.h"
#include "game/Play.h"

namespace {

const kql::Var timeSwapMax("timeSwapMax");
const kql::Var timeSwap("timeSwap");
const kql::Var image_index("image_index");
const kql::Var vX("x");
const kql::Var vY("y");

constexpr int kLastFrame = 12;

}  // namespace

KQL_EVENT_FN(kql_Object_oBarrierStatic_Create_0) {
  kql::Self s(self, other);
  s.set(timeSwapMax, 30);
  s.set(timeSwap, s.get(timeSwapMax));
}

KQL_EVENT_FN(kql_Object_oBarrierStatic_Step_0) {
  kql::Self s(self, other);
  if (play::Frozen(s)) return;
  s.set(timeSwap, s.get(timeSwap) - 1);
  if (kql::Le(kql::Num(s.get(timeSwap)), 0)) {
    s.set(image_index, s.call(fn::irandom, kLastFrame));
    s.set(timeSwap, s.get(timeSwapMax));
  }
  s.set(vX, s.get(obj::oBarrier, vX));
  s.set(vY, s.get(obj::oBarrier, vY));
}
