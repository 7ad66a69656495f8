// Texture groups; see TextureGroupInfo.h.
#include "draw/TextureGroupInfo.h"

TextureGroupInfo* g_TextureGroupInfo = nullptr;
int g_NumTextureGroupInfo = 0;

// Scans the groups in order and each group's texture list linearly; while no group is loaded
// (count 0) it returns null at once.
TextureGroupInfo* TextureGroupInfo_FindTex(int slot) {
  for (int g = 0; g < g_NumTextureGroupInfo; ++g) {
    const TextureGroupInfo& group = g_TextureGroupInfo[g];
    for (int i = 0; i < group.m_NumTextures; ++i)
      if (group.m_pTextures[i] == slot) return &g_TextureGroupInfo[g];
  }
  return nullptr;
}
