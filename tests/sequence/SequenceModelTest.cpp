// The sequence object model built by hand: change stamps, sub-track order, link chains (cut when
// cyclic), the registry's slots, the object list of a sequence, and the instances a sequence
// spawns along each path through its track tree.
#include <gtest/gtest.h>

#include <vector>

#include "core/MemoryManager.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceTrack.h"
#include "sequence/SequenceWorld.h"
#include "sequence/TrackKeys.h"

namespace {

// Clearing the sequence state before and after each test makes ids start at 0 and keeps what one
// test builds from reaching the next.
class SequenceModel : public ::testing::Test {
 protected:
  void SetUp() override { FINALIZE_Sequence_Main(); }
  void TearDown() override { FINALIZE_Sequence_Main(); }
};

// The instances sequences spawn, in a running room.
using SequenceSpawning = SequenceWorld;

// A keyframe at frame holding one payload per channel.
template <typename Key>
Key* AddKey(CSequenceBaseTrack* track, float frame, int channel = 0) {
  // The payload kind comes from the track's own type, so Key must be that track's payload class
  // for the cast to hold.
  auto* payload = static_cast<Key*>(NewTrackKey(track->m_type));
  payload->m_channel = channel;
  CKeyFrameStore* store = track->getKeyframeStore();
  // Frames are compared exactly; whole frame numbers keep that comparison reliable, and a payload
  // on a second channel at an existing frame joins that keyframe instead of starting another.
  Keyframe* existing = nullptr;
  for (int i = 0; i < store->getKeyframeCount(); ++i)
    if (store->GetKeyframe(i)->m_key == frame) existing = store->GetKeyframe(i);
  if (existing != nullptr) {
    existing->m_pChannels->Insert(channel, payload);
  } else {
    KeyChannelMap* map = NewKeyChannelMap();
    map->Insert(channel, payload);
    // New keyframes are one frame long, and a refused add fails the test at this line.
    EXPECT_TRUE(store->AddKeyframeCommon(frame, 1, false, false, map));
  }
  return payload;
}

// One keyframe per object at frames 0, 1, 2 and so on, all on channel 0; for example {3, 7} puts
// object 3 at frame 0 and object 7 at frame 1.
CSequenceBaseTrack* InstanceTrack(std::initializer_list<int> objects) {
  CSequenceBaseTrack* t = CreateSequenceTrack(eSTT_Instance);
  float frame = 0;
  for (int object : objects) AddKey<CInstanceTrackKey>(t, frame++)->m_objectIndex = object;
  return t;
}

TEST_F(SequenceModel, ANewObjectIsDirtyBelowItsBirthStamp) {
  g_CurrSeqObjChangeIndex = 100;
  CSequenceBaseTrack* t = CreateSequenceTrack(eSTT_Group);
  // A new object takes the current stamp and advances the global one, so with 100 it gets 100 and
  // the counter becomes 101.
  EXPECT_EQ(t->m_changeIndex, 100);
  // IsDirty holds only for a stamp below the object's own stamp.
  EXPECT_TRUE(t->IsDirty(99));
  EXPECT_FALSE(t->IsDirty(100));
  EXPECT_EQ(g_CurrSeqObjChangeIndex, 101);

  // A store raises its stamp from a keyframe changed after it.
  CSequenceBaseTrack* g = CreateSequenceTrack(eSTT_Graphic);
  AddKey<CGraphicTrackKey>(g, 0);
  CKeyFrameStore* store = g->getKeyframeStore();
  const int stamp = store->m_changeIndex;
  EXPECT_FALSE(store->IsDirty(stamp));
  // Signalling a change on a keyframe raises its store's stamp above the one taken before.
  store->GetKeyframe(0)->SignalChange();
  EXPECT_TRUE(store->IsDirty(stamp));
}

TEST_F(SequenceModel, SubTracksListLastAddedFirst) {
  CSequenceBaseTrack* parent = CreateSequenceTrack(eSTT_Group);
  CSequenceBaseTrack* a = CreateSequenceTrack(eSTT_Group);
  CSequenceBaseTrack* b = CreateSequenceTrack(eSTT_Group);
  CSequenceBaseTrack* c = CreateSequenceTrack(eSTT_Group);
  for (CSequenceBaseTrack* t : {a, b, c}) parent->AddTrack(t);
  // AddTrack puts each new track at the head, so after a, b, c the list reads c, b, a, while the
  // tail pointer stays on a.
  EXPECT_EQ(parent->m_pSubTracks, c);
  EXPECT_EQ(parent->m_pLastSubTrack, a);
  EXPECT_EQ(c->m_pNext, b);
  EXPECT_EQ(b->m_pNext, a);
  EXPECT_EQ(a->m_pNext, nullptr);
  EXPECT_EQ(c->m_pPrev, nullptr);
  EXPECT_EQ(a->m_pParent, parent);
  EXPECT_EQ(CreateSequenceTrack(12), nullptr);  // not a track type
}

TEST_F(SequenceModel, LinkChainsEndAtTheLastStoreAndCyclesAreCut) {
  CSequenceBaseTrack* a = CreateSequenceTrack(eSTT_Graphic);
  CSequenceBaseTrack* b = CreateSequenceTrack(eSTT_Graphic);
  CSequenceBaseTrack* c = CreateSequenceTrack(eSTT_Graphic);
  a->AddTag(new TagLink(b->m_trackID));
  b->AddTag(new TagLink(c->m_trackID));
  // The chain is followed through both links, and a ends up reading c's own store.
  EXPECT_EQ(a->getKeyframes(), c->getKeyframeStore());

  CSequenceBaseTrack* lost = CreateSequenceTrack(eSTT_Graphic);
  lost->AddTag(new TagLink(999999));
  // A link to an unknown id finds no track, and the track falls back to its own store.
  EXPECT_EQ(lost->getLinkedTrack(), nullptr);
  EXPECT_EQ(lost->getKeyframes(), lost->getKeyframeStore());

  c->AddTag(new TagLink(a->m_trackID));  // a -> b -> c -> a
  // In a cyclic chain, the lookup still returns a store rather than looping.
  EXPECT_NE(a->getKeyframes(), nullptr);

  CSequenceBaseTrack* plain = CreateSequenceTrack(eSTT_Group);
  EXPECT_TRUE(plain->visible() && plain->enabled());
  plain->AddTag(new TrackTag(eTrackTag_Disable));
  EXPECT_TRUE(plain->visible());
  // A disable tag turns off enabled but leaves visible unchanged.
  EXPECT_FALSE(plain->enabled());
  EXPECT_EQ(plain->getKeyframeCount(), 0);
}

TEST_F(SequenceModel, RegistrySlotsDoubleAndAreReused) {
  CSequence* s[3];
  for (CSequence*& x : s) x = g_SequenceManager.GetNewSequence();
  // Three sequences leave the table four slots long.
  EXPECT_EQ(g_SequenceManager.m_sequenceTableLength, 4);
  EXPECT_EQ(s[2]->m_id, 2);
  g_SequenceManager.FreeSequence(s[1]);
  EXPECT_FALSE(Sequence_Exists(1));
  // A freed id is handed out again by the next request.
  EXPECT_EQ(g_SequenceManager.GetNewSequence()->m_id, 1);
  s[0]->SetName("intro");
  EXPECT_EQ(Sequence_Find("intro"), 0);
  EXPECT_STREQ(Sequence_Name(0), "intro");
  // An id with no sequence has no name.
  EXPECT_EQ(Sequence_Name(9), nullptr);
}

TEST_F(SequenceModel, ObjectIdsAreListedOnceInFirstMetOrder) {
  CSequence* s = g_SequenceManager.GetNewSequence();
  s->AddTrack(InstanceTrack({3, 7}));
  // AddTrack puts this track at the head, so its 3 is met first; the 3 repeated in the other track
  // is not listed again.
  s->AddTrack(InstanceTrack({3}));  // listed first
  int count = 0;
  int* ids = s->GetObjectIDs(count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(ids[0], 3);
  EXPECT_EQ(ids[1], 7);
  // The caller owns the returned array and frees it through MemoryManager.
  MemoryManager::Free(ids);
}

TEST_F(SequenceSpawning, ANestedSequenceSpawnsOnEachPathAndCleanUpDestroysOwnedInstances) {
  CSequence* inner = g_SequenceManager.GetNewSequence();
  inner->AddTrack(InstanceTrack({5}));
  CSequence* outer = g_SequenceManager.GetNewSequence();
  CSequenceBaseTrack* nest = CreateSequenceTrack(eSTT_Sequence);
  AddKey<CSequenceTrackKey>(nest, 0)->m_sequence = inner->m_id;
  AddKey<CSequenceTrackKey>(nest, 10)->m_sequence = inner->m_id;
  // Frames 0 and 10 both play inner, and each key is a separate path that spawns its own instance
  // of object 5; the key at frame 20 names outer itself and is skipped.
  AddKey<CSequenceTrackKey>(nest, 20)->m_sequence = outer->m_id;  // nests itself: cut
  outer->AddTrack(nest);

  CSequenceInstance* instance = g_SequenceManager.GetNewInstance();
  instance->m_sequenceIndex = outer->m_id;
  {
    // The scope pushes outer onto the sequence stack and pops it on exit, which leaves the stack
    // count at 0.
    SeqStackScope scope(outer);
    instance->SetupInstances(outer->m_pTracks, -1, -1, Layer()->m_id);
    // A second pass finds every key has its instance.
    instance->SetupInstances(outer->m_pTracks, -1, -1, Layer()->m_id);
  }
  EXPECT_EQ(g_SeqStack.m_count, 0);
  EXPECT_EQ(Spawned(), 2u);
  EXPECT_EQ(InstancesOf(5).size(), 2u);

  g_SequenceManager.FreeInstance(instance);
  // Freeing the sequence instance destroys only the two instances it spawned.
  EXPECT_EQ(Destroyed(), 2u);
  EXPECT_EQ(Spawned(), 0u);
}

TEST_F(SequenceSpawning, OverridesReplaceTheKeysInstance) {
  const int game = Add(1)->i_id;  // an instance the game made

  CSequence* s = g_SequenceManager.GetNewSequence();
  s->AddTrack(InstanceTrack({5}));
  CSequenceInstance* byInstance = g_SequenceManager.GetNewInstance();
  CSequenceInstance* byObject = g_SequenceManager.GetNewInstance();
  {
    SeqStackScope scope(s);
    // The first call is made before any update; here the key for object 5 is bound to the game's
    // existing instance.
    byInstance->SetupInstances(s->m_pTracks, 5, game, -1);  // before the first update
    byObject->SetupInstances(s->m_pTracks, -3, 6, -1);   // every object becomes object 6
    // The later calls with the layer id are the passes that actually create whatever has not yet
    // been bound.
    byInstance->SetupInstances(s->m_pTracks, -1, -1, Layer()->m_id);
    byObject->SetupInstances(s->m_pTracks, -1, -1, Layer()->m_id);
  }
  // The two are the game's instance, which was already counted, and one new instance of object 6;
  // object 5 itself never spawns.
  EXPECT_EQ(Spawned(), 2u);  // the game's and a new instance of object 6
  EXPECT_EQ(InstancesOf(6).size(), 1u);
  EXPECT_EQ(InstancesOf(5).size(), 0u);
  g_SequenceManager.FreeInstance(byInstance);
  // Freeing byInstance destroys nothing, because the instance it used was made by the game.
  EXPECT_EQ(Destroyed(), 0u);  // not the sequence's
  g_SequenceManager.FreeInstance(byObject);
  EXPECT_EQ(Destroyed(), 1u);
  // The game's object 1 instance survives both frees.
  EXPECT_EQ(InstancesOf(1).size(), 1u);
}

}  // namespace
