// The profiler's two outputs: the text dump of "-profiledump" (rewritten whole at each dump, with
// the measurements accumulated since the start, merged by node key and sorted by time) and the
// binary block the debugger fetches with its ping. Both read the profiler's tables (core/Profiler.h)
// and name code entries from the runner's list of them. Main thread only.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/Function.h"
#include "core/Profiler.h"
#include "data/Buffer.h"
#include "data/LoadSave.h"
#include "run/Code.h"
#include "run/CodeTables.h"
#include "run/CommandLine.h"
#include "vm/VM.h"

namespace {

// The platform games see (macOS); its name heads the dump.
constexpr int kPlatformId = 1;

// Maps a platform id to its printed name; an id outside the table prints "?" instead of indexing
// past it.
const char* PlatformName(int id) {
  static const char* const kNames[] = {"Win32", "MacOSX",        "PSP",    "iOS",  "Android", "Symbian", "Linux",
                                       "WindowsPhone", "Tizen", "Windows8Native", "WiiU", "3DS",  "PSVita",
                                       "BB10",  "PS4",           "XboxOne", "PS3", "Xbox360", "Windows UWP"};
  return id >= 0 && id < static_cast<int>(std::size(kNames)) ? kNames[id] : "?";
}

// Every index a code entry can carry: the byte-code records of the data file and the entries made
// so far (compiled ones included).
int CodeCount() {
  // Starts from the data file's record count and raises it to the highest entry index plus one, so
  // entries made after loading still get a slot; e.g. 10 records and an entry with index 14 give
  // 15.
  int count = static_cast<int>(g_nQZCodeInFile);
  for (const CCode* code = CCode::ms_pFirst; code != nullptr; code = code->m_pNext) {
    count = std::max(count, code->m_index + 1);
  }
  return count;
}

void PlaceDumpPath(const char* path, char* out, int size) {
  char mapped[LOADSAVE_NAME_MAX];
  LoadSave::_GetSaveFileName(mapped, sizeof mapped, path);
  std::snprintf(out, static_cast<size_t>(size), "%s", mapped);
}

void BuildScriptNames(CProfiler& p) {
  p.m_scriptNameCount = CodeCount();
  // At least one slot is allocated, so a zero count still leaves a non-null table and
  // DumpProfileData builds it only once; indexes that no entry carries stay null and print as
  // "<?>".
  p.m_pScriptNames = static_cast<const char**>(std::calloc(static_cast<size_t>(std::max(p.m_scriptNameCount, 1)),
                                                            sizeof(const char*)));
  for (const CCode* code = CCode::ms_pFirst; code != nullptr; code = code->m_pNext) {
    // Entries with a negative index get no name; every other index is below CodeCount, so it fits
    // the table.
    if (code->m_index >= 0) p.m_pScriptNames[code->m_index] = code->m_pName;
  }
}

std::string NodeName(const CProfiler& p, uint32_t key) {
  // The key's top four bits give the kind and the low 28 bits the id; e.g. key 0x20000005 is kind
  // 2, id 5. An engine id prints as its tag name in brackets, and an unknown id or kind prints
  // "<?>".
  const int kind = static_cast<int>(key >> 28);
  const int id = static_cast<int>(key & 0x0FFFFFFFu);
  const char* name = nullptr;
  if (kind == TYPE_FUNCTION) {
    if (id < the_numb) name = the_functions[id].f_name;
  } else if (kind == TYPE_SCRIPT) {
    if (id < p.m_scriptNameCount) name = p.m_pScriptNames[id];
  } else if (kind == TYPE_ENGINE && id < ePRF_TagCount) {
    return std::string("[") + Profiler_TagName(id) + "]";
  }
  return name != nullptr ? name : "<?>";
}

// One line through the 1022-byte formatter, "\n" appended.
void Line(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(std::string& out, const char* format, ...) {
  // Text longer than the buffer is cut by vsnprintf to 1021 characters and its zero before the
  // newline is added.
  char text[1022];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  out += text;
  out += '\n';
}

struct MergedNode {
  uint32_t key;
  uint64_t calls;
  uint64_t time;
};

void DumpProfileData(CProfiler& p) {
  dbg_csol->Output("Dumping profile data to %s\n", p.m_pDumpPath);
  if (p.m_pScriptNames == nullptr) BuildScriptNames(p);

  std::vector<MergedNode> merged;
  // Node 0 is left out of the dump. Nodes that share a key are added into one row, found by a
  // linear search of the rows so far.
  for (int i = 1; i < p.m_nodeCount; ++i) {
    const ProfileNode& node = p.m_pNodes[i];
    auto it = std::find_if(merged.begin(), merged.end(), [&](const MergedNode& m) { return m.key == node.key; });
    if (it == merged.end()) {
      merged.push_back(MergedNode{node.key, node.calls, node.time});
    } else {
      it->calls += node.calls;
      it->time += node.time;
    }
  }
  // Slowest rows come first; the stable sort keeps rows with equal time in the order they were
  // first seen.
  std::stable_sort(merged.begin(), merged.end(), [](const MergedNode& a, const MergedNode& b) { return a.time > b.time; });

  const double frames = p.m_frames;
  std::string text;
  Line(text, "%s (%s)\n", g_pGameName != nullptr ? g_pGameName : "", PlatformName(kPlatformId));
  Line(text, "%-30s %d", "Frame Count:", p.m_frames);
  Line(text, "%-30s %d", "Frame total ms:", static_cast<int>(p.m_totalFrameTime / 1000));
  // Each total is divided by 1000 for the ms columns and by the frame count for the per-frame
  // averages.
  Line(text, "%-30s %.2f", "Average frame time(ms):", static_cast<double>(p.m_totalFrameTime) / 1000.0 / frames);
  Line(text, "%-30s %.2f", "Average step time(ms):", static_cast<double>(p.m_totalStepTime) / 1000.0 / frames);
  Line(text, "%s", "");
  Line(text, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
  for (const MergedNode& m : merged) {
    const double time = static_cast<double>(m.time);
    const double calls = static_cast<double>(m.calls);
    // The columns are time per frame, time per call and calls per frame; e.g. time 6000 over 3
    // calls in 2 frames prints 3.000, 2.000 and 1.500.
    Line(text, "%-50s %-12.3f %-12.3f %.3f", NodeName(p, m.key).c_str(), time / frames / 1000.0,
         time / calls / 1000.0, calls / frames);
  }
  // The whole text replaces the file at each dump; a failed write is only logged.
  if (!LoadSave::_WriteFile(p.m_pDumpPath, text.data(), static_cast<int>(text.size()))) {
    dbg_csol->Output("...FAILED to open file\n");
  }
}

template <typename T>
void Put(Buffer_Standard* b, T value) {
  b->Write(&value, sizeof value, 1);
}

void WriteProfileData(CProfiler& p, Buffer_Standard* b) {
  // While a frame is open, or before one has finished, only a zero frame count is sent and the
  // data is kept for a later ping.
  if (p.m_inFrame || p.m_frames == 0) {
    Put<int32_t>(b, 0);
    return;
  }
  Put<int32_t>(b, p.m_frames);
  Put<float>(b, static_cast<float>(p.m_totalFrameTime) / 1000.0f);
  Put<float>(b, static_cast<float>(p.m_totalStepTime) / 1000.0f);
  Put<float>(b, static_cast<float>(p.m_totalFrameInterval) / 1000.0f);
  Put<int32_t>(b, p.m_nodeCount);
  // The node table follows only when there are at least two nodes, while the count is written
  // either way, so a reader must skip the table for counts 0 and 1. Node 0 is included here.
  if (p.m_nodeCount >= 2) {
    for (int i = 0; i < p.m_nodeCount; ++i) {
      const ProfileNode& node = p.m_pNodes[i];
      // The key is re-encoded as kind * 100000 + id; e.g. kind 2, id 5 is sent as 200005.
      Put<uint32_t>(b, (node.key & 0x0FFFFFFFu) + (node.key >> 28) * 100000u);
      // Calls and time are cut to 32 bits on the wire.
      Put<uint32_t>(b, static_cast<uint32_t>(node.calls));
      Put<uint32_t>(b, static_cast<uint32_t>(node.time));
      Put<int32_t>(b, node.firstChild);
      Put<int32_t>(b, node.nextSibling);
    }
  }
  const bool hasGraph = p.m_pGraphBuffer != nullptr;
  Put<uint32_t>(b, hasGraph ? 1u : 0u);
  if (hasGraph) {
    // The offset counts int32 items, so 4 * offset bytes go out; the graph buffer then restarts
    // from its beginning.
    b->Write(p.m_pGraphBuffer, sizeof(int32_t), p.m_graphBufferOffset);
    p.m_graphBufferOffset = 0;
  }
  // Each block therefore covers only the measurements since the previous fetch.
  p.ResetData();
}

}  // namespace

// Fills the profiler's hook table with this file's four entries; the profiler reaches them through
// g_ProfilerHooks.
void VM_InstallProfiler() {
  g_ProfilerHooks.codeCount = CodeCount;
  g_ProfilerHooks.placeDumpPath = PlaceDumpPath;
  g_ProfilerHooks.writeDump = DumpProfileData;
  g_ProfilerHooks.writeData = WriteProfileData;
}
