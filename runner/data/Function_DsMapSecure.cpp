// ds_map_secure_save, ds_map_secure_load and their buffer forms: a map's JSON text stored
// base64-encoded behind an 80-digit device tag, so that data written on one machine is refused on
// another. Stored form (file and buffer alike): the tag (80 lower-case hexadecimal digits), then
// the base64 text of the JSON text and its terminating zero; no length, no version.
//
// The tag is derived afresh for every save and load from the device identifier (QZUDID): two
// salted SHA-1 digests of it, five 8-digit words each.
#include <cstdio>
#include <cstring>
#include <ifaddrs.h>
#include <netdb.h>
#include <sys/socket.h>
#include <string>

#include "core/BuiltinResult.h"
#include "core/Function.h"
#include "core/Hash.h"
#include "core/MemoryManager.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "data/Function_DataStructures.h"
#include "data/JsonConvert.h"
#include "data/LoadSave.h"

namespace {

const int kTagLength = 80;

// The machine's identity when the platform offers no device identifier: the systemd machine id,
// else the address of the first interface that is not a loopback, else nothing.
std::string MachineIdentity() {
  if (FILE* f = std::fopen("/etc/machine-id", "r")) {
    char line[128] = {};
    bool ok = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    std::string id = ok ? line : "";
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' ')) id.pop_back();
    if (!id.empty()) return id;
  }
  std::string address;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return address;
  for (ifaddrs* a = list; a != nullptr && address.empty(); a = a->ifa_next) {
    if (a->ifa_addr == nullptr || (a->ifa_addr->sa_family != AF_INET && a->ifa_addr->sa_family != AF_INET6)) continue;
    char host[NI_MAXHOST];
    socklen_t length = a->ifa_addr->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    if (getnameinfo(a->ifa_addr, length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) continue;
    std::string h = host;
    if (h == "127.0.0.1" || h == "::1") continue;
    address = h;
  }
  freeifaddrs(list);
  return address;
}

// Base64 of the text and its terminating zero; the JSON of a handle without a map is "{ }".
std::string EncodeMap(int map) {
  char* json = nullptr;
  DSMapToJSON(map, &json);
  const char* text = json != nullptr ? json : "{ }";
  unsigned n = static_cast<unsigned>(strlen(text)) + 1;
  std::string encoded(4 * ((n + 2) / 3) + 1, '\0');
  base64_encode(text, n, encoded.data());
  encoded.resize(strlen(encoded.c_str()));
  MemoryManager::Free(json);
  return encoded;
}

// The tag followed by the encoded map.
std::string SecureForm(int map) {
  char tag[kTagLength + 1];
  DS_SecureDeviceTag(tag);
  return std::string(tag, kTagLength) + EncodeMap(map);
}

// A new map from the base64 text of stored data (the part after the tag); -1 when it does not
// decode to JSON.
int DecodeMap(const char* encoded, int length) {
  std::string text(encoded, static_cast<size_t>(length));
  unsigned long room = static_cast<unsigned long>(length) / 4 * 3 + 4;
  std::string decoded(room, '\0');
  base64_decode(text.c_str(), room, decoded.data(), true);
  return JSONToDSMap(decoded.c_str(), -1);
}

bool TagMatches(const char* stored, int length) {
  if (length < kTagLength) return false;
  char tag[kTagLength + 1];
  DS_SecureDeviceTag(tag);
  return memcmp(stored, tag, kTagLength) == 0;
}

}  // namespace

// Stands in until the platform's device identifier is linked, which replaces it.
__attribute__((weak)) void QZUDID(char** out) { *out = QZStrDup(MachineIdentity().c_str()); }

void DS_SecureDeviceTag(char* tag) {
  char* id = nullptr;
  QZUDID(&id);
  const char* text = id != nullptr ? id : "";
  static const char* const kSalts[2] = {"ds_map_secure/device/0/", "ds_map_secure/device/1/"};
  for (int half = 0; half < 2; half++) {
    SHA1Context c;
    SHA1Reset(&c);
    SHA1Input(&c, reinterpret_cast<const unsigned char*>(kSalts[half]), static_cast<unsigned>(strlen(kSalts[half])));
    SHA1Input(&c, reinterpret_cast<const unsigned char*>(text), static_cast<unsigned>(strlen(text)));
    SHA1Result(&c);
    for (int w = 0; w < 5; w++)
      snprintf(tag + half * 40 + w * 8, 9, "%08x", static_cast<unsigned>(c.Message_Digest[w]));
  }
  tag[kTagLength] = 0;
  QZStrFree(id);
}

void F_DsMapSecureSave(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, 0);
  int map = QZGetInt32(args, 0);
  const char* name = QZGetString(args, 1);
  std::string data = SecureForm(map);
  LoadSave::WriteFile(name, data.data(), static_cast<int>(data.size()));
}

void F_DsMapSecureLoad(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, -1);
  int size = 0;
  unsigned char* file = LoadSave::ReadSaveFile(QZGetString(args, 0), &size);
  if (file == nullptr) return;
  const char* bytes = reinterpret_cast<const char*>(file);
  if (TagMatches(bytes, size)) Result_Real(result, DecodeMap(bytes + kTagLength, size - kTagLength));
  MemoryManager::Free(file);
}

void F_DsMapSecureSaveBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, 0);
  int map = QZGetInt32(args, 0);
  int buffer = QZGetInt32(args, 1);
  std::string data = SecureForm(map);
  RValue text;
  RValue_SetUndefined(&text);
  QZCreateString(&text, data.c_str());
  int status = QZKQL_BUFFER_Write(buffer, eBuffer_Text, &text);
  FREE_RValue(&text);
  Result_Real(result, status);
}

void F_DsMapSecureLoadBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  Result_Real(result, -1);
  IBuffer* buffer = GetIBuffer(QZGetInt32(args, 0));
  if (buffer == nullptr) return;
  int size = buffer->m_Size;
  if (size < kTagLength) return;
  char tag[kTagLength];
  if (buffer->Read(tag, 1, kTagLength) < kTagLength || !TagMatches(tag, kTagLength)) return;
  std::string rest(static_cast<size_t>(size - kTagLength), '\0');
  int got = buffer->Read(rest.data(), 1, size - kTagLength);
  Result_Real(result, DecodeMap(rest.data(), got > 0 ? got : 0));
}
