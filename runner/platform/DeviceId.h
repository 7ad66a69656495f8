// The device identifier: the SHA-1 digest of the hardware address of the machine's primary network
// interface, written as 40 lower-case hexadecimal digits, so that it is stable for one machine and
// reveals nothing of the address itself. The primary interface is the first in name order that is
// not a loopback (Machine.h). When no address can be read, the identifier is the digest of the
// empty text. Main thread only.
#pragma once

#include <string>

struct UDID {
  // "%02X:%02X:%02X:%02X:%02X:%02X" of the named interface's address (null: the primary one);
  // empty when it cannot be read.
  static std::string macAddressForInterface(const char* name);
  // The identifier, and the identifier of the address text followed by a salt.
  static std::string Identifier();
  static std::string UDIDWithSalt(const char* salt);
};

// The digest form of any text: SHA-1 of its bytes as 40 lower-case hexadecimal digits.
std::string sha1(const std::string& text);
// The identifier as a new C string from the system allocator (the caller frees it with free).
char* GetUDID();
