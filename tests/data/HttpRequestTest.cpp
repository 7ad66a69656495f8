// HTTP requests through the http built-ins and the libcurl client against a loopback server, raised
// by the step's asynchronous stage on an instance: ids, order, event maps, headers, progress,
// request bodies, failures; and queued events among them.
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/Thread.h"
#include "data/AsyncRequest.h"
#include "data/DS_Map.h"
#include "data/FileAreaFixture.h"
#include "data/Function_File.h"
#include "platform/HttpClient.h"
#include "run/StepInput.h"
#include "support/ConsoleCapture.h"
#include "support/HttpTestServer.h"
#include "support/InstanceFixture.h"

namespace {

using Entries = std::map<std::string, std::string>;

// What an asynchronous event saw: its subtype, async_load's entries (numbers as text) and, for an
// HTTP event, the entries of the map its "response_headers" names.
struct Event {
  int subtype = 0;
  Entries values, headers;
  int Id() const { return std::stoi(values.at("id")); }
  bool Progress() const { return values.count("sizeDownloaded") != 0 && values.count("http_status") == 0; }
};
std::vector<Event> g_Events;

Entries MapEntries(int handle) {
  Entries out;
  CDS_Map* map = DS_GetMap(handle);
  if (map == nullptr) return out;
  for (MapStore* e = map->FindFirst(); e != nullptr; e = map->FindNext(&e->m_key)) {
    const char* text = RValue_GetText(&e->m_value);
    out[RValue_GetText(&e->m_key)] = text != nullptr ? text : std::to_string(static_cast<long long>(e->m_value.val));
  }
  return out;
}

template <int Subtype>
void Record(CInstance*, CInstance*) {
  Event ev{Subtype, MapEntries(g_HTTP_AsyncLoad), {}};
  if (ev.values.count("response_headers") != 0) ev.headers = MapEntries(std::stoi(ev.values["response_headers"]));
  g_Events.push_back(ev);
}

class HttpRequestTest : public InstanceFixture, protected FileAreas {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    Set();
    int id;
    if (!Code_Function_Find("buffer_create", &id)) InitBufferFunctions();
    if (!Code_Function_Find("ds_map_create", &id)) InitDataStructuresFunctions();
    if (!Code_Function_Find("http_get", &id)) InitFileFunctions();
    HttpClient_Install();
    const int catcher = AddObject("catcher");
    AddEvent(catcher, ev_other, 62, Record<62>);
    AddEvent(catcher, ev_other, 68, Record<68>);
    AddEvent(catcher, ev_other, 70, Record<70>);
    Link();
    Add(catcher);
    g_Events.clear();
  }
  void TearDown() override {
    HttpClient_Quit();
    HttpClient_SetLowSpeedLimit(kHttpLowSpeedBytesPerSecond, kHttpLowSpeedSeconds);
    HttpClient_SetBodyLimit(kHttpBodyLimit);
    HttpRequest_FreeAll();
    FreeAllDataStructures();
    FreeAllBuffers();
    Restore();
    InstanceFixture::TearDown();
  }

