// Script properties of sequences, sequence instances, tracks and evaluation nodes through the
// accessors of their shared prototypes: list order of assigned tracks, moves between lists and
// refused cycles, clamps and refusals, names that choose the driven parameter. (These run before
// the data-file tests of this program: a loaded data file replaces the global container that
// keeps the classes' shared prototypes.)
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/Error.h"
#include "core/ScriptObject.h"
#include "core/ValueConversion.h"
#include "sequence/AnimCurve.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceTrack.h"
#include "sequence/TrackEval.h"
#include "sequence/TrackKeys.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"

using builtin_call::Errors;

namespace {

// Looks the name up on the object's shared prototype rather than on the object, so every object of
// a class reaches the same accessor cell; a missing name fails the test and still returns null.
RValue* Cell(QZObjectBase* obj, const char* name) {
  RValue* cell = obj->m_pPrototype->FindValue(name);
  EXPECT_NE(cell, nullptr) << name;
  return cell;
}

// Takes ownership of v and frees it after the setter runs, so callers pass freshly built values
// such as ObjectArray results and must not free them again.
void Set(QZObjectBase* obj, const char* name, RValue v, int index = ARRAY_INDEX_NO_INDEX) {
  SET_RValue_Property(Cell(obj, name), &v, obj, index);
  FREE_RValue(&v);
}
void SetReal(QZObjectBase* obj, const char* name, double d) {
  RValue v{};
  Result_Real(v, d);
  Set(obj, name, v);
}
// Starts from an undefined value so the getter writes into a value that owns nothing; the caller
// frees the result.
RValue Get(QZObjectBase* obj, const char* name, int index = ARRAY_INDEX_NO_INDEX) {
  RValue out{};
  out.kind = VALUE_UNDEFINED;
  GET_RValue_Property(&out, Cell(obj, name), obj, index);
  return out;
}
// Reads a property as a number and frees the temporary value the getter returned.
double GetReal(QZObjectBase* obj, const char* name) {
  RValue v = Get(obj, name);
  const double d = REAL_RValue(&v);
  FREE_RValue(&v);
  return d;
}

// Builds a script array whose elements refer to the given objects in argument order; an empty list
// gives an empty array.
RValue ObjectArray(std::initializer_list<QZObjectBase*> objects) {
  RValue v{};
  v.kind = VALUE_UNDEFINED;
  CreateArray(&v, 0);
  for (QZObjectBase* o : objects) {
    RValue e{};
    Result_Object(e, o);
    AddRValueToArray(&v, &e);
  }
  return v;
}

// A result that is not an array yields an empty list, so a refused or undefined read compares
// unequal to any expected objects instead of being read as an array.
std::vector<QZObjectBase*> Objects(const RValue& v) {
  std::vector<QZObjectBase*> out;
  if ((v.kind & MASK_KIND_RVALUE) != VALUE_ARRAY) return out;
  for (int i = 0; i < v.pRefArray->m_length; ++i) out.push_back(v.pRefArray->m_pArray[i].pObj);
  return out;
}

// The sequence manager is finalized before and after each test, so ids and objects from one test
// do not reach the next.
class SequenceProperties : public ::testing::Test {
 protected:
  void SetUp() override { FINALIZE_Sequence_Main(); }
  void TearDown() override { FINALIZE_Sequence_Main(); }
};

TEST_F(SequenceProperties, TrackListsKeepTheirOrderMoveAndRefuseCycles) {
  CSequence* s = g_SequenceManager.GetNewSequence();
  CSequenceBaseTrack* a = CreateSequenceTrack(eSTT_Group);
  CSequenceBaseTrack* b = CreateSequenceTrack(eSTT_Group);
  CSequenceBaseTrack* c = CreateSequenceTrack(eSTT_Group);
  Set(s, "tracks", ObjectArray({a, b, c}));
  RValue top = Get(s, "tracks");
  // A sequence's top-level list reads back reversed: assigned a, b, c it answers c, b, a, while a
  // track's own list below keeps the assigned order.
  EXPECT_EQ(Objects(top), (std::vector<QZObjectBase*>{c, b, a}));
  FREE_RValue(&top);

  CSequenceBaseTrack* parent = CreateSequenceTrack(eSTT_Group);
  Set(parent, "tracks", ObjectArray({a, b, c}));  // moved out of the sequence
  RValue sub = Get(parent, "tracks");
  EXPECT_EQ(Objects(sub), (std::vector<QZObjectBase*>{a, b, c}));
  FREE_RValue(&sub);
  // Assigning the tracks to another list re-parents them, and because all three left the sequence
  // its list becomes empty.
  EXPECT_EQ(a->m_pParent, parent);
  EXPECT_EQ(s->m_pTracks, nullptr);

  Errors errors;
  Set(a, "tracks", ObjectArray({parent}));  // parent would hold itself
  // The cycle is refused with the same message as a non-track entry, and a keeps no sub-tracks.
  EXPECT_TRUE(errors.Reported("Entry 0 in array passed to tracks property is not a track"));
  EXPECT_EQ(a->m_pSubTracks, nullptr);
  // Index 5 of the three-track list reports an out-of-range error; the returned value is still
  // freed.
  RValue none = Get(parent, "tracks", 5);
  EXPECT_TRUE(errors.Reported("trying to access index 5 from an array with 3 elements"));
  FREE_RValue(&none);
}

TEST_F(SequenceProperties, SequenceAndInstanceClampsAndRefusals) {
  CSequence* s = g_SequenceManager.GetNewSequence();
  s->m_length = 60;
  // A negative length clamps to zero; the length is then set back to 60 for the steps below.
  SetReal(s, "length", -5);
  EXPECT_EQ(s->m_length, 0);
  s->m_length = 60;
  ConsoleCapture console;
  // Loop mode 3 is out of range: it is refused with exactly one console line and the mode stays 0.
  SetReal(s, "loopmode", 3);
  EXPECT_EQ(console.Count("Trying to set loopmode property of sequence to out-of-bounds value 3.000000"), 1);
  EXPECT_EQ(s->m_playback, 0);

  CSequenceInstance* instance = g_SequenceManager.GetNewInstance();
  // The instance is tied to s by id first, so the head clamp uses s's length of 60.
  instance->m_sequenceIndex = s->m_id;
  // A head of 500 clamps to the length 60, and the last head position is set to the same value.
  SetReal(instance, "headPosition", 500);
  EXPECT_EQ(instance->m_headPosition, 60);
  EXPECT_EQ(instance->m_lastHeadPosition, 60);
  instance->m_headDirection = -1;
  // A direction of 0 is not stored; the earlier -1 remains.
  SetReal(instance, "headDirection", 0);
  EXPECT_EQ(instance->m_headDirection, -1);
  RValue curve{};
  Result_Object(curve, g_AnimCurveManager.GetNewCurve());
  // An animation curve object is refused for the sequence property with one console line.
  Set(instance, "sequence", curve);
  EXPECT_EQ(console.Count("sequence property - specified object is not a sequence"), 1);
  // An instance made directly by the manager, not placed by a room element, reports elementID -1.
  EXPECT_EQ(GetReal(instance, "elementID"), -1);
}

// The shared prototypes' toString runs the class's getters on the object it is called on: run on
// the prototype (a plain struct) they read past it.
TEST_F(SequenceProperties, ToStringReadsTheObjectsOwnProperties) {
  CSequence* s = g_SequenceManager.GetNewSequence();
  s->m_length = 60;
  CSequenceInstance* instance = g_SequenceManager.GetNewInstance();
  instance->m_headPosition = 12.5f;
  for (auto [obj, expected] : {std::pair<QZObjectBase*, const char*>{s, "length : 60"}, {instance, "headPosition : 12.5"}}) {
    RValue text{};
    text.kind = VALUE_UNDEFINED;
    // The object itself is passed as the instance pointer, so the getters read s's length and the
    // instance's head; each expected "name : value" pair only has to appear somewhere in the text.
    F_Shared_prototype_toString(text, reinterpret_cast<CInstance*>(obj), nullptr, 0, nullptr);
    EXPECT_NE(std::string(RValue_GetText(&text)).find(expected), std::string::npos) << RValue_GetText(&text);
    FREE_RValue(&text);
  }
}

TEST_F(SequenceProperties, TrackNamesChooseTheParameterAndTagsStaySingle) {
  CSequenceBaseTrack* t = CreateSequenceTrack(eSTT_Real);
  RValue name{};
  name.kind = VALUE_UNDEFINED;
  QZCreateString(&name, "IMAGE_ANGLE");
  // The name "IMAGE_ANGLE" selects the driven parameter, which the test expects to read back as
  // subType 8.
  Set(t, "name", name);
  EXPECT_EQ(GetReal(t, "subType"), 8);
  // Setting visible to 0 twice must leave a single tag, not two, and reading it back gives 0.
  SetReal(t, "visible", 0);
  SetReal(t, "visible", 0);
  EXPECT_EQ(t->m_pTags->m_numUsed, 1);
  EXPECT_EQ(GetReal(t, "visible"), 0);
  // Setting 1 removes the hidden state, so the track is visible again.
  SetReal(t, "visible", 1);
  EXPECT_TRUE(t->visible());
}

TEST_F(SequenceProperties, EvaluationNodeMatrixNeedsSixteenValues) {
  TrackEvalNode* node = new TrackEvalNode();
  // An identity matrix makes a refused write detectable: m[0] must still be 1 afterwards.
  node->m_eval.matrix.SetIdentity();
  RValue fifteen{};
  fifteen.kind = VALUE_UNDEFINED;
  CreateArray(&fifteen, 0);
  for (int i = 0; i < 15; ++i) {
    RValue e{};
    Result_Real(e, 2);
    AddRValueToArray(&fifteen, &e);
  }
  Errors errors;
  // Fifteen elements are refused; a matrix needs all sixteen.
  Set(node, "matrix", fifteen);
  EXPECT_TRUE(errors.Reported("Invalid array passed to matrix property"));
  EXPECT_EQ(node->m_eval.matrix.m[0], 1);
  // A packed colour number fills the add colour's channels; the test checks channels 0 and 3 at 1
  // and that the multiply colour's channel 1 still reads 1.
  SetReal(node, "coloradd", static_cast<double>(0xFF0000FFu));
  EXPECT_FLOAT_EQ(node->m_eval.colourAdd[0], 1);
  EXPECT_FLOAT_EQ(node->m_eval.colourAdd[3], 1);
  EXPECT_FLOAT_EQ(node->m_eval.colourMultiply[1], 1);
  // posx writes the translation slot m[12] of the node's matrix.
  SetReal(node, "posx", 7);
  EXPECT_FLOAT_EQ(node->m_eval.matrix.m[12], 7);
}

// Same as ObjectArray, but with numeric elements.
RValue RealArray(std::initializer_list<double> values) {
  RValue v{};
  v.kind = VALUE_UNDEFINED;
  CreateArray(&v, 0);
  for (double d : values) {
    RValue e{};
    Result_Real(e, d);
    AddRValueToArray(&v, &e);
  }
  return v;
}

TEST_F(SequenceProperties, PayloadColoursAlignmentsChannelsAndCurves) {
  auto* colour = static_cast<CColorTrackKey*>(NewTrackKey(eTrackKey_Colour));
  // A four-element channel array packs into m_colour, giving the same packed number used for
  // coloradd above.
  Set(colour, "colour", RealArray({1, 1, 0, 0}));
  EXPECT_EQ(colour->m_colour, 0xFF0000FFu);
  // The color spelling reads the channels back as an array, with elements 1 and 2 equal to the 1
  // and 0 written.
  RValue read = Get(colour, "color");
  ASSERT_EQ(read.kind & MASK_KIND_RVALUE, VALUE_ARRAY);
  EXPECT_EQ(read.pRefArray->m_pArray[1].val, 1);
  EXPECT_EQ(read.pRefArray->m_pArray[2].val, 0);
  FREE_RValue(&read);
  Errors errors;
  // Three elements are refused for color.
  Set(colour, "color", RealArray({1, 1, 0}));
  EXPECT_TRUE(errors.Reported("Invalid array passed to color property"));

  auto* text = static_cast<CTextTrackKey*>(NewTrackKey(eTrackKey_Text));
  // Vertical 2 and horizontal 1 combine as 0x201, the vertical value in the byte above the
  // horizontal one; alignmentH then reads back as an int32 1.
  SetReal(text, "alignmentV", 2);
  SetReal(text, "alignmentH", 1);
  EXPECT_EQ(text->m_alignment, 0x201);
  RValue h = Get(text, "alignmentH");
  EXPECT_EQ(h.kind & MASK_KIND_RVALUE, VALUE_INT32);
  EXPECT_EQ(h.v32, 1);

  Keyframe* key = new Keyframe(eTrackKey_Real);
  CTrackKeyBase* payloads[3];
  for (int i = 0; i < 3; ++i) {
    payloads[i] = NewTrackKey(eTrackKey_Real);
    payloads[i]->m_channel = (2 + i) % 3;  // 2, 0, 1
  }
  // Channels are assigned in payload order with channel numbers 2, 0, 1 and read back sorted by
  // channel: payloads[1], payloads[2], payloads[0].
  Set(key, "channels", ObjectArray({payloads[0], payloads[1], payloads[2]}));
  RValue channels = Get(key, "channels");
  EXPECT_EQ(Objects(channels), (std::vector<QZObjectBase*>{payloads[1], payloads[2], payloads[0]}));
  FREE_RValue(&channels);

  auto* real = static_cast<CRealTrackKey*>(payloads[0]);
  CAnimCurve* own = new CAnimCurve();  // not registered
  RValue curve{};
  Result_Object(curve, own);
  // Assigning a curve that the curve manager does not hold stores it as the key's embedded curve.
  Set(real, "curve", curve);
  EXPECT_EQ(real->m_pEmbeddedCurve, own);
  // Once value is set, the test expects curve to read -1.
  SetReal(real, "value", 3);
  EXPECT_EQ(GetReal(real, "curve"), -1);
}

}  // namespace

