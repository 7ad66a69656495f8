// Resolves the texture arguments of the back end's shader and vertex-buffer built-ins through the
// texture table (slots and page-entry references); see render/ScriptTexture.h.
#include "draw/ScriptTextureResolver.h"

#include "draw/TextureTable.h"
#include "render/ScriptTexture.h"

namespace {

bool Resolve(int64_t handle, Texture** out) {
  int slot = -1;
  switch (GR_Texture_Handle(handle, &slot, nullptr)) {
    case eTexHandle_Slot:
      *out = tex_textures[slot]->m_pTexture;
      return true;
    case eTexHandle_PageEntry:
      if (!GR_Texture_Exists(slot)) return false;
      *out = tex_textures[slot]->m_pTexture;
      return true;
    default:
      *out = nullptr;
      return true;
  }
}

}  // namespace

void InstallScriptTextureResolver() { g_ScriptTextureResolver = Resolve; }
