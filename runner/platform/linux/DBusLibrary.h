// The few entries of libdbus-1 the runner calls, opened on first use (core/DynamicLibrary.h), so a
// machine without the library still starts and nothing is loaded before a panel is asked for. The
// types are the runner's own declarations of the library's stable ABI: the connection and message
// are opaque; the error and the message iterator are caller-owned structures, declared here with
// their public fields and room for the private ones (the library writes within its own size).
// Any thread; each connection is used by one thread at a time.
#pragma once

#include <cstdint>

struct DBusConnection;
struct DBusMessage;

using dbus_bool_t = uint32_t;

struct DBusError {
  const char* name;
  const char* message;
  unsigned int flags;
  void* padding;
};

// 72 bytes on 64-bit systems; twice that is kept so that no layout detail can overflow it.
struct DBusMessageIter {
  alignas(void*) unsigned char opaque[144];
};

// Type codes of the wire format.
constexpr int kDBusTypeInvalid = 0;
constexpr int kDBusTypeByte = 'y';
constexpr int kDBusTypeBoolean = 'b';
constexpr int kDBusTypeUint32 = 'u';
constexpr int kDBusTypeString = 's';
constexpr int kDBusTypeObjectPath = 'o';
constexpr int kDBusTypeArray = 'a';
constexpr int kDBusTypeVariant = 'v';
constexpr int kDBusTypeStruct = 'r';
constexpr int kDBusTypeDictEntry = 'e';

// Message types.
constexpr int kDBusMessageMethodReturn = 2;
constexpr int kDBusMessageError = 3;

struct DBusEntries {
  void (*dbus_error_init)(DBusError*);
  void (*dbus_error_free)(DBusError*);
  dbus_bool_t (*dbus_error_is_set)(const DBusError*);
  char* (*dbus_address_escape_value)(const char*);
  void (*dbus_free)(void*);
  DBusConnection* (*dbus_connection_open_private)(const char*, DBusError*);
  void (*dbus_connection_close)(DBusConnection*);
  void (*dbus_connection_unref)(DBusConnection*);
  dbus_bool_t (*dbus_connection_read_write)(DBusConnection*, int);
  DBusMessage* (*dbus_connection_pop_message)(DBusConnection*);
  dbus_bool_t (*dbus_connection_send)(DBusConnection*, DBusMessage*, uint32_t*);
  dbus_bool_t (*dbus_bus_register)(DBusConnection*, DBusError*);
  const char* (*dbus_bus_get_unique_name)(DBusConnection*);
  void (*dbus_bus_add_match)(DBusConnection*, const char*, DBusError*);
  DBusMessage* (*dbus_message_new_method_call)(const char*, const char*, const char*, const char*);
  void (*dbus_message_unref)(DBusMessage*);
  dbus_bool_t (*dbus_message_is_signal)(DBusMessage*, const char*, const char*);
  const char* (*dbus_message_get_path)(DBusMessage*);
  const char* (*dbus_message_get_sender)(DBusMessage*);
  int (*dbus_message_get_type)(DBusMessage*);
  uint32_t (*dbus_message_get_reply_serial)(DBusMessage*);
  dbus_bool_t (*dbus_set_error_from_message)(DBusError*, DBusMessage*);
  void (*dbus_message_iter_init_append)(DBusMessage*, DBusMessageIter*);
  dbus_bool_t (*dbus_message_iter_append_basic)(DBusMessageIter*, int, const void*);
  dbus_bool_t (*dbus_message_iter_append_fixed_array)(DBusMessageIter*, int, const void*, int);
  dbus_bool_t (*dbus_message_iter_open_container)(DBusMessageIter*, int, const char*, DBusMessageIter*);
  dbus_bool_t (*dbus_message_iter_close_container)(DBusMessageIter*, DBusMessageIter*);
  dbus_bool_t (*dbus_message_iter_init)(DBusMessage*, DBusMessageIter*);
  int (*dbus_message_iter_get_arg_type)(DBusMessageIter*);
  int (*dbus_message_iter_get_element_type)(DBusMessageIter*);
  void (*dbus_message_iter_get_basic)(DBusMessageIter*, void*);
  dbus_bool_t (*dbus_message_iter_next)(DBusMessageIter*);
  void (*dbus_message_iter_recurse)(DBusMessageIter*, DBusMessageIter*);
};

// The entries, libdbus-1.so.3 opened and bound by the first call; null (then and later) when the
// library is missing or lacks an entry, which the debug console then names.
const DBusEntries* DBus_Library();