// A keyframe store's own "keyframes": read whole or by index, assigned whole in the array's order.
TEST_F(SequenceProperties, KeyframeStoreKeyframesProperty) {
  auto* store = new CKeyFrameStore(eTrackKey_Graphic);
  // Two keyframes at frames 0 and 5, each of length 1 with an empty channel map.
  ASSERT_TRUE(store->AddKeyframeCommon(0, 1, false, false, NewKeyChannelMap()));
  ASSERT_TRUE(store->AddKeyframeCommon(5, 1, false, false, NewKeyChannelMap()));
  Keyframe* first = store->m_pKeyframes[0];
  Keyframe* second = store->m_pKeyframes[1];
  // Looked up on the store itself, unlike Cell, which goes through the prototype.
  RValue* cell = store->FindValue("keyframes");
  ASSERT_NE(cell, nullptr);
  RValue out{};
  out.kind = VALUE_UNDEFINED;
  GET_RValue_Property(&out, cell, store, ARRAY_INDEX_NO_INDEX);
  EXPECT_EQ(Objects(out), (std::vector<QZObjectBase*>{first, second}));
  FREE_RValue(&out);
  // An index reads a single keyframe object rather than an array.
  GET_RValue_Property(&out, cell, store, 1);
  EXPECT_EQ(out.pObj, second);
  FREE_RValue(&out);

  // Assigned out of frame order, the order stays.
  RValue swapped = ObjectArray({second, first});
  SET_RValue_Property(cell, &swapped, store, ARRAY_INDEX_NO_INDEX);
  FREE_RValue(&swapped);
  EXPECT_EQ(store->m_pKeyframes[0], second);
  EXPECT_EQ(store->m_pKeyframes[1], first);

  Errors errors;
  RValue one = ObjectArray({first});
  // Assigning with an element index is refused, and both keyframes remain.
  SET_RValue_Property(cell, &one, store, 0);
  EXPECT_TRUE(errors.Reported("Can't currently set an individual element of the keyframes property"));
  EXPECT_EQ(store->m_numKeyframes, 2);
  FREE_RValue(&one);
  out.kind = VALUE_UNDEFINED;
  // Index 2 of two keyframes is out of range and reports an error.
  GET_RValue_Property(&out, cell, store, 2);
  EXPECT_TRUE(errors.Reported("trying to access index 2 from an array with 2 elements"));
  FREE_RValue(&out);
  RValue empty = ObjectArray({});
  // Assigning an empty array removes every keyframe.
  SET_RValue_Property(cell, &empty, store, ARRAY_INDEX_NO_INDEX);
  FREE_RValue(&empty);
  EXPECT_EQ(store->m_numKeyframes, 0);
}
