// libFuzzer target: arbitrary bytes as a font file given to font_add. The first four bytes choose
// the size, bold and italic and the character range (sometimes reversed or past the Unicode
// range); the rest is written to a file of the save area and added as a font, whose glyphs in the
// range are then rendered into its cache, measured with kerning, and the font deleted. Textures
// keep their pixels on the CPU, so no GL context is needed.
//
// Seeded with the system's TrueType fonts and fuzz/regressions-fonts (inputs carry the 4 option
// bytes first, so prefix a font file with them):
//   build-fuzz/bin/fuzz_font_files -max_total_time=60 -rss_limit_mb=2048 corpus-fonts fuzz/regressions-fonts
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "EmptyGameStart.h"
#include "core/Error.h"
#include "data/LoadSave.h"
#include "sprite/Font.h"

namespace {

std::string g_save;
const char* SaveArea() { return g_save.c_str(); }
bool SandboxOff() { return false; }

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  StartEmptyGame();
  g_fSuppressErrors = true;
  char pattern[] = "/tmp/qzfuzz-font-XXXXXX";
  g_save = std::string(mkdtemp(pattern) != nullptr ? pattern : "/tmp") + "/";
  LoadSave_SetAreaSource({SaveArea, SaveArea, SaveArea, SandboxOff});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size < 4 || size > (4 << 20)) return 0;
  const float sizes[] = {1, 7, 12, 16, 33.5f, 72, 0, -4, 400};
  const float pointSize = sizes[data[0] % (sizeof sizes / sizeof sizes[0])];
  const bool bold = (data[1] & 1) != 0, italic = (data[1] & 2) != 0;
  int first = data[2], last = first + data[3];
  if ((data[1] & 4) != 0) last = first - 1 - data[3] % 8;      // a reversed range
  if ((data[1] & 8) != 0) first = 0x10FF00, last = 0x110040;  // past the last code point
  const std::string path = g_save + "font.ttf";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data + 4, 1, size - 4, f);
    std::fclose(f);
  }
  const int index = Font_Add("font.ttf", pointSize, bold, italic, first, last);
  if (index >= 0) {
    CFontKQ* font = Font_Data(index);
    std::vector<uint32_t> text;
    for (int c = font->GetFirst(); c <= font->GetLast() && text.size() < 96; ++c) text.push_back(static_cast<uint32_t>(c));
    text.push_back('A');
    text.push_back('V');
    text.push_back(0);
    font->TextWidth(text.data(), 0.0f);
    font->TextHeight();
    Font_Delete(index);
  }
  unlink(path.c_str());
  return 0;
}
