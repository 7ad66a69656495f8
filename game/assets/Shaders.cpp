// Shader 0, the palette-swap shader in GLSL 1.20. Each pixel drawn while it is set looks its colour
// up in column 0 of the palette image and, when found, takes the colour in the same row of column
// palette_index; other pixels keep their colour. Uniforms: texel_size (one texel of the palette's
// texture), palette_UVs (the palette image on that texture, moved half a texel so left and top
// fall on the first column's and row's centres), palette_index (the column); sampler:
// palette_texture.
#include "ShaderAssets.h"

namespace game_assets {

namespace {

const char kVertex[] = R"(#version 120
attribute vec3 in_Position;
attribute vec4 in_Colour;
attribute vec2 in_TextureCoord;
uniform mat4 kq_Matrices[5];
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
void main()
{
    gl_Position = kq_Matrices[4] * vec4(in_Position, 1.0);
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
}
)";

// The palette has at most 64 colours: the loop's bound must be a constant in GLSL 1.20.
const char kFragment[] = R"(#version 120
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
uniform sampler2D kq_BaseTexture;
uniform sampler2D palette_texture;
uniform vec2 texel_size;
uniform vec4 palette_UVs;
uniform float palette_index;
void main()
{
    vec4 source = texture2D(kq_BaseTexture, v_vTexcoord);
    vec4 colour = source;
    float rows = floor((palette_UVs.w - palette_UVs.y) / texel_size.y + 0.5);
    for (int row = 0; row < 64; row++) {
        if (float(row) >= rows) break;
        vec2 base = vec2(palette_UVs.x, palette_UVs.y + float(row) * texel_size.y);
        if (distance(texture2D(palette_texture, base).rgb, source.rgb) < 0.002) {
            vec2 swapped = base + vec2(palette_index * texel_size.x, 0.0);
            colour = vec4(texture2D(palette_texture, swapped).rgb, source.a);
            break;
        }
    }
    gl_FragColor = colour * v_vColour;
}
)";

}  // namespace

std::vector<std::optional<datafile::ShaderEntry>> Shaders() {
  datafile::ShaderEntry palette;
  palette.name = "shdPaletteSwap";
  palette.sources[0] = {kVertex, kFragment};
  palette.sources[1] = {kVertex, kFragment};
  palette.attributes = {"in_Position", "in_Colour", "in_TextureCoord"};
  return {palette};
}

}  // namespace game_assets
