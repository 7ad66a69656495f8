// Drawing and measuring one line of text with a font: glyph by glyph with kerning, scale,
// rotation, one colour or a four-corner gradient, and an alpha. Text fonts write textured quads
// straight into the vertex batch (six vertices per glyph, usually one draw for many lines);
// sprite fonts draw sprite frames. Line breaking and alignment are the text layer's.
#include <cmath>

#include "core/Colour.h"
#include "core/ValueConversion.h"
#include "draw/Colour.h"
#include "draw/DrawVertex.h"
#include "draw/TextureDraw.h"
#include "draw/TextureTable.h"
#include "draw/Transform3D.h"
#include "render/Graphics.h"
#include "sprite/Font.h"
#include "sprite/Sprite.h"

namespace {


// The texture glyph quads sample and its texel size; false when the font has none.
struct GlyphTexture {
  Texture* texture = nullptr;
  float texelW = 0.0f, texelH = 0.0f;
  float pageX = 0.0f, pageY = 0.0f;  // the page entry's source position (0 for an own texture)
};

// One colour word for every vertex, or the four corner words when corner identification is on.
struct QuadColours {
  uint32_t c[4];
};

QuadColours SingleColour(uint32_t colour, float alpha) {
  int a = static_cast<int>(alpha * 255.0f);
  if (a < 0) a = 0;
  if (a > 255) a = 255;
  const uint32_t word = (colour & 0xFFFFFFu) | static_cast<uint32_t>(a) << 24;
  if (!g_MarkVerts) return {{word, word, word, word}};
  const uint32_t base = word & ~0x10001u;
  return {{base, base + 1, base + 0x10000u, word | 0x10001u}};
}

// Writes the two triangles (top-left, top-right, bottom-right) and (bottom-right, bottom-left,
// top-left) of a glyph quad.
void WriteQuad(SVertex* v, const float (&px)[4], const float (&py)[4], float u0, float v0, float u1, float v1,
               const QuadColours& col) {
  const float z = GR_Depth;
  const SVertex tl{px[0], py[0], z, col.c[0], u0, v0};
  const SVertex tr{px[1], py[1], z, col.c[1], u1, v0};
  const SVertex br{px[2], py[2], z, col.c[2], u1, v1};
  const SVertex bl{px[3], py[3], z, col.c[3], u0, v1};
  v[0] = tl;
  v[1] = tr;
  v[2] = br;
  v[3] = br;
  v[4] = bl;
  v[5] = tl;
}

bool GetGlyphTexture(const CFontKQ& f, GlyphTexture* out) {
  const int slot = f.m_pTPE ? f.m_pTPE->tp : f.m_ownTexture;
  TextureEntry* entry = GR_Texture_Get(slot);
  if (!entry || !entry->m_pTexture) return false;
  out->texture = entry->m_pTexture;
  out->texelW = entry->m_TexelW;
  out->texelH = entry->m_TexelH;
  out->pageX = f.m_pTPE ? f.m_pTPE->x : 0.0f;
  out->pageY = f.m_pTPE ? f.m_pTPE->y : 0.0f;
  return true;
}

// The glyph walk every variant shares: visit(character, glyph or null, kerning amount) for each
// character until visit returns false. Without a glyph a character has no kerning predecessor
// after it when missingClearsKerning is set; otherwise the last glyph found stays the predecessor.
template <typename Visit>
void WalkGlyphs(CFontKQ& font, const uint32_t* s, bool missingClearsKerning, Visit visit) {
  const QZGlyph2* previous = nullptr;
  for (; *s != 0; ++s) {
    const QZGlyph2* glyph = font.GetGlyph(*s);
    if (!glyph) {
      if (missingClearsKerning) previous = nullptr;
      if (!visit(*s, nullptr, 0)) return;
      continue;
    }
    int kerning = 0;
    if (previous && glyph->kerning > 0)
      if (const int16_t* pair = CFontKQ::GetKerning(previous->ch, glyph)) kerning = pair[1];
    if (!visit(*s, glyph, kerning)) return;
    previous = glyph;
  }
}

// Texture coordinates of a glyph cell with its one-pixel border (grown by the inset on a page
// entry), written with the quad.
void EmitTexCoords(const CFontKQ& f, SVertex* v, const GlyphTexture& tex, const QZGlyph2* g, const float (&px)[4],
                   const float (&py)[4], const QuadColours& col) {
  const float i = f.m_pTPE ? f.m_inset : 0.0f;
  const float u0 = (tex.pageX + g->x - 1.0f - i) * tex.texelW;
  const float u1 = (tex.pageX + g->x - 1.0f + g->w + 2.0f + i) * tex.texelW;
  const float v0 = (tex.pageY + g->y - 1.0f - i) * tex.texelH;
  const float v1 = (tex.pageY + g->y - 1.0f + g->h + 2.0f + i) * tex.texelH;
  WriteQuad(v, px, py, u0, v0, u1, v1, col);
}

// The unrotated glyph quad of the plain and sequence-text variants; false when the batch has no
// room.
bool EmitGlyph(const CFontKQ& f, const GlyphTexture& tex, const QZGlyph2* g, float x, float y, float sx, float sy,
               const QuadColours& col) {
  SVertex* v = static_cast<SVertex*>(Graphics::AllocVerts(ePrim_TriangleList, tex.texture, 24, 6));
  if (!v) return false;
  const float i = f.m_inset;
  const float left = x + g->offset * sx - 1.0f - i;
  const float right = x + g->offset * sx - 1.0f + i + (g->w + 2) * sx;
  const float top = y - 1.0f - i;
  const float bottom = y - 1.0f + i + (g->h + 2) * sy;
  const float px[4] = {left, right, right, left};
  const float py[4] = {top, top, bottom, bottom};
  EmitTexCoords(f, v, tex, g, px, py, col);
  return true;
}

// The width the gradient variants spread their colours over (truncated after each glyph).
float GradientWidth(CFontKQ& f, const uint32_t* s) {
  int w = 0;
  for (; *s != 0; ++s) {
    const QZGlyph2* g = f.GetGlyph(*s);
    w = static_cast<int>(static_cast<float>(w) + (g ? g->shift * f.m_scaleX : 0.0f));
  }
  return static_cast<float>(w);
}

// The corner colours of a glyph of the gradient variants: the line's gradient sampled at the
// glyph's left and right edge. A line of zero-advance glyphs has no width to spread the gradient
// over: fractions 0.
struct GlyphCorners {
  uint32_t tl, tr, br, bl;
};
GlyphCorners GradientAt(uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float total, float p, float step) {
  const float l = total != 0.0f ? p / total : 0.0f;
  const float r = total != 0.0f ? (p + step) / total : 0.0f;
  return {Color_Merge(c1, c2, l), Color_Merge(c1, c2, r), Color_Merge(c4, c3, r), Color_Merge(c4, c3, l)};
}

// One glyph of the gradient variants: a sprite frame at (fx, fy), or the glyph cell with its
// border at (cx, cy) through the part drawer (the own texture at scale (ownXs, ownYs)).
void DrawGradientGlyph(const CFontKQ& f, CSprite* sprite, uint32_t c, const QZGlyph2* g, float fx, float fy, float cx,
                       float cy, float xs, float ys, float angle, float ownXs, float ownYs, const GlyphCorners& k,
                       float alpha) {
  if (sprite) {
    if (c != ' ')
      sprite->DrawGeneral(static_cast<int>(g->w), 0.0f, 0.0f, static_cast<float>(sprite->m_width),
                          static_cast<float>(sprite->m_height), fx, fy, xs, ys, angle, k.tl, k.tr, k.br, k.bl, alpha);
  } else if (f.m_pTPE) {
    GR_Texture_Draw_Part_Color(f.m_pTPE, g->x - 1.0f, g->y - 1.0f, g->w + 2.0f, g->h + 2.0f, cx, cy, xs, ys,
                               angle * kDegToRad, k.tl, k.tr, k.br, k.bl, alpha);
  } else {
    GR_Texture_Draw_Part_Color(f.m_ownTexture, g->x - 1.0f, g->y - 1.0f, g->w + 2.0f, g->h + 2.0f, cx, cy, ownXs,
                               ownYs, angle * kDegToRad, k.tl, k.tr, k.br, k.bl, alpha);
  }
}

}  // namespace

