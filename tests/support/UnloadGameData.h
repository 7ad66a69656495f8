// Frees every table a data-file load filled, so that the next load starts afresh and nothing
// keeps pointing into the file's bytes once they are gone (the loaders read records in place).
#pragma once

#include "audio/AudioGroup.h"
#include "audio/AudioSound.h"
#include "draw/Background.h"
#include "draw/EmbeddedImages.h"
#include "draw/TextureChunk.h"
#include "draw/TextureTable.h"
#include "motion/Path.h"
#include "render/Shader.h"
#include "render/TextureGroupInfo.h"
#include "room/Room.h"
#include "run/Language.h"
#include "run/Code.h"
#include "run/Options.h"
#include "run/Script.h"
#include "sequence/SequenceManager.h"
#include "assets/TagManager.h"
#include "sprite/Font.h"
#include "sprite/Sprite.h"

// The image tables: backgrounds, texture groups, embedded images and the textures themselves.
inline void UnloadImageData() {
  Background_Init();
  TextureGroupInfo_Free();
  EmbeddedImages_Free();
  for (int i = 0; i < g_NumQZTextures; ++i)
    if (g_QZTextures[i] >= 0) GR_Texture_Free(g_QZTextures[i]);
  Texture_Free();
}

inline void UnloadGameData() {
  Script_Init();
  Option_Init();
  CLangMan::Free();
  Room_Free();
  Code_FreeEntries();  // the rooms' instance code entries
  Sprite_Init();
  Font_Init();
  Shader_Clear();
  UnloadImageData();
  g_AudioGroups.Finalise();
  Audio_FreeSounds();
  Path_Init();
  FINALIZE_TagManager();
  FINALIZE_Sequence_Main();
}
