// Sequences and curves read by the real loader from data files written by tools/datafile: record
// order and corrections, text and bool words, misaligned keyframe blocks, refused records, the
// curve chunk read first, event binding at preparation, asset lookup, the room sequence layer,
// sprite_get_info of a sprite's own sequence, and the collector's view of registered sequences.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/GCThread.h"
#include "core/GarbageCollector.h"
#include "core/ObjectProperties.h"
#include "core/ValueConversion.h"
#include "datafile/DataFileWriter.h"
#include "datafile/Header.h"
#include "datafile/Rooms.h"
#include "datafile/Scripts.h"
#include "datafile/Sequences.h"
#include "datafile/Sprites.h"
#include "room/Layer.h"
#include "room/Room.h"
#include "sequence/AnimCurve.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceLoad.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceTrack.h"
#include "sequence/SpriteSequenceInfo.h"
#include "sequence/TrackKeys.h"
#include "sprite/Sprite.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"
#include "support/FakeGame.h"
#include "support/LoadedData.h"

using builtin_call::Call;
using builtin_call::CallNum;
using builtin_call::Str;

namespace {

// Builds a track record from its type word and name, leaving every other field at its default
// until the caller fills keyframes, sub-tracks or resources.
datafile::SeqTrack Track(const std::string& type, const std::string& name) {
  datafile::SeqTrack t;
  t.type = type;
  t.name = name;
  return t;
}

// A channel entry that carries only a channel number and an integer payload, which is all the
// bool, graphic and sprite-frame keys here need.
datafile::SeqChannel Value(int32_t channel, int32_t value) {
  datafile::SeqChannel c;
  c.channel = channel;
  c.value = value;
  return c;
}

// The length defaults to 1, so a key covers one frame unless the caller says otherwise; the
// channel list is moved in rather than copied.
datafile::SeqKeyframe Key(float frame, std::vector<datafile::SeqChannel> channels, float length = 1) {
  datafile::SeqKeyframe k;
  k.frame = frame;
  k.length = length;
  k.channels = std::move(channels);
  return k;
}

// Follows m_pNext n times from the head, so n of 0 gives the head itself; it returns nullptr when
// the list ends first.
CSequenceBaseTrack* Nth(CSequenceBaseTrack* first, int n) {
  while (first != nullptr && n-- > 0) first = first->m_pNext;
  return first;
}

// The keyframe is looked up through getKeyframes, which follows link tags to the last store in the
// chain, and the channel is cast unchecked, so T must be the payload class of that track type;
// nullptr comes back only when no keyframe has that index.
template <typename T>
T* Payload(CSequenceBaseTrack* track, int key, int channel = 0) {
  Keyframe* k = track->getKeyframes()->GetKeyframe(key);
  return k != nullptr ? static_cast<T*>(k->GetChannel(channel)) : nullptr;
}

// A missing member reads as -12345, a value no expectation here uses, so absence fails the
// equality check instead of passing as zero.
double Member(QZObjectBase* obj, const char* name) {
  RValue* v = obj->FindValue(name);
  return v != nullptr ? REAL_RValue(v) : -12345;
}

// When collection runs on a separate thread, the wait makes its frees visible before the caller
// checks live objects.
void CollectEverything() {
  DoGenerationalGC(4);
  if (g_pGCThread != nullptr) WaitForGCThread();
}

// Each test loads bytes built by File into loaded, with game as the host that supplies scripts.
class SequenceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // A do-nothing script under the name the data file's script entry, events and moments use, so
    // that name resolves to a function at load and preparation; "no_such_function" is left with
    // nothing to resolve to.
    auto noop = [](CInstance*, CInstance*, QZRValue& r, int, QZRValue**) -> QZRValue& { return r; };
    game.Script("kql_Script_scrA", noop);
  }

  // The main sequence: tracks A, B (with sub-tracks x, y) and C, event keys, pairs, moments.
  datafile::Sequence Main() {
    datafile::Sequence s;
    s.name = "seqA";
    s.length = 60;
    datafile::SeqChannel twoMessages;
    twoMessages.messages = {std::string("hello"), std::nullopt};
    // Written with the later frame first; once loaded, the store lists 59.9 at index 0 and the key
    // moved onto 60 at index 1.
    s.messageKeys = {Key(59.9999f, {twoMessages}, 5), Key(59.9f, {twoMessages}, 5)};
    datafile::SeqTrack a = Track("BoolTrack", "A");
    // One keyframe with payloads on channels 0 and 1, read back as values 0 and 1.
    a.keyframes = {Key(0, {Value(0, 0x100), Value(1, 0x101)})};
    datafile::SeqTrack b = Track("GroupTrack", "B");
    // Sub-tracks come back in reverse order, so y heads B's sub-track list.
    b.subTracks = {Track("GroupTrack", "x"), Track("GroupTrack", "y")};
    datafile::SeqTrack c = Track("TextTrack", "C");
    datafile::SeqChannel text;
    text.text = "words";
    text.wrap = 2;
    text.alignment = 0x0102;
    datafile::SeqChannel wrapped = text;
    wrapped.channel = 1;
    wrapped.wrap = 1;
    // Both channels share one text; the wrap of 2 on channel 0 reads back as 0, while channel 1's
    // wrap of 1 is kept.
    c.keyframes = {Key(0, {text, wrapped})};
    // Of the two resource slots, only the second holds a curve, one channel named "ch" with two
    // points, so the loaded track has one curve.
    c.resources = {std::nullopt, datafile::AnimCurve{"", {{"ch", 0, 16, {{0, 0}, {1, 1}}}}}};
    s.tracks = {a, b, c};
    // Events name their scripts by function name; the one naming no registered script stays
    // unbound after preparation.
    s.events = {{3, "kql_Script_scrA"}, {5, "no_such_function"}, {9, "kql_Script_scrA"}};
    datafile::SeqChannel moment;
    moment.momentCount = 3;  // one name follows all the same
    moment.moment = "kql_Script_scrA";
    datafile::SeqChannel second;
    // The second moment sits on channel 1 so the test can tell that reading resumed right after
    // the first record's single name.
    second.channel = 1;
    second.moment = "kql_Script_scrA";
    s.momentKeys = {Key(10, {moment, second})};
    return s;
  }

  // Chunks are written as header, optional sprite, scripts, sequences, one room and the two
  // curves; an empty optional in sequences is passed through to WriteSequences.
  datafile::Bytes File(std::vector<std::optional<datafile::Sequence>> sequences,
                       std::optional<datafile::SpriteEntry> sprite = std::nullopt) {
    datafile::Writer w;
    WriteHeader(w, datafile::Gen8Header{});
    if (sprite) WriteSprites(w, {*sprite});
    WriteScripts(w, {datafile::ScriptEntry{"kql_Script_scrA", 0}});
    WriteSequences(w, sequences);
    datafile::RoomEntry room;
    room.name = "rm";
    // A present but empty layer list; after loading, the room still has a layer named "Sequence"
    // holding the room's sequence elements.
    room.layers.emplace();
    // Only id 0 names a written sequence, so 9 and -1 yield no element.
    room.sequences = std::vector<int32_t>{0, 9, -1};
    WriteRooms(w, {room});
    // The curves come last in the file and are still read first.
    WriteAnimCurves(w, {datafile::AnimCurve{"curveA", {}}, datafile::AnimCurve{"curveB", {}}});
    return w.Finish();
  }

  FakeGame game;
  LoadedData loaded;
};