  static bool Complete(int id) {
    Mutex_AutoLock lock(HttpMutex());
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->m_pNext)
      if (r->m_id == id) return r->m_status == HTTP_STATUS_FINISHED;
    return false;
  }
  // Waits (bounded) until every record of ids is complete, without running a step.
  static bool WaitComplete(std::initializer_list<int> ids) {
    for (int i = 0; i < 2000; ++i) {
      bool all = true;
      for (int id : ids) all = all && Complete(id);
      if (all) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  // Runs steps (bounded) until the request's completion event has been raised; returns it.
  static Event StepUntilDone(int id) {
    for (int i = 0; i < 2000; ++i) {
      HandleAsyncEvents();
      for (const Event& ev : g_Events)
        if (ev.subtype == 62 && !ev.Progress() && ev.Id() == id) return ev;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "request " << id << " never completed";
    return {};
  }

  HttpTestServer m_Server;
};

int Id(const Val& v) { return static_cast<int>(v.Num()); }

TEST_F(HttpRequestTest, GetsInOneStepGetConsecutiveIdsAndAreRaisedLaterFirst) {
  const int first = Id(Call("http_get", {m_Server.Url("/hello").c_str()}));
  const int second = Id(Call("http_get", {m_Server.Url("/missing").c_str()}));
  EXPECT_EQ(second, first + 1);
  ASSERT_TRUE(WaitComplete({first, second}));
  {
    // The client's thread completed both without making a collected value: the header maps are
    // filled by the asynchronous stage on this thread.
    Mutex_AutoLock lock(HttpMutex());
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->m_pNext)
      EXPECT_EQ(DS_GetMap(r->m_responseHeaders)->Size(), 0) << r->m_id;
  }
  HandleAsyncEvents();
  ASSERT_EQ(g_Events.size(), 2u);
  EXPECT_EQ(g_Events[0].Id(), second);
  EXPECT_EQ(g_Events[1].Id(), first);
  EXPECT_TRUE(g_pHttpHead == nullptr);

  const Event& missing = g_Events[0];
  EXPECT_EQ(missing.values.at("http_status"), "404");
  EXPECT_EQ(missing.values.at("result"), "nf");
  EXPECT_EQ(missing.values.at("status"), "0");
  const Event& hello = g_Events[1];
  EXPECT_EQ(hello.subtype, 62);
  EXPECT_EQ(hello.values.at("status"), "0");
  EXPECT_EQ(hello.values.at("http_status"), "200");
  EXPECT_EQ(hello.values.at("result"), "hello");
  EXPECT_EQ(hello.values.at("url"), m_Server.Url("/hello"));
  // A header line "A: x: y" keeps everything after the first ": " as its value.
  EXPECT_EQ(hello.headers.at("A"), "x: y");
  EXPECT_EQ(hello.headers.at("Content-Length"), "5");

  // Only http and https URLs start a request.
  for (const char* url : {"ftp://x", "HTTP://x", "", "http:/x"}) EXPECT_EQ(Call("http_get", {url}).Num(), -1.0) << url;
  EXPECT_TRUE(g_pHttpHead == nullptr);
}

TEST_F(HttpRequestTest, ALargeDownloadRaisesProgressOnEveryStepUntilItCompletes) {
  const int id = Id(Call("http_get", {m_Server.Url("/big").c_str()}));
  // The server sends its next piece only once a step has reported more bytes than before, so
  // every piece but the last is seen by a step.
  const Event* done = nullptr;
  int lastSize = 0;
  for (int i = 0; i < 2000 && done == nullptr; ++i) {
    HandleAsyncEvents();
    for (const Event& ev : g_Events) {
      if (ev.Id() == id && !ev.Progress()) done = &ev;
      if (ev.Progress() && std::stoi(ev.values.at("sizeDownloaded")) > lastSize) {
        lastSize = std::stoi(ev.values.at("sizeDownloaded"));
        m_Server.LetNextPieceGo();
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_NE(done, nullptr) << "request " << id << " never completed";
  std::vector<int> sizes;
  for (const Event& ev : g_Events) {
    if (!ev.Progress()) continue;
    EXPECT_EQ(ev.Id(), id);
    EXPECT_EQ(ev.values.at("status"), "1");
    EXPECT_EQ(ev.values.at("url"), m_Server.Url("/big"));
    EXPECT_EQ(ev.values.at("contentLength"), "300000");
    sizes.push_back(std::stoi(ev.values.at("sizeDownloaded")));
  }
  // Ten pieces: steps see the count grow at least nine times.
  EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end()));
  EXPECT_GE(std::set<int>(sizes.begin(), sizes.end()).size(), 9u);
  EXPECT_LE(sizes.back(), 300000);
  EXPECT_EQ(done->values.at("result"), std::string(300000, 'b'));
  EXPECT_EQ(done->values.at("status"), "0");
  EXPECT_FALSE(g_Events.back().Progress());
}

// Resident memory of this process in kilobytes.
long ResidentKb() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  long kb = -1;
  char line[256];
  while (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) {
    if (std::sscanf(line, "VmRSS: %ld", &kb) == 1) break;
  }
  if (f != nullptr) std::fclose(f);
  return kb;
}

// A claim within the body limit: the body's room is reserved for it, but no memory.
TEST_F(HttpRequestTest, AClaimedLengthIsReportedButMemoryGrowsOnlyWithWhatArrives) {
  const long before = ResidentKb();
  const int id = Id(Call("http_get", {m_Server.Url("/claim").c_str()}));
  ASSERT_TRUE(WaitComplete({id}));
  {
    Mutex_AutoLock lock(HttpMutex());
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->m_pNext) {
      if (r->m_id != id) continue;
      EXPECT_EQ(r->m_contentLength, 200000000);
      EXPECT_LE(r->m_dataCapacity, 4096);
    }
  }
  EXPECT_LT(ResidentKb() - before, 64 * 1024);
  const Event done = StepUntilDone(id);
  EXPECT_EQ(done.values.at("result"), "0123456789");  // what arrived before the close
}

