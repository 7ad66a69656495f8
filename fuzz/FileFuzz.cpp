// libFuzzer target: arbitrary bytes as a text file (written into a temporary save area and opened
// with file_text_open_read) read with file_text_read_string, readln, read_real and eof until its
// end, and as the response header text of a request record.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/Thread.h"
#include "core/VariableNames.h"
#include "data/AsyncRequest.h"
#include "data/DS_Helpers.h"
#include "data/Function_File.h"
#include "data/LoadSave.h"

namespace {

// The save area and bundle: one temporary folder ending in "/", removed with its file at exit.
char g_Area[64];

const char* Area() {
  if (g_Area[0] != '\0') return g_Area;
  char path[] = "/tmp/qzfuzz-files-XXXXXX";
  if (mkdtemp(path) == nullptr) return std::strcpy(g_Area, "/tmp/");
  std::snprintf(g_Area, sizeof g_Area, "%s/", path);
  std::atexit([] {
    std::remove((std::string(g_Area) + "fuzz.txt").c_str());
    std::remove(g_Area);
  });
  return g_Area;
}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager::Init();
  LoadSave_SetAreaSource({Area, Area, Area, nullptr});
  Code_Variable_Init(0, 0, 0);
  g_InhibitConsoleStdout = true;
  g_fSuppressErrors = true;
}

RValue Value(double d) {
  RValue v;
  v.val = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}

void FuzzTextFile(const std::string& text) {
  const std::string path = std::string(Area()) + "fuzz.txt";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  RValue arg = Value(0), result = Value(0);
  QZCreateString(&arg, "fuzz.txt");
  F_FileTextOpenRead(result, nullptr, nullptr, 1, &arg);
  if (result.val < 0) return FREE_RValue(&arg);
  RValue slot = Value(result.val);
  void (*const readers[])(RValue&, CInstance*, CInstance*, int, RValue*) = {F_FileTextReadString, F_FileTextReadLn,
                                                                           F_FileTextReadReal};
  // Every reader either moves on or is at a line end that readln then passes; the bound only
  // guards against a reader that would stand still.
  for (size_t i = 0; i < 4 * text.size() + 8; ++i) {
    F_FileTextEof(result, nullptr, nullptr, 1, &slot);
    if (result.val != 0) break;
    readers[i % 3](result, nullptr, nullptr, 1, &slot);
  }
  F_FileTextClose(result, nullptr, nullptr, 1, &slot);
  FREE_RValue(&arg);
  FREE_RValue(&result);
}

void FuzzHeaders(const std::string& text) {
  Mutex_AutoLock lock(HttpMutex());
  auto* record = new HTTP_REQ_CONTEXT(nullptr, 0, nullptr, nullptr, nullptr, false);
  record->SetResponseHeaders(text.c_str());
  HttpRequest_Unlink(record);
  delete record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  FuzzTextFile(text);
  FuzzHeaders(text);
  return 0;
}
