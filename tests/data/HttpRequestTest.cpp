// HTTP requests through the http built-ins and the libcurl client against a loopback server: ids,
// list order, event maps, headers, progress, request bodies, failures; and queued events.
#include <chrono>
#include <map>
#include <thread>

#include "core/Thread.h"
#include "data/AsyncRequest.h"
#include "data/DS_Map.h"
#include "data/FileAreaFixture.h"
#include "data/Function_File.h"
#include "platform/HttpClient.h"
#include "support/HttpTestServer.h"

namespace {

class HttpRequestTest : public FileAreaTest {
 protected:
  void SetUp() override {
    FileAreaTest::SetUp();
    int id;
    if (!Code_Function_Find("ds_map_create", &id)) InitDataStructuresFunctions();
    if (!Code_Function_Find("http_get", &id)) InitFileFunctions();
    HttpClient_Install();
  }
  void TearDown() override {
    HttpClient_Quit();
    HttpRequest_FreeAll();
    FreeAllDataStructures();
    FileAreaTest::TearDown();
  }

  static HTTP_REQ_CONTEXT* Find(int id) {
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->m_pNext)
      if (r->m_id == id) return r;
    return nullptr;
  }
  // Waits (bounded) until the record of id is complete.
  static bool WaitComplete(int id) {
    for (int i = 0; i < 2000; ++i) {
      {
        Mutex_AutoLock lock(HttpMutex());
        HTTP_REQ_CONTEXT* r = Find(id);
        if (r == nullptr || r->m_status == HTTP_STATUS_FINISHED) return r != nullptr;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // The event of a complete record as the asynchronous stage would raise it: its map's entries
  // (numbers as text) and the headers map's entries, then the record goes.
  struct Event {
    int subtype = 0;
    std::map<std::string, std::string> values, headers;
  };
  static std::map<std::string, std::string> Entries(int handle) {
    std::map<std::string, std::string> out;
    CDS_Map* map = DS_GetMap(handle);
    if (map == nullptr) return out;
    for (MapStore* e = map->FindFirst(); e != nullptr; e = map->FindNext(&e->m_key)) {
      const char* text = RValue_GetText(&e->m_value);
      out[RValue_GetText(&e->m_key)] = text != nullptr ? text : std::to_string(static_cast<long long>(e->m_value.val));
    }
    return out;
  }
  static Event Dispatch(int id) {
    Event ev;
    Mutex_AutoLock lock(HttpMutex());
    HTTP_REQ_CONTEXT* r = Find(id);
    if (r == nullptr) return ev;
    HttpRequest_Unlink(r);
    int map = -1;
    ev.subtype = r->m_pProcess(r, r->m_pUserData, &map);
    ev.values = Entries(map);
    ev.headers = Entries(r->m_responseHeaders);
    DestroyDsMap(map);
    if (r->m_pCleanup != nullptr) r->m_pCleanup(r);
    delete r;
    return ev;
  }

  HttpTestServer m_Server;
};

int Id(const Val& v) { return static_cast<int>(v.Num()); }

TEST_F(HttpRequestTest, GetsGiveConsecutiveIdsAndCompleteWithTheirMaps) {
  const int first = Id(Call("http_get", {m_Server.Url("/hello").c_str()}));
  const int second = Id(Call("http_get", {m_Server.Url("/missing").c_str()}));
  EXPECT_EQ(second, first + 1);
  ASSERT_TRUE(WaitComplete(first));
  ASSERT_TRUE(WaitComplete(second));
  // Requests are pushed at the head: the later one is dispatched first.
  EXPECT_EQ(g_pHttpHead->m_id, second);

  Event hello = Dispatch(first);
  EXPECT_EQ(hello.subtype, 62);
  EXPECT_EQ(hello.values["status"], "0");
  EXPECT_EQ(hello.values["http_status"], "200");
  EXPECT_EQ(hello.values["result"], "hello");
  EXPECT_EQ(hello.values["url"], m_Server.Url("/hello"));
  EXPECT_EQ(hello.headers["A"], "x: y");
  EXPECT_EQ(hello.headers["Content-Length"], "5");
  Event missing = Dispatch(second);
  EXPECT_EQ(missing.values["http_status"], "404");
  EXPECT_EQ(missing.values["result"], "nf");

  EXPECT_EQ(Call("http_get", {"ftp://x"}).Num(), -1.0);
}

TEST_F(HttpRequestTest, ALargeDownloadReportsProgress) {
  const int id = Id(Call("http_get", {m_Server.Url("/big").c_str()}));
  std::vector<int> seen;
  for (int i = 0; i < 4000; ++i) {
    {
      Mutex_AutoLock lock(HttpMutex());
      HTTP_REQ_CONTEXT* r = Find(id);
      if (r->m_status == HTTP_STATUS_FINISHED) break;
      if (r->m_status == HTTP_STATUS_IN_PROGRESS) {
        EXPECT_EQ(r->m_contentLength, 300000);
        if (seen.empty() || seen.back() != r->m_dataLength) seen.push_back(r->m_dataLength);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(WaitComplete(id));
  EXPECT_GE(seen.size(), 2u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  Event ev = Dispatch(id);
  EXPECT_EQ(ev.values["result"].size(), 300000u);
}

TEST_F(HttpRequestTest, RequestBodiesAndHeaders) {
  // A 4-byte buffer body with a declared length of 10 sends 4 bytes and says so.
  const int headers = Id(Call("ds_map_create", {}));
  Call("ds_map_add", {headers, "Content-Length", "10"});
  Call("ds_map_add", {headers, "X-Test", "yes"});
  const int body = Id(Call("buffer_create", {4, 0, 1}));
  Call("buffer_write", {body, 13, "abcd"});
  const int id = Id(Call("http_request", {m_Server.Url("/echo").c_str(), "PUT", headers, body}));
  ASSERT_TRUE(WaitComplete(id));
  const std::string echoed = Dispatch(id).values["result"];
  EXPECT_EQ(echoed.substr(0, 4), "PUT ");
  EXPECT_NE(echoed.find("Content-Length: 4\r\n"), std::string::npos) << echoed;
  EXPECT_NE(echoed.find("X-Test: yes\r\n"), std::string::npos) << echoed;
  EXPECT_EQ(echoed.substr(echoed.size() - 4), "abcd");

  // A post sends form data.
  const int post = Id(Call("http_post_string", {m_Server.Url("/echo").c_str(), "a=1"}));
  ASSERT_TRUE(WaitComplete(post));
  const std::string posted = Dispatch(post).values["result"];
  EXPECT_NE(posted.find("Content-Type: application/x-www-form-urlencoded"), std::string::npos);
  EXPECT_EQ(posted.substr(posted.size() - 3), "a=1");

  // An empty buffer receives the reply at its position.
  const int target = Id(Call("buffer_create", {0, 1, 1}));
  const int into = Id(Call("http_request", {m_Server.Url("/size/6").c_str(), "GET", -1, target}));
  EXPECT_EQ(CallBuiltIn("buffer_delete", {target}).error, "Cannot delete buffer, it's in use by 1 others");
  ASSERT_TRUE(WaitComplete(into));
  Event ev = Dispatch(into);
  EXPECT_EQ(ev.values["result"], "6");
  EXPECT_EQ(ev.values["sizeDownloaded"], "6");
  EXPECT_EQ(Call("buffer_read", {target, 13}).Text(), "");
  Call("buffer_seek", {target, 0, 0});
  EXPECT_EQ(Call("buffer_read", {target, 13}).Text(), "zzzzzz");
  Call("buffer_delete", {target});
  EXPECT_EQ(Call("buffer_exists", {target}).Num(), 0.0);

  // http_get_file writes the body into the save area.
  const int file = Id(Call("http_get_file", {m_Server.Url("/hello").c_str(), "dl/h.txt"}));
  ASSERT_TRUE(WaitComplete(file));
  EXPECT_EQ(Dispatch(file).values["status"], "0");
  EXPECT_EQ(ReadBytes(SavePath("dl/h.txt")), "hello");
}

TEST_F(HttpRequestTest, FailuresCompleteOnce) {
  // A body cut short, bytes that are no HTTP, and a port nobody listens on.
  const std::string refused = "http://127.0.0.1:1/";
  for (const std::string& url : {m_Server.Url("/cut"), m_Server.Url("/garbage"), refused}) {
    const int id = Id(Call("http_get", {url.c_str()}));
    ASSERT_TRUE(WaitComplete(id)) << url;
    Event ev = Dispatch(id);
    EXPECT_EQ(ev.subtype, 62);
    if (url == refused) {
      EXPECT_EQ(ev.values["status"], "-1");
    }
    EXPECT_EQ(Find(id), nullptr);
  }
}

TEST_F(HttpRequestTest, QueuedEventsFollowTheRequestsInTheirOrder) {
  const int a = Id(Call("ds_map_create", {}));
  const int b = Id(Call("ds_map_create", {}));
  CreateAsynEventWithDSMap(a, 70);
  const int buffer = Id(Call("buffer_create", {4, 0, 1}));
  CreateAsynEventWithDSMapAndBuffer(b, buffer, 68);
  const int request = Id(Call("http_get", {m_Server.Url("/hello").c_str()}));
  std::vector<int> order;
  {
    Mutex_AutoLock lock(HttpMutex());
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->m_pNext) order.push_back(r->m_id);
  }
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], request);
  EXPECT_LT(order[1], order[2]);
  WaitComplete(request);
  Dispatch(request);
  // The event's buffer goes with the event.
  Event second = Dispatch(order[2]);
  EXPECT_EQ(second.subtype, 68);
  EXPECT_EQ(Call("buffer_exists", {buffer}).Num(), 0.0);
  EXPECT_EQ(Dispatch(order[1]).subtype, 70);
}

}  // namespace