// A reply body past the limit, announced or not, reached directly or through a redirect, ends its
// request as failed, with no data and one line; a body at the limit arrives whole.
TEST_F(HttpRequestTest, ABodyPastTheLimitFailsItsRequestWithOneLine) {
  constexpr int kLimit = 65536;
  HttpClient_SetBodyLimit(kLimit);
  const std::string at(kLimit, 'a'), over(kLimit + 1, 'o');
  m_Server.Serve("/at", {{200, at}});
  m_Server.Serve("/over", {{200, over}});
  m_Server.Serve("/at/unannounced", {{200, at, false, "", true}});
  m_Server.Serve("/over/unannounced", {{200, over, false, "", true}});
  m_Server.Serve("/moved/at", {{302, "", false, "Location: /at\r\n"}});
  m_Server.Serve("/moved/over", {{302, "", false, "Location: /over/unannounced\r\n"}});
  struct Case {
    const char* path;
    bool whole;
  };
  const Case cases[] = {
      {"/at", true},    {"/at/unannounced", true},    {"/moved/at", true},
      {"/over", false}, {"/over/unannounced", false}, {"/moved/over", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    g_Events.clear();
    ConsoleCapture console;
    const Event ev = StepUntilDone(Id(Call("http_get", {m_Server.Url(c.path).c_str()})));
    EXPECT_EQ(ev.values.at("http_status"), "200");
    EXPECT_EQ(ev.values.at("status"), c.whole ? "0" : "-1");
    EXPECT_TRUE(ev.values.at("result") == (c.whole ? at : ""));
    EXPECT_EQ(console.Count("Download Error"), c.whole ? 0 : 1);
    EXPECT_EQ(console.Count("Download Error : the reply body passes the limit of 65536 bytes: "), c.whole ? 0 : 1);
  }
  EXPECT_TRUE(g_pHttpHead == nullptr);
}

// A reply cut short by the close, before its announced length or inside a chunk, fails its
// request with one line, keeping the text that arrived; a file is not written from it. A whole
// reply beside them succeeds.
TEST_F(HttpRequestTest, AReplyCutShortFailsItsRequestKeepingWhatArrived) {
  const std::string kilobyte(1024, 'k'), megabyte(1 << 20, 'm');
  const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
  m_Server.Serve("/announced", {{.raw = head + "Content-Length: 10485760\r\n\r\n" + kilobyte}});
  m_Server.Serve("/chunk", {{.raw = head + "Transfer-Encoding: chunked\r\n\r\n7FFFFFFF\r\n" + megabyte}});
  m_Server.Serve("/whole", {{.raw = head + "Transfer-Encoding: chunked\r\n\r\n400\r\n" + kilobyte + "\r\n0\r\n\r\n"}});
  struct Case {
    const char* path;
    bool whole;
    const std::string& text;
  };
  const Case cases[] = {{"/announced", false, kilobyte}, {"/chunk", false, megabyte}, {"/whole", true, kilobyte}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    g_Events.clear();
    ConsoleCapture console;
    const Event ev = StepUntilDone(Id(Call("http_get", {m_Server.Url(c.path).c_str()})));
    EXPECT_EQ(ev.values.at("status"), c.whole ? "0" : "-1");
    EXPECT_EQ(ev.values.at("http_status"), "200");
    EXPECT_TRUE(ev.values.at("result") == c.text);
    EXPECT_EQ(console.Count("Download Error : "), c.whole ? 0 : 1);

    g_Events.clear();
    const Event file = StepUntilDone(Id(Call("http_get_file", {m_Server.Url(c.path).c_str(), "cut.txt"})));
    EXPECT_EQ(file.values.at("status"), c.whole ? "0" : "-1");
    EXPECT_EQ(Exists(SavePath("cut.txt")), c.whole);
  }
  EXPECT_TRUE(g_pHttpHead == nullptr);
}

TEST_F(HttpRequestTest, RequestBodiesAndHeaders) {
  // A 4-byte buffer body with a declared length of 10 sends 4 bytes and says so.
  const int headers = Id(Call("ds_map_create", {}));
  Call("ds_map_add", {headers, "Content-Length", "10"});
  Call("ds_map_add", {headers, "X-Test", "yes"});
  const int body = Id(Call("buffer_create", {4, 0, 1}));
  Call("buffer_write", {body, 13, "abcd"});
  const int id = Id(Call("http_request", {m_Server.Url("/echo").c_str(), "PUT", headers, body}));
  const std::string echoed = StepUntilDone(id).values.at("result");
  EXPECT_EQ(echoed.substr(0, 4), "PUT ");
  EXPECT_NE(echoed.find("Content-Length: 4\r\n"), std::string::npos) << echoed;
  EXPECT_NE(echoed.find("X-Test: yes\r\n"), std::string::npos) << echoed;
  EXPECT_EQ(echoed.substr(echoed.size() - 4), "abcd");

  // A text body with no header map.
  const int text = Id(Call("http_request", {m_Server.Url("/echo").c_str(), "POST", -1, "text body"}));
  const std::string sent = StepUntilDone(text).values.at("result");
  EXPECT_EQ(sent.substr(0, 5), "POST ");
  EXPECT_EQ(sent.substr(sent.size() - 9), "text body");

  // A post sends form data.
  const int post = Id(Call("http_post_string", {m_Server.Url("/echo").c_str(), "a=1"}));
  const std::string posted = StepUntilDone(post).values.at("result");
  EXPECT_NE(posted.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
  EXPECT_EQ(posted.substr(posted.size() - 3), "a=1");

  // An empty buffer receives the reply at its position and is held until the event.
  const int target = Id(Call("buffer_create", {0, 1, 1}));
  const int into = Id(Call("http_request", {m_Server.Url("/size/6").c_str(), "GET", -1, target}));
  EXPECT_EQ(CallBuiltIn("buffer_delete", {target}).error, "Cannot delete buffer, it's in use by 1 others");
  const Event ev = StepUntilDone(into);
  EXPECT_EQ(ev.values.at("result"), "6");
  EXPECT_EQ(ev.values.at("sizeDownloaded"), "6");
  EXPECT_EQ(ev.values.at("contentLength"), "6");
  Call("buffer_seek", {target, 0, 0});
  EXPECT_EQ(Call("buffer_read", {target, 13}).Text(), "zzzzzz");
  Call("buffer_delete", {target});
  EXPECT_EQ(Call("buffer_exists", {target}).Num(), 0.0);

  // http_get_file writes the body into the save area, making its folders.
  const int file = Id(Call("http_get_file", {m_Server.Url("/hello").c_str(), "dl/h.txt"}));
  const Event got = StepUntilDone(file);
  EXPECT_EQ(got.values.at("status"), "0");
  EXPECT_EQ(got.values.at("result"), SavePath("dl/h.txt"));
  EXPECT_EQ(ReadBytes(SavePath("dl/h.txt")), "hello");
}

TEST_F(HttpRequestTest, EveryReplyCompletesOnce) {
  struct Case {
    std::string url;
    const char* status;  // the event's "status", or null when either is acceptable
    const char* result;
  };
  const Case cases[] = {
      {m_Server.Url("/cut"), "-1", "0123456789"},    // failed, with what arrived before the close
      {m_Server.Url("/garbage"), nullptr, nullptr},  // no HTTP at all
      {m_Server.Url("/badheaders"), nullptr, nullptr},
      {m_Server.Url("/zero"), "0", ""},              // text up to the first 0 byte
      {"http://127.0.0.1:1/", "-1", ""},             // nobody listens: no response
  };
  for (const Case& c : cases) {
    g_Events.clear();
    const int id = Id(Call("http_get", {c.url.c_str()}));
    const Event ev = StepUntilDone(id);
    for (int i = 0; i < 5; ++i) HandleAsyncEvents();
    int completions = 0;
    for (const Event& e : g_Events) completions += e.Progress() ? 0 : 1;
    EXPECT_EQ(completions, 1) << c.url;
    if (c.status != nullptr) {
      EXPECT_EQ(ev.values.at("status"), c.status) << c.url;
    }
    if (c.result != nullptr) {
      EXPECT_EQ(ev.values.at("result"), c.result) << c.url;
    }
  }
  EXPECT_TRUE(g_pHttpHead == nullptr);
}

TEST_F(HttpRequestTest, AReplyBelowTheLowSpeedLimitEndsAsAFailedRequest) {
  HttpClient_SetLowSpeedLimit(100, 1);
  struct Case {
    const char* path;
    const char* status;
    const char* result;
  };
  const Case cases[] = {
      {"/stall", "-1", ""},       // 10 bytes of 1000, then silence on an open connection
      {"/dribble", "-1", ""},     // a byte every 100 ms
      {"/hello", "0", "hello"},  // a prompt reply is untouched; the server, which serves one
                                  // connection at a time, was let go by the client's closing the others
  };
  for (const Case& c : cases) {
    g_Events.clear();
    const int id = Id(Call("http_get", {m_Server.Url(c.path).c_str()}));
    const Event ev = StepUntilDone(id);
    EXPECT_EQ(ev.values.at("status"), c.status) << c.path;
    EXPECT_EQ(ev.values.at("http_status"), "200") << c.path;
    EXPECT_EQ(ev.values.at("result"), c.result) << c.path;
  }
  EXPECT_TRUE(g_pHttpHead == nullptr);
}

TEST_F(HttpRequestTest, QueuedEventsFollowTheRequestsInTheirOrder) {
  const int a = Id(Call("ds_map_create", {}));
  Call("ds_map_add", {a, "which", "a"});
  const int b = Id(Call("ds_map_create", {}));
  Call("ds_map_add", {b, "which", "b"});
  CreateAsynEventWithDSMap(a, 70);
  const int buffer = Id(Call("buffer_create", {4, 0, 1}));
  CreateAsynEventWithDSMapAndBuffer(b, buffer, 68);
  const int request = Id(Call("http_get", {m_Server.Url("/hello").c_str()}));
  ASSERT_TRUE(WaitComplete({request}));
  HandleAsyncEvents();
  ASSERT_EQ(g_Events.size(), 3u);
  EXPECT_EQ(g_Events[0].subtype, 62);
  EXPECT_EQ(g_Events[0].Id(), request);
  EXPECT_EQ(g_Events[1].subtype, 70);
  EXPECT_EQ(g_Events[1].values.at("which"), "a");
  EXPECT_EQ(g_Events[2].subtype, 68);
  EXPECT_EQ(g_Events[2].values.at("which"), "b");
  // The maps and the event's buffer go with their events.
  EXPECT_EQ(Call("ds_exists", {a, 1}).Num(), 0.0);
  EXPECT_EQ(Call("ds_exists", {b, 1}).Num(), 0.0);
  EXPECT_EQ(Call("buffer_exists", {buffer}).Num(), 0.0);
}

// The request list keeps its order through appends and unlinks at the head, the middle and the
// end (the list remembers its last request to append without walking).
TEST_F(HttpRequestTest, AppendsFollowTheLastRequestThroughUnlinks) {
  ASSERT_TRUE(g_pHttpHead == nullptr);
  auto make = [](const char* url, bool append = true) { return new HTTP_REQ_CONTEXT(url, 0, nullptr, nullptr, nullptr, append); };
  auto order = [] {
    std::string urls;
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->m_pNext) urls += r->m_pURL;
    return urls;
  };
  std::vector<HTTP_REQ_CONTEXT*> made;
  auto drop = [&](HTTP_REQ_CONTEXT* r) { EXPECT_TRUE(HttpRequest_Unlink(r)); };
  for (const char* url : {"a", "b", "c"}) made.push_back(make(url));
  drop(made[2]);  // the last
  made.push_back(make("d"));
  EXPECT_EQ("abd", order());
  drop(made[0]);  // the first
  made.push_back(make("e"));
  EXPECT_EQ("bde", order());
  drop(made[3]);  // the middle
  made.push_back(make("f"));
  EXPECT_EQ("bef", order());
  for (HTTP_REQ_CONTEXT* r : {made[1], made[4], made[5]}) drop(r);
  EXPECT_EQ("", order());
  made.push_back(make("g", false));  // put first on an empty list: it is also the last
  made.push_back(make("h"));
  EXPECT_EQ("gh", order());
  EXPECT_FALSE(HttpRequest_Unlink(made[0])) << "a request no longer listed";
  for (HTTP_REQ_CONTEXT* r : {made[6], made[7]}) drop(r);
  for (HTTP_REQ_CONTEXT* r : made) delete r;
}

}  // namespace
