// Particle systems on room layers (newer data files): moving a system to a layer or a depth, the
// deferred depth changes, and the hand-over of systems across a room change. Every placement goes
// through the layer hooks of ParticleWorld.h; see ParticleSystem.h.
#include <cstddef>
#include <string>
#include <vector>

#include "core/RuntimeMode.h"
#include "particles/ParticleMath.h"
#include "particles/ParticleSystem.h"
#include "particles/ParticleWorld.h"

namespace {

// Systems whose depth changed since the run loop last applied the changes, each once.
std::vector<int> g_ParticleDepthChange;
// Per system slot, the named layer a persistent system was on when its room ended ("" for none).
std::vector<std::string> g_PersistentLayerNames;

int DepthAsInt(const RParticleSystem& s) { return ParticleMath::TruncToInt(s.depth); }

void DropElement(RParticleSystem& s) {
  if (s.elementId != -1) ParticleWorld_RemoveElement(s.elementId);
  s.elementId = -1;
}

}  // namespace

int ParticleSystem_GetLayer(int ps) {
  const RParticleSystem* s = ParticleSystem_Get(ps);
  ParticleLayerInfo info{};
  if (!g_isVesk || s == nullptr || s->elementId == -1 || !ParticleWorld_ElementLayer(s->elementId, &info))
    return -1;
  return info.id;
}

void ParticleSystem_Layer(int ps, int layer) {
  RParticleSystem* s = ParticleSystem_Get(ps);
  if (!g_isVesk || s == nullptr) return;
  DropElement(*s);
  int element = -1, depth = 0;
  if (ParticleWorld_AddToLayer(ps, layer, &element, &depth) == ParticleLayerPlacement::Placed) {
    s->elementId = element;
    s->depth = static_cast<float>(depth);
    return;
  }
  // No such layer in the current room, or it refused: the system stays drawable at its depth.
  s->elementId = ParticleWorld_AddAtDepth(ps, DepthAsInt(*s));
}

void ParticleSystem_Depth(int ps, float depth) {
  RParticleSystem* s = ParticleSystem_Get(ps);
  if (s == nullptr) return;
  s->depth = depth;
  for (int queued : g_ParticleDepthChange)
    if (queued == ps) return;
  g_ParticleDepthChange.push_back(ps);
}

void ParticleSystem_ChangeDepth(int ps) {
  RParticleSystem* s = ParticleSystem_Get(ps);
  if (!g_isVesk || s == nullptr) return;
  DropElement(*s);
  s->elementId = ParticleWorld_AddAtDepth(ps, DepthAsInt(*s));
}

void ParticleSystem_ApplyDepthChanges() {
  if (g_ParticleDepthChange.empty()) return;
  for (int ps : g_ParticleDepthChange) ParticleSystem_ChangeDepth(ps);
  g_ParticleDepthChange.clear();
}

void ParticleSystem_ForgetDepthChange(int ps) {
  for (size_t i = 0; i < g_ParticleDepthChange.size(); ++i) {
    if (g_ParticleDepthChange[i] == ps) {
      g_ParticleDepthChange.erase(g_ParticleDepthChange.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

void ParticleSystem_RemoveAllFromLayers() {
  if (!g_isVesk) return;
  const int n = ParticleSystem_TableLength();
  g_PersistentLayerNames.assign(static_cast<size_t>(n), std::string());
  for (int ps = 0; ps < n; ++ps) {
    RParticleSystem* s = ParticleSystem_Get(ps);
    if (s == nullptr) continue;
    ParticleLayerInfo info{};
    const bool onLayer = s->elementId != -1 && ParticleWorld_ElementLayer(s->elementId, &info);
    // The name is copied before the element goes: removing it may remove its layer.
    if (onLayer && !info.dynamic && info.name != nullptr && info.name[0] != '\0' && !s->roomOwned)
      g_PersistentLayerNames[static_cast<size_t>(ps)] = info.name;
    DropElement(*s);
    if (s->roomOwned) ParticleSystem_Destroy(ps);
  }
}

void ParticleSystem_AddAllToLayers() {
  if (!g_isVesk) return;
  const int n = ParticleSystem_TableLength();
  g_PersistentLayerNames.resize(static_cast<size_t>(n));
  for (int ps = 0; ps < n; ++ps) {
    RParticleSystem* s = ParticleSystem_Get(ps);
    if (s == nullptr || s->elementId != -1) continue;
    const std::string& name = g_PersistentLayerNames[static_cast<size_t>(ps)];
    if (!name.empty()) s->elementId = ParticleWorld_AddToNamedLayer(ps, name.c_str(), DepthAsInt(*s));
    if (s->elementId == -1) s->elementId = ParticleWorld_AddAtDepth(ps, DepthAsInt(*s));
  }
  g_PersistentLayerNames.clear();
}
