// The world's side of the liquid particles: room units to metres and back, the group being built
// and the group slot table, particle records written into buffers, and drawing particles with a
// sprite frame; see PhysicsWorld.h.
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_polygon_shape.h>

#include <algorithm>
#include <cmath>

#include "core/Error.h"
#include "core/RValue.h"
#include "data/Buffer.h"
#include "draw/DrawVertex.h"
#include "draw/TextureTable.h"
#include "draw/Transform3D.h"
#include "physics/PhysicsCheck.h"
#include "physics/PhysicsWorld.h"
#include "render/Graphics.h"
#include "sprite/Sprite.h"

namespace {

constexpr float kPi = 3.1415927f;
// At most eight polygon points are used, both for a deletion region and for a group's shape.
constexpr int kMaxGroupPoints = 8;

// Colour bytes r, g, b, a (r lowest) from a 0xBBGGRR colour and an alpha 0..1 (x 255, truncated
// toward zero, low 8 bits; NaN gives 0).
uint32_t ColourBytes(int colour, float alpha) {
  // Example: alpha 0.5 gives 127.5, truncated to 127 (0x7F), so colour 0x112233 becomes
  // 0x7F112233. Alpha 1.5 gives 382, and only its low byte, 126, is kept.
  const float a = alpha * 255.0f;
  // The 2^31 bound keeps the cast to int32_t in range. Infinities and NaN give an alpha byte of 0.
  const uint32_t byte = std::isfinite(a) && std::fabs(a) < 2147483648.0f ? static_cast<uint32_t>(static_cast<int32_t>(a)) & 0xFF : 0;
  return (static_cast<uint32_t>(colour) & 0xFFFFFF) | byte << 24;
}

// A convex polygon from up to 8 points; false (reported) when the points cannot make one.
bool MakePolygon(const b2Vec2* points, int count, b2PolygonShape& out) {
  // The count is tested before it is clamped, so two points are refused rather than padded.
  if (count < 3) {
    QZError("A particle polygon needs at least 3 points");
    return false;
  }
  count = std::min(count, kMaxGroupPoints);
  // The library's Set is only reached with points that PhysicsPolygonBuildable accepts.
  if (!PhysicsPolygonBuildable(points, count)) return false;
  out.Set(points, count);
  return true;
}

void WriteValue(IBuffer* buffer, int type, double value, bool& ok) {
  // After the first failed write, every later write is skipped, so the caller's loop can stop on
  // ok.
  if (!ok) return;
  RValue v{};
  v.kind = VALUE_REAL;
  v.val = value;
  ok = buffer->Write(type, &v) == 0;
}

}  // namespace

int CPhysicsWorld::CreateParticle(uint32_t flags, float x, float y, float xSpeed, float ySpeed, int colour, float alpha,
                                  int category) {
  // Positions and speeds come in room units and are multiplied by the pixel-to-metre scale.
  const float s = m_pixelToMetre;
  CPhysicsParticleSystem::ParticleDef def;
  def.flags = flags;
  def.position = b2Vec2(x * s, y * s);
  def.velocity = b2Vec2(xSpeed * s, ySpeed * s);
  def.colour = ColourBytes(colour, alpha);
  // The category is stored as the particle's user data. Category filters compare against it.
  def.userData = category;
  return m_particles.CreateParticle(def);
}

void CPhysicsWorld::DeleteParticle(int index) { m_particles.DestroyParticle(index); }

int CPhysicsWorld::DeleteParticleCircleRegion(float x, float y, float radius) {
  const float s = m_pixelToMetre;
  const float values[] = {x * s, y * s, radius * s};
  // The scaled values are what get checked. On failure no particle is deleted and 0 is returned.
  if (!PhysicsCheckCoordinates(values, 3, L"A region must be finite and within range")) return 0;
  b2CircleShape circle;
  // fabs lets a negative radius describe the same circle.
  circle.m_radius = std::fabs(radius * s);
  return m_particles.DestroyParticlesInShape(circle, b2Transform(b2Vec2(x * s, y * s), b2Rot(0)));
}

int CPhysicsWorld::DeleteParticleBoxRegion(float x, float y, float halfWidth, float halfHeight) {
  const float s = m_pixelToMetre;
  const float values[] = {x * s, y * s, halfWidth * s, halfHeight * s};
  if (!PhysicsCheckCoordinates(values, 4, L"A region must be finite and within range")) return 0;
  b2PolygonShape box;
  box.SetAsBox(std::fabs(halfWidth * s), std::fabs(halfHeight * s));
  return m_particles.DestroyParticlesInShape(box, b2Transform(b2Vec2(x * s, y * s), b2Rot(0)));
}

