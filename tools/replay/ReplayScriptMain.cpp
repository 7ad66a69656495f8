// replayscript: turns a replay script into the raw input record file the runner plays with
// -playback <file>, one record per step; or names the items two state dumps of the replay harness
// (QZ_REPLAY_DUMP) disagree on, such as a developer's and CI's at the first differing step:
//   replayscript <script> <record file>
//   replayscript diff <dump> <dump>
// A fault in the script is reported with its line and nothing is written.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "ReplayScript.h"
#include "StateDiff.h"

namespace {

bool ReadFile(const char* path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "replayscript: cannot read %s\n", path);
    return false;
  }
  text->assign((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "diff") {
    std::string a, b;
    if (!ReadFile(argv[2], &a) || !ReadFile(argv[3], &b)) return 1;
    const std::string diff = replay::DiffDumps(a, b);
    std::fputs(diff.c_str(), stdout);
    return diff.empty() ? 0 : 1;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: replayscript <script> <record file>\n       replayscript diff <dump> <dump>\n");
    return 2;
  }
  std::string text;
  if (!ReadFile(argv[1], &text)) return 1;
  replay::Script script;
  std::string error;
  if (!replay::ParseScript(text, &script, &error)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  replay::ForEachRecord(script, [&out](const uint8_t* record) {
    out.write(reinterpret_cast<const char*>(record), replay::kRecordBytes);
  });
  if (!out) {
    std::fprintf(stderr, "replayscript: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
