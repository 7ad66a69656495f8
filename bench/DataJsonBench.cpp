// The runner's JSON reader and writer beside RapidJSON's DOM parse and write of the same text, and
// json_decode / json_encode as a whole (text to and from ds containers) beside lua-cjson's decode
// and encode of the same text run by Lua 5.4 in this process (text to and from Lua tables).
//
// The document (about 10 MB) is an object holding an array of records with nested objects,
// arrays, integers, doubles, strings with escapes and multi-byte characters, and booleans.
// Throughput counts the bytes of the text read, and for writers the bytes each writer produced
// (our doubles print with up to 32 significant digits, RapidJSON's with the shortest digits, so
// the two texts differ in length; both sizes are shown as counters).
//
// The Versus rows run the runner and its peer in turn every iteration, so both see the same machine
// load, and print "ratio": the runner's thread CPU time over the peer's (at most 1 is level or
// ahead): Read/VersusRapidJson for the reader, JsonDecode/VersusLuaCjson for json_decode.
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "core/Function.h"
#include "core/MemoryManager.h"
#include "core/VariableNames.h"
#include "data/DS_Helpers.h"
#include "data/DS_Tables.h"
#include "data/Json.h"
#include "data/JsonConvert.h"
#include "support/LuaPeer.h"
#include "support/ThreadCpu.h"

