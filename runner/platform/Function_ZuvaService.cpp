// The platform family's services: opening URLs and files in the desktop's handler, Base64, MD5 and
// SHA-1 digests of texts and files, the cloud-save, rating and analytics calls (which reach services
// that do nothing here but keep their argument contracts), the video status, input recording and
// playback, the release-mode switch and fixed answers. Registered by InitZuvaFunctions
// (Zuva_Functions.cpp).
#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "core/BuiltinResult.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/Hash.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/UTF8.h"
#include "data/AsyncRequest.h"
#include "data/DS_Helpers.h"
#include "data/LoadSave.h"
#include "platform/InputSink.h"
#include "platform/PlatformBackends.h"
#include "platform/PlatformServices.h"
#include "platform/Video.h"
#include "platform/Zuva_Functions.h"
#include "platform/Zuva_Handlers.h"
#include "run/Startup.h"

namespace {

// Texts up to this size are worked on in stack buffers; longer ones in one block of their size.
constexpr size_t kStackBytes = 1024;

// A scratch block of n bytes: on the stack when small, else from the memory manager.
class Scratch {
 public:
  explicit Scratch(size_t n)
      : m_heap(n > kStackBytes ? static_cast<unsigned char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false))
                               : nullptr) {}
  ~Scratch() { MemoryManager::Free(m_heap); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  unsigned char* data() { return m_heap != nullptr ? m_heap : m_stack; }

 private:
  unsigned char m_stack[kStackBytes];
  unsigned char* m_heap;
};

bool IsString(const RValue& v) { return v.kind == VALUE_STRING; }

// A string value with no text (it reads as empty).
void ResultNoText(RValue& result) { QZCreateString(&result, static_cast<RefString*>(nullptr)); }

// ---- URLs ----

void OpenURLCommon(RValue& result, int argc, RValue* args) {
  Result_Real(result, 0.0);
  if (argc != 1) {
    QZError("Illegal argument count");
    return;
  }
  if (!IsString(args[0])) {
    QZError("Illegal argument type");
    return;
  }
  const char* url = QZGetString(args, 0);
  const char* colon = std::strchr(url, ':');
  // No scheme (or only a drive letter): a file of the save area or the bundle.
  if (colon == nullptr || colon - url == 1) {
    char path[LOADSAVE_NAME_MAX] = "";
    if (LoadSave::SaveFileExists(url)) {
      LoadSave::_GetSaveFileName(path, sizeof path, url);
    } else if (LoadSave::BundleFileExists(url)) {
      LoadSave::_GetBundleFileName(path, sizeof path, url);
    } else {
      QZError("Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or "
              "included file.");
      return;
    }
    if (path[0] != '\0') {
      // "file:/" and the absolute path after its first "/": "file:/" followed by the whole path
      // would begin "file://", which names a host instead.
      char absolute[PATH_MAX];
      const char* full = path[0] != '/' && realpath(path, absolute) != nullptr ? absolute : path;
      std::string file = "file:/";
      file += full[0] == '/' ? full + 1 : full;
      OpenURL(file.c_str());
      return;
    }
  }
  if (strncasecmp(url, "file:/", 6) == 0) {
    QZError("file URI protocol not support.");
    return;
  }
  OpenURL(url);
}

// ---- Digests ----

void HexDigest(RValue& result, const MD5_CTX& ctx) {
  char hex[33];
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", ctx.digest[i]);
  QZCreateString(&result, hex);
}

void HexDigest(RValue& result, const SHA1Context& ctx) {
  char hex[41];
  for (int i = 0; i < 5; ++i) std::snprintf(hex + 8 * i, 9, "%08x", ctx.Message_Digest[i]);
  QZCreateString(&result, hex);
}

// The two digests behind one interface, so the text, unicode and file forms are written once.
struct MD5 {
  MD5_CTX ctx;
  MD5() { MD5Init(&ctx); }
  void Add(const void* p, size_t n) { MD5Update(&ctx, static_cast<const unsigned char*>(p), static_cast<unsigned>(n)); }
  void Finish(RValue& result) {
    MD5Final(&ctx);
    HexDigest(result, ctx);
  }
};
struct SHA1 {
  SHA1Context ctx;
  SHA1() { SHA1Reset(&ctx); }
  void Add(const void* p, size_t n) { SHA1Input(&ctx, static_cast<const unsigned char*>(p), static_cast<unsigned>(n)); }
  void Finish(RValue& result) {
    SHA1Result(&ctx);
    HexDigest(result, ctx);
  }
};

template <typename Digest>
void DigestUtf8(RValue& result, RValue* args) {
  const char* text = QZGetString(args, 0);
  Digest d;
  d.Add(text, std::strlen(text));
  d.Finish(result);
}

// The 16-bit units in memory are the little-endian bytes the digest covers.
static_assert(std::endian::native == std::endian::little);