void CPhysicsWorld::DeleteParticlePolyRegion(const float* points, int pointCount) {
  const float s = m_pixelToMetre;
  b2Vec2 scaled[kMaxGroupPoints];
  const int n = std::min(pointCount, kMaxGroupPoints);
  // Points arrive as x, y pairs in room units. Only the first eight pairs are read and scaled.
  for (int i = 0; i < n; ++i) scaled[i] = b2Vec2(points[2 * i] * s, points[2 * i + 1] * s);
  b2PolygonShape poly;
  if (!MakePolygon(scaled, pointCount, poly)) return;
  // The points are already in world metres, so the shape is placed with the identity transform.
  m_particles.DestroyParticlesInShape(poly, b2Transform(b2Vec2(0, 0), b2Rot(0)));
}

void CPhysicsWorld::SetParticleFlags(int index, uint32_t flags) {
  // An out-of-range index is ignored. The index refers to the current arrays, which compaction
  // during a step can shift.
  if (index >= 0 && index < m_particles.Count()) m_particles.Flags()[index] = flags;
}

void CPhysicsWorld::SetParticleCategoryFlags(int category, uint32_t flags) {
  uint32_t* f = m_particles.Flags();
  const int32_t* user = m_particles.UserData();
  for (int i = 0; i < m_particles.Count(); ++i)
    if (category == 0 || user[i] == category) f[i] = flags;
}

void CPhysicsWorld::BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle,
                                       float xSpeed, float ySpeed, float angularSpeed, int colour, float alpha,
                                       float strength, int category) {
  const float s = m_pixelToMetre;
  // Only the definition is recorded here; particles are made in EndParticleGroup.
  CPhysicsParticleSystem::GroupDef& d = m_groupDef;
  d.flags = flags;
  d.groupFlags = groupFlags;
  d.position = b2Vec2(x * s, y * s);
  // The angle is negated as well as turned into radians, so 90 gives about -1.5708. The angular
  // speed below keeps its sign.
  d.angle = -angle * kPi / 180.0f;
  d.linearVelocity = b2Vec2(xSpeed * s, ySpeed * s);
  d.angularVelocity = angularSpeed * kPi / 180.0f;
  d.colour = ColourBytes(colour, alpha);
  d.strength = strength;
  d.userData = category;
}

void CPhysicsWorld::ParticleGroupCircle(float radius) {
  m_groupShape = PendingShape::Circle;
  // The radius is stored in metres, and fabs makes a negative radius act like a positive one.
  m_groupRadius = std::fabs(radius * m_pixelToMetre);
  m_groupPoints.clear();
}

void CPhysicsWorld::ParticleGroupBox(float halfWidth, float halfHeight) {
  // A half extent of exactly 0 counts as one pixel.
  const float hw = (halfWidth == 0 ? 1 : halfWidth) * m_pixelToMetre;
  const float hh = (halfHeight == 0 ? 1 : halfHeight) * m_pixelToMetre;
  m_groupShape = PendingShape::Polygon;
  // Four corners in order around the box. Later ParticleGroupAddPoint calls append to these.
  m_groupPoints = {b2Vec2(-hw, -hh), b2Vec2(hw, -hh), b2Vec2(hw, hh), b2Vec2(-hw, hh)};
}

void CPhysicsWorld::ParticleGroupPoly() {
  m_groupShape = PendingShape::Polygon;
  // Starts an empty point list, which ParticleGroupAddPoint fills.
  m_groupPoints.clear();
}

void CPhysicsWorld::ParticleGroupAddPoint(float x, float y) {
  // Points are accepted only while a polygon shape is pending, and are dropped silently once there
  // are eight.
  if (m_groupShape != PendingShape::Polygon || static_cast<int>(m_groupPoints.size()) >= kMaxGroupPoints) return;
  m_groupPoints.emplace_back(x * m_pixelToMetre, y * m_pixelToMetre);
}