TEST_F(SequenceFile, RecordsReadInTheirDocumentedShape) {
  ASSERT_TRUE(loaded.Load(File({Main()}), &game));
  CSequence* s = g_SequenceManager.GetSequenceFromID(0);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->m_pName, "seqA");
  // Being marked as loaded from the data file is what makes sequence_destroy refuse to delete it.
  EXPECT_EQ(s->m_fromDataFile, 1);

  // Tracks and sub-tracks list from the last record to the first.
  EXPECT_STREQ(Nth(s->m_pTracks, 0)->m_pName, "C");
  EXPECT_STREQ(Nth(s->m_pTracks, 1)->m_pName, "B");
  EXPECT_STREQ(Nth(s->m_pTracks, 2)->m_pName, "A");
  EXPECT_STREQ(Nth(s->m_pTracks, 1)->m_pSubTracks->m_pName, "y");

  // Event keys just short of the end move onto it; all lose their length.
  const CKeyFrameStore* messages = s->m_pMessageEventKeyframes;
  ASSERT_EQ(messages->getKeyframeCount(), 2);
  EXPECT_FLOAT_EQ(messages->GetKeyframe(0)->m_key, 59.9f);
  EXPECT_EQ(messages->GetKeyframe(1)->m_key, 60.0f);
  EXPECT_EQ(messages->GetKeyframe(1)->m_length, 0.0f);
  auto* m = static_cast<CMessageEventKey*>(messages->GetKeyframe(1)->GetChannel(0));
  // The absent second message is kept as a null entry rather than dropped, so the count stays 2.
  ASSERT_EQ(m->m_numMessages, 2);
  EXPECT_STREQ(m->m_pMessages[0], "hello");
  EXPECT_EQ(m->m_pMessages[1], nullptr);

  CSequenceBaseTrack* a = Nth(s->m_pTracks, 2);
  EXPECT_EQ(Payload<CBoolTrackKey>(a, 0, 0)->m_value, 0);
  EXPECT_EQ(Payload<CBoolTrackKey>(a, 0, 1)->m_value, 1);
  CSequenceBaseTrack* c = Nth(s->m_pTracks, 0);
  auto* text = Payload<CTextTrackKey>(c, 0, 0);
  EXPECT_STREQ(text->m_pText, "words");
  // The wrap of 2 written for channel 0 is read back as 0.
  EXPECT_EQ(text->m_wrap, 0);
  EXPECT_EQ(text->AlignmentH(), 2);
  EXPECT_EQ(text->AlignmentV(), 1);
  EXPECT_EQ(Payload<CTextTrackKey>(c, 0, 1)->m_wrap, 1);
  // Only the "KQAnimCurve" resource holds a curve; it is registered after the chunk's two.
  ASSERT_EQ(c->m_numCurves, 1);
  // Curves in the chunk take ids 0 and 1 first, so the track's curve gets id 2.
  EXPECT_EQ(c->m_ppCurves[0]->m_id, 2);

  // The moment record with count 3 holds one name, and the next record reads right after it.
  const Keyframe* moment = s->m_pMomentEventKeyframes->GetKeyframe(0);
  ASSERT_NE(moment, nullptr);
  // A null here would mean the count-3 record was read as three names and the next record started
  // in the wrong place.
  ASSERT_NE(moment->GetChannel(1), nullptr);
  EXPECT_STREQ(static_cast<CMomentEventKey*>(moment->GetChannel(1))->m_pEvent, "kql_Script_scrA");
}

