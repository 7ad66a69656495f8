// libFuzzer target: both passes over a game data file (container walk, header, code tables,
// scripts, options, languages and the binding of a fake compiled game), then the lookups that
// read what was loaded. The input is copied into a block of exactly its size, so any read past
// the file is a heap overflow for AddressSanitizer.
#include <cstdint>
#include <cstring>
#include <new>

#include "core/CompiledCode.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/QZKQLException.h"
#include "audio/AudioGroup.h"
#include "draw/Background.h"
#include "draw/EmbeddedImages.h"
#include "draw/TextureChunk.h"
#include "render/TextureGroupInfo.h"
#include "draw/TextureTable.h"
#include "motion/Path.h"
#include "render/Shader.h"
#include "run/DataFile.h"
#include "run/Language.h"
#include "run/Options.h"
#include "run/Script.h"
#include "sequence/SequenceLoad.h"
#include "sequence/SequenceManager.h"
#include "room/Room.h"
#include "sprite/Font.h"
#include "sprite/Sprite.h"
#include "support/FakeGame.h"
#include "support/UnloadGameData.h"

namespace {

volatile uint32_t g_sink;

QZRValue& NoScript(CInstance*, CInstance*, QZRValue& result, int, QZRValue**) { return result; }

struct FuzzGame : FakeGame {
  FuzzGame() {
    Variable("score");
    Variable("hp");
    Builtin("kql_Script_a");
    Builtin("no_such_builtin");
    Script("kql_Script_a", NoScript);
    Script("kql_GlobalScript_0", NoScript);
    globalCount = 1;
  }
};

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager::Init();
  g_InhibitConsoleStdout = true;
  static FuzzGame game;
  FakeGame::Use(&game);
  g_pLLVMVars = new SLLVMVars{};
  InitLLVM(g_pLLVMVars);
  g_nLLVMCodeEntries = g_pLLVMVars->nCodeEntries;
}

// Both passes over the input, then the lookups that read what was loaded.
void LoadInput(uint8_t* file, int len) {
  GetResolution(file, len);
  if (!LoadGameData(file, len)) return;
  // What the loaders kept is read again: names, constants and language tables.
  Script_Find_Id("a");
  for (int i = 0; i < Script_Number(); ++i) Script_Id_Name(i);
  for (int i = 0; i < option_const_numb; ++i) {
    if (option_const_name[i]) (void)std::strlen(option_const_name[i]);
    if (option_const_val[i]) (void)std::strlen(option_const_val[i]);
  }
  CLangMan::SetActiveLanguage("en", "");
  for (int i = 0; i < CLangMan::m_NumLanguages; ++i)
    for (int s = 0; s < CLangMan::m_NumStrings; ++s)
      if (CLangMan::m_pLanguages[i].strings[s]) (void)std::strlen(CLangMan::m_pLanguages[i].strings[s]);
  // Fonts: every glyph and its kerning pairs are read where they lie in the file.
  const uint32_t text[] = {'A', 'V', 0x25AF, 'g', 0};
  for (int i = 0; i < Font_Number(); ++i) {
    CFontKQ* font = Font_Data(i);
    if (!font) continue;
    (void)std::strlen(Font_Name(i));
    // A glyph the font cannot find (its character out of range, say) has no kerning to read.
    for (int g = 0; g < font->m_numGlyphs; ++g)
      if (const QZGlyph2* glyph = font->GetGlyph(font->m_ppGlyphs[g]->ch)) CFontKQ::GetKerning('A', glyph);
    font->TextWidth(text, 1.0f);
  }
  // Shaders: the texts and attribute names each record points at.
  for (int i = 0; i < g_ShaderTotal; ++i) {
    const Shader* shader = GetShader(i);
    if (!shader) continue;
    for (const char* source : shader->m_Sources)
      if (source) (void)std::strlen(source);
    for (int a = 0; a < shader->m_NumAttributes; ++a)
      if (shader->m_pAttributeNames[a]) (void)std::strlen(shader->m_pAttributeNames[a]);
    (void)std::strlen(Shader_Name(i));
  }
  // Sprites: names, frame handles, packed masks unpacked and read by a precise test, the scaled box.
  for (int i = 0; i < Sprite_Number(); ++i) {
    CSprite* sprite = Sprite_Data(i);
    if (!sprite) continue;
    (void)std::strlen(Sprite_Name(i));
    sprite->GetTexture(-1);
    if (sprite->m_spriteType == 0 && sprite->m_numb > 0) {
      const tagQZRECT box{0, 0, static_cast<float>(sprite->m_width), static_cast<float>(sprite->m_height)};
      sprite->PreciseCollisionRectangle(-1, box, 0, 0, 1, 1, 0, box);
      sprite->GetScaledBoundingBox(-1, 2);
    }
  }
  // Backgrounds: names and every tile id; texture groups and embedded images: their lists.
  uint32_t sum = 0;
  for (int i = 0; i < Background_Number(); ++i) {
    (void)std::strlen(Background_Name(i));
    const CBackground* background = Background_Data(i);
    if (background && background->m_pTileIds)
      for (int64_t t = 0; t < int64_t{background->m_tileCount} * background->m_framesPerTile; ++t)
        sum += static_cast<uint32_t>(background->m_pTileIds[t]);
  }
  for (int g = 0; g < g_NumTextureGroupInfo; ++g) {
    const TextureGroupInfo& group = g_TextureGroupInfo[g];
    if (group.m_pName) (void)std::strlen(group.m_pName);
    for (int t = 0; t < group.m_NumTextures; ++t) sum += static_cast<uint32_t>(group.m_pTextures[t]);
    for (int t = 0; t < group.m_NumSprites; ++t) sum += static_cast<uint32_t>(group.m_pSprites[t]);
    for (int t = 0; t < group.m_NumTilesets; ++t) sum += static_cast<uint32_t>(group.m_pTilesets[t]);
  }
  g_sink = sum;
  EmbeddedImage_Find("pt_shape", true);
  // Paths: names and positions along what was loaded.
  for (int i = 0; i < Path_Number(); ++i) {
    (void)std::strlen(Path_Name(i));
    if (const CPath* path = Path_Data(i)) path->XPosition(0.5f);
  }
  // Sequences: their function bindings and every object their instance tracks name.
  Sequence_Prepare();
  for (int i = 0; i < g_SequenceManager.m_sequenceTableLength; ++i) {
    CSequence* sequence = g_SequenceManager.GetSequenceFromID(i);
    if (sequence == nullptr) continue;
    int count = 0;
    MemoryManager::Free(sequence->GetObjectIDs(count));
  }
}

}  // namespace

// libFuzzer's entry, also called by the regression replay (RegressionMain.cpp).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size > 1 << 20) return 0;
  // The runner's buffer: the file's bytes and a 0 after them (see LoadGameData).
  uint8_t* file = new uint8_t[size + 1];
  if (size) std::memcpy(file, data, size);
  file[size] = 0;
  int len = static_cast<int>(size);
  // A load failure that is a runtime error (a name the binding cannot find) ends the process in
  // the runner; here the input is simply done.
  try {
    LoadInput(file, len);
  } catch (const QZKQLException&) {
  }
  // Nothing may keep pointing into the file once it is gone: the next load starts afresh.
  UnloadGameData();
  delete[] file;
  return 0;
}