template <typename Digest>
void DigestUnicode(RValue& result, RValue* args) {
  const char* text = QZGetString(args, 0);
  const int n = CountNum16BitChars(text);
  Scratch units((static_cast<size_t>(n) + 1) * sizeof(uint16_t));
  auto* u = reinterpret_cast<uint16_t*>(units.data());
  ConvertQZWCharToUint16(text, n, u);
  Digest d;
  d.Add(u, static_cast<size_t>(n) * sizeof(uint16_t));
  d.Finish(result);
}

// A save-area file streams through in blocks; a bundle file is read whole.
template <typename Digest>
void DigestFile(RValue& result, RValue* args) {
  ResultNoText(result);
  const char* name = QZGetString(args, 0);
  char path[LOADSAVE_NAME_MAX];
  Digest d;
  if (LoadSave::SaveFileExists(name)) {
    LoadSave::_GetSaveFileName(path, sizeof path, name);
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return;
    struct stat st;
    long long left = fstat(fileno(file), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
    unsigned char block[2048];
    while (left > 0) {
      const size_t got = std::fread(block, 1, sizeof block, file);
      if (got == 0) break;
      d.Add(block, got);
      left -= static_cast<long long>(got);
    }
    std::fclose(file);
  } else if (LoadSave::BundleFileExists(name)) {
    LoadSave::_GetBundleFileName(path, sizeof path, name);
    int size = 0;
    unsigned char* bytes = LoadSave::_ReadFile(path, &size);
    if (bytes == nullptr) return;
    d.Add(bytes, static_cast<size_t>(size));
    MemoryManager::Free(bytes);
  } else {
    return;
  }
  d.Finish(result);
}

// ---- Cloud ----

// Both cloud saves take exactly (text or file name, description), one of them a string.
bool CloudArgumentsOk(RValue& result, int argc, RValue* args) {
  Result_Real(result, 0.0);
  if (argc != 2) {
    QZError("Illegal argument count");
    return false;
  }
  if (!IsString(args[0]) && !IsString(args[1])) {
    QZError("Illegal argument type");
    return false;
  }
  return true;
}

}  // namespace

int CountNum16BitChars(const char* text) {
  int n = 0;
  for (const char* p = text; unsigned c = utf8_extract_char(&p);) n += c >= 0x10000 ? 2 : 1;
  return n;
}

// A character above 0xFFFF gives its low 16 bits, then the rest: not a surrogate pair, but the
// units the digests have always covered.
void ConvertQZWCharToUint16(const char* text, int length, uint16_t* units) {
  int at = 0;
  for (const char* p = text; at < length;) {
    const unsigned c = utf8_extract_char(&p);
    if (c == 0) break;
    units[at++] = static_cast<uint16_t>(c & 0xFFFF);
    if (c >= 0x10000 && at < length) units[at++] = static_cast<uint16_t>(c >> 16);
  }
  units[at] = 0;
}

void F_Zuva_OpenURL(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { OpenURLCommon(result, argc, args); }
// The target and options are not used: the URL opens as url_open opens it.
void F_Zuva_OpenURL_ext(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  OpenURLCommon(result, argc >= 1 ? 1 : argc, args);
}
void F_Zuva_OpenURL_full(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  OpenURLCommon(result, argc >= 1 ? 1 : argc, args);
}
void F_Zuva_GetDomain(RValue& result, CInstance*, CInstance*, int, RValue*) { QZCreateString(&result, "localhost"); }

void F_Zuva_Base64Encode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* text = QZGetString(args, 0);
  const size_t n = std::strlen(text);
  Scratch out((n + 2) / 3 * 4 + 1);
  base64_encode(text, static_cast<unsigned>(n), reinterpret_cast<char*>(out.data()));
  QZCreateString(&result, reinterpret_cast<const char*>(out.data()));
}

// The decoded bytes as text, which ends at the first zero byte.
void F_Zuva_Base64Decode(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const char* text = QZGetString(args, 0);
  const int n = base64_decoded_length(text);
  if (n <= 0) {
    QZCreateString(&result, "");
    return;
  }
  Scratch out(static_cast<size_t>(n) + 1);
  char* bytes = reinterpret_cast<char*>(out.data());
  base64_decode(text, static_cast<unsigned long>(n) + 1, bytes, true);
  bytes[n] = '\0';
  QZCreateString(&result, bytes);
}

void F_Zuva_MD5Utf8(RValue& result, CInstance*, CInstance*, int, RValue* args) { DigestUtf8<MD5>(result, args); }
void F_Zuva_MD5Unicode(RValue& result, CInstance*, CInstance*, int, RValue* args) { DigestUnicode<MD5>(result, args); }
void F_Zuva_MD5File(RValue& result, CInstance*, CInstance*, int, RValue* args) { DigestFile<MD5>(result, args); }
void F_Zuva_SHA1Utf8(RValue& result, CInstance*, CInstance*, int, RValue* args) { DigestUtf8<SHA1>(result, args); }
void F_Zuva_SHA1Unicode(RValue& result, CInstance*, CInstance*, int, RValue* args) { DigestUnicode<SHA1>(result, args); }
void F_Zuva_SHA1File(RValue& result, CInstance*, CInstance*, int, RValue* args) { DigestFile<SHA1>(result, args); }

