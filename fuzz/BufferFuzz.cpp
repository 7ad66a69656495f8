// libFuzzer target: arbitrary bytes as a loaded buffer of every kind, read back as every element
// type, peeked at every offset, decompressed and Base64-decoded; and the same bytes as INI text,
// parsed, looked up, changed, written and read again. The bytes are copied into blocks of exactly
// their size, so any read past them is a heap overflow for AddressSanitizer.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "data/Buffer.h"
#include "data/IniFile.h"

namespace {

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  MemoryManager::Init();
  g_InhibitConsoleStdout = true;
  g_fSuppressErrors = true;
}

void ReadEverything(IBuffer& b) {
  RValue r;
  r.v64 = 0;
  r.flags = 0;
  r.kind = VALUE_UNDEFINED;
  for (int type = 0; type <= 14; ++type) {
    b.Seek(eBuffer_Seek_Start, 0);
    // Every read either advances or fails; the bound keeps a wrap buffer from reading forever.
    for (int i = 0; i <= b.m_Size + 1 && b.Read(type, &r) == 0; ++i) {
    }
    for (int offset = -1; offset <= b.m_Size + 1; ++offset) b.Peek(offset, type, &r);
  }
  FREE_RValue(&r);
  int length = 0;
  MemoryManager::Free(b.Decompress(&length));
  MemoryManager::Free(b.Compress(0, -1, &length));
}

void FuzzBuffers(const uint8_t* data, size_t size) {
  const int n = static_cast<int>(size);
  for (int kind : {eBuffer_Format_Fixed, eBuffer_Format_Grow, eBuffer_Format_Wrap}) {
    for (int alignment : {1, 4}) {
      Buffer_Standard b(0, kind, alignment);
      if (kind == eBuffer_Format_Grow) {
        b.LoadFromFileInMemory(data, n, 0, -1, 0);
      } else {
        b.Resize(n);
        IBuffer::CopyMemoryToBuffer(&b, data, n, 0, -1, 0, false, kind == eBuffer_Format_Wrap, false);
      }
      ReadEverything(b);
    }
  }
  Buffer_Fast fast(n, eBuffer_Format_Fast, 1);
  IBuffer::CopyMemoryToBuffer(&fast, data, n, 0, -1, 0, false, false, false);
  ReadEverything(fast);

  std::string text(reinterpret_cast<const char*>(data), size);
  Buffer_Standard decoded;
  decoded.Base64decode(text.c_str(), 0, -1);
  ReadEverything(decoded);
}

void FuzzIni(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  IniFile ini;
  ini.SetText(text.c_str());
  for (IniSection* s = ini.Sections(); s != nullptr; s = s->m_pNext)
    for (IniKey* k = s->m_pKeys; k != nullptr; k = k->m_pNext) ini.ReadString(s->m_pName, k->m_pName, nullptr);
  if (ini.Sections() != nullptr && ini.Sections()->m_pKeys != nullptr) {
    ini.SetKey(ini.Sections()->m_pName, "fuzz", ini.Sections()->m_pKeys->m_pValue);
    ini.DeleteKey(ini.Sections()->m_pName, ini.Sections()->m_pKeys->m_pName);
  }
  char* written = ini.WriteIniFile();
  IniFile again;
  again.SetText(written);
  MemoryManager::Free(written);
  MemoryManager::Free(again.WriteIniFile());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size > 4096) return 0;
  // An exact-size copy: the fuzzer's own buffer may have slack behind it.
  auto* copy = new uint8_t[size > 0 ? size : 1];
  if (size > 0) std::memcpy(copy, data, size);
  FuzzBuffers(copy, size);
  FuzzIni(copy, size);
  delete[] copy;
  return 0;
}
