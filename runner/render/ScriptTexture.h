// Texture arguments of the shader and vertex-buffer built-ins. Script code names a texture by a
// texture-table slot, -1 for none, or a texture-page entry reference; the texture table lives in
// the drawing layer above, which installs the resolver at start-up. Without a resolver every
// argument names no texture. Main thread only.
#pragma once

#include <cstdint>

struct Texture;

// Resolves a texture argument: true with *out the texture (null for none or a number that names no
// texture); false when it names a page entry whose texture no longer exists.
using ScriptTextureResolver = bool (*)(int64_t handle, Texture** out);
extern ScriptTextureResolver g_ScriptTextureResolver;

inline bool ResolveScriptTexture(int64_t handle, Texture** out) {
  *out = nullptr;
  return g_ScriptTextureResolver == nullptr || g_ScriptTextureResolver(handle, out);
}
