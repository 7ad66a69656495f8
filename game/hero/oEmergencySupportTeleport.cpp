// The emergency teleport oEmergencySupportTeleport (support skill 0): as it is made it moves the hero
// sideways to a wall-free column of its own row, as a rule in the other half of the playfield, and
// makes it invincible as after a hit; the instance stays where the hero was as an effect that goes
// when its animation has played once.
#include "Skills.h"
#include "game/Play.h"

namespace {

const kql::Var lifetime("lifetime");
const kql::Var lifemax("lifemax");
const kql::Var tvqLoc("tvqLoc");
const kql::Var qelTableCols("qelTableCols");


constexpr double kLeft = 320, kTop = 64, kCell = 16;

// The target columns (both ends included) for a hero in `column` of a maze `tableCols` wide: the
// other half of the playfield, narrowed with the maze to the columns it still spans.
void Range(double column, double tableCols, int& low, int& high) {
  low = 1, high = 25;
  if (kql::Lt(column, 30)) low = 35, high = 59;
  if (!kql::Lt(tableCols, 7)) return;
  if (kql::Eq(tableCols, 6)) {
    if (low == 1) low = 6;
    if (high == 59) high = 54;
  } else {
    low = 18, high = 42;
  }
}

bool WallAt(const kql::Self& s, int column, double rowTop) {
  return kql::Truth(s.call(fn::place_meeting, kLeft + kCell * column, rowTop, obj::oWall));
}

}  // namespace

// The random search draws until it finds a free column; it runs only once a free column is known
// to exist, so a row walled across leaves the hero where it is (the skill is still spent and the
// invincibility still granted) instead of drawing for ever. The search itself is unchanged, so the
// draws of the random sequence stay the same.
KQL_EVENT_FN(kql_Object_oEmergencySupportTeleport_Create_0) {
  kql::Self s(self, other);
  skills::Sound(s, snd::sndTeleport);
  s.set(lifetime, 0);
  s.set(lifemax, s.get(skills::image_number));
  s.set(tvqLoc, s.script(kql_Script_FindTolvicGridLoc));
  const double column = kql::Num(s.getAt(tvqLoc, 0)), row = kql::Num(s.getAt(tvqLoc, 1));
  int low = 0, high = 0;
  Range(column, kql::Num(s.get(obj::oDataStore, qelTableCols)), low, high);
  const double rowTop = kTop + kCell * row;
  bool free = false;
  for (int c = low; c <= high && !free; ++c) free = !WallAt(s, c, rowTop);
  int target = -1;
  if (free) do target = kql::Int(s.call(fn::irandom_range, low, high)); while (WallAt(s, target, rowTop));
  skills::GuardHero(s);
  if (target < 0) return;
  s.set(obj::oTolvic, hero::x, kLeft + kCell * target);
  s.set(obj::oTolvic, hero::y, rowTop);
}

KQL_EVENT_FN(kql_Object_oEmergencySupportTeleport_Step_0) {
  kql::Self s(self, other);
  s.inherited();
  if (play::TimeStopped(s)) return;
  s.set(lifetime, s.get(hero::image_index));
  if (kql::Ge(kql::Num(s.get(lifetime)), kql::Num(s.get(lifemax)))) s.call(fn::instance_destroy);
}

// The animation has played once.
KQL_EVENT_FN(kql_Object_oEmergencySupportTeleport_Other_7) { kql::Self(self, other).call(fn::instance_destroy); }
