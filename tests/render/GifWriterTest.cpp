// The image writers beside PNG: 24-bit BMP files made in memory, and animated GIFs built from
// surfaces on the GL window through the gif built-ins (fixed and own palettes, frame offsets,
// looping and delays read back with giflib), with the quantiser's sampling step and the place of
// the gif rows in the built-in table.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderFixture.h"
#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/RuntimeMode.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "data/LoadSave.h"
#include "draw/Function_Gif.h"
#include "draw/Surface.h"
#include "render/GifWriter.h"
#include "render/Graphics.h"
#include "render/ImageWriters.h"
#include "render/NeuQuant.h"
#include "run/Function_Misc.h"
#include "support/BuiltinCall.h"
#include "support/Process.h"

using builtin_call::Call;
using builtin_call::CallNum;
using builtin_call::Num;
using builtin_call::Str;

namespace {

// Kept at file scope so the lambdas given to LoadSave_SetAreaSource can capture nothing and still
// return it; SetUp sets it to the temporary directory plus a trailing slash, so relative names
// such as out/anim.gif join straight onto it.
std::string g_save;

// A GIF held in memory, read back by giflib.
struct GifReader {
  const uint8_t* bytes;
  int size;
  // Read position, advanced by ReadMemory; it starts at zero for each new reader.
  int at = 0;
};
// Input callback for giflib: copies at most n bytes from the current position and returns how many
// it copied. For example, with size 10, at 8 and n 5, it copies 2 bytes and leaves at at 10; every
// later call then copies 0.
int ReadMemory(GifFileType* gif, GifByteType* out, int n) {
  auto* r = static_cast<GifReader*>(gif->UserData);
  const int take = std::min(n, r->size - r->at);
  std::memcpy(out, r->bytes + r->at, static_cast<size_t>(take));
  r->at += take;
  return take;
}

class GifWriting : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    MemoryManager::Init();
    int id = -1;
    // Registers the gif built-ins only when gif_open is not yet in the table, so running SetUp
    // again for each test does not add the rows a second time.
    if (!Code_Function_Find("gif_open", &id)) InitGifFunctions();
    g_save = save.Path() + "/";
    auto area = [] { return g_save.c_str(); };
    // The same save directory is given for the first three slots and null for the fourth.
    LoadSave_SetAreaSource({area, area, area, nullptr});
  }
  void TearDown() override {
    // An empty source replaces the fixture's directory before the next test.
    LoadSave_SetAreaSource({});
    RenderTest::TearDown();
  }
  // A 20 x 20 surface cleared to the colour (bytes R, G, B, A).
  static int Surface(uint32_t rgba) {
    const int s = GR_Surface_Create(20, 20, -1);
    // The clear draws into the surface only while it is the target; resetting afterwards returns
    // drawing to the window.
    QZKQL_surface_set_target(s);
    Graphics::Clear(rgba, 1.0f, 0, eClear_Colour);
    QZKQL_surface_reset_target();
    return s;
  }
  // The GIF's frames as giflib reads them back from its buffer (which is then deleted).
  static GifFileType* ReadBack(int buffer, GifReader& reader) {
    IBuffer* b = GetIBuffer(buffer);
    EXPECT_NE(b, nullptr);
    if (b == nullptr) return nullptr;
    // The reader belongs to the caller because DGifOpen keeps its address as UserData, and
    // ReadMemory uses it during DGifSlurp, so it must outlive the returned file.
    reader = GifReader{b->m_pData, b->m_UsedSize};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, ReadMemory, &error);
    // If DGifOpen fails, gif is already null and is returned as is; if the full read fails, the
    // file is closed here so the caller gets null either way.
    if (gif != nullptr && DGifSlurp(gif) != GIF_OK) {
      DGifCloseFile(gif, &error);
      return nullptr;
    }
    return gif;
  }

  TempDir save;
};

}  // namespace