TEST_F(SequenceFile, PreparationBindsEventsAndMoments) {
  ASSERT_TRUE(loaded.Load(File({Main()}), &game));
  // Preparation runs after loading; it resolves event and moment names to function objects.
  ASSERT_TRUE(Sequence_Prepare());
  CSequence* s = g_SequenceManager.GetSequenceFromID(0);
  RValue* step = s->FindValue("event_step");
  ASSERT_NE(step, nullptr);
  EXPECT_EQ(RValue_Kind(step), VALUE_OBJECT);
  for (const char* unbound : {"event_step_end", "event_create", "event_broadcast_message"})
    EXPECT_EQ(REAL_RValue(s->FindValue(unbound)), -1) << unbound;
  auto* first = static_cast<CMomentEventKey*>(s->m_pMomentEventKeyframes->GetKeyframe(0)->FirstChannel());
  // Once bound, the moment key's name is cleared and its "event" member holds the function object
  // in its place.
  EXPECT_EQ(first->m_pEvent, nullptr);
  EXPECT_EQ(RValue_Kind(first->FindValue("event")), VALUE_OBJECT);
}

// Records are written as seqA, broken, last, shifted and runsOut, ids 0 to 4 in that order.
TEST_F(SequenceFile, DamagedRecordsAreRefusedAndTheNextStillLoads) {
  datafile::Sequence unknown = Main();
  unknown.name = "broken";
  unknown.tracks.push_back(Track("NoSuchTrack", "bad"));
  datafile::Sequence last;
  last.name = "last";
  datafile::Sequence shifted;
  shifted.name = "shifted";
  shifted.misalign = 1;  // the record, and so its keyframe block, starts off a multiple of 4
  datafile::SeqTrack g = Track("GraphicTrack", "g");
  g.keyframes = {Key(0, {Value(0, 42)})};
  shifted.tracks = {g};
  datafile::Sequence runsOut;
  runsOut.name = "runsOut";
  datafile::Bytes bytes = File({Main(), unknown, last, shifted, runsOut});
  // The last record claims far more tracks than its chunk holds.
  const size_t seqn = datafile::FindChunk(bytes, "SEQN");
  const uint32_t record = datafile::ReadU32(bytes, seqn + 8 + 4 * 4);
  const uint32_t huge = 0x7FFFFFFF;
  std::memcpy(&bytes[record + 36], &huge, 4);

  // Captures the loader's console output so each refusal message can be counted.
  ConsoleCapture console;
  ASSERT_TRUE(loaded.Load(bytes, &game));
  EXPECT_TRUE(Sequence_Exists(0));
  // The record with an unknown track type is refused whole, and its id is left empty.
  EXPECT_FALSE(Sequence_Exists(1));
  EXPECT_EQ(console.Count("(\"broken\") could not be read"), 1);
  // The refused record does not shift later ids: "last" keeps id 2.
  EXPECT_EQ(Sequence_Find("last"), 2);
  CSequence* s = g_SequenceManager.GetSequenceFromID(3);
  ASSERT_NE(s, nullptr);
  // The misaligned record still loads, and its graphic payload of 42 arrives intact.
  EXPECT_EQ(Payload<CGraphicTrackKey>(s->m_pTracks, 0)->m_spriteIndex, 42);
  EXPECT_FALSE(Sequence_Exists(4));
  EXPECT_EQ(console.Count("(\"runsOut\") could not be read"), 1);
}

