// Sprites added from web addresses: sprite_add returns the new index at once, and the reply from
// the loopback server fills the sprite in the step's asynchronous stage, which raises Other event
// 60 with its map, for a 404 as well.
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "data/AsyncRequest.h"
#include "data/DS_Helpers.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "draw/Bitmap32.h"
#include "platform/HttpClient.h"
#include "run/StepInput.h"
#include "sprite/Sprite.h"
#include "support/HttpTestServer.h"
#include "support/InstanceFixture.h"

namespace {

using Entries = std::map<std::string, std::string>;
// One string map per Other 60 event that Record receives. SetUp clears it.
std::vector<Entries> g_Events;

// The catcher's Other 60 handler. It copies the asynchronous load map into strings: text values as
// they are, numbers as integers, so an HTTP status compares as "200".
void Record(CInstance*, CInstance*) {
  Entries out;
  CDS_Map* map = DS_GetMap(g_HTTP_AsyncLoad);
  if (map != nullptr)
    for (MapStore* e = map->FindFirst(); e != nullptr; e = map->FindNext(&e->m_key)) {
      const char* text = RValue_GetText(&e->m_value);
      out[RValue_GetText(&e->m_key)] = text != nullptr ? text : std::to_string(static_cast<long long>(e->m_value.val));
    }
  g_Events.push_back(out);
}

class SpriteDownload : public InstanceFixture {
 protected:
  void SetUp() override {
    InstanceFixture::SetUp();
    HttpClient_Install();
    const int catcher = AddObject("catcher");
    AddEvent(catcher, ev_other, 60, Record);
    Link();
    // The handler is attached and the objects linked before an instance is added, so there is a
    // receiver when the asynchronous stage raises event 60.
    Add(catcher);
    g_Events.clear();
  }
  void TearDown() override {
    // The client is shut down before outstanding requests and data structures are freed.
    HttpClient_Quit();
    HttpRequest_FreeAll();
    FreeAllDataStructures();
    InstanceFixture::TearDown();
  }
  // Runs the asynchronous stage (bounded) until an image event for the sprite arrives.
  static Entries StepUntilLoaded(int index) {
    // Up to 2000 passes, 5 ms apart: about ten seconds at most.
    for (int i = 0; i < 2000; ++i) {
      HandleAsyncEvents();
      for (const Entries& e : g_Events)
        if (e.count("id") != 0 && e.at("id") == std::to_string(index)) return e;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "sprite " << index << " never loaded";
    return {};
  }

  HttpTestServer m_Server;
};

}  // namespace

TEST_F(SpriteDownload, TheReplyFillsTheSpriteAndRaisesTheImageEvent) {
  const std::string url = m_Server.Url("/a.png");
  const int index = Sprite_Add(url.c_str(), 1, false, false, false, false, 0, 0);
  ASSERT_GE(index, 0);
  // The index is valid at once, but the sprite has no frames until the reply is processed.
  EXPECT_EQ(Sprite_Data(index)->m_numb, 0) << "empty until the reply is handled";
  const Entries e = StepUntilLoaded(index);
  EXPECT_EQ(e.at("filename"), url);
  EXPECT_EQ(e.at("http_status"), "200");
  EXPECT_EQ(e.at("status"), "0");
  CSprite* s = Sprite_Data(index);
  ASSERT_EQ(s->m_numb, 1);
  EXPECT_EQ(s->m_width, 2);
  EXPECT_EQ(s->m_ppBitmaps[0]->GetData()[1] >> 24, 0x80u) << "the file's alpha kept";

  const std::string missing = m_Server.Url("/missing");
  const int none = Sprite_Add(missing.c_str(), 1, false, false, false, false, 0, 0);
  const Entries m = StepUntilLoaded(none);
  // A 404 still raises the event with its status, and the sprite stays empty.
  EXPECT_EQ(m.at("http_status"), "404");
  EXPECT_EQ(Sprite_Data(none)->m_numb, 0);
}
