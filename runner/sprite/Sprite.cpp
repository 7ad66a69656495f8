// The sprite table; see Sprite.h.
#include "sprite/Sprite.h"

#include <cstdio>
#include <vector>

#include "core/RValue.h"

namespace {
std::vector<CSprite*> g_SpriteItems;
std::vector<char*> g_SpriteNames;
}  // namespace

CSprite::CSprite() { Clear(); }

CSprite::~CSprite() = default;

void CSprite::Clear() {
  m_pName = nullptr;
  m_pSequence = nullptr;
  m_pNineSlice = nullptr;
  m_bboxMode = 0;
  m_bbox = tagQZRECT{0, 0, 0, 0};
  m_numb = 0;
  m_width = 1;
  m_height = 1;
  m_xOrigin = 0;
  m_yOrigin = 0;
  m_index = 0;
  m_playbackSpeed = 30.0f;
  m_playbackSpeedType = 0;
  m_spriteType = 0;
  m_preciseCollision = true;
  m_rotatedRectCollision = false;
}

tagQZRECT CSprite::GetScaledBoundingBox(float xscale, float yscale) const {
  // Without nine-slice data the box scales about the origin like any other sprite's.
  tagQZRECT r;
  r.left = (m_bbox.left - static_cast<float>(m_xOrigin)) * xscale;
  r.right = (m_bbox.right - static_cast<float>(m_xOrigin) + 1.0f) * xscale;
  r.top = (m_bbox.top - static_cast<float>(m_yOrigin)) * yscale;
  r.bottom = (m_bbox.bottom - static_cast<float>(m_yOrigin) + 1.0f) * yscale;
  return r;
}

bool CSprite::PreciseCollision(int, const tagQZRECT&, float, float, float, float, float, CSprite*, int,
                               const tagQZRECT&, float, float, float, float, float) {
  return true;
}

bool CSprite::OrigPreciseCollision(int, const tagQZRECT&, float, float, float, float, float, CSprite*, int,
                                   const tagQZRECT&, float, float, float, float, float) {
  return true;
}

bool CSprite::PreciseCollisionPoint(int, const tagQZRECT&, int, int, float, float, float, int, int) { return true; }

bool CSprite::PreciseCollisionRectangle(int, const tagQZRECT&, int, int, float, float, float, const tagQZRECT&) {
  return true;
}

bool CSprite::PreciseCollisionEllipse(int, const tagQZRECT&, int, int, float, float, float, const tagQZRECT&) {
  return true;
}

bool CSprite::PreciseCollisionLine(int, const tagQZRECT&, int, int, float, float, float, int, int, int, int) {
  return true;
}

CSprite* Sprite_Data(int index) {
  if (index < 0 || index >= static_cast<int>(g_SpriteItems.size())) return nullptr;
  return g_SpriteItems[static_cast<size_t>(index)];
}

bool Sprite_Exists(int index) { return Sprite_Data(index) != nullptr; }

const char* Sprite_Name(int index) {
  CSprite* sprite = Sprite_Data(index);
  return sprite != nullptr && sprite->m_pName != nullptr ? sprite->m_pName : "<undefined>";
}

int Sprite_AddEmpty() {
  int index = static_cast<int>(g_SpriteItems.size());
  char name[32];
  std::snprintf(name, sizeof name, "__newsprite%d", index);
  CSprite* sprite = new CSprite();
  g_SpriteNames.push_back(QZStrDup(name));
  g_SpriteItems.push_back(sprite);
  sprite->m_pName = g_SpriteNames.back();
  sprite->m_index = index;
  return index;
}

void Sprite_Init() { FINALIZE_Sprite_Main(); }

void FINALIZE_Sprite_Main() {
  for (CSprite* sprite : g_SpriteItems) delete sprite;
  for (char* name : g_SpriteNames) QZStrFree(name);
  g_SpriteItems.clear();
  g_SpriteNames.clear();
}