// The sprite carries an unnamed sequence of its own: a message key at frame 1, and a graphic track
// whose sprite-frames sub-track has keys at frames 0 and 2.
TEST_F(SequenceFile, AssetsRoomsAndSpriteInfo) {
  datafile::SpriteEntry sprite;
  sprite.name = "sprSeq";
  datafile::Sequence own;
  own.length = 4;
  datafile::SeqChannel say;
  say.messages = {std::string("a"), std::string("b")};
  own.messageKeys = {Key(1, {say})};
  datafile::SeqTrack frames = Track("SpriteFramesTrack", "frames");
  frames.keyframes = {Key(0, {Value(0, 0)}), Key(2, {Value(0, 1)})};
  datafile::SeqTrack graphic = Track("GraphicTrack", "graphic");
  graphic.subTracks = {frames};
  own.tracks = {graphic};
  // The sequence's x origin becomes the sprite's x origin.
  own.xorigin = 16;
  sprite.sequenceRecord = own;
  datafile::Sequence second;
  second.name = "seqB";
  ASSERT_TRUE(loaded.Load(File({Main(), second}, sprite), &game));

  EXPECT_EQ(CallNum("asset_get_index", {Str("seqB")}), 1);
  EXPECT_EQ(CallNum("asset_get_type", {Str("seqB")}), 11);
  EXPECT_EQ(CallNum("asset_get_index", {Str("curveB")}), 1);
  EXPECT_EQ(CallNum("asset_get_type", {Str("curveB")}), 12);

  // Of the list 0, 9, -1 only sequence 0 exists.
  CRoom* room = Room_Data(0);
  ASSERT_NE(room, nullptr);
  const CLayer* layer = room->m_Layers.m_pFirst;
  // Skips unnamed layers as well as those with other names until it reaches the one named
  // "Sequence".
  while (layer != nullptr && (layer->m_pName == nullptr || std::strcmp(layer->m_pName, "Sequence") != 0))
    layer = layer->m_pNext;
  ASSERT_NE(layer, nullptr);
  // One element, since only the first of 0, 9 and -1 names a sequence that exists.
  ASSERT_EQ(layer->m_elements.m_Count, 1);
  EXPECT_EQ(static_cast<const CLayerSequenceElement*>(layer->m_elements.m_pFirst)->m_sequenceIndex, 0);

  // What sprite_get_info adds for the sprite's sequence (the built-in table may lack the sprite
  // family when another suite of this program filled it first).
  const CSprite* spr = Sprite_Data(0);
  ASSERT_NE(spr->m_pSequence, nullptr);
  EXPECT_EQ(spr->m_xOrigin, 16);
  RValue info{};
  info.kind = VALUE_UNDEFINED;
  // The result is built as an ordinary struct, attached to info, then constructed as a generic
  // object before SpriteSequence_AddInfo adds the sequence members to it.
  QZObjectBase* obj = QZObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
  Result_Object(info, obj);
  JS_GenericObjectConstructor(info, nullptr, nullptr, 0, nullptr);
  SpriteSequence_AddInfo(spr->m_pSequence, obj);
  RValue* messages = info.pObj->FindValue("messages");
  ASSERT_NE(messages, nullptr);
  ASSERT_EQ(RValue_Kind(messages), VALUE_ARRAY);
  ASSERT_EQ(messages->pRefArray->m_length, 2);
  // Each message becomes its own object holding its text and the frame of its key.
  EXPECT_STREQ(RValue_GetText(messages->pRefArray->m_pArray[1].pObj->FindValue("message")), "b");
  EXPECT_EQ(Member(messages->pRefArray->m_pArray[1].pObj, "frame"), 1);
  RValue* frameInfo = info.pObj->FindValue("frame_info");
  ASSERT_NE(frameInfo, nullptr);
  ASSERT_EQ(frameInfo->pRefArray->m_length, 2);
  EXPECT_EQ(Member(frameInfo->pRefArray->m_pArray[1].pObj, "frame"), 2);
  // frame_info has an entry for each sprite-frames key; the second key, at frame 2, has payload 1,
  // which appears as image_index.
  EXPECT_EQ(Member(frameInfo->pRefArray->m_pArray[1].pObj, "image_index"), 1);
  // Releasing info also releases the struct it holds.
  FREE_RValue(&info);
}

