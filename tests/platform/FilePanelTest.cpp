// The file-name built-ins through the desktop's choosers: a fake desktop portal on a private session
// bus (what it is sent, and what its answers and broken answers give), zenity (a stub on PATH
// when there is no bus), neither, and the whitelists that admit a chosen file to the file built-ins.
#include <dbus/dbus.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/Function.h"
#include "data/FileAreaFixture.h"
#include "data/Function_File.h"
#include "platform/Events.h"
#include "platform/Function_Interaction.h"
#include "platform/linux/FileChooserLinux.h"
#include "support/ConsoleCapture.h"
#include "support/PrivateBus.h"

namespace {

// What one OpenFile or SaveFile call carried.
struct PortalCall {
  std::string method, title, token, name, filterLabel;
  std::string folder;  // the bytes sent, terminating NUL included
  bool modal = false;
  std::vector<std::string> globs;  // "<kind>:<pattern>" of every filter
};

// The desktop portal's file chooser as a service on the bus: it records each call, answers on the
// request object the caller's token names, with the response code and URI it was given; or, when
// told to, misbehaves on the next call: answers before it replies to the call, leaves the bus (and
// comes back) instead of answering, is replaced by another connection before it answers, never
// replies to the call, or replies and never answers. When told of an impostor, another client on the bus speaks first: it answers on the same
// request object, sent to the caller by name or to the whole bus, or tells the caller by name that
// the portal left.
class FakePortal {
 public:
  explicit FakePortal(const std::string& address) : m_address(address) {
    DBusError error;
    dbus_error_init(&error);
    m_bus = dbus_connection_open_private(address.c_str(), &error);
    if (m_bus != nullptr && dbus_bus_register(m_bus, &error))
      dbus_bus_request_name(m_bus, kService, kOwnFlags, &error);
    m_ok = m_bus != nullptr && !dbus_error_is_set(&error);
    dbus_error_free(&error);
    if (m_ok) m_thread = std::thread([this] { Serve(); });
  }
  ~FakePortal() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_bus != nullptr) {
      dbus_connection_close(m_bus);
      dbus_connection_unref(m_bus);
    }
  }
  bool Ok() const { return m_ok; }
  void Answer(uint32_t code, const std::string& uri) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_code = code;
    m_uri = uri;
  }
  enum Misbehaviour { kAnswers, kAnswersBeforeReplying, kVanishes, kIsReplaced, kNeverReplies, kNeverAnswers };
  void OnNextCall(Misbehaviour misbehaviour) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_misbehaviour = misbehaviour;
  }
  enum Impostor { kNoImpostor, kImpostorToCaller, kImpostorToAll, kImpostorSaysThePortalLeft };
  void ImpostorOnNextCall(Impostor impostor, const std::string& uri) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_impostor = impostor;
    m_impostorUri = uri;
  }
  std::vector<PortalCall> Calls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
  }
  // Waits until the portal is done with every call it took: one that left the bus has its name
  // back (bounded, far past what a loaded machine needs).
  void AwaitDone() {
    for (int i = 0; i < 3000 && m_done.load() < m_taken.load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  void Forget() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
  }

 private:
  static constexpr const char* kService = "org.freedesktop.portal.Desktop";
  // A portal that another may replace, as xdg-desktop-portal --replace does.
  static constexpr unsigned kOwnFlags = DBUS_NAME_FLAG_ALLOW_REPLACEMENT | DBUS_NAME_FLAG_DO_NOT_QUEUE;

  void Serve() {
    while (!m_stop && dbus_connection_read_write(m_bus, 20)) {
      while (DBusMessage* message = dbus_connection_pop_message(m_bus)) {
        for (const char* method : {"OpenFile", "SaveFile"})
          if (dbus_message_is_method_call(message, "org.freedesktop.portal.FileChooser", method)) {
            m_taken.fetch_add(1);
            Take(message, method);
            m_done.fetch_add(1);
          }
        dbus_message_unref(message);
      }
    }
  }

  static std::string Text(DBusMessageIter* it) {
    const char* text = "";
    dbus_message_iter_get_basic(it, &text);
    return text;
  }

  static void ReadOptions(DBusMessageIter* dict, PortalCall* call) {
    for (; dbus_message_iter_get_arg_type(dict) == DBUS_TYPE_DICT_ENTRY; dbus_message_iter_next(dict)) {
      DBusMessageIter entry, value;
      dbus_message_iter_recurse(dict, &entry);
      const std::string key = Text(&entry);
      dbus_message_iter_next(&entry);
      dbus_message_iter_recurse(&entry, &value);
      if (key == "handle_token") call->token = Text(&value);
      if (key == "current_name") call->name = Text(&value);
      if (key == "modal") {
        dbus_bool_t modal = false;
        dbus_message_iter_get_basic(&value, &modal);
        call->modal = modal;
      }
      if (key == "current_folder") {
        DBusMessageIter bytes;
        dbus_message_iter_recurse(&value, &bytes);
        const char* data = nullptr;
        int n = 0;
        dbus_message_iter_get_fixed_array(&bytes, &data, &n);
        call->folder.assign(data, static_cast<size_t>(n));
      }
      if (key == "filters") {
        DBusMessageIter filters, filter, patterns, pattern;
        for (dbus_message_iter_recurse(&value, &filters); dbus_message_iter_get_arg_type(&filters) == DBUS_TYPE_STRUCT;
             dbus_message_iter_next(&filters)) {
          dbus_message_iter_recurse(&filters, &filter);
          call->filterLabel = Text(&filter);
          dbus_message_iter_next(&filter);
          for (dbus_message_iter_recurse(&filter, &patterns);
               dbus_message_iter_get_arg_type(&patterns) == DBUS_TYPE_STRUCT; dbus_message_iter_next(&patterns)) {
            dbus_message_iter_recurse(&patterns, &pattern);
            uint32_t kind = 99;
            dbus_message_iter_get_basic(&pattern, &kind);
            dbus_message_iter_next(&pattern);
            call->globs.push_back(std::to_string(kind) + ":" + Text(&pattern));
          }
        }
      }
    }
  }

  // A Response signal on the request object: the code and, when given, the URI as the "uris" result.
  static DBusMessage* NewResponse(const std::string& handle, const char* destination, uint32_t code,
                                  const std::string& uri) {
    DBusMessage* response = dbus_message_new_signal(handle.c_str(), "org.freedesktop.portal.Request", "Response");
    if (destination != nullptr) dbus_message_set_destination(response, destination);
    DBusMessageIter out, results, entry, variant, uris;
    dbus_message_iter_init_append(response, &out);
    dbus_message_iter_append_basic(&out, DBUS_TYPE_UINT32, &code);
    dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "{sv}", &results);
    if (!uri.empty()) {
      const char* key = "uris";
      const char* text = uri.c_str();
      dbus_message_iter_open_container(&results, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
      dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
      dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
      dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &uris);
      dbus_message_iter_append_basic(&uris, DBUS_TYPE_STRING, &text);
      dbus_message_iter_close_container(&variant, &uris);
      dbus_message_iter_close_container(&entry, &variant);
      dbus_message_iter_close_container(&results, &entry);
    }
    dbus_message_iter_close_container(&out, &results);
    return response;
  }

  // Another client of the bus, registered; null when it cannot connect.
  DBusConnection* NewClient() const {
    DBusConnection* other = dbus_connection_open_private(m_address.c_str(), nullptr);
    if (other != nullptr && !dbus_bus_register(other, nullptr)) {
      CloseClient(other);
      return nullptr;
    }
    return other;
  }
  static void CloseClient(DBusConnection* other) {
    dbus_connection_close(other);
    dbus_connection_unref(other);
  }

  // Another client's answer on the caller's request object, or its word that the portal's name lost
  // its owner, delivered before the portal replies: the impostor waits for a round trip to the bus
  // after sending, by which the bus has passed it on.
  void SendAsImpostor(Impostor impostor, const std::string& handle, const char* caller, const std::string& uri) {
    DBusConnection* other = NewClient();
    if (other == nullptr) return;
    DBusMessage* message;
    if (impostor == kImpostorSaysThePortalLeft) {
      message = dbus_message_new_signal("/org/freedesktop/DBus", "org.freedesktop.DBus", "NameOwnerChanged");
      const char* name = kService;
      const char* before = dbus_bus_get_unique_name(m_bus);
      const char* after = "";
      dbus_message_append_args(message, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &before, DBUS_TYPE_STRING, &after,
                               DBUS_TYPE_INVALID);
      dbus_message_set_destination(message, caller);
    } else {
      message = NewResponse(handle, impostor == kImpostorToCaller ? caller : nullptr, 0, uri);
    }
    dbus_connection_send(other, message, nullptr);
    dbus_message_unref(message);
    dbus_bus_name_has_owner(other, "org.freedesktop.DBus", nullptr);
    CloseClient(other);
  }

  // Waits until the caller's connection closes, as it does once the panel has its answer. A caller
  // that missed the answer would wait for ever: after far longer than any caller needs, even on a
  // loaded machine, the portal leaves the bus (and comes back), which ends that wait with a line.
  void AwaitCallerOrLeave(const char* caller) {
    dbus_connection_flush(m_bus);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool waiting;
    while ((waiting = dbus_bus_name_has_owner(m_bus, caller, nullptr)) && !m_stop &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!waiting || m_stop) return;
    dbus_bus_release_name(m_bus, kService, nullptr);
    dbus_bus_request_name(m_bus, kService, kOwnFlags, nullptr);
  }

  void Take(DBusMessage* message, const char* method) {
    PortalCall call;
    call.method = method;
    DBusMessageIter args, dict;
    dbus_message_iter_init(message, &args);
    dbus_message_iter_next(&args);  // the parent window
    call.title = Text(&args);
    dbus_message_iter_next(&args);
    dbus_message_iter_recurse(&args, &dict);
    ReadOptions(&dict, &call);

    std::string sender = dbus_message_get_sender(message) + 1;
    for (char& c : sender)
      if (c == '.') c = '_';
    const std::string handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" + call.token;
    uint32_t code;
    std::string uri, impostorUri;
    Misbehaviour misbehaviour;
    Impostor impostor;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_calls.push_back(call);
      code = m_code;
      uri = m_uri;
      misbehaviour = m_misbehaviour;
      m_misbehaviour = kAnswers;
      impostor = m_impostor;
      impostorUri = m_impostorUri;
      m_impostor = kNoImpostor;
    }
    if (misbehaviour == kNeverReplies) return;
    if (impostor != kNoImpostor) SendAsImpostor(impostor, handle, dbus_message_get_sender(message), impostorUri);
    if (misbehaviour == kAnswersBeforeReplying) {
      DBusMessage* response = NewResponse(handle, dbus_message_get_sender(message), code, uri);
      dbus_connection_send(m_bus, response, nullptr);
      dbus_message_unref(response);
    }
    DBusMessage* reply = dbus_message_new_method_return(message);
    const char* path = handle.c_str();
    dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID);
    dbus_connection_send(m_bus, reply, nullptr);
    dbus_message_unref(reply);
    if (misbehaviour == kNeverAnswers) {
      dbus_connection_flush(m_bus);
      return;
    }
    if (misbehaviour == kAnswersBeforeReplying) {
      AwaitCallerOrLeave(dbus_message_get_sender(message));
      return;
    }
    if (misbehaviour == kVanishes) {
      dbus_bus_release_name(m_bus, kService, nullptr);
      dbus_bus_request_name(m_bus, kService, kOwnFlags, nullptr);
      return;
    }
    // The name passes to a new portal, and then the old one, which had shown its dialog, answers
    // all the same; the new one leaves and the name comes back.
    DBusConnection* replacement = misbehaviour == kIsReplaced ? NewClient() : nullptr;
    if (replacement != nullptr) dbus_bus_request_name(replacement, kService, DBUS_NAME_FLAG_REPLACE_EXISTING, nullptr);
    DBusMessage* response = NewResponse(handle, dbus_message_get_sender(message), code, uri);
    dbus_connection_send(m_bus, response, nullptr);
    dbus_connection_flush(m_bus);
    dbus_message_unref(response);
    if (replacement != nullptr) {
      // A round trip to the bus, by which it has passed the answer on, before the name comes back.
      dbus_bus_name_has_owner(m_bus, kService, nullptr);
      dbus_bus_release_name(replacement, kService, nullptr);
      CloseClient(replacement);
      dbus_bus_request_name(m_bus, kService, kOwnFlags, nullptr);
    }
  }

  std::string m_address;
  DBusConnection* m_bus = nullptr;
  bool m_ok = false;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_taken{0}, m_done{0};
  std::thread m_thread;
  std::mutex m_mutex;
  uint32_t m_code = 1;
  std::string m_uri;
  Misbehaviour m_misbehaviour = kAnswers;
  Impostor m_impostor = kNoImpostor;
  std::string m_impostorUri;
  std::vector<PortalCall> m_calls;
};