void CFontKQ::Draw_String(float x, float y, const uint32_t* s, uint32_t colour, float alpha) {
  const float sx = m_scaleX, sy = m_scaleY;
  y -= m_ascenderOffset * sy;
  if (m_spriteIndex >= 0) {
    CSprite* sprite = Sprite_Data(m_spriteIndex);
    if (!sprite) return;
    WalkGlyphs(*this, s, true, [&](uint32_t c, const QZGlyph2* g, int) {
      if (!g) return true;
      if (c != ' ') sprite->Draw(static_cast<float>(g->w), x + g->offset * sx, y, sx, sy, 0.0f, colour, alpha);
      x += g->shift * sx;
      return true;
    });
    return;
  }
  GlyphTexture tex;
  if (!GetGlyphTexture(*this, &tex)) return;
  const QuadColours col = SingleColour(colour, alpha);
  WalkGlyphs(*this, s, true, [&](uint32_t, const QZGlyph2* g, int kerning) {
    if (!g) return true;
    x += kerning * sx;
    // A run-time font may have flushed (and so changed) the batch while caching this glyph.
    if (!EmitGlyph(*this, tex, g, x, y, sx, sy, col)) return false;
    x += g->shift * sx;
    return true;
  });
}

void CFontKQ::Draw_String_IDEstyle(float x, float y, const uint32_t* s, uint32_t colour, float alpha, float cs,
                                   float ws, float, float) {
  const float sx = m_scaleX, sy = m_scaleY;
  y += (m_lineHeight - m_ascenderOffset - m_ascender) * sy;
  CSprite* sprite = m_spriteIndex >= 0 ? Sprite_Data(m_spriteIndex) : nullptr;
  if (m_spriteIndex >= 0 && !sprite) return;
  GlyphTexture tex;
  if (!sprite && !GetGlyphTexture(*this, &tex)) return;
  const QuadColours col = SingleColour(colour, alpha);
  WalkGlyphs(*this, s, true, [&](uint32_t c, const QZGlyph2* g, int kerning) {
    if (g) {
      if (sprite) {
        if (c != ' ') sprite->Draw(static_cast<float>(g->w), x + g->offset * sx, y, sx, sy, 0.0f, colour, alpha);
      } else {
        x += kerning * sx;
        if (!EmitGlyph(*this, tex, g, x, y, sx, sy, col)) return false;
      }
      x += g->shift * sx;
    }
    x += cs;
    if (c == ' ') x += ws;
    return true;
  });
}

