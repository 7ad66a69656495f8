// Shader 0, the palette-swap shader in GLSL 1.20. Each pixel drawn while it is set looks its colour
// up in column 0 of the palette image and, when found, takes the colour in the same row of column
// palette_index; other pixels keep their colour. Uniforms: texel_size (one texel of the palette's
// texture), palette_UVs (the palette image on that texture, moved half a texel so left and top
// fall on the first column's and row's centres), palette_index (the column); sampler:
// palette_texture.
//
// Every vertex of a draw reads the same palette, so the vertex stage reads it (kPaletteRows rows of
// column 0 and of the chosen column) and hands it on unchanged across the primitive, and a pixel
// costs its own texture read and a few comparisons. On a software renderer the price of a pixel is
// mostly the values handed on, each interpolated for every pixel, so each colour travels as one
// number: its 8-bit channels as the integer R * 65536 + G * 256 + B, which a float holds exactly.
// Equal numbers are equal colours, so a pixel matches a base colour exactly, as its texel does.

#include "ShaderAssets.h"

#include <string>

namespace game_assets {

namespace {

// The rows the vertex stage reads; a row past the palette's last gets a number no colour has.
const char kVertex[] = R"(
attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
uniform mat4 kq_Matrices[5];
uniform sampler2D palette_texture;
uniform vec2 texel_size;
uniform vec4 palette_UVs;
uniform float palette_index;
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
varying float v_vBase[ROWS];
varying float v_vSwap[ROWS];
float Packed(vec2 at)
{
    return dot(floor(texture2DLod(palette_texture, at, 0.0).rgb * 255.0 + 0.5), vec3(65536.0, 256.0, 1.0));
}
void main()
{
    gl_Position = kq_Matrices[4] * vec4(in_Position, 1.0);
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
    float rows = floor((palette_UVs.w - palette_UVs.y) / texel_size.y + 0.5);
    for (int row = 0; row < ROWS; row++) {
        vec2 base = vec2(palette_UVs.x, palette_UVs.y + float(row) * texel_size.y);
        v_vBase[row] = float(row) < rows ? Packed(base) : -1.0;
        v_vSwap[row] = Packed(base + vec2(palette_index * texel_size.x, 0.0));
    }
}
)";

// The rows are tried from the last to the first, so the first row holding a colour wins, as a
// search from the top would find it.
const char kFragment[] = R"(
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
varying float v_vBase[ROWS];
varying float v_vSwap[ROWS];
uniform sampler2D kq_BaseTexture;
uniform sampler2D palette_texture;
uniform vec2 texel_size;
uniform vec4 palette_UVs;
uniform float palette_index;
void main()
{
    vec4 source = texture2D(kq_BaseTexture, v_vTexcoord);
    float colour = dot(floor(source.rgb * 255.0 + 0.5), vec3(65536.0, 256.0, 1.0));
    float swapped = -1.0;
    for (int row = ROWS - 1; row >= 0; row--) swapped = colour == v_vBase[row] ? v_vSwap[row] : swapped;
    vec3 rgb = source.rgb;
    if (swapped >= 0.0) {
        float r = floor(swapped / 65536.0);
        float g = floor((swapped - r * 65536.0) / 256.0);
        rgb = vec3(r, g, swapped - r * 65536.0 - g * 256.0) / 255.0;
    }
    gl_FragColor = vec4(rgb, source.a) * v_vColour;
}
)";

}  // namespace

std::vector<std::optional<datafile::ShaderEntry>> Shaders() {
  datafile::ShaderEntry palette;
  palette.name = "shdPaletteSwap";
  // Both texts start with the version and the number of rows the vertex stage reads.
  const std::string head = "#version 120\n#define ROWS " + std::to_string(kPaletteRows);
  palette.sources[0] = {head + kVertex, head + kFragment};
  palette.sources[1] = palette.sources[0];
  palette.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
  return {palette};
}

}  // namespace game_assets
