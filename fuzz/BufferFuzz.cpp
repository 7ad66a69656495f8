// libFuzzer target: arbitrary bytes as a loaded buffer of every kind, read back as every element
// type, peeked at every offset, decompressed and Base64-decoded; and the same bytes as INI text,
// parsed, looked up, changed, written and read again. The bytes are copied into blocks of exactly
// their size, so any read past them is a heap overflow for AddressSanitizer.
#include <malloc.h>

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
  // zlib's state (a third of a megabyte, made and freed for each compression) would otherwise be
  // handed back to the system and faulted in again on every input.
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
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
    const bool text = type == eBuffer_String || type == eBuffer_Text;
    b.Seek(eBuffer_Seek_Start, 0);
    // Every read either advances or fails; the bound keeps a wrap buffer from reading forever. A
    // text read in a wrap buffer without a zero copies the whole buffer each time round: texts
    // stop after 64 reads, which is more laps than any buffer of texts needs to show its bounds.
    const int reads = text && b.m_Size > 63 ? 64 : b.m_Size + 1;
    for (int i = 0; i <= reads && b.Read(type, &r) == 0; ++i) {
    }
    // Peeks at every offset near both ends, where the bounds and the wrap are, and at a stride
    // between: a text peek copies up to the rest of the buffer, so texts at every offset would be
    // quadratic in the input's size, and the other types would cost most of a large input's time.
    const int stride = text ? 61 : 7;
    for (int offset = -1; offset <= b.m_Size + 1; ++offset)
      if (offset < 16 || offset > b.m_Size - 16 || offset % stride == 0) b.Peek(offset, type, &r);
  }
  FREE_RValue(&r);
}

// Inflating and deflating read the buffer's bytes whatever its kind, and each call makes zlib's
// state afresh (a third of a megabyte, allocated and cleared, to deflate): done for every buffer,
// they were nearly all of an input's time. They run once per buffer of different bytes, and only
// for some inputs: inflating for bytes that open with a zlib header (and an eighth of the rest,
// for the refusal), deflating, which takes any bytes alike, for an eighth of the inputs.
void Inflate(IBuffer& b, uint8_t selector) {
  const bool header = b.m_UsedSize >= 2 && (b.m_pData[0] & 0x0F) == 8 && ((b.m_pData[0] << 8) | b.m_pData[1]) % 31 == 0;
  if (!header && selector % 8 != 1) return;
  int length = 0;
  MemoryManager::Free(b.Decompress(&length));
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
      if (kind == eBuffer_Format_Grow && alignment == 1 && n > 0) {
        Inflate(b, data[0]);
        int length = 0;
        if (data[0] % 8 == 0) MemoryManager::Free(b.Compress(n / 4, n / 2, &length));
      }
    }
  }
  Buffer_Fast fast(n, eBuffer_Format_Fast, 1);
  IBuffer::CopyMemoryToBuffer(&fast, data, n, 0, -1, 0, false, false, false);
  ReadEverything(fast);

  std::string text(reinterpret_cast<const char*>(data), size);
  Buffer_Standard decoded;
  decoded.Base64decode(text.c_str(), 0, -1);
  ReadEverything(decoded);
  if (n > 0) Inflate(decoded, data[0]);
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
