// Script asset pal_swap_set: starts palette-swapped drawing with one palette of a palette image.
#include "PalSwap.h"

namespace {

}  // namespace

// pal_swap_set(palette, number [, is_surface]): sets the palette shader and hands it the texture
// that holds the palette image (bound to the palette sampler's stage, filtered linearly), one
// texel's size on it, the image's rectangle moved by half a texel so that its left and top fall on
// the centres of its first column and row, and the palette number. A surface fills its texture;
// a sprite's frame 0 lies where its UVs say.
KQL_SCRIPT_FN(kql_Script_pal_swap_set) {
  using namespace palswap;
  kql::Self s(self, other);
  const kql::Value& palette = kql::Argument(argc, args, 0);
  const bool isSurface = kql::Truth(kql::Argument(argc, args, 2));
  s.call(fn::shader_set, s.global(Pal_Shader));
  const kql::Value stage = s.global(Pal_Texture);
  const kql::Value texture =
      isSurface ? s.call(fn::surface_get_texture, palette) : s.call(fn::sprite_get_texture, palette, 0);
  s.call(fn::texture_set_stage, stage, texture);
  s.call(fn::gpu_set_texfilter_ext, stage, kql::Bool(true));
  const double tx = kql::Num(s.call(fn::texture_get_texel_width, texture));
  const double ty = kql::Num(s.call(fn::texture_get_texel_height, texture));
  const double hx = tx * 0.5, hy = ty * 0.5;
  s.call(fn::shader_set_uniform_f, s.global(Pal_Texel_Size), tx, ty);
  if (isSurface) {
    s.call(fn::shader_set_uniform_f, s.global(Pal_UVs), hx, hy, 1 + hx, 1 + hy);
  } else {
    const kql::Value uvs = s.call(fn::sprite_get_uvs, palette, 0);
    auto uv = [&](int i) { return kql::Num(s.call(fn::array_get, uvs, i)); };
    s.call(fn::shader_set_uniform_f, s.global(Pal_UVs), uv(0) + hx, uv(1) + hy, uv(2) + hx, uv(3) + hy);
  }
  s.call(fn::shader_set_uniform_f, s.global(Pal_Index), kql::Argument(argc, args, 1));
  result = kql::Value();
  return result;
}