void CFontKQ::Draw_String_Transformed(float x, float y, const uint32_t* s, float xs, float ys, float angle,
                                      uint32_t colour, float alpha) {
  CSprite* sprite = m_spriteIndex >= 0 ? Sprite_Data(m_spriteIndex) : nullptr;
  if (m_spriteIndex >= 0 && !sprite) return;
  GlyphTexture tex;
  if (!sprite && !GetGlyphTexture(*this, &tex)) return;
  const QuadColours col = SingleColour(colour, alpha);
  const float i = m_inset;

  if (std::fabs(angle) < 0.001f) {
    const float yy = y - m_ascenderOffset * ys;
    WalkGlyphs(*this, s, false, [&](uint32_t c, const QZGlyph2* g, int kerning) {
      if (!g) return true;
      if (sprite) {
        if (c != ' ') sprite->Draw(static_cast<float>(g->w), x + g->offset * xs, yy, xs, ys, angle, colour, alpha);
      } else {
        x += kerning * xs;
        SVertex* v = static_cast<SVertex*>(Graphics::AllocVerts(ePrim_TriangleList, tex.texture, 24, 6));
        if (!v) return false;
        const float left = x + (g->offset - 1) * xs - i;
        const float right = left + 2.0f * i + (g->w + 2) * xs;
        const float top = yy - ys - i;
        const float bottom = yy - ys + i + (g->h + 2) * ys;
        const float px[4] = {left, right, right, left};
        const float py[4] = {top, top, bottom, bottom};
        EmitTexCoords(*this, v, tex, g, px, py, col);
      }
      x += g->shift * xs;
      return true;
    });
    return;
  }

  const float sa = std::sin(angle * kDegToRad), ca = std::cos(angle * kDegToRad);
  float px0 = x - sa * ys * m_ascenderOffset;
  float py0 = y - ca * ys * m_ascenderOffset;
  WalkGlyphs(*this, s, false, [&](uint32_t c, const QZGlyph2* g, int kerning) {
    if (!g) return true;
    px0 += ca * xs * kerning;
    py0 -= sa * xs * kerning;
    if (sprite) {
      if (c != ' ')
        sprite->Draw(static_cast<float>(g->w), px0 + ca * xs * g->offset, py0 - sa * xs * g->offset, xs, ys, angle,
                     colour, alpha);
    } else {
      SVertex* v = static_cast<SVertex*>(Graphics::AllocVerts(ePrim_TriangleList, tex.texture, 24, 6));
      if (!v) return false;
      const float cx = px0 + ca * xs * g->offset - 1.0f, cy = py0 - sa * xs * g->offset - 1.0f;
      const float ux = (g->w + 2) * xs * ca, uy = -(g->w + 2) * xs * sa;
      const float dx = (g->h + 2) * ys * sa, dy = (g->h + 2) * ys * ca;
      const float qx[4] = {cx - i, cx + ux - i, cx + ux + dx + i, cx + dx + i};
      const float qy[4] = {cy - i, cy + uy - i, cy + uy + dy + i, cy + dy + i};
      EmitTexCoords(*this, v, tex, g, qx, qy, col);
    }
    px0 += ca * xs * g->shift;
    py0 -= sa * xs * g->shift;
    return true;
  });
}