int CloudFuncAsync(HTTP_REQ_CONTEXT* request, void*, int* mapId) {
  const int size = request->DataLength(), offset = request->m_dataOffset;
  const char* data = reinterpret_cast<const char*>(request->m_pData);
  const std::string bytes = data != nullptr && size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
  rel_csol->Output("CloudFuncAsync. nDownloadBufferSize: %d. nDownloadOffset: %d. Buffer: %s.\n", size, offset,
                   bytes.c_str());
  // The head (the description) and the tail (the result or error text) around the offset.
  const size_t split = static_cast<size_t>(std::clamp(offset, 0, std::max(size, 0)));
  const std::string head = bytes.substr(0, split);
  const bool hasTail = size - offset >= 1;
  const std::string tail = hasTail ? bytes.substr(split) : std::string();
  const int status = request->m_status;
  const char* text = hasTail ? tail.c_str() : nullptr;
  *mapId = CreateDsMap(5, "id", static_cast<double>(request->m_id), nullptr, "errorString", 0.0,
                       status < 0 ? text : nullptr, "resultString", 0.0, status == 0 ? text : nullptr, "status",
                       static_cast<double>(status), nullptr, "description", 0.0,
                       status >= 0 ? head.c_str() : nullptr);
  return 67;
}

// The result is the id the next asynchronous request would get; no cloud service exists here, so
// no request starts and no event follows.
void F_Zuva_CloudFileSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (!CloudArgumentsOk(result, argc, args)) return;
  const char* name = QZGetString(args, 0);
  char path[LOADSAVE_NAME_MAX];
  if (LoadSave::SaveFileExists(name)) {
    LoadSave::_GetSaveFileName(path, sizeof path, name);
  } else if (LoadSave::BundleFileExists(name)) {
    LoadSave::_GetBundleFileName(path, sizeof path, name);
  } else {
    dbg_csol->Output("ERROR!!! :: Failed to open file: %s\n", name);
    return;
  }
  unsigned char* text = LoadSave::_ReadFile(path, nullptr);
  if (text == nullptr) {
    dbg_csol->Output("ERROR!!! :: Failed to open file: %s\n", path);
    return;
  }
  Result_Real(result, g_HTTP_ID);
  Cloud_String_Save(reinterpret_cast<const char*>(text), QZGetString(args, 1), CloudFuncAsync);
  MemoryManager::Free(text);
}

void F_Zuva_CloudStringSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (!CloudArgumentsOk(result, argc, args)) return;
  Result_Real(result, g_HTTP_ID);
  Cloud_String_Save(QZGetString(args, 0), QZGetString(args, 1), CloudFuncAsync);
}

void F_Zuva_CloudSynchronise(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, g_HTTP_ID);
  Cloud_Synchronise(CloudFuncAsync);
}

void F_Zuva_LeaveRating(RValue&, CInstance*, CInstance*, int, RValue* args) {
  LeaveRating(QZGetString(args, 0), QZGetString(args, 1), QZGetString(args, 2), QZGetString(args, 3));
}

void F_Zuva_AnalyticsEvent(RValue&, CInstance*, CInstance*, int, RValue* args) { QZAnalyticsEvent(QZGetString(args, 0)); }

// (name, key, value, key, value, ...): every pair a string key and a real value; a trailing
// unpaired argument is ignored. With fewer than 3 arguments the plain event is sent.
void F_Zuva_AnalyticsEventExt(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc < 1) return;
  const char* name = QZGetString(args, 0);
  if (argc < 3) {
    QZAnalyticsEvent(name);
    return;
  }
  std::vector<AnalyticsPair> pairs;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!IsString(args[i]) || args[i + 1].kind != VALUE_REAL) {
      QZError("malformed analytics parameter must be string, number pair");
      return;
    }
    pairs.push_back({QZGetString(args, i), args[i + 1].val});
  }
  QZAnalyticsEventExt(name, static_cast<int>(pairs.size()), pairs.data());
}

void F_Zuva_VideoStatus(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, QZVideoStatus()); }

void F_pvn_record_input_playback(RValue&, CInstance*, CInstance*, int, RValue* args) {
  g_pInputSink->StartRecording(QZGetInt32(args, 0));
}
void F_pvn_save_input_playback(RValue&, CInstance*, CInstance*, int, RValue* args) {
  g_pInputSink->SaveRecording(QZGetString(args, 0));
}
void F_pvn_input_playback(RValue&, CInstance*, CInstance*, int, RValue* args) {
  g_pInputSink->LoadPlaybackBuffer(QZGetString(args, 0));
  g_pInputSink->StartPlayback();
}

// Release mode (a true argument) switches debug mode off; 0.5 counts as release.
void F_KQLReleaseMode(RValue&, CInstance*, CInstance*, int, RValue* args) { SetDebugMode(QZGetReal(args, 0) < 0.5); }

void F_CodeIsCompiled(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, 1.0); }