TEST(ImageWriters, BmpRowsArePaddedAndBottomUp) {
  MemoryManager::Init();
  const uint8_t pixels[2][3][4] = {{{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}}, {{10, 11, 12, 0}, {13, 14, 15, 0}, {16, 17, 18, 0}}};
  int length = 0;
  uint8_t* bmp = CreateBMP(&pixels[0][0][0], 3, 2, &length, 4);
  // A 54-byte header plus two rows: 3 pixels × 3 bytes is 9, padded up to 12.
  ASSERT_EQ(length, 54 + 2 * 12);
  EXPECT_EQ(bmp[0], 'B');
  // Offset 28 of a BMP header holds the bits per pixel.
  EXPECT_EQ(bmp[28], 24);
  // Each pixel keeps its first three bytes in source order and drops the fourth: {10, 11, 12}
  // comes out starting 10, and the third pixel's last byte lands at 54 + 6 + 2.
  EXPECT_EQ(bmp[54], 10) << "the last source row first";
  EXPECT_EQ(bmp[54 + 8], 18);
  EXPECT_EQ(bmp[54 + 9], 0) << "three bytes of padding";
  EXPECT_EQ(bmp[54 + 12], 1);
  MemoryManager::Free(bmp);

  EXPECT_EQ(NeuQuant::Step(100000), 499);
  EXPECT_EQ(NeuQuant::Step(499 * 491), 487);
  // The fixed-palette index for pure red, which the red frame's raster is expected to hold in the
  // next test.
  EXPECT_EQ(Gif_FixedIndex(255, 0, 0), 224);
}

TEST_F(GifWriting, FixedPaletteFramesWithOffsetsLoopAndDelays) {
  builtin_call::Errors errors;
  EXPECT_EQ(CallNum("gif_open", {Num(20)}), -1.0);
  EXPECT_TRUE(errors.Reported("gif_open: must specify dimensions for gif"));
  EXPECT_EQ(CallNum("gif_open", {Num(0), Num(20)}), -1.0);
  // The third argument is the background colour, and it decides the screen's background index:
  // white gives 255, black gives 0.
  const int white = static_cast<int>(CallNum("gif_open", {Num(20), Num(20), Num(0xFFFFFF)}));
  ASSERT_GE(white, 0);
  EXPECT_EQ(Gif_Get(white)->SBackGroundColor, 255);
  const int gif = static_cast<int>(CallNum("gif_open", {Num(20), Num(20), Num(0)}));
  EXPECT_EQ(Gif_Get(gif)->SBackGroundColor, 0);

  const int red = Surface(RGBA(255, 0, 0, 255));
  // The arguments after the surface are a delay of 5, an x of -10, a y of 0 and a final 0.
  EXPECT_EQ(CallNum("gif_add_surface", {Num(gif), Num(red), Num(5), Num(-10), Num(0), Num(0)}), 0.0);
  EXPECT_EQ(CallNum("gif_add_surface", {Num(gif), Num(red), Num(7)}), 0.0);
  EXPECT_EQ(CallNum("gif_add_surface", {Num(gif), Num(red + 100), Num(7)}), -1.0) << "no such surface";
  const int buffer = static_cast<int>(CallNum("gif_save_buffer", {Num(gif)}));
  EXPECT_EQ(CallNum("gif_save_buffer", {Num(gif)}), -1.0) << "the GIF has ended";
  GifReader reader{};
  GifFileType* read = ReadBack(buffer, reader);
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->ImageCount, 2);
  const GifByteType* raster = read->SavedImages[0].RasterBits;
  EXPECT_EQ(raster[9], 0) << "left of the surface: the background index";
  EXPECT_EQ(raster[10], 224);
  GraphicsControlBlock gcb{};
  // Reads frame 1's control block, which holds the delay of 7 from the second add.
  DGifSavedExtensionToGCB(read, 1, &gcb);
  EXPECT_EQ(gcb.DelayTime, 7);
  // The looping setting is written as an application extension on the first frame.
  EXPECT_EQ(read->SavedImages[0].ExtensionBlocks[0].Function, APPLICATION_EXT_FUNC_CODE);
  int error = 0;
  DGifCloseFile(read, &error);
  FreeIBuffer(buffer);
  // Saving ends the white GIF as well.
  CallNum("gif_save_buffer", {Num(white)});
}

TEST_F(GifWriting, OwnPalettesQuantiseEvenTinyFramesAndSaveToFiles) {
  const int gif = static_cast<int>(CallNum("gif_open", {Num(20), Num(20)}));
  const int red = Surface(RGBA(255, 0, 0, 255));
  builtin_call::Errors errors;
  // A final argument of 1 gives the frame its own palette; the frame is still added even though
  // the quantiser reports the small size.
  EXPECT_EQ(CallNum("gif_add_surface", {Num(gif), Num(red), Num(3), Num(0), Num(0), Num(1)}), 0.0);
  EXPECT_TRUE(errors.Reported("Gif too small"));
  // Saving ends the GIF, so its slot then returns null; the file goes under the save directory, in
  // an out subfolder.
  EXPECT_EQ(CallNum("gif_save", {Num(gif), Str("out/anim.gif")}), 0.0);
  EXPECT_EQ(Gif_Get(gif), nullptr);
  int error = 0;
  GifFileType* read = DGifOpenFileName((g_save + "out/anim.gif").c_str(), &error);
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(DGifSlurp(read), GIF_OK);
  ASSERT_EQ(read->ImageCount, 1);
  const SavedImage& frame = read->SavedImages[0];
  ASSERT_NE(frame.ImageDesc.ColorMap, nullptr) << "a palette of its own";
  const GifColorType c = frame.ImageDesc.ColorMap->Colors[frame.RasterBits[0]];
  EXPECT_EQ(c.Red, 255);
  EXPECT_EQ(c.Green, 0);
  EXPECT_EQ(c.Blue, 0);
  DGifCloseFile(read, &error);
}

