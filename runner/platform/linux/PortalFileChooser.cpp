// The desktop portal's file chooser (org.freedesktop.portal.FileChooser) over the session bus:
// OpenFile or SaveFile on the portal object, then a wait for the Response signal of the request
// object that call returns (0 chosen, with the files as "uris"; 1 cancelled; 2 ended otherwise, which
// is also how the back ends answer a panel closed with Escape or its window's close button). Only
// the portal's own connection is heard: the request path is no secret, and any client on the bus
// could otherwise answer in the portal's place and have its path admitted.
// The bus is reached through a private connection of our own, so the call shares no state with
// SDL's connection, and the address is read at each call rather than cached by the library.
// Without the library, a bus or a portal that takes the call, the chooser is unavailable and zenity
// is asked instead (the reason is left to the caller to print); once the portal has taken the call,
// its answer is final. The answer is taken whenever it comes, before the call's reply too: until
// the reply names the portal, from the connection that owns the portal's name (asked of the bus
// just before the call, and followed as the bus announces each change of owner). A portal that
// goes away (its name passes to another connection or to none) or a bus that closes ends the panel
// with one line. The waits for the call's reply and for the answer both look for a quit signal,
// which ends the panel as cancelled.
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/Events.h"
#include "platform/System.h"
#include "platform/linux/DBusLibrary.h"
#include "platform/linux/FileChooserLinux.h"

std::atomic<unsigned> g_PortalRepliesTaken{0};

