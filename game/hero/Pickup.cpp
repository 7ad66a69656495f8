// The pickups' collection (see Pickup.h).
#include "Pickup.h"

namespace pickup {

// Reads the first instance of the run data store and writes the sum back, so calling it twice in
// one step counts 2.
void CountInRun(const kql::Self& s, const kql::Var& field) {
  s.set(obj::oDataStore, field, s.get(obj::oDataStore, field) + kql::Real(1));
}

void FillBar(const kql::Self& s, const kql::Var& energy, const kql::Var& maximum) {
  s.set(obj::oDataStore, energy, s.get(obj::oDataStore, maximum));
}

// The order matters: the record and the sound come first, and instance_destroy with no argument
// then removes the calling pickup itself.
void Collected(const kql::Self& s, const kql::Var& total, int sound) {
  s.set(obj::oPermanentRecord, total, s.get(obj::oPermanentRecord, total) + kql::Real(1));
  s.call(fn::audio_play_sound, sound, 10, kql::Bool(false));
  s.call(fn::instance_destroy);
}

}  // namespace pickup