int CPhysicsWorld::GetFreeParticleGroupSlot() {
  // A slot holding a negative id is free and is reused first.
  for (size_t i = 0; i < m_groupSlots.size(); ++i)
    if (m_groupSlots[i] < 0) return static_cast<int>(i);
  const size_t n = m_groupSlots.size();
  // The table grows by about half each time: 0 to 1, 1 to 3, 3 to 6, then 6 to 10. The new slots
  // are -1, and the first of them, index n, is returned.
  m_groupSlots.resize((3 * n + 3) / 2, -1);
  return static_cast<int>(n);
}

int CPhysicsWorld::EndParticleGroup() {
  int id = -1;
  // The pending shape is not reset here, so a second EndParticleGroup builds the same shape again.
  if (m_groupShape == PendingShape::Circle) {
    b2CircleShape circle;
    circle.m_radius = m_groupRadius;
    id = m_particles.CreateGroup(m_groupDef, circle);
  } else if (m_groupShape == PendingShape::Polygon) {
    b2PolygonShape poly;
    if (!MakePolygon(m_groupPoints.data(), static_cast<int>(m_groupPoints.size()), poly)) return -1;
    id = m_particles.CreateGroup(m_groupDef, poly);
  } else {
    // id stays -1, so -1 is returned.
    QZError("A particle group needs a shape");
  }
  if (id < 0) return -1;
  // Callers get the slot index, not the system's group id. Slots are what every group function
  // here takes.
  const int slot = GetFreeParticleGroupSlot();
  m_groupSlots[static_cast<size_t>(slot)] = id;
  return slot;
}

const CPhysicsParticleSystem::Group* CPhysicsWorld::SlotGroup(int group) const {
  // An out-of-range slot, a freed slot, or an id the system no longer knows all give nullptr.
  if (group < 0 || group >= static_cast<int>(m_groupSlots.size())) return nullptr;
  const int id = m_groupSlots[static_cast<size_t>(group)];
  return id >= 0 ? m_particles.FindGroup(id) : nullptr;
}

const CPhysicsParticleSystem::Group* CPhysicsWorld::GetParticleGroup(int group) const { return SlotGroup(group); }

void CPhysicsWorld::JoinParticleGroups(int target, int source) {
  const CPhysicsParticleSystem::Group* t = SlotGroup(target);
  const CPhysicsParticleSystem::Group* s = SlotGroup(source);
  // Missing groups, or a group joined to itself, are ignored.
  if (t == nullptr || s == nullptr || t == s) return;
  m_particles.JoinGroups(t->id, s->id);
  // The source's group no longer exists after the join, so its slot is freed. The target's slot
  // keeps its id.
  m_groupSlots[static_cast<size_t>(source)] = -1;
}

void CPhysicsWorld::DeleteParticleGroup(int group) {
  if (group < 0 || group >= static_cast<int>(m_groupSlots.size()) || m_groupSlots[static_cast<size_t>(group)] < 0)
    return;
  // This only marks the particles. The slot is freed at once, while the system drops the emptied
  // group when it compacts.
  m_particles.DestroyGroupParticles(m_groupSlots[static_cast<size_t>(group)]);
  m_groupSlots[static_cast<size_t>(group)] = -1;
}

void CPhysicsWorld::SetParticleGroupFlags(int group, uint32_t flags) {
  if (const CPhysicsParticleSystem::Group* g = SlotGroup(group)) m_particles.SetGroupFlags(g->id, flags);
}

uint32_t CPhysicsWorld::GetParticleGroupFlags(int group) const {
  const CPhysicsParticleSystem::Group* g = SlotGroup(group);
  return g != nullptr ? g->groupFlags : 0;
}

int CPhysicsWorld::GetParticleGroupCount(int group) const {
  const CPhysicsParticleSystem::Group* g = SlotGroup(group);
  // Particles marked for deletion but not yet compacted are still counted.
  return g != nullptr ? g->last - g->first : 0;
}

