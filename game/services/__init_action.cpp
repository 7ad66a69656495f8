// Script asset __init_action: the particle globals of the legacy action library, set once at
// start-up (no script of the game reads them).
#include "game/GameApi.h"

namespace {

const kql::Global gPartSyst("__part_syst");
const kql::Global gPartType("__part_type");
const kql::Global gPartEmit("__part_emit");
const kql::Global gArgumentRelative("__argument_relative");

constexpr int kParticleSlots = 16;

}  // namespace

KQL_SCRIPT_VOID(kql_Script___init_action) {
  kql::Self s(self, other);
  s.setGlobal(gPartSyst, kql::Real(-1));
  s.setGlobal(gPartEmit, kql::Array(std::initializer_list<double>{}));
  s.setGlobal(gArgumentRelative, kql::Bool(false));
  s.setGlobal(gPartType, kql::Array(std::initializer_list<double>{}));
  for (int i = 0; i < kParticleSlots; ++i) {
    s.setGlobalAt(gPartType, i, -1.0);
    s.setGlobalAt(gPartEmit, i, -1.0);
  }
}
