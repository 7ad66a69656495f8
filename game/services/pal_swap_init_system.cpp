// Script asset pal_swap_init_system: sets up palette-swapped drawing with the palette shader (the
// uniform and sampler handles every later pal_swap_set uses).
#include "game/GameApi.h"

namespace {

const kql::Global gPal_Shader("Pal_Shader");
const kql::Global gPal_Texel_Size("Pal_Texel_Size");
const kql::Global gPal_UVs("Pal_UVs");
const kql::Global gPal_Index("Pal_Index");
const kql::Global gPal_Texture("Pal_Texture");
const kql::Global gPal_Map("Pal_Map");

}  // namespace

// pal_swap_init_system(shader [, index]): the handles of the shader's uniforms and sampler; with a
// second argument that is true, also a new, empty palette index.
KQL_SCRIPT_VOID(kql_Script_pal_swap_init_system) {
  kql::Self s(self, other);
  const kql::Value& shader = kql::Argument(argc, args, 0);
  s.setGlobal(gPal_Shader, shader);
  s.setGlobal(gPal_Texel_Size, s.call(fn::shader_get_uniform, shader, "texel_size"));
  s.setGlobal(gPal_UVs, s.call(fn::shader_get_uniform, shader, "palette_UVs"));
  s.setGlobal(gPal_Index, s.call(fn::shader_get_uniform, shader, "palette_index"));
  s.setGlobal(gPal_Texture, s.call(fn::shader_get_sampler_index, shader, "palette_texture"));
  if (argc >= 2 && kql::Truth(*args[1])) s.setGlobal(gPal_Map, s.call(fn::ds_map_create));
}