void CFontKQ::Draw_String_Color(float x, float y, const uint32_t* s, uint32_t c1, uint32_t c2, uint32_t c3,
                                uint32_t c4, float alpha) {
  const float sx = m_scaleX, sy = m_scaleY;
  CSprite* sprite = m_spriteIndex >= 0 ? Sprite_Data(m_spriteIndex) : nullptr;
  if (m_spriteIndex >= 0 && !sprite) return;
  if (!sprite && GetTexture() == -1) return;
  const float total = GradientWidth(*this, s);
  const float yy = y - m_ascenderOffset * sy;
  float p = 0.0f;
  WalkGlyphs(*this, s, false, [&](uint32_t c, const QZGlyph2* g, int kerning) {
    if (!g) return true;
    x += kerning * sx;
    const float step = g->shift * sx;
    const GlyphCorners k = GradientAt(c1, c2, c3, c4, total, p, step);
    DrawGradientGlyph(*this, sprite, c, g, x + g->offset * sx, yy, x + g->offset * sx - 1.0f, yy - 1.0f, sx, sy, 0.0f,
                      1.0f, 1.0f, k, alpha);
    x += step;
    p += step;
    return true;
  });
}

void CFontKQ::Draw_String_Transformed_Color(float x, float y, const uint32_t* s, float xs, float ys, float angle,
                                            uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
  CSprite* sprite = m_spriteIndex >= 0 ? Sprite_Data(m_spriteIndex) : nullptr;
  if (m_spriteIndex >= 0 && !sprite) return;
  if (!sprite && GetTexture() == -1) return;
  const float total = GradientWidth(*this, s);
  const float sa = std::sin(angle * kDegToRad), ca = std::cos(angle * kDegToRad);
  float px0 = x - sa * ys * m_ascenderOffset;
  float py0 = y - ca * ys * m_ascenderOffset;
  float p = 0.0f;
  WalkGlyphs(*this, s, false, [&](uint32_t c, const QZGlyph2* g, int kerning) {
    if (!g) return true;
    px0 += ca * xs * kerning;
    py0 -= sa * xs * kerning;
    const float step = g->shift * m_scaleX;
    const GlyphCorners k = GradientAt(c1, c2, c3, c4, total, p, step);
    DrawGradientGlyph(*this, sprite, c, g, px0 + ca * xs * g->offset, py0 - sa * xs * g->offset,
                      px0 + (g->offset - 1) * ca * xs - sa * xs, py0 - ca * xs - (g->offset - 1) * sa * xs, xs, ys,
                      angle, xs, ys, k, alpha);
    px0 += ca * xs * g->shift;
    py0 -= sa * xs * g->shift;
    p += step;
    return true;
  });
}

// ---- Measuring ----------------------------------------------------------------------------------

int CFontKQ::TextWidth(const uint32_t* s, float spacing) {
  if (!s || *s == 0) return 0;
  int w = 0;
  for (; *s != 0; ++s) {
    const QZGlyph2* g = GetGlyph(*s);
    const float t = (g ? g->shift * m_scaleX : 0.0f) + static_cast<float>(w);
    // A font's scale and advances come from the data file: convert as the machine does, without
    // the undefined behaviour of a plain cast outside the int range.
    if (s[1] == 0) return TruncateToInt32(t);
    w = TruncateToInt32(static_cast<float>(TruncateToInt32(t)) + spacing);
  }
  return w;
}

float CFontKQ::TextWidthN(const uint32_t* s, int n, float spacing) {
  if (!s || n < 1) return 0.0f;
  float w = 0.0f;
  for (int k = 0; k < n && s[k] != 0; ++k) {
    const QZGlyph2* g = GetGlyph(s[k]);
    if (g) w += g->shift * m_scaleX;
    if (s[k + 1] != 0) w += spacing;
  }
  return w;
}

int CFontKQ::TextHeight() { return static_cast<int>(static_cast<float>(m_lineHeight) * m_scaleY); }
