// The high-score table and its file; see HighScore.h.
#include "run/HighScore.h"

#include <cstring>
#include <string>

#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "data/LoadSave.h"

QZHiScore g_hiScores[HIGHSCORE_COUNT];
bool g_HighScore_Changed = false;
const char* const g_pHiScoreFilename = "hiscore.dat";

namespace {

constexpr char kNobody[] = "<nobody>";
constexpr char kMagic[4] = {'H', 'I', 'S', 'C'};
constexpr unsigned kLongestName = 256;
constexpr unsigned char kFiller = 0xF0;

bool InRange(int i) { return i >= 1 && i <= HIGHSCORE_COUNT; }

void FreeName(QZHiScore& entry) {
  if (entry.name != nullptr) MemoryManager::Free(entry.name);
  entry.name = nullptr;
}

// A memory-manager copy of length bytes with a terminating 0.
char* CopyName(const void* bytes, size_t length) {
  auto* text = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, true));
  std::memcpy(text, bytes, length);
  return text;
}

void SetAll(int i, const char* name, int score) {
  if (!InRange(i)) return;
  QZHiScore& entry = g_hiScores[i - 1];
  FreeName(entry);
  entry.name = QZStrDup(name != nullptr ? name : "");
  entry.score = score;
}

uint32_t ReadU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void AppendU32(std::string& out, uint32_t v) {
  const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                         static_cast<char>(v >> 24)};
  out.append(bytes, 4);
}

// A name longer than the reader takes would end the reading there and lose the entries after it:
// such a name is stored cut to the longest the reader takes, at a character boundary.
size_t StoredLength(const char* name) {
  size_t length = std::strlen(name);
  if (length <= kLongestName) return length;
  length = kLongestName;
  while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
  return length;
}

size_t Padded(size_t length) { return (length + 3) & ~static_cast<size_t>(3); }

}  // namespace

void INITIALIZE_Score() { HighScore_Clear(); }

void HighScore_Clear() {
  for (int i = 1; i <= HIGHSCORE_COUNT; ++i) SetAll(i, kNobody, 0);
}

void HighScore_Add(const char* name, int score) {
  int place = 0;
  while (place < HIGHSCORE_COUNT && g_hiScores[place].score >= score) ++place;
  if (place == HIGHSCORE_COUNT) return;
  FreeName(g_hiScores[HIGHSCORE_COUNT - 1]);
  for (int i = HIGHSCORE_COUNT - 1; i > place; --i) g_hiScores[i] = g_hiScores[i - 1];
  g_hiScores[place].name = name != nullptr ? QZStrDup(name) : nullptr;
  g_hiScores[place].score = score;
  g_HighScore_Changed = true;
}

int HighScore_Value(int i) { return InRange(i) ? g_hiScores[i - 1].score : 0; }

const char* HighScore_Name(const char*& name, int i) {
  name = InRange(i) && g_hiScores[i - 1].name != nullptr ? g_hiScores[i - 1].name : "";
  return name;
}

void HighScore_Show(int) {}

void HighScore_LoadBytes(const unsigned char* bytes, int size) {
  if (bytes == nullptr || size < 8 || std::memcmp(bytes, kMagic, 4) != 0) return;
  const uint32_t stored = ReadU32(bytes + 4);
  if (stored < 8 || stored > static_cast<uint32_t>(size)) return;
  // Every entry is checked against the stored length before the table changes, so a damaged
  // file leaves the table as it was.
  struct Staged {
    const unsigned char* name;
    uint32_t length;
    int32_t score;
  } staged[HIGHSCORE_COUNT];
  int count = 0;
  size_t pos = 8;
  for (; count < HIGHSCORE_COUNT; ++count) {
    if (pos + 4 > stored) return;
    const uint32_t length = ReadU32(bytes + pos);
    if (length > kLongestName) break;
    pos += 4;
    if (pos + Padded(length) + 4 > stored) return;
    staged[count] = {bytes + pos, length, static_cast<int32_t>(ReadU32(bytes + pos + Padded(length)))};
    pos += Padded(length) + 4;
  }
  for (int i = 0; i < count; ++i) {
    QZHiScore& entry = g_hiScores[i];
    FreeName(entry);
    if (staged[i].length > 0) entry.name = CopyName(staged[i].name, staged[i].length);
    entry.score = staged[i].score;
  }
  g_HighScore_Changed = false;
}

void HighScore_InitLoad() {
  // Most games have no table saved: nothing to read, and nothing to report.
  if (!LoadSave::SaveFileExists(g_pHiScoreFilename)) return;
  int size = 0;
  unsigned char* bytes = LoadSave::ReadSaveFile(g_pHiScoreFilename, &size);
  if (bytes == nullptr) return;
  HighScore_LoadBytes(bytes, size);
  MemoryManager::Free(bytes);
}

void FINALIZE_Score() {
  if (!g_HighScore_Changed) return;
  std::string file(kMagic, 4);
  AppendU32(file, 0);
  for (const QZHiScore& entry : g_hiScores) {
    const size_t length = entry.name != nullptr ? StoredLength(entry.name) : 0;
    AppendU32(file, static_cast<uint32_t>(length));
    if (entry.name != nullptr) {
      file.append(entry.name, length);
      file.append(Padded(length) - length, static_cast<char>(kFiller));
    }
    AppendU32(file, static_cast<uint32_t>(entry.score));
  }
  const auto total = static_cast<uint32_t>(file.size());
  for (int b = 0; b < 4; ++b) file[4 + b] = static_cast<char>(total >> (8 * b));
  // A file that cannot be written leaves the old one whole; the table counts as saved either way.
  LoadSave::WriteFile(g_pHiScoreFilename, file.data(), static_cast<int>(file.size()));
  g_HighScore_Changed = false;
}
