// The hub's statistics oPrepareStats: the permanent record's lifetime totals and each slot's most
// chosen skill as one block of text, built when the hub is entered and drawn 64 pixels below the
// panel's top.
#include <string>

#include "Hub.h"

namespace {

using namespace hub;

const kql::Var statsText("statsText");
const kql::Var favAttack("favAttack");
const kql::Var favDefense("favDefense");
const kql::Var favSupport("favSupport");
const kql::Var favAttackTimes("favAttackTimes");
const kql::Var favDefenseTimes("favDefenseTimes");
const kql::Var favSupportTimes("favSupportTimes");
const kql::Var totalPlays("totalPlays");
const kql::Var totalCoinsCollected("totalCoinsCollected");
const kql::Var totalStarsCollected("totalStarsCollected");
const kql::Var maxPowerCollected("maxPowerCollected");
const kql::Var maxLevelAt("maxLevelAt");
const kql::Var totalAttackCollected("totalAttackCollected");
const kql::Var totalDefenseCollected("totalDefenseCollected");
const kql::Var totalSupportCollected("totalSupportCollected");
const kql::Var attackUsed("attackUsed");
const kql::Var defenseUsed("defenseUsed");
const kql::Var supportUsed("supportUsed");
const kql::Var enemiesKilled("enemiesKilled");
const kql::Var deathsByEnemy("deathsByEnemy");
const kql::Var deathsByBarrier("deathsByBarrier");

// One slot's group of four lines: powerups collected, uses, the favourite and how often it was
// chosen.
struct Group {
  SlotNo slot;
  const char* collectedLabel;
  const kql::Var& collected;
  const char* usedLabel;
  const kql::Var& used;
  const char* favouriteLabel;
  const kql::Var& favourite;
  const kql::Var& times;
};
const Group kGroups[] = {
    {kAttack, "ATTACK POWERUPS COLLECTED: ", totalAttackCollected, "TOTAL ATTACKS USED: ", attackUsed,
     "FAVORITE ATTACK: ", favAttack, favAttackTimes},
    {kDefense, "DEFENSE POWERUPS COLLECTED: ", totalDefenseCollected, "TOTAL DEFENSES USED: ", defenseUsed,
     "FAVORITE DEFENSE: ", favDefense, favDefenseTimes},
    {kSupport, "SUPPORT POWERUPS COLLECTED: ", totalSupportCollected, "TOTAL SUPPORTS USED: ", supportUsed,
     "FAVORITE SUPPORT: ", favSupport, favSupportTimes},
};

// The most chosen skill of the slot; a tie keeps the lower number.
void FindFavourite(const kql::Self& s, const Group& g) {
  const kql::Var& counts = SlotOf(g.slot).equipCounts;
  int best = 0;
  double most = kql::Num(s.getAt(obj::oPermanentRecord, counts, 0));
  for (int i = 1; i < 4; ++i) {
    const double n = kql::Num(s.getAt(obj::oPermanentRecord, counts, i));
    if (kql::Gt(n, most)) best = i, most = n;
  }
  s.set(g.favourite, best);
  s.set(g.times, most);
}

class Text {
 public:
  explicit Text(const kql::Self& s) : s_(s) {}
  // The label, the value as the game language writes it, a line feed.
  void Line(const char* label, const kql::Value& value) {
    text_ += label;
    text_ += kql::TextOf(s_.call(fn::string, value));
    text_ += '\n';
  }
  void Record(const char* label, const kql::Var& field) { Line(label, s_.get(obj::oPermanentRecord, field)); }
  void Blank() { text_ += '\n'; }
  const char* c_str() const { return text_.c_str(); }

 private:
  const kql::Self& s_;
  std::string text_;
};

}  // namespace

KQL_EVENT_FN(kql_Object_oPrepareStats_Create_0) {
  kql::Self s(self, other);
  s.set(statsText, "");
  s.set(textBGColor, ShadowColour(s));
  for (const Group& g : kGroups) FindFavourite(s, g);
  Text t(s);
  t.Record("TIMES PLAYED: ", totalPlays);
  t.Record("COINS COLLECTED: ", totalCoinsCollected);
  t.Record("STARS COLLECTED: ", totalStarsCollected);
  t.Record("MAX STARS IN SINGLE RUN: ", maxPowerCollected);
  t.Record("FARTHEST LEVEL IN MAZE: ", maxLevelAt);
  t.Blank();
  for (const Group& g : kGroups) {
    t.Record(g.collectedLabel, g.collected);
    t.Record(g.usedLabel, g.used);
    t.Line(g.favouriteLabel, s.getAt(obj::oPermanentRecord, SlotOf(g.slot).names, kql::Int(s.get(g.favourite))));
    t.Line("TIMES CHOSEN: ", s.get(g.times));
  }
  t.Blank();
  t.Record("ENEMIES DEFEATED: ", enemiesKilled);
  t.Record("DEFEATS BY ENEMIES: ", deathsByEnemy);
  t.Record("DEFEATS BY THE BARRIER: ", deathsByBarrier);
  s.set(statsText, t.c_str());
}

KQL_EVENT_FN(kql_Object_oPrepareStats_Draw_0) {
  kql::Self s(self, other);
  s.call(fn::draw_self);
  TextStyle(s, font::fntBody);
  DrawShadowed(s, s.get(x), s.get(y) + 64, s.get(statsText), 2);
}