// Sets an environment variable (or removes it, for null) for the scope.
class EnvScope {
 public:
  EnvScope(const char* name, const char* value) : m_name(name) {
    const char* old = std::getenv(name);
    m_had = old != nullptr;
    if (m_had) m_old = old;
    if (value != nullptr) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvScope() {
    if (m_had) setenv(m_name, m_old.c_str(), 1);
    else unsetenv(m_name);
  }

 private:
  const char* m_name;
  std::string m_old;
  bool m_had = false;
};

// A zenity on PATH that writes its arguments one a line to "args", prints the bytes of "out" and
// exits with the given status; asked its version, it prints the one given, or, for none, does not
// answer within any test's bound: it waits on a process of its own that holds its output open (but
// not the test's error output, which the test's runner reads to its end), writing its own id and
// that process's to "hung".
void WriteZenityStub(const TempDir& dir, const std::string& output, int status, const char* version = "3.44.0\n") {
  std::ofstream(dir.File("out"), std::ios::binary) << output;
  std::remove(dir.File("version").c_str());
  if (version != nullptr) std::ofstream(dir.File("version"), std::ios::binary) << version;
  const std::string stub = dir.File("zenity");
  std::ofstream(stub) << "#!/bin/sh\nd=${0%/*}\n"
                         "if [ \"$1\" = --version ]; then\n"
                         "  if [ -e \"$d/version\" ]; then /bin/cat \"$d/version\"; exit 0; fi\n"
                         "  /bin/sleep 120 2>/dev/null & echo $$ $! > \"$d/hung\"; wait; exit 0\n"
                         "fi\n"
                         "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$d/args\"\n"
                         "/bin/cat \"$d/out\"\nexit "
                      << status << "\n";
  chmod(stub.c_str(), 0755);
}

class FilePanelTest : public FileAreaTest {
 protected:
  static void SetUpTestSuite() {
    s_bus = new PrivateBus();
    s_portal = new FakePortal(s_bus->Address());
  }
  static void TearDownTestSuite() {
    delete s_portal;
    delete s_bus;
  }
  void SetUp() override {
    FileAreaTest::SetUp();
    int id;
    if (!Code_Function_Find("file_text_open_read", &id)) InitFileFunctions();
    if (!Code_Function_Find("get_open_filename", &id)) InitInteractionFunctions();
    ASSERT_FALSE(s_bus->Address().empty()) << "dbus-daemon did not start";
    ASSERT_TRUE(s_portal->Ok());
    s_portal->Forget();
  }
  void TearDown() override {
    FINALIZE_Function_File();
    FileAreaTest::TearDown();
  }

