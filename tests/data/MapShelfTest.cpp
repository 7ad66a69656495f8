// Maps kept on a shelf between uses read exactly as maps made afresh and filled key by key: the
// lowest free handle, the same walk and values, none of an earlier use's values; a map that game
// code changed in a way that could show is destroyed rather than kept, with what it owns; a
// queued event's map goes back to its shelf after the event.
#include <string>
#include <utility>
#include <vector>

#include "DsTestUtil.h"
#include "data/AsyncRequest.h"
#include "data/DS_Map.h"
#include "data/MapShelf.h"

namespace {

const char* const kShelfKeys[] = {"type", "id", "ip", "size", "port"};
constexpr int kShelfKeyCount = 5;

// Each entry of a map in walk order, as "key=value".
std::vector<std::string> ShelfEntries(int handle) {
  std::vector<std::string> out;
  CDS_Map* m = DS_GetMap(handle);
  if (m == nullptr) return out;
  for (MapStore* e = m->FindFirst(); e != nullptr; e = m->Next(e)) {
    std::string value;
    if ((e->m_value.kind & MASK_KIND_RVALUE) == VALUE_STRING) {
      value = RValue_GetText(&e->m_value);
    } else {
      value = std::to_string(static_cast<int>(e->m_value.val));
    }
    out.push_back(std::string(RValue_GetText(&e->m_key)) + "=" + value);
  }
  return out;
}

struct ShelfValues {
  Val v[kShelfKeyCount];
  ShelfValues(int type, int id, const char* ip) : v{type, id, ip, 1024, 6510} {}
  std::vector<RValue> Raw() const {
    std::vector<RValue> raw;
    for (const Val& x : v) raw.push_back(x.v);
    return raw;
  }
};

// What ds_map_create and ds_map_add in the shelf's key order give, and the handle it took.
std::vector<std::string> ShelfFilledByName(const ShelfValues& values, int* handle) {
  *handle = static_cast<int>(Call("ds_map_create", {}).Num());
  for (int i = 0; i < kShelfKeyCount; ++i) Call("ds_map_add", {*handle, kShelfKeys[i], values.v[i]});
  std::vector<std::string> entries = ShelfEntries(*handle);
  Call("ds_map_destroy", {*handle});
  return entries;
}

class MapShelfTest : public DsTest {
 protected:
  MapShelf m_shelf{kShelfKeys, kShelfKeyCount};
};

TEST_F(MapShelfTest, KeptMapsReadAsMapsFilledByName) {
  const int held = static_cast<int>(Call("ds_map_create", {}).Num());  // the lowest handles are taken
  for (const ShelfValues& values : {ShelfValues(1, 3, "10.0.0.1"), ShelfValues(3, 40, "10.0.0.2"), ShelfValues(2, 7, "")}) {
    SCOPED_TRACE(values.v[2].Text());
    int expectedHandle = -1;
    const std::vector<std::string> expected = ShelfFilledByName(values, &expectedHandle);
    const int kept = m_shelf.Kept();
    const int handle = m_shelf.Make(values.Raw().data());
    EXPECT_EQ(handle, expectedHandle);
    EXPECT_EQ(ShelfEntries(handle), expected);
    EXPECT_EQ(Call("ds_map_find_value", {handle, "ip"}).Text(), values.v[2].Text());
    EXPECT_EQ(Call("ds_map_size", {handle}).Num(), kShelfKeyCount);
    // After the first, each map is the one the last Release kept.
    if (kept > 0) {
      EXPECT_EQ(m_shelf.Kept(), kept - 1);
    }
    m_shelf.Release(handle);
    EXPECT_EQ(m_shelf.Kept(), kept > 0 ? kept : 1);
    EXPECT_EQ(Call("ds_exists", {handle, 1}).Num(), 0);
  }
  EXPECT_EQ(Call("ds_exists", {held, 1}).Num(), 1);

  // A map game code changed only in its values, or whose key it deleted and added again, reads
  // on its next use as a new map: each new value under its own key, none of the game's.
  const ShelfValues values(3, 5, "10.0.0.9");
  const std::vector<std::pair<const char*, void (*)(int)>> changes = {
      {"values replaced",
       [](int h) {
         Call("ds_map_replace", {h, "ip", "changed by the game"});
         Call("ds_map_replace", {h, "size", 77});
       }},
      {"a key deleted and added again",
       [](int h) {
         Call("ds_map_delete", {h, "type"});
         Call("ds_map_add", {h, "type", 99});
       }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    const int handle = m_shelf.Make(values.Raw().data());
    change(handle);
    m_shelf.Release(handle);
    int expectedHandle = -1;
    const ShelfValues next(3, 6, "10.0.0.10");
    const std::vector<std::string> expected = ShelfFilledByName(next, &expectedHandle);
    const int again = m_shelf.Make(next.Raw().data());
    EXPECT_EQ(ShelfEntries(again), expected);
    EXPECT_EQ(Call("ds_map_find_value", {again, "type"}).Num(), 3);
    m_shelf.Release(again);
  }
}

TEST_F(MapShelfTest, MapsChangedInWaysThatShowAreDestroyedWithWhatTheyOwn) {
  struct Case {
    const char* name;
    void (*change)(int handle, int inner);
    bool innerOwned;  // the inner map goes with the changed one
  };
  const Case cases[] = {
      {"a key added", [](int h, int) { Call("ds_map_add", {h, "extra", 1}); }, false},
      {"a key deleted", [](int h, int) { Call("ds_map_delete", {h, "ip"}); }, false},
      // The new key takes the deleted key's entry: same count, same entries' block.
      {"a key deleted and another added",
       [](int h, int) {
         Call("ds_map_delete", {h, "ip"});
         Call("ds_map_add", {h, "other", 1});
       },
       false},
      {"a value owning a map", [](int h, int inner) { Call("ds_map_replace_map", {h, "id", inner}); }, true},
      {"destroyed, another map in its slot",
       [](int h, int) {
         Call("ds_map_destroy", {h});
         EXPECT_EQ(Call("ds_map_create", {}).Num(), h);
       },
       false},
  };
  const ShelfValues values(3, 40, "10.0.0.2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A map on the shelf first, so that the case runs on a kept map.
    m_shelf.Release(m_shelf.Make(values.Raw().data()));
    const int kept = m_shelf.Kept();
    ASSERT_GT(kept, 0);
    const int handle = m_shelf.Make(values.Raw().data());
    const int inner = static_cast<int>(Call("ds_map_create", {}).Num());
    c.change(handle, inner);
    m_shelf.Release(handle);
    EXPECT_EQ(m_shelf.Kept(), kept - 1);
    EXPECT_EQ(Call("ds_exists", {handle, 1}).Num(), 0);
    EXPECT_EQ(Call("ds_exists", {inner, 1}).Num(), c.innerOwned ? 0 : 1);
    if (!c.innerOwned) Call("ds_map_destroy", {inner});
  }
  // A free slot is left alone.
  const int kept = m_shelf.Kept();
  m_shelf.Release(12345);
  EXPECT_EQ(m_shelf.Kept(), kept);
}

TEST_F(MapShelfTest, AtMostTheLimitIsKept) {
  const ShelfValues values(3, 1, "");
  std::vector<int> handles;
  for (int i = 0; i <= MapShelf::kMaxKept; ++i) handles.push_back(m_shelf.Make(values.Raw().data()));
  for (int h : handles) m_shelf.Release(h);
  EXPECT_EQ(m_shelf.Kept(), MapShelf::kMaxKept);
  for (int h : handles) EXPECT_EQ(DS_GetMap(h), nullptr);
}

TEST_F(MapShelfTest, AQueuedEventsMapGoesBackToItsShelfAfterTheEvent) {
  const ShelfValues values(3, 9, "10.0.0.3");
  for (bool ownMap : {true, false}) {
    SCOPED_TRACE(ownMap);
    const int map = m_shelf.Make(values.Raw().data());
    CreateAsynEventWithShelvedMap(map, &m_shelf, -1, 68);
    Mutex_AutoLock lock(HttpMutex());
    HTTP_REQ_CONTEXT* r = g_pHttpHead;
    ASSERT_NE(r, nullptr);
    HttpRequest_Unlink(r);
    int async = -1;
    EXPECT_EQ(r->m_pProcess(r, r->m_pUserData, &async), 68);
    EXPECT_EQ(async, map);
    // Game code may destroy the event's map and make another in its place: that one is destroyed
    // as ds_map_destroy would.
    if (!ownMap) {
      Call("ds_map_destroy", {map});
      EXPECT_EQ(Call("ds_map_create", {}).Num(), map);
    }
    const int kept = m_shelf.Kept();
    HttpRequest_DestroyEventMap(r, async);
    EXPECT_EQ(m_shelf.Kept(), ownMap ? kept + 1 : kept);
    EXPECT_EQ(DS_GetMap(map), nullptr);
    r->m_pCleanup(r);
    delete r;
    EXPECT_EQ(m_shelf.Kept(), ownMap ? kept + 1 : kept);
  }
}

}  // namespace