float CPhysicsWorld::GetParticleGroupValue(int group, GroupValue which) const {
  const CPhysicsParticleSystem::Group* g = SlotGroup(group);
  if (g == nullptr) return 0;
  const float inv = 1 / m_pixelToMetre;
  if (which == GroupValue::X) return g->position.x * inv;
  if (which == GroupValue::Y) return g->position.y * inv;
  // Radians back to degrees.
  if (which == GroupValue::Angle) return g->angle * 180.0f / kPi;
  // Motion walks every particle of the group, so it is computed only for the values that need it.
  const CPhysicsParticleSystem::GroupMotion m = m_particles.Motion(g->id);
  switch (which) {
    case GroupValue::Mass:
      // Mass and inertia are returned in the system's units, without pixel scaling.
      return m.mass;
    case GroupValue::Inertia:
      return m.inertia;
    case GroupValue::CentreX:
      return m.centre.x * inv;
    case GroupValue::CentreY:
      return m.centre.y * inv;
    case GroupValue::VelocityX:
      return m.velocity.x * inv;
    case GroupValue::VelocityY:
      return m.velocity.y * inv;
    default:
      // Every value not handled above falls here, giving the angular velocity in degrees per
      // second.
      return m.angularVelocity * 180.0f / kPi;
  }
}

void CPhysicsWorld::GetParticleData(IBuffer* buffer, uint32_t dataFlags, int first, int end) const {
  const int count = m_particles.Count();
  // [first, end) must lie within the particles. first equal to count is refused even for an empty
  // range.
  if (first < 0 || first >= count || end < first || end > count) return;
  // The buffer's seek position is restored afterwards, so the caller can read from where the
  // writing started.
  const int cursor = buffer->m_Seek;
  const float inv = 1 / m_pixelToMetre;
  const uint32_t* flags = m_particles.Flags();
  const b2Vec2* pos = m_particles.Positions();
  const b2Vec2* vel = m_particles.Velocities();
  const uint32_t* colour = m_particles.Colours();
  const int32_t* user = m_particles.UserData();
  bool ok = true;
  for (int i = first; i < end && ok; ++i) {
    // Each particle's record holds the parts whose bits are set, in this order: 1 flags, 2
    // position (x, y in pixels), 4 velocity, 8 colour, 16 category.
    if (dataFlags & 1) WriteValue(buffer, eBuffer_U32, flags[i], ok);
    if (dataFlags & 2) {
      WriteValue(buffer, eBuffer_F32, pos[i].x * inv, ok);
      WriteValue(buffer, eBuffer_F32, pos[i].y * inv, ok);
    }
    if (dataFlags & 4) {
      WriteValue(buffer, eBuffer_F32, vel[i].x * inv, ok);
      WriteValue(buffer, eBuffer_F32, vel[i].y * inv, ok);
    }
    if (dataFlags & 8) {
      // Alpha in the high byte, then red, green and blue.
      const uint32_t c = colour[i];
      // Example: a stored 0x80332211 (alpha 0x80, blue 0x33, green 0x22, red 0x11) is written as
      // 0x80112233.
      const uint32_t word = (c >> 24) << 24 | (c & 0xFF) << 16 | ((c >> 8) & 0xFF) << 8 | ((c >> 16) & 0xFF);
      WriteValue(buffer, eBuffer_U32, word, ok);
    }
    if (dataFlags & 16) WriteValue(buffer, eBuffer_S32, user[i], ok);
  }
  buffer->Seek(eBuffer_Seek_Start, cursor);
}

void CPhysicsWorld::GetParticleDataGroup(int group, IBuffer* buffer, uint32_t dataFlags) const {
  if (const CPhysicsParticleSystem::Group* g = SlotGroup(group)) GetParticleData(buffer, dataFlags, g->first, g->last);
}

void CPhysicsWorld::DrawParticles(uint32_t typeMask, int category, int sprite, int subImage) const {
  // Each particle keeps its own colour, with no scale or turn.
  DrawParticleQuads(typeMask, category, sprite, subImage, false, 1, 1, 0, 0);
}

void CPhysicsWorld::DrawParticlesExt(uint32_t typeMask, int category, int sprite, int subImage, float xScale,
                                     float yScale, float angleRadians, int colour, float alpha) const {
  const float a = alpha * 255.0f;
  // Alpha is clamped to 0..255, with NaN giving 0. For example, 0.5 gives 127, and 2 gives 255.
  const uint32_t byte = !(a > 0) ? 0u : a >= 255.0f ? 255u : static_cast<uint32_t>(a);
  DrawParticleQuads(typeMask, category, sprite, subImage, true, xScale, yScale, angleRadians,
                    (static_cast<uint32_t>(colour) & 0xFFFFFF) | byte << 24);
}

