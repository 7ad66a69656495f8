// Lists, maps and their handles through the ds built-ins: order, keys and precision, handle reuse,
// marks and owned containers (cycles included), growth, and the collector proxy.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/GarbageCollector.h"
#include "core/Random.h"
#include "data/DS_GCProxy.h"
#include "data/DS_List.h"
#include "data/DS_Map.h"
#include "run/EventData.h"
#include "DsTestUtil.h"

namespace {

const char kNoSuch[] = "Data structure with index does not exist.";

std::string KeyText(const Val& v) {
  if (RValue_Kind(&v.v) == VALUE_STRING) return v.Text();
  if (RValue_Kind(&v.v) == VALUE_UNDEFINED) return "undefined";
  return std::to_string(static_cast<int>(v.Num()));
}

TEST_F(DsTest, MapIteratesByBucketThenInsertion) {
  Val m = Call("ds_map_create", {});
  for (Val key : {Val("abc"), Val(1), Val("b")}) Call("ds_map_add", {m, key, 0.0});
  EXPECT_EQ(KeyText(Call("ds_map_find_first", {m})), "b");
  EXPECT_EQ(KeyText(Call("ds_map_find_next", {m, "b"})), "1");
  EXPECT_EQ(KeyText(Call("ds_map_find_next", {m, 1})), "abc");
  EXPECT_EQ(KeyText(Call("ds_map_find_next", {m, "abc"})), "undefined");
  EXPECT_EQ(KeyText(Call("ds_map_find_previous", {m, "b"})), "undefined");
  EXPECT_EQ(KeyText(Call("ds_map_find_previous", {m, "abc"})), "1");
  EXPECT_EQ(KeyText(Call("ds_map_find_last", {m})), "abc");
  // The real 2 shares bucket 6 with "b" and follows it.
  Call("ds_map_add", {m, 2, 0.0});
  EXPECT_EQ(KeyText(Call("ds_map_find_next", {m, "b"})), "2");
  Val abc("abc");
  EXPECT_EQ(DS_MapHash(&abc.v), 0xCADBBE3Du);
}

// Large and small maps keep the same order: bucket (hash & 255) upward, insertion order inside a
// bucket, across inserts, deletes and the switch from a plain list to a bucket array.
TEST_F(DsTest, MapOrderHoldsAtEverySize) {
  CDS_Map map;
  std::vector<std::pair<uint32_t, int>> expected;  // (bucket, key) in insertion order
  for (int i = 0; i < 600; i++) {
    RValue key = Real(i * 7 % 1000);
    RValue value = Real(i);
    if (i % 5 == 4) {  // delete an earlier key now and then
      RValue old = Real((i - 3) * 7 % 1000);
      map.Delete(&old);
      for (size_t j = 0; j < expected.size(); j++)
        if (expected[j].second == static_cast<int>(old.val)) expected.erase(expected.begin() + static_cast<long>(j));
    }
    ASSERT_TRUE(map.Add(&key, &value));
    expected.push_back({DS_MapHash(&key) & 255, static_cast<int>(key.val)});
    if (i == 10 || i == 599) {
      std::vector<std::pair<uint32_t, int>> order = expected;
      std::stable_sort(order.begin(), order.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      ASSERT_EQ(map.Size(), static_cast<int>(order.size()));
      size_t k = 0;
      for (MapStore* e = map.FindFirst(); e != nullptr; e = map.Next(e), k++)
        ASSERT_EQ(static_cast<int>(e->m_key.val), order[k].second) << "at " << k << " after " << i;
      EXPECT_EQ(static_cast<int>(map.FindLast()->m_key.val), order.back().second);
      for (const auto& o : order) {
        RValue probe = Real(o.second);
        ASSERT_NE(map.Find(&probe), nullptr);
      }
    }
  }
}

// Lookups in a large map go through an index that grows and is rebuilt as keys come and go: a
// long run of sets, deletes and finds agrees with a plain map, and a key stored twice (as the
// readers may) is found at its first entry, then at the second once the first is deleted.
TEST_F(DsTest, MapLookupsHoldAcrossGrowthAndDeletes) {
  CDS_Map map;
  std::vector<int> reference(20000, -1);  // value under key k, -1 when absent
  std::mt19937 random(11);
  for (int i = 0; i < 200000; i++) {
    int k = static_cast<int>(random() % (i < 60000 ? 20000 : 3000));
    RValue key = Real(k);
    RValue value = Real(i);
    if (i % 3 == 2) {
      map.Delete(&key);
      reference[k] = -1;
    } else {
      map.Set(&key, &value, nullptr);
      reference[k] = i;
    }
  }
  int present = 0;
  for (int k = 0; k < 20000; k++) {
    RValue key = Real(k);
    MapStore* e = map.Find(&key);
    ASSERT_EQ(e != nullptr, reference[k] >= 0) << k;
    if (e != nullptr) {
      ASSERT_EQ(static_cast<int>(e->m_value.val), reference[k]) << k;
    }
    present += reference[k] >= 0;
  }
  EXPECT_EQ(map.Size(), present);

  RValue twice = Real(123456);
  RValue first = Real(1), second = Real(2);
  map.Insert(&twice, &first, DS_MapHash(&twice));
  map.Insert(&twice, &second, DS_MapHash(&twice));
  for (int k = 30000; k < 60000; k++) {  // enough to rebuild the index
    RValue key = Real(k);
    map.Set(&key, &first, nullptr);
  }
  EXPECT_EQ(map.Find(&twice)->m_value.val, 1);
  map.Delete(&twice);
  EXPECT_EQ(map.Find(&twice)->m_value.val, 2);
  map.Clear();
  EXPECT_EQ(map.Find(&twice), nullptr);
  map.Set(&twice, &first, nullptr);
  EXPECT_EQ(map.Find(&twice)->m_value.val, 1);
}

// A deleted cell of the table is passed over by every probe, also by one whose hash it still
// holds: such a probe must not take the deleted cell for a node. Every hash here has its low 16
// bits clear, and every other entry is deleted.
TEST_F(DsTest, MapIndexPassesDeletedSlotsForEveryHash) {
  struct Entry {
    int id;
    void Release() {}
  };
  Hash<Entry> store(256);
  const int count = 200;
  for (int i = 0; i < count; i++) store.Insert(static_cast<uint32_t>(i + 1) << 16)->id = i;
  for (int i = 0; i < count; i += 2) store.Delete(static_cast<uint32_t>(i + 1) << 16, eDelete_ReleaseAndDelete);
  for (int i = 0; i < count; i++) {
    Entry* e = store.Find(static_cast<uint32_t>(i + 1) << 16, [](const Entry&) { return true; });
    if (i % 2 == 0) {
      EXPECT_EQ(e, nullptr) << i;
    } else {
      ASSERT_NE(e, nullptr) << i;
      EXPECT_EQ(e->id, i);
    }
  }
  EXPECT_EQ(store.m_count, count / 2);
}

// Entries of one hash are found in the order they were added through every rebuild of the table,
// also when their run of cells wraps from the table's last cell to its first: removing the first
// finds the next. The wrapping hash starts its probe at the last cell at every size (its product
// with the probe's multiplier is all ones); the others are spread over the table.
TEST_F(DsTest, MapEqualHashesKeepTheirOrderThroughRebuilds) {
  struct Entry {
    int copy;
    void Release() {}
  };
  uint32_t inverse = 0x9E3779B1u;  // Newton's iteration for the multiplier's inverse mod 2^32
  for (int i = 0; i < 5; i++) inverse *= 2u - 0x9E3779B1u * inverse;
  const uint32_t wrapping = 0xFFFFFFFFu * inverse;
  Hash<Entry> store(256);
  const int copies = 4;
  std::vector<uint32_t> hashes = {wrapping};
  for (uint32_t h = 1; h <= 200; h++) hashes.push_back(h * 0x01000193u);
  for (int c = 0; c < copies; c++) {
    for (uint32_t h : hashes) store.Insert(h)->copy = c;
    if (c == 1) {  // the second copy of the wrapping hash lies before the first
      Entry* first = store.Find(wrapping, [](const Entry& e) { return e.copy == 0; });
      Entry* second = store.Find(wrapping, [](const Entry& e) { return e.copy == 1; });
      EXPECT_LT(static_cast<void*>(second), static_cast<void*>(first));
    }
    // Other hashes between the rounds rebuild the table at several sizes.
    for (uint32_t i = 0; i < 3000; i++) store.Insert((c * 3000 + i) * 0x9E3779B9u + 7)->copy = -1;
  }
  for (int c = 0; c < copies; c++) {
    for (uint32_t h : hashes) {
      Entry* e = store.Find(h, [](const Entry&) { return true; });
      ASSERT_NE(e, nullptr) << h;
      ASSERT_EQ(e->copy, c) << h;
      store.Remove(e, eDelete_ReleaseAndDelete);
    }
  }
}

// A map whose first entries' nodes come from one reserved block reads, through deletes of those
// entries, growth past the small size, a clear and new entries, exactly as a map that reserved
// nothing; and each of the block's nodes goes back with the block, none on its own.
TEST_F(DsTest, MapWithReservedNodesReadsAsAPlainMap) {
  using Node = Hash<MapStore>::Node;
  const auto handedOut = [](size_t size) {
    const BucketCounts c = bucketCounts(size);
    return c.used - c.cached;
  };
  const int32_t nodesBefore = handedOut(sizeof(Node));
  const int32_t blocksBefore = handedOut(6 * sizeof(Node));
  {
    CDS_Map plain;
    CDS_Map reserved;
    reserved.Reserve(6);
    auto both = [&](auto op) {
      op(plain);
      op(reserved);
    };
    auto add = [&](int from, int to) {
      for (int i = from; i < to; i++) {
        Val key(("k" + std::to_string(i)).c_str());
        Val value(("v" + std::to_string(i)).c_str());
        both([&](CDS_Map& m) { m.Add(&key.v, &value.v); });
      }
    };
    auto remove = [&](std::initializer_list<int> keys) {
      for (int i : keys) {
        Val key(("k" + std::to_string(i)).c_str());
        both([&](CDS_Map& m) { m.Delete(&key.v); });
      }
    };
    auto expectSame = [&](const char* when) {
      std::vector<std::string> a, b;
      for (MapStore* e = plain.FindFirst(); e != nullptr; e = plain.Next(e)) a.push_back(RValue_GetText(&e->m_value));
      for (MapStore* e = reserved.FindFirst(); e != nullptr; e = reserved.Next(e)) b.push_back(RValue_GetText(&e->m_value));
      EXPECT_EQ(a, b) << when;
      for (int i = 0; i < 40; i++) {
        Val key(("k" + std::to_string(i)).c_str());
        MapStore* p = plain.Find(&key.v);
        MapStore* r = reserved.Find(&key.v);
        ASSERT_EQ(p == nullptr, r == nullptr) << when << " k" << i;
        if (r != nullptr) {
          EXPECT_STREQ(RValue_GetText(&r->m_value), RValue_GetText(&p->m_value)) << when;
        }
      }
    };
    add(0, 4);  // fewer than reserved
    remove({0, 2});
    add(4, 9);  // the rest of the block, then nodes of their own
    expectSame("small");
    remove({1, 5});
    add(9, 40);  // past the small size: buckets and the index
    remove({3, 20});
    expectSame("grown");
    reserved.Clear();
    plain.Clear();
    add(0, 10);  // the block's nodes are not handed out again
    expectSame("after clear");
  }
  EXPECT_EQ(handedOut(sizeof(Node)), nodesBefore);
  EXPECT_EQ(handedOut(6 * sizeof(Node)), blocksBefore);
  EXPECT_TRUE(bucketCheck());
}

// A large map's nodes are the cells of its table. Keys that come and go leave deleted cells, which
// a rebuild at the same size drops, so the map's memory stays where the first fill left it;
// lookups and the walk see exactly the live keys; and Clear and the map's end give the table back.
TEST_F(DsTest, MapPoolReusesRemovedNodesAndGivesChunksBack) {
  const int n = 5000;  // several chunks, past the small store and a few index rebuilds
  // The size-class pools keep the pages they make: a first map makes them before the count.
  const auto fill = [n](CDS_Map& map, int sign) {
    for (int k = 0; k < n; k++) {
      RValue key = Real(k), value = Real(sign * k);
      map.Set(&key, &value, nullptr);
    }
  };
  {
    CDS_Map warm;
    fill(warm, 1);
  }
  MemoryManager_WaitForPageMaker();
  const int64_t before = MemoryManager::m_InUse;
  {
    CDS_Map map;
    const int rounds = 30 * n;
    std::vector<char> live(n + rounds, 0);
    fill(map, 1);
    std::fill(live.begin(), live.begin() + n, 1);
    MemoryManager_WaitForPageMaker();
    const int64_t filled = MemoryManager::m_InUse;
    std::mt19937 random(5);
    int next = n;
    for (int round = 0; round < rounds; round++) {  // delete a live key, add a new one
      int k;
      do k = static_cast<int>(random() % static_cast<unsigned>(next)); while (!live[k]);
      RValue old = Real(k), key = Real(next), value = Real(next);
      map.Delete(&old);
      live[k] = 0;
      map.Set(&key, &value, nullptr);
      live[next++] = 1;
    }
    EXPECT_EQ(MemoryManager::m_InUse, filled);
    ASSERT_EQ(map.Size(), n);
    int walked = 0;
    for (MapStore* e = map.FindFirst(); e != nullptr; e = map.Next(e), walked++)
      ASSERT_TRUE(live[static_cast<size_t>(e->m_key.val)]) << e->m_key.val;
    EXPECT_EQ(walked, n);
    for (int k = 0; k < next; k++) {
      RValue key = Real(k);
      MapStore* e = map.Find(&key);
      ASSERT_EQ(e != nullptr, live[k] != 0) << k;
      if (e != nullptr) {
        ASSERT_EQ(e->m_value.val, k);
      }
    }
    map.Clear();
    EXPECT_EQ(map.FindFirst(), nullptr);
    fill(map, -1);
    RValue probe = Real(n - 1);
    EXPECT_EQ(map.Find(&probe)->m_value.val, 1 - n);
  }
  MemoryManager_WaitForPageMaker();
  EXPECT_EQ(MemoryManager::m_InUse, before);
  EXPECT_TRUE(bucketCheck());
}

// A growing map moves its entries from table to table: a move neither counts nor releases what
// they hold. Each string key and value is held here and by the map, through the switch to the
// table, several rebuilds, deletes (released at once) and a clear.
TEST_F(DsTest, MapGrowthMovesStringsWithoutCountingThem) {
  const int n = 3000;
  std::vector<Val> keys, values;
  for (int i = 0; i < n; i++) {
    keys.emplace_back(("key" + std::to_string(i)).c_str());
    values.emplace_back(("value" + std::to_string(i)).c_str());
  }
  const auto holders = [](const Val& v) { return v.v.pRefString->m_refCount.load(); };
  CDS_Map map;
  for (int i = 0; i < n; i++) map.Set(&keys[i].v, &values[i].v, nullptr);
  for (int i = 0; i < n; i += 3) map.Delete(&keys[i].v);
  for (int i = 0; i < n; i += 3) map.Set(&keys[i].v, &values[i].v, nullptr);  // past a rebuild
  for (int i = 0; i < n; i += 2) map.Delete(&keys[i].v);
  for (int i = 0; i < n; i++) {
    const int expected = i % 2 == 0 ? 1 : 2;
    ASSERT_EQ(holders(keys[i]), expected) << i;
    ASSERT_EQ(holders(values[i]), expected) << i;
    MapStore* e = map.Find(&keys[i].v);
    ASSERT_EQ(e != nullptr, i % 2 != 0) << i;
    if (e != nullptr) {
      EXPECT_EQ(e->m_value.pRefString, values[i].v.pRefString) << i;
    }
  }
  map.Clear();
  for (int i = 0; i < n; i++) ASSERT_EQ(holders(keys[i]) + holders(values[i]), 2) << i;
}

TEST_F(DsTest, KeysAndPrecision) {
  Val m = Call("ds_map_create", {});
  EXPECT_EQ(Call("ds_map_add", {m, 5, "real"}).Num(), 1);
  Val five32(Int32(5));
  EXPECT_EQ(Call("ds_map_add", {m, five32, "int"}).Num(), 0);  // int32 5 is the same key
  EXPECT_EQ(Call("ds_map_find_value", {m, 5}).Text(), "real");
  Call("ds_map_set", {m, five32, "set"});
  EXPECT_EQ(Call("ds_map_find_value", {m, 5}).Text(), "set");
  Val first = Call("ds_map_find_first", {m});
  EXPECT_EQ(RValue_Kind(&first.v), VALUE_INT32);  // the key is overwritten too
  // Reals over reals: under the key as stored the value alone changes; under an equal key of
  // another kind the key is overwritten as well.
  Call("ds_map_set", {m, 5, 1.5});
  Call("ds_map_set", {m, 5, 2.5});
  EXPECT_EQ(Call("ds_map_find_value", {m, 5}).Num(), 2.5);
  first = Call("ds_map_find_first", {m});
  EXPECT_EQ(RValue_Kind(&first.v), VALUE_REAL);
  Call("ds_map_set", {m, five32, 3.5});
  EXPECT_EQ(Call("ds_map_find_value", {m, 5}).Num(), 3.5);
  first = Call("ds_map_find_first", {m});
  EXPECT_EQ(RValue_Kind(&first.v), VALUE_INT32);
  Call("ds_map_add", {m, "5", "string"});
  EXPECT_EQ(Call("ds_map_size", {m}).Num(), 2);

  Call("ds_set_precision", {-0.5});
  EXPECT_DOUBLE_EQ(theprec, 0.5);
  Val l = Call("ds_list_create", {});
  Call("ds_list_add", {l, 1});
  EXPECT_EQ(Call("ds_list_find_index", {l, 1.4}).Num(), 0);
  EXPECT_EQ(Call("ds_list_find_index", {l, 1.6}).Num(), -1);
  Val m2 = Call("ds_map_create", {});
  Call("ds_map_add", {m2, 1, "a"});
  Call("ds_map_add", {m2, 1.4, "b"});
  EXPECT_EQ(Call("ds_map_size", {m2}).Num(), 2);

  EXPECT_EQ(Call("ds_map_replace", {m2, 7, "x"}).Num(), 0);
  EXPECT_EQ(Call("ds_map_replace", {m2, 7, "y"}).Num(), 1);
  EXPECT_EQ(Call("ds_map_set_post", {m2, 8, "new"}).Text(), "new");
  EXPECT_EQ(Call("ds_map_set_post", {m2, 8, "newer"}).Text(), "new");
  EXPECT_EQ(Call("ds_map_set_pre", {m2, 8, "pre"}).Text(), "pre");
  EXPECT_EQ(Call("ds_map_find_value", {m2, "absent"}).Kind(), VALUE_UNDEFINED);
  Call("ds_map_delete", {m2, 8});
  EXPECT_EQ(Call("ds_map_exists", {m2, 8}).Num(), 0);
}

TEST_F(DsTest, HandlesAreReusedLowestFirst) {
  EXPECT_EQ(Call("ds_map_create", {}).Num(), 0);
  EXPECT_EQ(Call("ds_map_create", {}).Num(), 1);
  EXPECT_EQ(Call("ds_map_create", {}).Num(), 2);
  Call("ds_map_destroy", {1});
  EXPECT_EQ(Call("ds_map_create", {}).Num(), 1);
  EXPECT_EQ(Call("ds_list_create", {}).Num(), 0);
  Call("ds_map_destroy", {2});
  Call("ds_map_destroy", {2});  // already destroyed: silent
  EXPECT_EQ(CallBuiltIn("ds_map_destroy", {1000000}).error, kNoSuch);  // past any table an earlier test grew

  Call("ds_list_destroy", {0});
  EXPECT_EQ(CallBuiltIn("ds_list_size", {0}).error, kNoSuch);
  g_fSuppressErrors = true;
  Val size = CallBuiltIn("ds_list_size", {0}).result;
  EXPECT_EQ(size.Kind(), VALUE_REAL);
  EXPECT_EQ(size.Num(), 0);
  g_fSuppressErrors = false;

  // The 17th slot of a table is number 16, and the table grows from 16 to 32 slots.
  void** table = nullptr;
  int numb = 0;
  int capacity = 0;
  int firstFree = 0;
  for (int i = 0; i < 17; i++) {
    int h = DS_ReserveSlot(table, numb, capacity, firstFree);
    EXPECT_EQ(h, i);
    EXPECT_EQ(capacity, i < 16 ? 16 : 32);  // 16 slots, then 32
    table[h] = &numb;
  }
  table[3] = nullptr;
  DS_SlotFreed(firstFree, 3);
  table[9] = nullptr;
  DS_SlotFreed(firstFree, 9);
  EXPECT_EQ(DS_ReserveSlot(table, numb, capacity, firstFree), 3);
  table[3] = &numb;
  EXPECT_EQ(DS_ReserveSlot(table, numb, capacity, firstFree), 9);
  table[9] = &numb;
  EXPECT_EQ(DS_ReserveSlot(table, numb, capacity, firstFree), 17);
  MemoryManager::Free(table);

  EXPECT_EQ(Call("ds_exists", {1, 1}).Num(), 1);
  EXPECT_EQ(Call("ds_exists", {1, 2}).Num(), 0);  // no list 1
  EXPECT_EQ(Call("ds_exists", {0.0, 7}).Num(), 0);
  EXPECT_EQ(Call("ds_exists", {-1, 1}).Num(), 0);
}

TEST_F(DsTest, NestedHandlesAndMarks) {
  Val m = Call("ds_map_create", {});
  Val l = Call("ds_list_create", {});
  CallResult r = CallBuiltIn("ds_map_add_list", {m, "k", Val(Int32(static_cast<int>(l.Num())))});
  EXPECT_EQ(r.error, "Invalid list index for value");
  EXPECT_EQ(CallBuiltIn("ds_map_add_map", {m, "k", 5}).error, "Invalid map index for value");
  EXPECT_EQ(Call("ds_map_add_list", {m, "k", l}).Num(), 1);
  EXPECT_EQ(Call("ds_map_is_list", {m, "k"}).Kind(), VALUE_BOOL);
  EXPECT_EQ(Call("ds_map_is_list", {m, "k"}).Num(), 1);
  EXPECT_EQ(Call("ds_map_is_map", {m, "k"}).Num(), 0);
  Val found = Call("ds_map_find_value", {m, "k"});
  EXPECT_EQ(found.Kind(), VALUE_REAL);
  EXPECT_EQ(found.Num(), l.Num());
  EXPECT_EQ(CallBuiltIn("ds_map_replace_map", {m, "x", m}).error, "Unable to use same map for replace");

  Val l2 = Call("ds_list_create", {});
  Call("ds_list_add", {l2, m, 3});
  EXPECT_EQ(Call("ds_list_mark_as_map", {l2, 0.0}).Num(), m.Num());
  EXPECT_EQ(Call("ds_list_is_map", {l2, 0.0}).Num(), 1);
  EXPECT_EQ(Call("ds_list_mark_as_map", {l2, 5}).Num(), -1);
  EXPECT_EQ(Call("ds_list_is_map", {l2, 5}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(CallBuiltIn("ds_list_add", {l2}).error, kNoSuch);

  // Destroying the list destroys the map it marks, and with it the list the map marks.
  Call("ds_list_destroy", {l2});
  EXPECT_EQ(Call("ds_exists", {m, 1}).Num(), 0);
  EXPECT_EQ(Call("ds_exists", {l, 2}).Num(), 0);

  // An unmarked number that equals a handle names nothing.
  Val m3 = Call("ds_map_create", {});
  Val l3 = Call("ds_list_create", {});
  Call("ds_list_add", {l3, m3});
  Call("ds_list_clear", {l3});
  EXPECT_EQ(Call("ds_exists", {m3, 1}).Num(), 1);
  // Delete of a marked element does not destroy what it names.
  Call("ds_list_add", {l3, m3});
  Call("ds_list_mark_as_map", {l3, 0.0});
  Call("ds_list_delete", {l3, 0.0});
  EXPECT_EQ(Call("ds_exists", {m3, 1}).Num(), 1);
}

TEST_F(DsTest, OwnershipCyclesDestroyEachContainerOnce) {
  // List L marks map A; A marks list L2; L2 marks A again.
  Val L = Call("ds_list_create", {});
  Val A = Call("ds_map_create", {});
  Val L2 = Call("ds_list_create", {});
  Call("ds_list_add", {L, A});
  Call("ds_list_mark_as_map", {L, 0.0});
  Call("ds_map_add_list", {A, "l", L2});
  Call("ds_list_add", {L2, A});
  Call("ds_list_mark_as_map", {L2, 0.0});
  Call("ds_list_clear", {L});
  EXPECT_EQ(Call("ds_exists", {A, 1}).Num(), 0);
  EXPECT_EQ(Call("ds_exists", {L2, 2}).Num(), 0);
  EXPECT_EQ(Call("ds_list_size", {L}).Num(), 0);

  // Destroying A through its handle when A marks a list that marks A.
  Val B = Call("ds_map_create", {});
  Val L3 = Call("ds_list_create", {});
  Call("ds_map_add_list", {B, "l", L3});
  Call("ds_list_add", {L3, B});
  Call("ds_list_mark_as_map", {L3, 0.0});
  Call("ds_map_destroy", {B});
  EXPECT_EQ(Call("ds_exists", {B, 1}).Num(), 0);
  EXPECT_EQ(Call("ds_exists", {L3, 2}).Num(), 0);

  // Clearing C when C marks D which marks C: D goes, C stays (empty).
  Val C = Call("ds_map_create", {});
  Val D = Call("ds_map_create", {});
  Call("ds_map_add_map", {C, "d", D});
  Call("ds_map_add_map", {D, "c", C});
  Call("ds_map_clear", {C});
  EXPECT_EQ(Call("ds_exists", {C, 1}).Num(), 1);
  EXPECT_EQ(Call("ds_exists", {D, 1}).Num(), 0);
  EXPECT_EQ(Call("ds_map_size", {C}).Num(), 0);

  // A list that marks itself.
  Val S = Call("ds_list_create", {});
  Call("ds_list_add", {S, S});
  Call("ds_list_mark_as_list", {S, 0.0});
  Call("ds_list_destroy", {S});
  EXPECT_EQ(Call("ds_exists", {S, 2}).Num(), 0);
}

TEST_F(DsTest, CopiesAreShallowAndSelfCopyChangesNothing) {
  Val a = Call("ds_map_create", {});
  Call("ds_map_add", {a, "k", "v"});
  Call("ds_map_add", {a, 3, 4});
  Val b = Call("ds_map_create", {});
  Call("ds_map_add", {b, "old", 1});
  Call("ds_map_copy", {b, a});
  EXPECT_EQ(Call("ds_map_write", {b}).Text(), Call("ds_map_write", {a}).Text());
  Call("ds_map_copy", {a, a});
  EXPECT_EQ(Call("ds_map_size", {a}).Num(), 2);

  Val l = Call("ds_list_create", {});
  Call("ds_list_add", {l, 1, "two", 3});
  Call("ds_list_copy", {l, l});
  EXPECT_EQ(Call("ds_list_size", {l}).Num(), 3);
  Val l2 = Call("ds_list_create", {});
  Call("ds_list_copy", {l2, l});
  EXPECT_EQ(Call("ds_list_find_value", {l2, 1}).Text(), "two");
}

TEST_F(DsTest, ListPositionsAndGrowth) {
  Val l = Call("ds_list_create", {});
  Call("ds_list_set", {l, 5, "x"});
  EXPECT_EQ(Call("ds_list_size", {l}).Num(), 6);
  EXPECT_EQ(Call("ds_list_find_value", {l, 0.0}).Kind(), VALUE_REAL);
  EXPECT_EQ(Call("ds_list_find_value", {l, 6}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Call("ds_list_find_value", {l, -1}).Kind(), VALUE_UNDEFINED);

  Val l2 = Call("ds_list_create", {});
  Call("ds_list_add", {l2, 1, 2, 3});
  Call("ds_list_clear", {l2});
  Call("ds_list_set", {l2, 2, "x"});
  EXPECT_EQ(Call("ds_list_find_value", {l2, 0.0}).Kind(), VALUE_UNDEFINED);
  EXPECT_EQ(Call("ds_list_find_value", {l2, 1}).Kind(), VALUE_UNDEFINED);

  testing::internal::CaptureStdout();
  Call("ds_list_set", {l2, -1, "y"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "LIST " + std::to_string(static_cast<int>(l2.Num())) + " index is negative (-1)\n");
  EXPECT_EQ(CallBuiltIn("ds_list_set_post", {l2, -1, "y"}).error, "DS_LIST index is negative (-1)\n");

  Call("ds_list_insert", {l2, 3, "end"});
  Call("ds_list_insert", {l2, 5, "nowhere"});
  EXPECT_EQ(Call("ds_list_size", {l2}).Num(), 4);
  EXPECT_EQ(Call("ds_list_find_value", {l2, 3}).Text(), "end");
  EXPECT_EQ(Call("ds_list_set_post", {l2, 3, "new"}).Text(), "end");
  EXPECT_EQ(Call("ds_list_set_pre", {l2, 3, "pre"}).Text(), "pre");

  CDS_List list;
  RValue one = Real(1);
  for (int i = 0; i < 16; i++) list.Add(&one);
  EXPECT_EQ(list.m_Capacity, 16);
  list.Add(&one);
  EXPECT_EQ(list.m_Capacity, 32);
  while (list.m_Count < list.m_Capacity) list.Add(&one);
  while (list.m_Capacity <= 135) {
    list.Add(&one);
    while (list.m_Count < list.m_Capacity) list.Add(&one);
  }
  int cap = list.m_Capacity;
  list.Add(&one);
  EXPECT_EQ(list.m_Capacity, cap + cap / 8);
}

TEST_F(DsTest, SortShuffleAndArrays) {
  Val l = Call("ds_list_create", {});
  Call("ds_list_add", {l, 3, 1, 2});
  Call("ds_list_sort", {l, 1});
  EXPECT_EQ(Call("ds_list_find_value", {l, 0.0}).Num(), 1);
  Call("ds_list_sort", {l, 0.0});
  EXPECT_EQ(Call("ds_list_find_value", {l, 0.0}).Num(), 3);

  Val s = Call("ds_list_create", {});
  for (int i = 0; i < 50; i++) Call("ds_list_add", {s, i});
  Call("ds_list_shuffle", {s});
  double sum = 0;
  for (int i = 0; i < 50; i++) sum += Call("ds_list_find_value", {s, i}).Num();
  EXPECT_EQ(sum, 49 * 50 / 2);

  // A shuffle of n elements draws 16 n numbers from the script generator; an empty list none.
  Val three = Call("ds_list_create", {});
  Val empty = Call("ds_list_create", {});
  Call("ds_list_add", {three, 1, 2, 3});
  InitRandom(7);
  Call("ds_list_shuffle", {empty});
  Call("ds_list_shuffle", {three});
  uint32_t after = QZRandom();
  InitRandom(7);
  for (int i = 0; i < 48; i++) QZRandom(3);
  EXPECT_EQ(QZRandom(), after);

  Val m = Call("ds_map_create", {});
  EXPECT_EQ(Call("ds_map_keys_to_array", {m}).Kind(), VALUE_UNDEFINED);
  Call("ds_map_add", {m, "b", 10});
  Call("ds_map_add", {m, "abc", 20});
  Val keys = Call("ds_map_keys_to_array", {m});
  ASSERT_EQ(keys.Kind(), VALUE_ARRAY);
  ASSERT_EQ(keys.v.pRefArray->m_length, 2);
  EXPECT_STREQ(RValue_GetText(&keys.v.pRefArray->m_pArray[0]), "b");
  Val values = Call("ds_map_values_to_array", {m, keys});
  ASSERT_EQ(values.v.pRefArray->m_length, 4);
  EXPECT_EQ(values.v.pRefArray->m_pArray[3].val, 20);
  EXPECT_EQ(CallBuiltIn("ds_map_keys_to_array", {m, 5}).error, "expected array got number\n");
}

TEST_F(DsTest, RunnerSideHelpers) {
  int h = CreateDsMap(2, "id", 3.0, static_cast<const char*>(nullptr), "name", 0.0, "x");
  EXPECT_EQ(Call("ds_map_find_value", {h, "id"}).Num(), 3);
  EXPECT_EQ(Call("ds_map_find_value", {h, "name"}).Text(), "x");
  int k = CreateDsMap(2, "k", 1.0, static_cast<const char*>(nullptr), "k", 2.0, static_cast<const char*>(nullptr));
  EXPECT_EQ(Call("ds_map_find_value", {k, "k"}).Num(), 1);
  EXPECT_EQ(AddToDsMap(h, nullptr, 1.0), 0);
  EXPECT_EQ(AddToDsMap(h, "id", 9.0), 1);
  EXPECT_EQ(Call("ds_map_find_value", {h, "id"}).Num(), 3);
  EXPECT_EQ(AddBoolToDsMap(h, "flag", true), 1);
  EXPECT_EQ(Call("ds_map_find_value", {h, "flag"}).Kind(), VALUE_BOOL);
  EXPECT_EQ(AddToDsMap(99, "x", 1.0), 0);

  g_HTTP_AsyncLoad = h;
  FreeAllDataStructures();
  EXPECT_EQ(g_HTTP_AsyncLoad, -1);
  int live = 0;
  EXPECT_EQ(CountDsMapEntries(live), 0);
  EXPECT_EQ(live, mapnumb);
}

// The collector itself (marking and sweeping) is not built yet, so what is checked here is the
// part the containers own: a stored array keeps its reference and reads back, the container's
// proxy exists exactly while it holds collectable values, it is a container-kind object whose
// marking queues the stored array, and a detached proxy marks nothing of its former owner.
TEST_F(DsTest, CollectableValuesKeepAProxy) {
  Val l = Call("ds_list_create", {});
  CDS_List* list = DS_GetList(static_cast<int>(l.Num()));
  Call("ds_list_add", {l, 1, "text"});
  EXPECT_EQ(list->m_pProxy, nullptr);

  RefDynamicArrayOfRValue* array;
  {
    Val a;
    RValue element = Real(42);
    SET_RValue(&a.v, &element, nullptr, 0);
    array = a.v.pRefArray;
    Call("ds_list_add", {l, a});
  }
  ASSERT_NE(list->m_pProxy, nullptr);
  DS_GCProxy* proxy = list->m_pProxy;
  EXPECT_EQ(proxy->m_kind, OBJECT_KIND_CONTAINER);
  EXPECT_EQ(proxy->m_containerKind, DS_KIND_LIST);
  EXPECT_EQ(array->m_refCount, 1);  // only the list holds it now
  Val back = Call("ds_list_find_value", {l, 2});
  ASSERT_EQ(back.Kind(), VALUE_ARRAY);
  EXPECT_EQ(back.v.pRefArray->m_pArray[0].val, 42);

  QZObjectBase::ms_currentCounter++;
  g_IgnoreGen = true;
  int before = g_numGCRefs;
  EXPECT_TRUE(proxy->Mark4GC(nullptr, 0));
  bool queued = false;
  for (int i = before; i < g_numGCRefs; i++) queued |= g_pGCRefs[i].m_pObj == array;
  EXPECT_TRUE(queued);
  g_numGCRefs = before;

  Call("ds_list_clear", {l});
  EXPECT_EQ(list->m_pProxy, nullptr);
  EXPECT_EQ(proxy->m_containerKind, -1);
  QZObjectBase::ms_currentCounter++;
  g_IgnoreGen = true;
  before = g_numGCRefs;
  proxy->Mark4GC(nullptr, 0);
  for (int i = before; i < g_numGCRefs; i++) EXPECT_NE(g_pGCRefs[i].m_pObj, array);
  g_numGCRefs = before;
  proxy->Free(false);
}

}  // namespace