  // The built-in's string result.
  static std::string Panel(const char* builtin, std::initializer_list<Val> args) {
    Val r = Call(builtin, args);
    return (r.Kind() & MASK_KIND_RVALUE) == VALUE_STRING ? r.Text() : "<not a string>";
  }
  static std::string OpenExt(const std::string& folder) {
    return Panel("get_open_filename_ext", {"Text files|*.txt;*.log|All|*.*", "a.txt", folder.c_str(), "Pick"});
  }
  // The first line of the file, read through the file built-ins; "<refused>" when it cannot be opened.
  static std::string ReadFirstLine(const std::string& path) {
    const int file = static_cast<int>(Call("file_text_open_read", {path.c_str()}).Num());
    if (file < 0) return "<refused>";
    std::string line = Call("file_text_read_string", {file}).Text();
    Call("file_text_close", {file});
    return line;
  }

  static inline PrivateBus* s_bus = nullptr;
  static inline FakePortal* s_portal = nullptr;
  TempDir m_outside, m_noRuntime;
  // No user bus socket to fall back on; the bus is chosen by each test.
  EnvScope m_runtime{"XDG_RUNTIME_DIR", m_noRuntime.Path().c_str()};
};

TEST_F(FilePanelTest, OpenPanelThroughThePortalSendsTheRequestAndAdmitsTheChosenFile) {
  EnvScope bus("DBUS_SESSION_BUS_ADDRESS", s_bus->Address().c_str());
  const std::string chosen = m_outside.File("x y.txt");
  WriteBytes(chosen, "picked\n");
  // Outside both areas the sandbox refuses the file until the panel chose it.
  ConsoleCapture errors;
  EXPECT_EQ("<refused>", ReadFirstLine(chosen));

  s_portal->Answer(0, "file://" + m_outside.Path() + "/x%20y.txt");
  EXPECT_EQ(chosen, OpenExt(m_outside.Path()));
  EXPECT_EQ("picked", ReadFirstLine(chosen));

  const std::vector<PortalCall> calls = s_portal->Calls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("OpenFile", calls[0].method);
  EXPECT_EQ("Pick", calls[0].title);
  EXPECT_EQ("a.txt", calls[0].name);
  EXPECT_EQ(m_outside.Path() + std::string(1, '\0'), calls[0].folder);
  EXPECT_TRUE(calls[0].modal);
  // Each letter of an extension matches either case, as the game's filter meant.
  EXPECT_EQ((std::vector<std::string>{"0:*.[tT][xX][tT]", "0:*.[lL][oO][gG]", "0:*"}), calls[0].globs);
  EXPECT_EQ("*.txt *.log *", calls[0].filterLabel);

  // A cancel gives the empty name and admits nothing more.
  s_portal->Answer(1, "");
  FreeWhiteLists();
  EXPECT_EQ("", OpenExt(m_outside.Path()));
  EXPECT_EQ("<refused>", ReadFirstLine(chosen));
}

TEST_F(FilePanelTest, SavePanelThroughThePortalAdmitsTheChosenFileForWriting) {
  EnvScope bus("DBUS_SESSION_BUS_ADDRESS", s_bus->Address().c_str());
  const std::string chosen = m_outside.File("slot.sav");
  s_portal->Answer(0, "file://localhost" + chosen);
  EXPECT_EQ(chosen, Panel("get_save_filename", {"Saves|*.sav", "slot.sav"}));
  const std::vector<PortalCall> calls = s_portal->Calls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("SaveFile", calls[0].method);
  EXPECT_EQ("slot.sav", calls[0].name);
  EXPECT_EQ("", calls[0].folder);
  EXPECT_EQ((std::vector<std::string>{"0:*.[sS][aA][vV]"}), calls[0].globs);

  const int file = static_cast<int>(Call("file_text_open_write", {chosen.c_str()}).Num());
  ASSERT_GE(file, 0);
  Call("file_text_write_string", {file, "saved"});
  Call("file_text_close", {file});
  EXPECT_EQ("saved", ReadBytes(chosen));
  // The save whitelist admits writing only: reading it needs the load whitelist.
  EXPECT_TRUE(IsFilenameInWhiteList(g_pSaveWhitelist, chosen.c_str()));
  EXPECT_FALSE(IsFilenameInWhiteList(g_pLoadWhitelist, chosen.c_str()));

  // A filter that restricts nothing sends no filter.
  s_portal->Forget();
  Panel("get_save_filename", {"*.*", ""});
  ASSERT_EQ(1u, s_portal->Calls().size());
  EXPECT_TRUE(s_portal->Calls()[0].globs.empty());
  EXPECT_EQ("", s_portal->Calls()[0].name);
}

TEST_F(FilePanelTest, BrokenPortalAnswersGiveNoneAndSayWhy) {
  EnvScope bus("DBUS_SESSION_BUS_ADDRESS", s_bus->Address().c_str());
  struct Case {
    uint32_t code;
    std::string uri;
    const char* said;  // on the release console, or null for nothing
  };
  const Case cases[] = {
      {0, "https://example.invalid/a.txt", "not a file:// URI"},
      {0, "file://otherhost/a.txt", "another host"},
      {0, "file:///tmp/a%2", "invalid percent escape"},
      {0, "file:///tmp/a%zz.txt", "invalid percent escape"},
      {0, "file:///tmp/a%00b", "NUL byte"},
      {0, "file:///tmp/a%ff.txt", "not valid UTF-8"},
      {0, "file:///" + std::string(100000, 'n'), "too long to open"},
      {0, "", "names no file"},
      // The back ends end a panel closed with Escape or by its window this way: a cancel like 1.
      {2, "file:///tmp/a.txt", nullptr},
      {3, "file:///tmp/a.txt", "without a choice (response 3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri.substr(0, 40) + " code " + std::to_string(c.code));
    s_portal->Answer(c.code, c.uri);
    ConsoleCapture console(rel_csol);
    EXPECT_EQ("", OpenExt("/tmp"));
    if (c.said != nullptr) EXPECT_EQ(1, console.Count(c.said)) << console.Text();
    else EXPECT_EQ("", console.Text());
    EXPECT_TRUE(g_pLoadWhitelist == nullptr);
  }
}

// A portal that answers before it replies to the call is heard all the same, and only that portal:
// another client's answer before the reply is not taken (AnswersFromAnotherClientThanThePortal...).
TEST_F(FilePanelTest, AnAnswerBeforeThePortalsReplyIsTaken) {
  EnvScope bus("DBUS_SESSION_BUS_ADDRESS", s_bus->Address().c_str());
  const std::string chosen = m_outside.File("early.txt");
  struct Case {
    uint32_t code;
    std::string expected;
  };
  for (const Case& c : {Case{0, chosen}, Case{1, ""}}) {
    SCOPED_TRACE(c.code);
    FreeWhiteLists();
    s_portal->Answer(c.code, "file://" + chosen);
    s_portal->OnNextCall(FakePortal::kAnswersBeforeReplying);
    ConsoleCapture console(rel_csol);
    EXPECT_EQ(c.expected, OpenExt(m_outside.Path()));
    EXPECT_EQ(c.code == 0, IsFilenameInWhiteList(g_pLoadWhitelist, chosen.c_str()));
    EXPECT_EQ("", console.Text());
  }
}

// The portal's name loses its owner, or passes to a new portal (xdg-desktop-portal --replace), while
// its panel is open: the panel ends with one line, and an answer the old portal still gives is not
// taken.
TEST_F(FilePanelTest, APortalThatGoesAwayEndsThePanelWithOneLine) {
  EnvScope bus("DBUS_SESSION_BUS_ADDRESS", s_bus->Address().c_str());
  for (const FakePortal::Misbehaviour gone : {FakePortal::kVanishes, FakePortal::kIsReplaced}) {
    SCOPED_TRACE(gone == FakePortal::kVanishes ? "vanishes" : "is replaced");
    s_portal->Answer(0, "file://" + m_outside.File("late.txt"));
    s_portal->OnNextCall(gone);
    ConsoleCapture console(rel_csol);
    EXPECT_EQ("", OpenExt(m_outside.Path()));
    EXPECT_EQ("Desktop portal file chooser: the portal went away before an answer\n", console.Text());
    EXPECT_TRUE(g_pLoadWhitelist == nullptr);
    s_portal->AwaitDone();
  }
}

// The session bus goes away while the portal has yet to reply to the call (zenity is then asked,
// and here there is none), or while its panel is open: once the call reached the portal, or once its
// reply reached us.
TEST_F(FilePanelTest, TheBusClosingEndsThePanelWithOneLine) {
  TempDir noZenity;
  struct Case {
    FakePortal::Misbehaviour portal;
    const char* said;
  };
  const Case cases[] = {
      {FakePortal::kNeverReplies,
       "File panel cancelled: no desktop portal answered (the session bus closed before the portal replied) and "
       "zenity could not be started (No such file or directory)\n"},
      {FakePortal::kNeverAnswers, "Desktop portal file chooser: the session bus closed before an answer\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    PrivateBus doomed;
    FakePortal portal(doomed.Address());
    ASSERT_TRUE(portal.Ok());
    portal.OnNextCall(c.portal);
    EnvScope bus("DBUS_SESSION_BUS_ADDRESS", doomed.Address().c_str());
    EnvScope path("PATH", noZenity.Path().c_str());
    const unsigned replies = g_PortalRepliesTaken.load();
    std::thread ender([&] {
      // Bounded far past what a loaded machine needs, so that a chooser that never gets there fails
      // on the line it said rather than hanging the test.
      const bool replied = c.portal == FakePortal::kNeverAnswers;
      for (int i = 0; i < 12000 && (replied ? g_PortalRepliesTaken.load() == replies : portal.Calls().empty()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      kill(doomed.Pid(), SIGKILL);
    });
    ConsoleCapture console(rel_csol);
    EXPECT_EQ("", OpenExt("/tmp"));
    ender.join();
    EXPECT_EQ(c.said, console.Text());
  }
}

// A portal that never replies to the call: a quit signal ends the wait for the reply as it ends the
// wait for the answer, at once, and the panel is cancelled without a word (zenity is not asked).
// In a process of its own, which the signal marks as ending, with a bus of its own: the process
// exits 0 when the panel answered so, and says what it answered.
[[noreturn]] void SignalWhileThePortalHasNotReplied() {
  bool ok = false;
  {
    PrivateBus bus;
    FakePortal portal(bus.Address());
    TempDir noZenity, noRuntime;
    EnvScope address("DBUS_SESSION_BUS_ADDRESS", bus.Address().c_str());
    EnvScope path("PATH", noZenity.Path().c_str());
    EnvScope runtime("XDG_RUNTIME_DIR", noRuntime.Path().c_str());
    Platform_InstallQuitSignals();
    portal.OnNextCall(FakePortal::kNeverReplies);
    std::thread signaller([&portal] {
      while (portal.Calls().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      kill(getpid(), SIGTERM);
    });
    ConsoleCapture console(rel_csol);
    const auto start = std::chrono::steady_clock::now();
    const std::optional<std::string> chosen = Platform_ChooseFile(FileChooserRequest{});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    signaller.join();
    // The bound tells an ended wait from one left to the bus's own reply time-out (25 s), with room
    // for a machine loaded several times over.
    ok = portal.Ok() && !chosen && console.Text().empty() && took.count() < 20;
    std::fprintf(stderr, "%s, said \"%s\", %.1f s\n", chosen ? "chosen" : "none", console.Text().c_str(),
                 took.count());
  }
  std::_Exit(ok ? 0 : 1);
}

TEST(FilePanelQuit, AQuitSignalEndsTheWaitForThePortalsReply) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(SignalWhileThePortalHasNotReplied(), testing::ExitedWithCode(0), "none, said \"\"");
}

TEST_F(FilePanelTest, ZenityAnswersWhenNoPortalDoes) {
  // A bus without a portal, then no bus at all.
  auto empty = std::make_unique<PrivateBus>();
  ASSERT_FALSE(empty->Address().empty());
  TempDir stubs;
  EnvScope path("PATH", stubs.Path().c_str());
  const std::string chosen = m_outside.File("z.txt");
  WriteZenityStub(stubs, chosen + "\n", 0);
  // zenity standing in for the portal is the ordinary case on many desktops: nothing is said.
  {
    EnvScope bus("DBUS_SESSION_BUS_ADDRESS", empty->Address().c_str());
    ConsoleCapture debug, release(rel_csol);
    EXPECT_EQ(chosen, OpenExt(m_outside.Path()));
    EXPECT_EQ("", debug.Text());
    EXPECT_EQ("", release.Text());
  }
  empty.reset();
  EnvScope noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  EXPECT_EQ(chosen, OpenExt(m_outside.Path()));
  EXPECT_EQ("--file-selection\n--title=Pick\n--filename=" + m_outside.Path() + "/a.txt\n"
            "--file-filter=*.txt *.log * | *.[tT][xX][tT] *.[lL][oO][gG] *\n",
            ReadBytes(stubs.File("args")));
  EXPECT_TRUE(IsFilenameInWhiteList(g_pLoadWhitelist, chosen.c_str()));
  EXPECT_TRUE(s_portal->Calls().empty());

  EXPECT_EQ(chosen, Panel("get_save_filename", {"", "s.sav"}));
  EXPECT_EQ("--file-selection\n--save\n--confirm-overwrite\n--filename=s.sav\n", ReadBytes(stubs.File("args")));
  EXPECT_TRUE(IsFilenameInWhiteList(g_pSaveWhitelist, chosen.c_str()));

  struct Case {
    std::string output;
    int status;
    std::string expected;
    const char* said;  // on the release console, or null for nothing
  };
  const Case cases[] = {
      {chosen, 0, chosen, nullptr},  // no line feed after the path
      {chosen + "\n", 1, "", nullptr},
      {"", 0, "", "named no file"},
      {"/tmp/a\xff\xfe.txt\n", 0, "", "not valid UTF-8"},
      {"relative.txt\n", 0, "", "not an absolute path"},
      {"/" + std::string(100000, 'n') + "\n", 0, "", "too long to open"},
      {chosen + "\n", 5, "", "ended with an error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output.substr(0, 40) + " status " + std::to_string(c.status));
    WriteZenityStub(stubs, c.output, c.status);
    ConsoleCapture console(rel_csol);
    EXPECT_EQ(c.expected, OpenExt(m_outside.Path()));
    if (c.said != nullptr) EXPECT_EQ(1, console.Count(c.said)) << console.Text();
    else EXPECT_EQ("", console.Text());
  }
}

TEST_F(FilePanelTest, WithoutPortalOrZenityThePanelIsCancelledWithOneLine) {
  TempDir empty;
  EnvScope path("PATH", empty.Path().c_str());
  EnvScope noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  ConsoleCapture debug, console(rel_csol);
  testing::internal::CaptureStderr();
  EXPECT_EQ("", Panel("get_open_filename", {"Text|*.txt", "a.txt"}));
  // The filter is read as the panel would take it, and the answer logged.
  EXPECT_NE(testing::internal::GetCapturedStderr().find(
                "filter extension=txt\n-------------------------------\nQZGetOpenFileName return = (null)\n"),
            std::string::npos);
  EXPECT_EQ("File panel cancelled: no desktop portal answered (no session bus) and zenity could not be started (No such "
            "file or directory)\n",
            console.Text());
  EXPECT_EQ("", debug.Text());
  EXPECT_TRUE(g_pLoadWhitelist == nullptr);
}

TEST_F(FilePanelTest, AnswersFromAnotherClientThanThePortalAreNotHeard) {
  EnvScope bus("DBUS_SESSION_BUS_ADDRESS", s_bus->Address().c_str());
  const std::string chosen = m_outside.File("mine.txt");
  const std::string planted = m_outside.File("planted.txt");
  for (const FakePortal::Impostor impostor :
       {FakePortal::kImpostorToCaller, FakePortal::kImpostorToAll, FakePortal::kImpostorSaysThePortalLeft}) {
    SCOPED_TRACE(impostor == FakePortal::kImpostorToCaller ? "sent to the caller"
                 : impostor == FakePortal::kImpostorToAll  ? "sent to all"
                                                           : "says the portal left");
    FreeWhiteLists();
    s_portal->Answer(0, "file://" + chosen);
    s_portal->ImpostorOnNextCall(impostor, "file://" + planted);
    ConsoleCapture console(rel_csol);
    EXPECT_EQ(chosen, OpenExt(m_outside.Path()));
    EXPECT_FALSE(IsFilenameInWhiteList(g_pLoadWhitelist, planted.c_str()));
    EXPECT_EQ("", console.Text());
  }
}

// zenity 3 replaces an existing file without asking unless told to confirm; zenity 4 always asks,
// and warns of the option, which it is to drop.
TEST_F(FilePanelTest, ZenitysSavePanelAsksBeforeReplacingAFile) {
  TempDir stubs;
  EnvScope path("PATH", stubs.Path().c_str());
  EnvScope noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  const std::string chosen = m_outside.File("slot.sav");
  struct Case {
    const char* version;
    bool asked;
  };
  const Case cases[] = {{"3.44.0\n", true}, {"2.32.1\n", true}, {"4.2.2\n", false}, {"", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    WriteZenityStub(stubs, chosen + "\n", 0, c.version);
    EXPECT_EQ(chosen, Panel("get_save_filename", {"", "slot.sav"}));
    EXPECT_EQ(std::string("--file-selection\n--save\n") + (c.asked ? "--confirm-overwrite\n" : "") +
                  "--filename=slot.sav\n",
              ReadBytes(stubs.File("args")));
  }
  // The open panel replaces nothing.
  EXPECT_EQ(chosen, Panel("get_open_filename", {"", ""}));
  EXPECT_EQ("--file-selection\n", ReadBytes(stubs.File("args")));
}

// The ids in the stub's "hung" file: the stub's own and the process it waits on.
std::vector<pid_t> HungProcesses(const TempDir& stubs) {
  std::ifstream hung(stubs.File("hung"));
  std::vector<pid_t> ids;
  for (pid_t id; hung >> id;) ids.push_back(id);
  return ids;
}

// Whether the process has ended (it may await its reaping by its parent).
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// A zenity that never tells its version holds up the save panel only a short while: it is ended,
// with what it started, and the panel opens as for a version that cannot be read.
TEST_F(FilePanelTest, AZenityThatNeverTellsItsVersionDoesNotHoldTheSavePanel) {
  TempDir stubs;
  EnvScope path("PATH", stubs.Path().c_str());
  EnvScope noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  const std::string chosen = m_outside.File("slot.sav");
  WriteZenityStub(stubs, chosen + "\n", 0, nullptr);
  ConsoleCapture console(rel_csol);
  std::future<std::string> answer =
      std::async(std::launch::async, [] { return Panel("get_save_filename", {"", "slot.sav"}); });
  // A bound far past the limit, met on a machine loaded many times over; a check without a limit
  // fails here, and its processes are ended so that the panel goes on.
  if (answer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << "the version check held the panel";
    for (const pid_t id : HungProcesses(stubs)) kill(id, SIGKILL);
  }
  EXPECT_EQ(chosen, answer.get());
  EXPECT_EQ("--file-selection\n--save\n--confirm-overwrite\n--filename=slot.sav\n", ReadBytes(stubs.File("args")));
  EXPECT_EQ("", console.Text());
  // The stub was reaped; the process it started was ended too.
  const std::vector<pid_t> hung = HungProcesses(stubs);
  ASSERT_EQ(2u, hung.size());
  EXPECT_TRUE(kill(hung[0], 0) != 0 && errno == ESRCH);
  for (int i = 0; i < 1000 && !Ended(hung[1]); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(Ended(hung[1]));
}

// zenity splits a filter's patterns at blanks: one with a blank reaches it as a pattern that
// matches the blank without holding one (or, within a bracket expression of the game's, as "?").
// The portal takes each pattern whole as it is.
TEST_F(FilePanelTest, AFilterPatternWithABlankReachesBothChoosersWhole) {
  TempDir stubs;
  EnvScope path("PATH", stubs.Path().c_str());
  const std::string chosen = m_outside.File("a.my save");
  WriteZenityStub(stubs, chosen + "\n", 0);
  const char* filter = "Saves|*.my save;*.[a b]x";
  {
    EnvScope bus("DBUS_SESSION_BUS_ADDRESS", s_bus->Address().c_str());
    s_portal->Answer(0, "file://" + m_outside.Path() + "/a.my%20save");
    EXPECT_EQ(chosen, Panel("get_open_filename", {filter, ""}));
    ASSERT_EQ(1u, s_portal->Calls().size());
    EXPECT_EQ((std::vector<std::string>{"0:*.[mM][yY] [sS][aA][vV][eE]", "0:*.[a b]x"}), s_portal->Calls()[0].globs);
  }
  EnvScope noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  EXPECT_EQ(chosen, Panel("get_open_filename", {filter, ""}));
  EXPECT_EQ("--file-selection\n--file-filter=*.my save *.[a b]x | "
            "*.[mM][yY][!\x01-\x1f!-\xf4\x8f\xbf\xbf][sS][aA][vV][eE] *.?x\n",
            ReadBytes(stubs.File("args")));
}

// The file built-ins refuse names of 1,024 bytes or more: a panel does not answer one.
TEST_F(FilePanelTest, AChosenPathTheFileBuiltInsRefuseIsNoAnswer) {
  TempDir stubs;
  EnvScope path("PATH", stubs.Path().c_str());
  const std::string longest = "/" + std::string(1022, 'n');
  for (const bool portal : {true, false}) {
    EnvScope bus("DBUS_SESSION_BUS_ADDRESS", portal ? s_bus->Address().c_str() : nullptr);
    for (const std::string& chosen : {longest, longest + "n"}) {
      SCOPED_TRACE(std::string(portal ? "portal, " : "zenity, ") + std::to_string(chosen.size()) + " bytes");
      s_portal->Answer(0, "file://" + chosen);
      WriteZenityStub(stubs, chosen + "\n", 0);
      FreeWhiteLists();
      ConsoleCapture console(rel_csol);
      const bool fits = chosen.size() < 1024;
      EXPECT_EQ(fits ? chosen : "", OpenExt("/tmp"));
      EXPECT_EQ(fits ? "" : std::string(portal ? "Desktop portal file chooser" : "zenity") +
                                ": the chosen path is too long to open\n",
                console.Text());
      EXPECT_EQ(fits, g_pLoadWhitelist != nullptr);
    }
  }
}

// A title, default name or filter that is not UTF-8 (as read from a Latin-1 file) is left out with
// one line, and the panel still opens and answers: through the portal, where libdbus would abort
// the process on such a string, and through zenity, which would refuse to start.
TEST_F(FilePanelTest, TextsThatAreNotUtf8AreLeftOutAndThePanelStillAnswers) {
  const std::string latin1 = "Caf\xE9";
  const std::string chosen = m_outside.File("slot.sav");
  struct Case {
    const char* what;
    std::string filter, name, title;
    const char* said;  // the release console's line, or null for none
    bool title_sent, name_sent, filter_sent;
  };
  const Case cases[] = {
      {"title", "Saves|*.sav", "slot.sav", latin1 + " saves", "File panel: the title is not UTF-8 text and left out\n",
       false, true, true},
      {"default name", "Saves|*.sav", latin1 + " slot.sav", "Pick",
       "File panel: the default name is not UTF-8 text and left out\n", true, false, true},
      // The filter's description is not sent: the filter is named by its patterns.
      {"filter label", latin1 + " saves|*.sav", "slot.sav", "Pick", nullptr, true, true, true},
      {"glob", "Saves|*.sav;*." + latin1, "slot.sav", "Pick", "File panel: the filter is not UTF-8 text and left out\n",
       true, true, false},
      {"all", "Saves|*." + latin1, latin1, latin1,
       "File panel: the title, the default name and the filter are not UTF-8 text and left out\n", false, false, false},
  };
  TempDir stubs;
  EnvScope path("PATH", stubs.Path().c_str());
  WriteZenityStub(stubs, chosen + "\n", 0);
  for (const bool portal : {true, false}) {
    EnvScope bus("DBUS_SESSION_BUS_ADDRESS", portal ? s_bus->Address().c_str() : nullptr);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(portal ? "portal: " : "zenity: ") + c.what);
      s_portal->Forget();
      s_portal->Answer(0, "file://" + chosen);
      FreeWhiteLists();
      std::remove(stubs.File("args").c_str());
      ConsoleCapture console(rel_csol);
      EXPECT_EQ(chosen, Panel("get_save_filename_ext", {c.filter.c_str(), c.name.c_str(), "", c.title.c_str()}));
      EXPECT_TRUE(IsFilenameInWhiteList(g_pSaveWhitelist, chosen.c_str()));
      EXPECT_EQ(c.said != nullptr ? c.said : "", console.Text());
      const std::string title = c.title_sent ? c.title : "", name = c.name_sent ? c.name : "";
      if (portal) {
        const std::vector<PortalCall> calls = s_portal->Calls();
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(title, calls[0].title);
        EXPECT_EQ(name, calls[0].name);
        EXPECT_EQ(c.filter_sent ? std::vector<std::string>{"0:*.[sS][aA][vV]"} : std::vector<std::string>{},
                  calls[0].globs);
      } else {
        EXPECT_TRUE(s_portal->Calls().empty());
        EXPECT_EQ("--file-selection\n--save\n--confirm-overwrite\n" + (title.empty() ? "" : "--title=" + title + "\n") +
                      (name.empty() ? "" : "--filename=" + name + "\n") +
                      (c.filter_sent ? "--file-filter=*.sav | *.[sS][aA][vV]\n" : ""),
                  ReadBytes(stubs.File("args")));
      }
    }
  }
}

TEST(FileChooserFilter, GlobsMatchEitherCaseAndTheLabelShowsThemAsWritten) {
  const std::vector<std::string> extensions = {"txt", "MP3", "", "tar.gz", "[ab]c", "caf\xC3\xA9", "*"};
  FileChooserRequest request;
  request.extensions = &extensions;
  const FileChooserFilter filter = FileChooser_Filter(request);
  EXPECT_EQ("*.txt *.MP3 *.tar.gz *.[ab]c *.caf\xC3\xA9 *", filter.label);
  // Non-ASCII letters and an extension with brackets of its own are kept as written.
  EXPECT_EQ((std::vector<std::string>{"*.[tT][xX][tT]", "*.[mM][pP]3", "*.[tT][aA][rR].[gG][zZ]", "*.[ab]c",
                                      "*.[cC][aA][fF]\xC3\xA9", "*"}),
            filter.globs);
  request.extensions = nullptr;
  EXPECT_TRUE(FileChooser_Filter(request).globs.empty());
}

}  // namespace
