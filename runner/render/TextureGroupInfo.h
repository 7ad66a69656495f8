// Texture groups (the TGIN chunk): which texture pages, sprites, skeletal sprites, fonts and
// tilesets belong to each group. The texture-group queries and the texture debug messages use it.
//
// Chunk: i32 version (1 or less is read), u32 group count, u32 group-record offsets. A record is
// six offsets: name, then the page, sprite, skeletal-sprite, font and tileset lists, each a u32
// count and that many i32 ids. Names and the id lists other than pages are used in place; each
// group's texture array is its own: the page numbers (turned into texture-table slots by the
// texture chunk, which comes later) followed by the atlas texture slots of its skeletal sprites.
// Main thread only; built once while the data file loads.
#pragma once

#include <cstdint>

struct TextureGroupInfo {
  const char* m_pName;
  int32_t m_NumTextures;
  int32_t m_NumSprites;
  int32_t m_NumSkeletonSprites;
  int32_t m_NumFonts;
  int32_t m_NumTilesets;
  int32_t* m_pTextures;            // owned
  int32_t m_NumPageTextures;       // the first entries of m_pTextures, from the file's page list
  const int32_t* m_pSprites;       // in the data file
  const int32_t* m_pSkeletonSprites;
  const int32_t* m_pFonts;
  const int32_t* m_pTilesets;
};

extern TextureGroupInfo* g_TextureGroupInfo;
extern int g_NumTextureGroupInfo;

// Set by the sprite layer: the atlas texture slots of a skeletal sprite. Returns how many there
// are and, when `slots` is given, writes them there. Null: skeletal sprites add no textures.
extern int (*g_pTextureGroupSkeletonAtlas)(int sprite, int32_t* slots);

// False (nothing loaded) for a version above 1.
bool TextureGroupInfo_Load(uint8_t* chunk, uint32_t size, uint8_t* fileBase);
// Turns the page numbers of every group into the slots the texture chunk made for them: slots[page]
// for a page below count; other numbers stay.
void TextureGroupInfo_RemapIndices(const int32_t* slots, int count);
// Exact name match, or null (also for a null name or no groups).
TextureGroupInfo* TextureGroupInfo_Find(const char* name);
// The first group whose texture list holds the texture-table slot, or null.
TextureGroupInfo* TextureGroupInfo_FindTex(int slot);
// Frees the groups' texture arrays and empties the table.
void TextureGroupInfo_Free();