void CPhysicsWorld::DrawParticleQuads(uint32_t typeMask, int category, int sprite, int subImage, bool extended,
                                      float xScale, float yScale, float angle, uint32_t word) const {
  CSprite* spr = Sprite_Exists(sprite) ? Sprite_Data(sprite) : nullptr;
  // A missing sprite or one with no frames draws nothing.
  if (spr == nullptr || spr->m_numb <= 0 || spr->m_ppTPE == nullptr) return;
  const int frames = spr->m_numb;
  // The sub-image wraps both ways. With 4 frames, -1 gives frame 3 and 5 gives frame 1.
  const int frame = ((subImage % frames) + frames) % frames;
  QZTPageEntry* e = spr->m_ppTPE[frame];
  TextureEntry* slot = e != nullptr ? GR_Texture_Get(e->tp) : nullptr;
  if (slot == nullptr || slot->m_pTexture == nullptr) return;
  // A crop size of 0 is raised to 1 in the sprite's page entry itself.
  if (e->CropWidth == 0) e->CropWidth = 1;
  if (e->CropHeight == 0) e->CropHeight = 1;
  // The quad's corners are in pixels relative to the particle, offset by the sprite origin and
  // scaled.
  const float left = static_cast<float>(e->xoffset - spr->m_xOrigin) * xScale;
  const float top = static_cast<float>(e->yoffset - spr->m_yOrigin) * yScale;
  const float right = left + static_cast<float>(e->CropWidth) * xScale;
  const float bottom = top + static_cast<float>(e->CropHeight) * yScale;
  // Texture coordinates come from the entry's rectangle times the texel size.
  const float u0 = e->x * slot->m_TexelW, v0 = e->y * slot->m_TexelH;
  const float u1 = (e->x + e->w) * slot->m_TexelW, v1 = (e->y + e->h) * slot->m_TexelH;
  // Corners in vertex order: TL, TR, BR, BR, BL, TL.
  const float cx[6] = {left, right, right, right, left, left}, cy[6] = {top, top, bottom, bottom, bottom, top};
  const float cu[6] = {u0, u1, u1, u1, u0, u0}, cv[6] = {v0, v0, v1, v1, v1, v0};
  // Angles under 0.001 radians are drawn unturned.
  const bool turned = extended && std::fabs(angle) >= 0.001f;
  const float c = turned ? std::cos(angle) : 1, s = turned ? std::sin(angle) : 0;

  const int n = m_particles.Count();
  const uint32_t* flags = m_particles.Flags();
  const int32_t* user = m_particles.UserData();
  // A particle with flags 0 is always drawn; otherwise one of its flags must be in typeMask.
  // Category 0 matches any particle.
  auto drawn = [&](int i) { return (flags[i] == 0 || (flags[i] & typeMask) != 0) && (category == 0 || user[i] == category); };
  int remaining = 0;
  // The drawn particles are counted first, so each batch allocates exactly the vertices it fills.
  for (int i = 0; i < n; ++i) remaining += drawn(i) ? 1 : 0;
  if (remaining == 0) return;
  // Whole batches of quads: the largest multiple of 6 vertices the batch holds.
  const int perBatch = std::max(1, Graphics::GetMaxDynamicVertexCount() / 6);
  const float inv = 1 / m_pixelToMetre;
  const b2Vec2* pos = m_particles.Positions();
  const uint32_t* colours = m_particles.Colours();
  const float z = GR_Depth;
  // i carries over between batches, so the next batch continues where the last one stopped.
  int i = 0;
  while (remaining > 0) {
    const int quads = std::min(remaining, perBatch);
    auto* v = static_cast<SVertex*>(
        Graphics::AllocVerts(ePrim_TriangleList, slot->m_pTexture, kVertexFormat_PosColourTex, quads * 6));
    // q advances only for drawn particles. The count taken above guarantees that enough of them
    // lie ahead.
    for (int q = 0; q < quads; ++i) {
      if (!drawn(i)) continue;
      const float px = pos[i].x * inv, py = pos[i].y * inv;
      const uint32_t colour = extended ? word : colours[i];
      for (int k = 0; k < 6; ++k, ++v) {
        // The corner offset is turned by the angle before it is added to the particle's position.
        v->x = turned ? px + cx[k] * c + cy[k] * s : px + cx[k];
        v->y = turned ? py - cx[k] * s + cy[k] * c : py + cy[k];
        v->z = z;
        v->colour = colour;
        v->u = cu[k];
        v->v = cv[k];
      }
      ++q;
    }
    remaining -= quads;
  }
}
