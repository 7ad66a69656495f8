// The debug-info writer read back by the runner's reader: each code entry's record of debug pairs
// found through the entry-to-record table, an entry without pairs having none.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "datafile/DebugInfo.h"
#include "run/DataFile.h"

namespace {

TEST(DebugInfoWriter, RecordsReadBackThroughTheEntryTable) {
  datafile::DebugInfo info;
  info.pairs = {{{0, 3}, {8, 12}}, {}, {{4, 40}}};
  info.instanceNames = {"inst_a"};
  info.sources = {"a = 1;\nb = 2;", "", "c();"};
  datafile::Writer w;
  datafile::WriteDebugInfo(w, info);
  datafile::Bytes bytes = w.Finish();

  std::vector<uint8_t> file(bytes.begin(), bytes.end());
  uint8_t* savedFile = g_pDebugFile;
  const int savedLength = g_DebugFileLength;
  g_pDebugFile = file.data();
  g_DebugFileLength = static_cast<int>(file.size());
  LoadDebugInfo(file.data(), static_cast<int>(file.size()));

  auto pairsOf = [](int entry) {
    std::vector<int32_t> words;
    const uint8_t* record = GetDebugInfo(entry);
    if (record == nullptr) return words;
    uint32_t n = 0;
    std::memcpy(&n, record, 4);
    words.resize(n);
    std::memcpy(words.data(), record + 4, 4 * n);
    return words;
  };
  EXPECT_EQ((std::vector<int32_t>{0, 3, 8, 12}), pairsOf(0));
  EXPECT_EQ(nullptr, GetDebugInfo(1));
  EXPECT_EQ((std::vector<int32_t>{4, 40}), pairsOf(2));
  EXPECT_EQ(nullptr, GetDebugInfo(3));

  LoadDebugInfo(nullptr, 0);
  g_pDebugFile = savedFile;
  g_DebugFileLength = savedLength;
}

}  // namespace
