// Shader 0, the palette-swap shader in GLSL 1.20. Each pixel drawn while it is set looks its colour
// up in column 0 of the palette image and, when found, takes the colour in the same row of column
// palette_index; other pixels keep their colour. Uniforms: texel_size (one texel of the palette's
// texture), palette_UVs (the palette image on that texture, moved half a texel so left and top
// fall on the first column's and row's centres), palette_index (the column); sampler:
// palette_texture.
//
// Every vertex of a draw reads the same palette, so the vertex stage reads the first rows of column
// 0 and of the chosen column once per vertex and hands them on unchanged across the primitive: a
// pixel then costs one texture read (its own) and a few comparisons, where a search per pixel cost
// a read for every row, which a software renderer pays on every pixel of every wall piece. Rows
// past those the vertex stage carries (no sheet of the game has more) are still searched per pixel.

#include "ShaderAssets.h"

namespace game_assets {

namespace {

// The rows the vertex stage reads; a row past the palette's last gets a base colour no pixel has.
const char kVertex[] = R"(#version 120
#define CARRIED 6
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
varying vec3 v_vBase[CARRIED];
varying vec3 v_vSwap[CARRIED];
void main()
{
    gl_Position = kq_Matrices[4] * vec4(in_Position, 1.0);
    v_vColour = in_Colour;
    v_vTexcoord = in_TextureCoord;
    float rows = floor((palette_UVs.w - palette_UVs.y) / texel_size.y + 0.5);
    for (int row = 0; row < CARRIED; row++) {
        vec2 base = vec2(palette_UVs.x, palette_UVs.y + float(row) * texel_size.y);
        v_vBase[row] = float(row) < rows ? texture2DLod(palette_texture, base, 0.0).rgb : vec3(-1.0);
        v_vSwap[row] = texture2DLod(palette_texture, base + vec2(palette_index * texel_size.x, 0.0), 0.0).rgb;
    }
}
)";

// A colour matches a base colour within a distance of 0.002 (compared squared). The carried rows
// are tried from the last to the first, so the first row that matches wins, as a search from the
// top would find it. The palette has at most 64 colours: a loop's bound must be a constant in
// GLSL 1.20.
const char kFragment[] = R"(#version 120
#define CARRIED 6
varying vec2 v_vTexcoord;
varying vec4 v_vColour;
varying vec3 v_vBase[CARRIED];
varying vec3 v_vSwap[CARRIED];
uniform sampler2D kq_BaseTexture;
uniform sampler2D palette_texture;
uniform vec2 texel_size;
uniform vec4 palette_UVs;
uniform float palette_index;
void main()
{
    vec4 source = texture2D(kq_BaseTexture, v_vTexcoord);
    vec4 colour = source;
    bool found = false;
    for (int row = CARRIED - 1; row >= 0; row--) {
        vec3 d = v_vBase[row] - source.rgb;
        if (dot(d, d) < 0.000004) {
            colour = vec4(v_vSwap[row], source.a);
            found = true;
        }
    }
    float rows = floor((palette_UVs.w - palette_UVs.y) / texel_size.y + 0.5);
    if (!found && rows > float(CARRIED)) {
        for (int row = CARRIED; row < 64; row++) {
            if (float(row) >= rows) break;
            vec2 base = vec2(palette_UVs.x, palette_UVs.y + float(row) * texel_size.y);
            vec3 d = texture2D(palette_texture, base).rgb - source.rgb;
            if (dot(d, d) < 0.000004) {
                vec2 swapped = base + vec2(palette_index * texel_size.x, 0.0);
                colour = vec4(texture2D(palette_texture, swapped).rgb, source.a);
                break;
            }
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
