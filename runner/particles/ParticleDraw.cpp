// Drawing particle systems: one system at a time in its drawing order, a sprite frame, an
// embedded shape image or a quad of the built-in shape texture per particle; and the depth-ordered
// drawing of the older data files. See ParticleSystem.h.
#include <algorithm>
#include <cmath>

#include "draw/DrawVertex.h"
#include "draw/GraphicsState.h"
#include "draw/TextureDraw.h"
#include "draw/Transform3D.h"
#include "particles/ParticleMath.h"
#include "particles/ParticleShapes.h"
#include "particles/ParticleSystem.h"
#include "render/Graphics.h"
#include "sprite/Sprite.h"

namespace {

constexpr float kNoDepth = -1e9f;

uint32_t ColourWord(uint32_t colour, float alpha) {
  const int a = std::clamp(ParticleMath::TruncToInt(alpha * 255.0f), 0, 255);
  return static_cast<uint32_t>(a) << 24 | (colour & 0xFFFFFF);
}

// Six vertices (two triangles) of the shape texture around the whole-pixel point (px, py).
void ShapeQuad(Texture* texture, float px, float py, float hw, float hh, float angle, uint32_t word) {
  // Corner offsets and texture corners: top-left, top-right, bottom-right, bottom-right,
  // bottom-left, top-left.
  static constexpr float kCorner[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {1, 1}, {-1, 1}, {-1, -1}};
  auto* v = static_cast<SVertex*>(Graphics::AllocVerts(ePrim_TriangleList, texture, kVertexFormat_PosColourTex, 6));
  float c = 1, s = 0;
  const bool turned = std::fabs(angle) >= 0.0001f;
  if (turned) {
    const float r = angle * ParticleMath::kDegToRad;
    c = std::cos(r);
    s = std::sin(r);
  }
  for (int i = 0; i < 6; ++i) {
    const float cx = kCorner[i][0] * hw, cy = kCorner[i][1] * hh;
    v[i].x = px + (turned ? cx * c + cy * s : cx);
    v[i].y = py + (turned ? -cx * s + cy * c : cy);
    v[i].z = GR_Depth;
    v[i].colour = word;
    v[i].u = kCorner[i][0] > 0 ? 1.0f : 0.0f;
    v[i].v = kCorner[i][1] > 0 ? 1.0f : 0.0f;
  }
}

// Draws one particle; false when the system's drawing stops here.
bool DrawParticle(const RParticleSystem& sys, const RParticle& p, const RParticleType& t) {
  using ParticleMath::Triangle;
  const uint32_t age = static_cast<uint32_t>(p.age), seed = static_cast<uint32_t>(p.seed);
  float angle = p.angle + (t.angRelative ? ParticleDirection(p) : 0.0f);
  angle += Triangle(static_cast<float>((age + 2 * seed) % 16) * 0.25f) * t.angWiggle;
  const float size = p.size + Triangle(static_cast<float>((age + seed) % 16) * 0.25f) * t.sizeWiggle;
  const float x = p.x + sys.x, y = p.y + sys.y;
  if (CSprite* sprite = t.sprite >= 0 ? Sprite_Data(t.sprite) : nullptr) {
    const int frames = sprite->m_numb;
    if (frames <= 0) return false;
    int frame = p.startFrame;
    if (t.animate && t.stretch) frame += static_cast<int>(static_cast<int64_t>(p.age) * frames / p.life);
    else if (t.animate) frame += p.age;
    sprite->Draw(static_cast<float>(frame), x, y, t.xscale * size, t.yscale * size, angle, p.colour, p.alpha);
    return true;
  }
  if (t.shape < 0 || t.shape >= kParticleShapeCount) return false;
  if (QZTPageEntry* image = g_ParticleImages[t.shape]) {
    GR_Texture_Draw(image, 32, 32, x, y, t.xscale * size, t.yscale * size, angle * 0.017453292f, p.colour, p.alpha);
    return true;
  }
  ShapeQuad(g_ParticleTextures[t.shape], static_cast<float>(ParticleMath::TruncToInt(x)),
            static_cast<float>(ParticleMath::TruncToInt(y)), 32 * t.xscale * size, 32 * t.yscale * size, angle,
            ColourWord(p.colour, p.alpha));
  return true;
}

void DrawParticles(const RParticleSystem& sys) {
  bool additive = false;
  const int n = sys.count;
  for (int k = 0; k < n; ++k) {
    const RParticle& p = sys.particles[static_cast<size_t>(sys.oldToNew ? k : n - 1 - k)];
    // A particle that has not lived yet (life below 1) ends this drawing.
    if (p.life < 1) break;
    const RParticleType* t = ParticleType_Get(p.type);
    if (t == nullptr) continue;
    if (t->additive != additive) {
      additive = t->additive;
      GR_D3D_Set_Blend(additive ? 1 : 0);
    }
    if (!DrawParticle(sys, p, *t)) break;
  }
  if (additive) GR_D3D_Set_Blend(0);
}

}  // namespace

void ParticleSystem_Draw(int ps) {
  if (const RParticleSystem* s = ParticleSystem_Get(ps)) DrawParticles(*s);
}

void ParticleSystem_AutoDraw(int ps) {
  const RParticleSystem* s = ParticleSystem_Get(ps);
  if (s != nullptr && s->automaticDraw) DrawParticles(*s);
}

float ParticleSystem_LargestDepth() { return ParticleSystem_NextDepth(INFINITY); }

float ParticleSystem_NextDepth(float depth) {
  float best = kNoDepth;
  for (int i = 0; i < ParticleSystem_TableLength(); ++i) {
    const RParticleSystem* s = ParticleSystem_Get(i);
    if (s != nullptr && s->automaticDraw && s->depth < depth && s->depth > best) best = s->depth;
  }
  return best;
}

void ParticleSystem_DrawDepth(float depth) {
  for (int i = 0; i < ParticleSystem_TableLength(); ++i) {
    const RParticleSystem* s = ParticleSystem_Get(i);
    if (s != nullptr && s->automaticDraw && std::fabs(s->depth - depth) < 0.01f) DrawParticles(*s);
  }
}
