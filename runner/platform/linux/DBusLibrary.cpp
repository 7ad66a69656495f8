// libdbus-1 opened on first use; see DBusLibrary.h.
#include "platform/linux/DBusLibrary.h"

#include "core/DynamicLibrary.h"

// The first call builds the table through DynamicLibrary_Open, and that result, a table or null,
// stands for the rest of the run.
const DBusEntries* DBus_Library() {
  // The soname carries major version 3, the ABI that the declarations in DBusLibrary.h follow.
  return DynamicLibrary_Open<DBusEntries>("libdbus-1.so.3", [](DynamicLibrary& library, DBusEntries& entries) {
// The stringised name is both the symbol looked up and the field of DBusEntries it fills, so the
// two cannot drift apart.
#define QZ_DBUS_BIND(name) library.Bind(#name, entries.name);
    // All 33 fields of DBusEntries are bound here, so a field added to the struct needs its name
    // added to this list.
    QZ_DBUS_BIND(dbus_error_init) QZ_DBUS_BIND(dbus_error_free) QZ_DBUS_BIND(dbus_error_is_set)
    QZ_DBUS_BIND(dbus_address_escape_value) QZ_DBUS_BIND(dbus_free) QZ_DBUS_BIND(dbus_connection_open_private)
    QZ_DBUS_BIND(dbus_connection_close) QZ_DBUS_BIND(dbus_connection_unref) QZ_DBUS_BIND(dbus_connection_read_write)
    QZ_DBUS_BIND(dbus_connection_pop_message) QZ_DBUS_BIND(dbus_connection_send)
    QZ_DBUS_BIND(dbus_bus_register) QZ_DBUS_BIND(dbus_bus_get_unique_name) QZ_DBUS_BIND(dbus_bus_add_match)
    QZ_DBUS_BIND(dbus_message_new_method_call) QZ_DBUS_BIND(dbus_message_unref) QZ_DBUS_BIND(dbus_message_is_signal)
    QZ_DBUS_BIND(dbus_message_get_path) QZ_DBUS_BIND(dbus_message_get_sender) QZ_DBUS_BIND(dbus_message_get_type)
    QZ_DBUS_BIND(dbus_message_get_reply_serial) QZ_DBUS_BIND(dbus_set_error_from_message)
    QZ_DBUS_BIND(dbus_message_iter_init_append)
    QZ_DBUS_BIND(dbus_message_iter_append_basic) QZ_DBUS_BIND(dbus_message_iter_append_fixed_array)
    QZ_DBUS_BIND(dbus_message_iter_open_container) QZ_DBUS_BIND(dbus_message_iter_close_container)
    QZ_DBUS_BIND(dbus_message_iter_init) QZ_DBUS_BIND(dbus_message_iter_get_arg_type)
    QZ_DBUS_BIND(dbus_message_iter_get_element_type) QZ_DBUS_BIND(dbus_message_iter_get_basic)
    QZ_DBUS_BIND(dbus_message_iter_next) QZ_DBUS_BIND(dbus_message_iter_recurse)
#undef QZ_DBUS_BIND
  });
}