namespace {

constexpr char kChooser[] = "Desktop portal file chooser";
constexpr char kService[] = "org.freedesktop.portal.Desktop";
constexpr char kObject[] = "/org/freedesktop/portal/desktop";
constexpr char kInterface[] = "org.freedesktop.portal.FileChooser";
constexpr char kRequestInterface[] = "org.freedesktop.portal.Request";
constexpr char kBus[] = "org.freedesktop.DBus";
constexpr char kGone[] = "the portal went away before an answer";

FileChooserAnswer Unavailable(const char* reason) { return {FileChooserAnswer::kUnavailable, {}, reason}; }

// DBUS_SESSION_BUS_ADDRESS, else the user's bus socket in XDG_RUNTIME_DIR when it exists; "" for none.
std::string SessionBusAddress(const DBusEntries& d) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return address;
  const char* runtime = Platform_XdgFolder("XDG_RUNTIME_DIR");
  if (runtime == nullptr) return {};
  const std::string socket = std::string(runtime) + "/bus";
  struct stat st;
  if (stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
  char* escaped = d.dbus_address_escape_value(socket.c_str());
  if (escaped == nullptr) return {};
  std::string result = std::string("unix:path=") + escaped;
  d.dbus_free(escaped);
  return result;
}

struct Error {
  explicit Error(const DBusEntries& entries) : d(entries) { d.dbus_error_init(&e); }
  ~Error() { d.dbus_error_free(&e); }
  bool Set() const { return d.dbus_error_is_set(&e) != 0; }
  const char* Text() const { return e.message != nullptr ? e.message : e.name != nullptr ? e.name : "unknown error"; }
  const DBusEntries& d;
  DBusError e;
};

// A message owned by this scope.
struct Message {
  Message(const DBusEntries& entries, DBusMessage* message) : d(entries), m(message) {}
  ~Message() {
    if (m != nullptr) d.dbus_message_unref(m);
  }
  Message(const Message&) = delete;
  Message& operator=(const Message&) = delete;
  const DBusEntries& d;
  DBusMessage* m;
};

// A private connection to the session bus, registered (so it has its unique name), closed and
// released with this scope.
struct Connection {
  Connection(const DBusEntries& entries, const std::string& address, Error& error) : d(entries) {
    c = d.dbus_connection_open_private(address.c_str(), &error.e);
    if (c != nullptr && !d.dbus_bus_register(c, &error.e)) Close();
  }
  ~Connection() { Close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  void Close() {
    if (c == nullptr) return;
    d.dbus_connection_close(c);
    d.dbus_connection_unref(c);
    c = nullptr;
  }
  const DBusEntries& d;
  DBusConnection* c = nullptr;
};

// Writes one {sv} entry of the options: the key, then the value that write puts in a variant of
// the given signature.
template <typename Write>
void AppendOption(const DBusEntries& d, DBusMessageIter* dict, const char* key, const char* signature, Write write) {
  DBusMessageIter entry, variant;
  d.dbus_message_iter_open_container(dict, kDBusTypeDictEntry, nullptr, &entry);
  d.dbus_message_iter_append_basic(&entry, kDBusTypeString, &key);
  d.dbus_message_iter_open_container(&entry, kDBusTypeVariant, signature, &variant);
  write(&variant);
  d.dbus_message_iter_close_container(&entry, &variant);
  d.dbus_message_iter_close_container(dict, &entry);
}

bool Given(const char* text) { return text != nullptr && *text != '\0'; }

// The call's arguments: no parent window, the title, and the options. Every text of the request is
// UTF-8 by now (Platform_ChooseFile): libdbus aborts the process when a string is not.
void AppendArguments(const DBusEntries& d, DBusMessage* call, const FileChooserRequest& request, const char* token) {
  DBusMessageIter args, dict;
  d.dbus_message_iter_init_append(call, &args);
  const char* parent = "";
  const char* title = request.title != nullptr ? request.title : "";
  d.dbus_message_iter_append_basic(&args, kDBusTypeString, &parent);
  d.dbus_message_iter_append_basic(&args, kDBusTypeString, &title);
  d.dbus_message_iter_open_container(&args, kDBusTypeArray, "{sv}", &dict);
  const auto text = [&d](const char* value) {
    return [&d, value](DBusMessageIter* v) { d.dbus_message_iter_append_basic(v, kDBusTypeString, &value); };
  };
  AppendOption(d, &dict, "handle_token", "s", text(token));
  AppendOption(d, &dict, "modal", "b", [&d](DBusMessageIter* v) {
    const dbus_bool_t yes = 1;
    d.dbus_message_iter_append_basic(v, kDBusTypeBoolean, &yes);
  });
  // The open panel of some desktops has no name field and ignores the name.
  if (Given(request.defaultName)) AppendOption(d, &dict, "current_name", "s", text(request.defaultName));
  if (Given(request.folder)) {
    // A byte array holding the path and its terminating NUL.
    AppendOption(d, &dict, "current_folder", "ay", [&d, &request](DBusMessageIter* v) {
      DBusMessageIter bytes;
      const char* folder = request.folder;
      d.dbus_message_iter_open_container(v, kDBusTypeArray, "y", &bytes);
      d.dbus_message_iter_append_fixed_array(&bytes, kDBusTypeByte, &folder, static_cast<int>(std::strlen(folder) + 1));
      d.dbus_message_iter_close_container(v, &bytes);
    });
  }
  const FileChooserFilter filter = FileChooser_Filter(request);
  if (!filter.globs.empty()) {
    // One filter of glob patterns (kind 0).
    AppendOption(d, &dict, "filters", "a(sa(us))", [&](DBusMessageIter* v) {
      DBusMessageIter filters, entry, patterns;
      d.dbus_message_iter_open_container(v, kDBusTypeArray, "(sa(us))", &filters);
      d.dbus_message_iter_open_container(&filters, kDBusTypeStruct, nullptr, &entry);
      const char* label = filter.label.c_str();
      d.dbus_message_iter_append_basic(&entry, kDBusTypeString, &label);
      d.dbus_message_iter_open_container(&entry, kDBusTypeArray, "(us)", &patterns);
      for (const std::string& glob : filter.globs) {
        DBusMessageIter pattern;
        const uint32_t kind = 0;
        const char* globText = glob.c_str();
        d.dbus_message_iter_open_container(&patterns, kDBusTypeStruct, nullptr, &pattern);
        d.dbus_message_iter_append_basic(&pattern, kDBusTypeUint32, &kind);
        d.dbus_message_iter_append_basic(&pattern, kDBusTypeString, &globText);
        d.dbus_message_iter_close_container(&patterns, &pattern);
      }
      d.dbus_message_iter_close_container(&entry, &patterns);
      d.dbus_message_iter_close_container(&filters, &entry);
      d.dbus_message_iter_close_container(v, &filters);
    });
  }
  d.dbus_message_iter_close_container(&args, &dict);
}

// The request object the portal will answer on: its path is fixed by our unique name (":1.42"
// becomes "1_42") and the handle token, so the answer can be listened for before the call.
std::string RequestPath(const char* uniqueName, const char* token) {
  std::string sender = uniqueName != nullptr ? uniqueName : "";
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(kObject) + "/request/" + sender + "/" + token;
}

void ListenForResponse(const DBusEntries& d, DBusConnection* c, const std::string& path, Error& error) {
  const std::string rule = std::string("type='signal',sender='") + kService + "',interface='" + kRequestInterface +
                           "',member='Response',path='" + path + "'";
  d.dbus_bus_add_match(c, rule.c_str(), &error.e);
}

// The first argument of type `type` at the iterator, or false.
bool ReadBasic(const DBusEntries& d, DBusMessageIter* it, int type, void* out) {
  if (d.dbus_message_iter_get_arg_type(it) != type) return false;
  d.dbus_message_iter_get_basic(it, out);
  return true;
}

// The first of the "uris" of a Response's results (a{sv}); false when there is none.
bool FirstUri(const DBusEntries& d, DBusMessageIter* results, std::string* uri) {
  if (d.dbus_message_iter_get_arg_type(results) != kDBusTypeArray) return false;
  DBusMessageIter entries;
  d.dbus_message_iter_recurse(results, &entries);
  for (; d.dbus_message_iter_get_arg_type(&entries) == kDBusTypeDictEntry; d.dbus_message_iter_next(&entries)) {
    DBusMessageIter entry, variant, list;
    d.dbus_message_iter_recurse(&entries, &entry);
    const char* key = nullptr;
    if (!ReadBasic(d, &entry, kDBusTypeString, &key) || std::strcmp(key, "uris") != 0) continue;
    d.dbus_message_iter_next(&entry);
    if (d.dbus_message_iter_get_arg_type(&entry) != kDBusTypeVariant) return false;
    d.dbus_message_iter_recurse(&entry, &variant);
    if (d.dbus_message_iter_get_arg_type(&variant) != kDBusTypeArray ||
        d.dbus_message_iter_get_element_type(&variant) != kDBusTypeString)
      return false;
    d.dbus_message_iter_recurse(&variant, &list);
    const char* first = nullptr;
    if (!ReadBasic(d, &list, kDBusTypeString, &first)) return false;
    *uri = first;
    return true;
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of a "file://" URI whose host is empty or "localhost", its %XX escapes decoded.
FileChooserAnswer PathOfUri(const std::string& uri) {
  constexpr char kScheme[] = "file://";
  constexpr size_t kSchemeLength = sizeof kScheme - 1;
  if (uri.compare(0, kSchemeLength, kScheme) != 0) return FileChooser_Fail(kChooser, "the answer is not a file:// URI");
  size_t at = kSchemeLength;
  if (uri.compare(at, 9, "localhost") == 0) at += 9;
  if (at >= uri.size() || uri[at] != '/') return FileChooser_Fail(kChooser, "the answer names a file on another host");
  std::string path;
  path.reserve(uri.size() - at);
  for (; at < uri.size(); ++at) {
    if (uri[at] != '%') {
      path += uri[at];
      continue;
    }
    const int high = at + 2 < uri.size() ? HexDigit(uri[at + 1]) : -1;
    const int low = high >= 0 ? HexDigit(uri[at + 2]) : -1;
    if (low < 0) return FileChooser_Fail(kChooser, "the answer's URI holds an invalid percent escape");
    path += static_cast<char>(high * 16 + low);
    at += 2;
  }
  return FileChooser_Accept(std::move(path), kChooser);
}

// The Response signal's answer.
FileChooserAnswer ReadResponse(const DBusEntries& d, DBusMessage* response) {
  DBusMessageIter args;
  uint32_t code = 2;
  if (!d.dbus_message_iter_init(response, &args) || !ReadBasic(d, &args, kDBusTypeUint32, &code))
    return FileChooser_Fail(kChooser, "the portal's answer has no response code");
  if (code == 1 || code == 2) return {FileChooserAnswer::kCancelled, {}, {}};
  if (code != 0) {
    const std::string reason = "the portal ended the panel without a choice (response " + std::to_string(code) + ")";
    return FileChooser_Fail(kChooser, reason.c_str());
  }
  d.dbus_message_iter_next(&args);
  std::string uri;
  if (!FirstUri(d, &args, &uri)) return FileChooser_Fail(kChooser, "the portal's answer names no file");
  return PathOfUri(uri);
}

// How often the waits for the portal look for a quit signal.
constexpr int kSignalCheckMs = 20;
// How long the portal has to reply to the call, as libdbus gives a call by default. The reply
// comes at once (the choice comes later, as the Response); only a portal still starting is slow.
constexpr auto kReplyTimeout = std::chrono::seconds(25);

// One call and what has been heard of it.
struct Request {
  uint32_t serial = 0;       // the call's, which its reply names
  uint32_t ownerSerial = 0;  // the question to the bus of who owns the portal's name
  std::string handle;        // the request object the answer comes on
  std::string portal;        // the unique name of the connection that replied; empty until it has
  // Before the reply: the owner of the portal's name as the bus last told it ("" for none), once
  // it has.
  std::optional<std::string> owner;
};

// The new owner of the portal's name ("" for none) when the message is the bus's word that it
// changed; only the bus itself speaks for it.
std::optional<std::string> NewOwner(const DBusEntries& d, DBusMessage* message) {
  const char* from = d.dbus_message_get_sender(message);
  if (!d.dbus_message_is_signal(message, kBus, "NameOwnerChanged") || from == nullptr || std::strcmp(from, kBus) != 0)
    return std::nullopt;
  DBusMessageIter args;
  const char *name = nullptr, *before = nullptr, *after = nullptr;
  if (d.dbus_message_iter_init(message, &args) && ReadBasic(d, &args, kDBusTypeString, &name) &&
      d.dbus_message_iter_next(&args) && ReadBasic(d, &args, kDBusTypeString, &before) &&
      d.dbus_message_iter_next(&args) && ReadBasic(d, &args, kDBusTypeString, &after) &&
      std::strcmp(name, kService) == 0)
    return std::string(after);
  return std::nullopt;
}

bool IsReplyTo(const DBusEntries& d, DBusMessage* message, uint32_t serial) {
  const int type = d.dbus_message_get_type(message);
  return (type == kDBusMessageMethodReturn || type == kDBusMessageError) &&
         d.dbus_message_get_reply_serial(message) == serial;
}

// The owner's unique name from the bus's answer to GetNameOwner; none from an error reply, as when
// the name has no owner yet (the portal started on demand by the call is announced as its owner).
std::optional<std::string> OwnerOfReply(const DBusEntries& d, DBusMessage* reply) {
  DBusMessageIter args;
  const char* owner = nullptr;
  if (d.dbus_message_get_type(reply) != kDBusMessageMethodReturn || !d.dbus_message_iter_init(reply, &args) ||
      !ReadBasic(d, &args, kDBusTypeString, &owner))
    return std::nullopt;
  return std::string(owner);
}

// Takes the portal's reply to the call: who the portal is and, from an older portal, a request
// object of its own choosing. The answer that ends the panel instead, when there is one: an error
// reply leaves the portal unavailable, as does no portal taking the call.
std::optional<FileChooserAnswer> TakeReply(const DBusEntries& d, DBusConnection* c, DBusMessage* reply,
                                           Request* request) {
  Error error(d);
  if (d.dbus_set_error_from_message(&error.e, reply)) return Unavailable(error.Text());
  DBusMessageIter args;
  const char* returned = nullptr;
  const char* portal = d.dbus_message_get_sender(reply);
  if (!d.dbus_message_iter_init(reply, &args) || !ReadBasic(d, &args, kDBusTypeObjectPath, &returned) ||
      portal == nullptr)
    return FileChooser_Fail(kChooser, "the portal's reply names no request");
  request->portal = portal;
  // The name passed to another connection (or to none) after this one took the call.
  if (request->owner && *request->owner != request->portal) return FileChooser_Fail(kChooser, kGone);
  if (request->handle != returned) {
    request->handle = returned;
    ListenForResponse(d, c, request->handle, error);
    if (error.Set()) return FileChooser_Fail(kChooser, error.Text());
  }
  g_PortalRepliesTaken.fetch_add(1);
  return std::nullopt;
}

FileChooserAnswer BusClosed(const Request& request) {
  if (request.portal.empty()) return Unavailable("the session bus closed before the portal replied");
  return FileChooser_Fail(kChooser, "the session bus closed before an answer");
}

// Blocks until the Response signal on the request object from the portal's connection arrives,
// and, when it comes first, the call's reply. A portal that goes away or a connection that closes
// ends the panel with one line (a bus that closes before the reply leaves the portal unavailable), a
// quit signal ends it as cancelled; closing our connection then makes the portal drop its dialog.
// A portal may send its Response before its reply: until the reply names the portal, the answer is
// taken from the owner of the portal's name, which the bus told before it passed the call on (its
// answer to our question, sent ahead of the call, and its announcements of each change come in
// order with the portal's messages). A signal sent to us by name reaches us whatever the match
// rules say, hence the tests of each signal's sender here.
FileChooserAnswer Await(const DBusEntries& d, DBusConnection* c, Request& request) {
  const auto replyDeadline = std::chrono::steady_clock::now() + kReplyTimeout;
  for (;;) {
    Message message(d, d.dbus_connection_pop_message(c));
    if (message.m == nullptr) {
      if (Platform_QuitSignalled()) return {FileChooserAnswer::kCancelled, {}, {}};
      if (request.portal.empty() && std::chrono::steady_clock::now() >= replyDeadline)
        return Unavailable("the portal did not reply");
      if (!d.dbus_connection_read_write(c, kSignalCheckMs)) return BusClosed(request);
      continue;
    }
    if (request.portal.empty() && IsReplyTo(d, message.m, request.serial)) {
      if (std::optional<FileChooserAnswer> end = TakeReply(d, c, message.m, &request)) return std::move(*end);
    } else if (IsReplyTo(d, message.m, request.ownerSerial)) {
      if (std::optional<std::string> owner = OwnerOfReply(d, message.m)) request.owner = std::move(owner);
    } else if (std::optional<std::string> owner = NewOwner(d, message.m)) {
      if (request.portal.empty()) request.owner = std::move(owner);
      else if (*owner != request.portal) return FileChooser_Fail(kChooser, kGone);
    } else if (d.dbus_message_is_signal(message.m, kRequestInterface, "Response")) {
      const char* at = d.dbus_message_get_path(message.m);
      const char* from = d.dbus_message_get_sender(message.m);
      const std::string& portal = request.portal.empty() && request.owner ? *request.owner : request.portal;
      if (at != nullptr && request.handle == at && from != nullptr && !portal.empty() && portal == from)
        return ReadResponse(d, message.m);
    } else if (d.dbus_message_is_signal(message.m, "org.freedesktop.DBus.Local", "Disconnected")) {
      return BusClosed(request);
    }
  }
}

}  // namespace

FileChooserAnswer PortalFileChooser_Run(const FileChooserRequest& request) {
  const DBusEntries* library = DBus_Library();
  if (library == nullptr) return Unavailable("libdbus-1 could not be loaded");
  const DBusEntries& d = *library;
  const std::string address = SessionBusAddress(d);
  if (address.empty()) return Unavailable("no session bus");
  Error error(d);
  Connection bus(d, address, error);
  if (bus.c == nullptr) return Unavailable(error.Set() ? error.Text() : "the session bus cannot be reached");

  static unsigned s_requests = 0;
  const std::string token = "korvid_panel" + std::to_string(++s_requests);
  Request sent;
  sent.handle = RequestPath(d.dbus_bus_get_unique_name(bus.c), token.c_str());
  ListenForResponse(d, bus.c, sent.handle, error);
  const std::string ownerRule = std::string("type='signal',sender='") + kBus + "',interface='" + kBus +
                                "',member='NameOwnerChanged',arg0='" + kService + "'";
  if (!error.Set()) d.dbus_bus_add_match(bus.c, ownerRule.c_str(), &error.e);
  if (error.Set()) return Unavailable(error.Text());

  // Who owns the portal's name, asked ahead of the call, so the bus answers before it passes the
  // call on.
  Message owner(d, d.dbus_message_new_method_call(kBus, "/org/freedesktop/DBus", kBus, "GetNameOwner"));
  if (owner.m == nullptr) return Unavailable("out of memory");
  DBusMessageIter ownerArgs;
  const char* service = kService;
  d.dbus_message_iter_init_append(owner.m, &ownerArgs);
  if (!d.dbus_message_iter_append_basic(&ownerArgs, kDBusTypeString, &service) ||
      !d.dbus_connection_send(bus.c, owner.m, &sent.ownerSerial))
    return Unavailable("out of memory");

  Message call(d, d.dbus_message_new_method_call(kService, kObject, kInterface, request.save ? "SaveFile" : "OpenFile"));
  if (call.m == nullptr) return Unavailable("out of memory");
  AppendArguments(d, call.m, request, token.c_str());
  if (!d.dbus_connection_send(bus.c, call.m, &sent.serial)) return Unavailable("out of memory");
  return Await(d, bus.c, sent);
}