TEST_F(GifWriting, SizesBeyondAGifOrItsFramesAreRefusedWithoutARecord) {
  // A slot left free by an ended GIF: a refused size must not take it.
  const int freed = static_cast<int>(CallNum("gif_open", {Num(20), Num(20)}));
  ASSERT_GE(freed, 0);
  FreeIBuffer(static_cast<int>(CallNum("gif_save_buffer", {Num(freed)})));
  struct Case {
    int width, height;
    const char* error;
  };
  const Case refused[] = {
      {65536, 1, "gif_open: 65536 x 1 is too large: a GIF's sides are at most 65535"},
      {1, 65536, "gif_open: 1 x 65536 is too large: a GIF's sides are at most 65535"},
      {65535, 65535, "gif_open: 65535 x 65535 is too large: a GIF frame is at most 8192 x 8192 pixels"},
      {8193, 8192, "gif_open: 8193 x 8192 is too large: a GIF frame is at most 8192 x 8192 pixels"},
  };
  // The first two cases pass the 65535 side limit; the last two fail on area. A size of 8193 ×
  // 8192 is about 67.1 million pixels, above 8192² = 67108864.
  for (const Case& c : refused) {
    builtin_call::Errors errors;
    EXPECT_EQ(CallNum("gif_open", {Num(c.width), Num(c.height)}), -1.0) << c.width << " x " << c.height;
    EXPECT_TRUE(errors.Reported(c.error)) << Error_LastMessage();
  }
  // The largest frame and the longest side still open, the first in the freed slot.
  const int largest = static_cast<int>(CallNum("gif_open", {Num(8192), Num(8192)}));
  EXPECT_EQ(largest, freed);
  // At 65535 × 2, the area is only 131070 pixels, so the area rule is on pixel count rather than
  // on each side.
  const int widest = static_cast<int>(CallNum("gif_open", {Num(65535), Num(2)}));
  ASSERT_GE(widest, 0);
  for (int gif : {largest, widest}) FreeIBuffer(static_cast<int>(CallNum("gif_save_buffer", {Num(gif)})));
}

TEST(GifRows, StandBetweenTheDebugRowsAndAlarmSetInTheNewerRuntimeOnly) {
  MemoryManager::Init();
  const bool vesk = g_isVesk;
  auto names = [](int from) {
    std::vector<std::string> out;
    // Lists the names of the rows added since index from.
    for (int i = from; i < the_numb; ++i) out.push_back(the_functions[i].f_name);
    return out;
  };
  g_isVesk = true;
  int start = the_numb;
  // The table rows are built twice, once per runtime flag, and each pass's new rows are read from
  // where the table ended before that pass.
  InitMiscFunctions();
  std::vector<std::string> newer = names(start);
  g_isVesk = false;
  start = the_numb;
  InitMiscFunctions();
  std::vector<std::string> older = names(start);
  // Restores the flag so later tests see the runtime they began with.
  g_isVesk = vesk;
  const auto at = [](const std::vector<std::string>& v, const char* name) {
    // Returns v.size() when the name is absent, which the checks below rely on both to assert
    // presence and to assert absence.
    return static_cast<int>(std::find(v.begin(), v.end(), name) - v.begin());
  };
  const int alarm = at(newer, "alarm_set");
  ASSERT_LT(alarm, static_cast<int>(newer.size()));
  const std::vector<std::string> expected = {"gif_add_surface", "gif_save", "gif_save_buffer", "gif_open"};
  EXPECT_EQ(std::vector<std::string>(newer.begin() + alarm - 4, newer.begin() + alarm), expected);
  // rfind with position 0 tests whether the name starts with debug_.
  EXPECT_EQ(newer[static_cast<size_t>(alarm - 5)].rfind("debug_", 0), 0u);
  EXPECT_EQ(at(older, "gif_open"), static_cast<int>(older.size()));
}
