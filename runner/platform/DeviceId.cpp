// The device identifier; see DeviceId.h.
#include "platform/DeviceId.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Hash.h"
#include "platform/Machine.h"

std::string UDID::macAddressForInterface(const char* name) {
  uint8_t a[6];
  // When the address cannot be read the result is empty, so Identifier then digests the empty
  // text.
  if (!Platform_HardwareAddress(name, a)) return {};
  char text[18];
  // Seventeen characters such as 00:1A:2B:3C:4D:5E, plus the terminator, fill the 18-byte buffer
  // exactly.
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
  return text;
}

std::string UDID::Identifier() { return sha1(macAddressForInterface(nullptr)); }

std::string UDID::UDIDWithSalt(const char* salt) {
  // A null salt adds nothing, so the result then equals Identifier().
  return sha1(macAddressForInterface(nullptr) + (salt != nullptr ? salt : ""));
}

std::string sha1(const std::string& text) {
  SHA1Context ctx;
  SHA1Reset(&ctx);
  SHA1Input(&ctx, reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned>(text.size()));
  SHA1Result(&ctx);
  char hex[41];
  // Each of the five digest words becomes eight digits at offset 8 * i; the size of 9 leaves room
  // for each terminator, and the last one lands at hex[40].
  for (int i = 0; i < 5; ++i) std::snprintf(hex + 8 * i, 9, "%08x", ctx.Message_Digest[i]);
  return hex;
}

char* GetUDID() {
  const std::string id = UDID::Identifier();
  char* copy = static_cast<char*>(std::malloc(id.size() + 1));
  if (copy != nullptr) std::memcpy(copy, id.c_str(), id.size() + 1);
  return copy;
}
