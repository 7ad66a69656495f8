// Texture groups (the TGIN chunk): which texture pages, sprites, fonts and tilesets belong to each
// group. Only the lookup the texture debug messages use is here so far; the chunk reader and the
// remaining lookups come with the texture-group unit. Until then no group is loaded.
#pragma once

#include <cstdint>

struct TextureGroupInfo {
  const char* m_pName;
  int32_t m_NumTextures;
  int32_t m_NumSprites;
  int32_t m_NumSkeletonSprites;
  int32_t m_NumFonts;
  int32_t m_NumTilesets;
  int32_t* m_pTextures;
};

extern TextureGroupInfo* g_TextureGroupInfo;
extern int g_NumTextureGroupInfo;

// The first group whose texture list holds the texture-table slot, or null.
TextureGroupInfo* TextureGroupInfo_FindTex(int slot);