TEST_F(SequenceFile, RegisteredSequencesLiveUntilFreed) {
  ASSERT_TRUE(loaded.Load(File({Main()}), &game));
  CSequence* s = g_SequenceManager.GetSequenceFromID(0);
  // The track id and curve pointer are kept before the free, because the sequence is not read
  // again after FreeSequence.
  const int trackId = s->m_pTracks->m_trackID;
  CAnimCurve* owned = s->m_pTracks->m_ppCurves[0];
  CollectEverything();
  CollectEverything();
  ASSERT_NE(g_SequenceManager.m_trackMap.Find(trackId), nullptr);
  // While the sequence is registered, collection frees neither its tracks nor the curve its track
  // owns.
  EXPECT_TRUE(g_AnimCurveManager.IsLiveCurve(owned));
  // The track list is still intact and in the same order after two collections.
  EXPECT_STREQ(Nth(s->m_pTracks, 0)->m_pName, "C");

  g_SequenceManager.FreeSequence(s);
  CollectEverything();
  CollectEverything();
  // Once the sequence is freed and a collection has run, its track is gone from the track map and
  // its curve is no longer live.
  EXPECT_EQ(g_SequenceManager.m_trackMap.Find(trackId), nullptr);
  EXPECT_FALSE(g_AnimCurveManager.IsLiveCurve(owned));
  EXPECT_TRUE(AnimCurve_Exists(0));  // the chunk's curves stay
}

}  // namespace