namespace {

const std::string& Document() {
  static std::string text = [] {
    std::mt19937 rng(2024);
    std::uniform_int_distribution<int> small(0, 1000);
    std::string s = "{\"version\": 3, \"items\": [";
    char buf[512];
    for (int i = 0; s.size() < 10 * 1024 * 1024; i++) {
      if (i > 0) s += ", ";
      double exact = small(rng) / 8.0;
      double inexact = small(rng) / 1000.0 + 0.001;
      snprintf(buf, sizeof buf,
               "{\"id\": %d, \"name\": \"record number %d\", \"score\": %.17g, \"ratio\": %.17g, "
               "\"tags\": [\"alpha\", \"beta\", \"g\\u00e9\\\"mma\\\"\"], \"pos\": {\"x\": %d, \"y\": %.3f, "
               "\"z\": -%d}, \"active\": %s, \"note\": \"caf\xc3\xa9 / tab\\t \\u00fc done\", "
               "\"matrix\": [[1, 2, 3], [4, 5, 6]], \"empty\": {}}",
               i, i, exact, inexact, small(rng), small(rng) / 4.0, small(rng), i % 3 == 0 ? "true" : "false");
      s += buf;
    }
    s += "]}";
    return s;
  }();
  return text;
}

json_object* ParseOurs(const std::string& text);

// Runtime set-up, then one decode of the document so that the allocator's pools hold the pages a
// steady-state game would already have (the first use of a pool page fills it).
void Setup() {
  static bool done = [] {
    MemoryManager::Init();
    Code_Variable_Init(0, 0, 0);
    InitDataStructuresFunctions();
    json_object_put(ParseOurs(Document()));
    return true;
  }();
  (void)done;
}

json_object* ParseOurs(const std::string& text) {
  json_tokener* tok = json_tokener_new();
  json_object* o = json_tokener_parse_ex(tok, text.c_str(), -1);
  json_tokener_free(tok);
  return o;
}

void BM_Read_Runner(benchmark::State& state) {
  Setup();
  const std::string& text = Document();
  for (auto _ : state) {
    json_object* o = ParseOurs(text);
    benchmark::DoNotOptimize(o);
    state.PauseTiming();
    json_object_put(o);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Read_RapidJson(benchmark::State& state) {
  const std::string& text = Document();
  // RapidJSON parses into a memory pool: give it one already touched, as our pools are warm.
  static std::string pool(256u << 20, '\0');
  for (auto _ : state) {
    rapidjson::MemoryPoolAllocator<> allocator(pool.data(), pool.size());
    rapidjson::Document d(&allocator);
    d.Parse(text.c_str(), text.size());
    benchmark::DoNotOptimize(d.IsObject());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_Write_Runner(benchmark::State& state) {
  Setup();
  json_object* o = ParseOurs(Document());
  size_t bytes = 0;
  for (auto _ : state) {
    const char* out = json_object_to_json_string(o);
    bytes = strlen(out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["out_MB"] = static_cast<double>(bytes) / 1e6;
  json_object_put(o);
}

void BM_Write_RapidJson(benchmark::State& state) {
  rapidjson::Document d;
  d.Parse(Document().c_str(), Document().size());
  size_t bytes = 0;
  for (auto _ : state) {
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    d.Accept(w);
    bytes = sb.GetSize();
    benchmark::DoNotOptimize(sb.GetString());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["out_MB"] = static_cast<double>(bytes) / 1e6;
}

RValue StringArg(const std::string& text) {
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNDEFINED;
  QZCreateString(&v, text.c_str());
  return v;
}

void DestroyMap(double handle) { DestroyDsMap(static_cast<int>(handle)); }

void BM_JsonDecode(benchmark::State& state) {
  Setup();
  RValue arg = StringArg(Document());
  for (auto _ : state) {
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
    F_JsonDecode(result, nullptr, nullptr, 1, &arg);
    state.PauseTiming();
    DestroyMap(result.val);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Document().size()));
  FREE_RValue(&arg);
}

void BM_JsonEncode(benchmark::State& state) {
  Setup();
  RValue arg = StringArg(Document());
  RValue handle;
  handle.v64 = 0;
  handle.flags = 0;
  handle.kind = VALUE_UNDEFINED;
  F_JsonDecode(handle, nullptr, nullptr, 1, &arg);
  FREE_RValue(&arg);
  size_t bytes = 0;
  for (auto _ : state) {
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
    F_JsonEncode(result, nullptr, nullptr, 1, &handle);
    bytes = static_cast<size_t>(result.pRefString->m_size);
    FREE_RValue(&result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["out_MB"] = static_cast<double>(bytes) / 1e6;
  DestroyMap(handle.val);
}

// lua-cjson on the same document: decode gives a table, encode writes it back (numbers with its
// default 14 significant digits).
const char* kLuaCjson = R"lua(
local cjson = require "cjson"
local decoded
function decode(_) decoded = cjson.decode(document) return 0 end
function encode(_) return #cjson.encode(decoded) end
)lua";

LuaPeer& Cjson() {
  static LuaPeer* lua = [] {
    auto* peer = new LuaPeer("");
    lua_pushlstring(peer->State(), Document().data(), Document().size());
    lua_setglobal(peer->State(), "document");
    if (luaL_dostring(peer->State(), kLuaCjson) != LUA_OK) abort();
    peer->Call("decode", 0);
    return peer;
  }();
  return *lua;
}

void BM_JsonDecode_LuaCjson(benchmark::State& state) {
  LuaPeer& lua = Cjson();
  for (auto _ : state) lua.Call("decode", 0);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Document().size()));
}

void BM_JsonEncode_LuaCjson(benchmark::State& state) {
  LuaPeer& lua = Cjson();
  double bytes = 0;
  for (auto _ : state) bytes = lua.Call("encode", 0);
  state.SetBytesProcessed(static_cast<int64_t>(static_cast<double>(state.iterations()) * bytes));
  state.counters["out_MB"] = bytes / 1e6;
}

void BM_Read_VersusRapidJson(benchmark::State& state) {
  Setup();
  const std::string& text = Document();
  static std::string pool(256u << 20, '\0');
  double runnerNs = 0, peerNs = 0;
  for (auto _ : state) {
    double start = ThreadCpuNs();
    json_object* o = ParseOurs(text);
    runnerNs += ThreadCpuNs() - start;
    json_object_put(o);
    start = ThreadCpuNs();
    {
      rapidjson::MemoryPoolAllocator<> allocator(pool.data(), pool.size());
      rapidjson::Document d(&allocator);
      d.Parse(text.c_str(), text.size());
      benchmark::DoNotOptimize(d.IsObject());
    }
    peerNs += ThreadCpuNs() - start;
  }
  state.counters["ratio"] = runnerNs / peerNs;
}

void BM_JsonDecode_VersusLuaCjson(benchmark::State& state) {
  Setup();
  LuaPeer& lua = Cjson();
  RValue arg = StringArg(Document());
  double runnerNs = 0, peerNs = 0;
  for (auto _ : state) {
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
    double start = ThreadCpuNs();
    F_JsonDecode(result, nullptr, nullptr, 1, &arg);
    runnerNs += ThreadCpuNs() - start;
    DestroyMap(result.val);
    start = ThreadCpuNs();
    lua.Call("decode", 0);
    peerNs += ThreadCpuNs() - start;
  }
  state.counters["ratio"] = runnerNs / peerNs;
  FREE_RValue(&arg);
}

}  // namespace

BENCHMARK(BM_Read_VersusRapidJson)->Name("Read/VersusRapidJson")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonDecode_VersusLuaCjson)->Name("JsonDecode/VersusLuaCjson")->Iterations(6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read_Runner)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read_RapidJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_Runner)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write_RapidJson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonDecode_LuaCjson)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonEncode_LuaCjson)->Unit(benchmark::kMillisecond);
