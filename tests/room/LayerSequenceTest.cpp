// The sequence element built-ins on a running room: creation by layer name, the transform setters,
// the play head's clamps and rewinds, wrong elements and missing ones, and which sequences a room
// plays.
#include <gtest/gtest.h>

#include "LayerFunctionCall.h"
#include "RoomTestUtil.h"
#include "room/Layer.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceTrack.h"
#include "sequence/TrackEval.h"
#include "support/ConsoleCapture.h"

using namespace roomtest;

namespace {

// Runs layer built-ins through LayerCaller on a room with one layer, "layer", and a 60-long
// sequence; m_element is the id that layer_sequence_create returned.
class LayerSequenceTest : public RoomFixture, public LayerCaller {
 protected:
  void SetUp() override {
    RoomFixture::SetUp();
    LayerFunctionsFirstIndex();
    g_fSuppressErrors = true;  // script errors come back as a record, not an exception
    // Also called in TearDown, so the sequence state is cleared on both sides of each test.
    FINALIZE_Sequence_Main();
    CLayerManager::m_nTargetRoom = -1;
    CLayerManager::AddLayer(Run_Room, 0, "layer");
    m_sequence = g_SequenceManager.GetNewSequence();
    m_sequence->m_length = 60;
    // The layer was added as "layer" but is asked for as "Layer", so the built-in's layer lookup
    // ignores case.
    m_element = Real("layer_sequence_create", {"Layer", 10, 20, m_sequence->m_id});
  }
  void TearDown() override {
    CLayerManager::CleanRoomLayerRuntimeData(Run_Room);
    FINALIZE_Sequence_Main();
    g_fSuppressErrors = false;
    FREE_RValue(&m_result);
    RoomFixture::TearDown();
  }
  // Follows the element's m_instanceIndex to its sequence instance; gives null when the element no
  // longer exists.
  CSequenceInstance* Instance() {
    auto* e = static_cast<CLayerSequenceElement*>(CLayerManager::GetElementFromID(Run_Room, static_cast<int>(m_element), nullptr));
    return e != nullptr ? g_SequenceManager.GetInstanceFromID(e->m_instanceIndex) : nullptr;
  }

  CSequence* m_sequence = nullptr;
  double m_element = -1;
};

TEST_F(LayerSequenceTest, CreatedOnALayerFoundByNameWithAPlayingInstance) {
  ASSERT_GE(m_element, 0);
  EXPECT_EQ(Real("layer_sequence_get_x", {m_element}), 10);
  EXPECT_EQ(Real("layer_sequence_get_y", {m_element}), 20);
  EXPECT_EQ(Real("layer_sequence_get_length", {m_element}), 60);
  ASSERT_NE(Instance(), nullptr);
  EXPECT_EQ(Call("layer_sequence_get_instance", {m_element}).pObj, Instance());
  EXPECT_EQ(Call("layer_sequence_get_sequence", {m_element}).pObj, m_sequence);
  // 99 is no sequence id, so the call returns -1 and, with errors suppressed, sets
  // Code_Error_Occured.
  EXPECT_EQ(Real("layer_sequence_create", {"layer", 0, 0, 99}), -1);  // no such sequence
  EXPECT_TRUE(Code_Error_Occured);
  EXPECT_EQ(Real("layer_sequence_create", {"nowhere", 0, 0, m_sequence->m_id}), -1);
  // A string is looked up by sequence name, and no sequence has one until SetName.
  EXPECT_EQ(Real("layer_sequence_create", {"layer", 1, 2, "seq"}), -1);  // by name: none has it
  m_sequence->SetName("seq");
  EXPECT_GE(Real("layer_sequence_create", {"layer", 1, 2, "seq"}), 0);
}

TEST_F(LayerSequenceTest, TransformSettersWriteTheirSequenceElementOnly) {
  struct Case {
    const char* setter;
    const char* getter;
  };
  const Case cases[] = {{"layer_sequence_x", "layer_sequence_get_x"},
                        {"layer_sequence_y", "layer_sequence_get_y"},
                        {"layer_sequence_angle", "layer_sequence_get_angle"},
                        {"layer_sequence_xscale", "layer_sequence_get_xscale"},
                        {"layer_sequence_yscale", "layer_sequence_get_yscale"}};
  for (const Case& c : cases) {
    // Each setter writes 3.5, and its paired getter must read it back.
    Call(c.setter, {m_element, 3.5});
    EXPECT_EQ(Real(c.getter, {m_element}), 3.5) << c.setter;
  }
  // On another kind of element: one console line, nothing changed.
  const double sprite = Real("layer_sprite_create", {"layer", 0, 0, 0});
  ConsoleCapture console;
  Call("layer_sequence_x", {sprite, 50});
  EXPECT_EQ(console.Count("layer_sequence_x() - invalid sequence element specified"), 1);
  EXPECT_EQ(Real("layer_sprite_get_x", {sprite}), 0);
  // layer_sequence_destroy removes whatever element has the id.
  Call("layer_sequence_destroy", {sprite});
  EXPECT_EQ(CLayerManager::GetElementFromID(Run_Room, static_cast<int>(sprite), nullptr), nullptr);
}

TEST_F(LayerSequenceTest, HeadPositionDirectionAndRewind) {
  struct Case {
    double value, head;
  };
  // The head is clamped to 0 through the length: 1000 gives 60, -5 gives 0, and 12.5 is kept. The
  // instance's last head follows each time.
  for (const Case& c : {Case{1000, 60}, Case{-5, 0}, Case{12.5, 12.5}}) {
    Call("layer_sequence_headpos", {m_element, c.value});
    EXPECT_EQ(Real("layer_sequence_get_headpos", {m_element}), c.head) << c.value;
    EXPECT_EQ(Instance()->m_lastHeadPosition, c.head);
  }
  // A direction of 0 counts as forward (1), and any negative value as -1.
  Call("layer_sequence_headdir", {m_element, 0});
  EXPECT_EQ(Real("layer_sequence_get_headdir", {m_element}), 1);
  Call("layer_sequence_headdir", {m_element, -0.5});
  EXPECT_EQ(Real("layer_sequence_get_headdir", {m_element}), -1);

  // Playing a finished instance while going backward rewinds it to 59, one before the length of
  // 60, and clears finished. Going forward, it rewinds to 0.
  Instance()->m_finished = true;
  Call("layer_sequence_play", {m_element});
  EXPECT_EQ(Real("layer_sequence_get_headpos", {m_element}), 59);
  EXPECT_EQ(Real("layer_sequence_is_finished", {m_element}), 0);
  Call("layer_sequence_headdir", {m_element, 1});
  Instance()->m_finished = true;
  Call("layer_sequence_play", {m_element});
  EXPECT_EQ(Real("layer_sequence_get_headpos", {m_element}), 0);

  Call("layer_sequence_pause", {m_element});
  EXPECT_EQ(Real("layer_sequence_is_paused", {m_element}), 1);
  Call("layer_sequence_speedscale", {m_element, 2});
  EXPECT_EQ(Real("layer_sequence_get_speedscale", {m_element}), 2);
}

TEST_F(LayerSequenceTest, MissingElementsAndPlayedSequences) {
  // Missing elements give defaults: a direction of 1 and an x of -1.
  EXPECT_EQ(Real("layer_sequence_get_headdir", {12345}), 1);
  EXPECT_EQ(Real("layer_sequence_get_x", {12345}), -1);
  EXPECT_EQ(Real("layer_sequence_exists", {"layer", m_element}), 1);
  EXPECT_EQ(Real("layer_sequence_exists", {"nowhere", m_element}), 0);

  Call("layer_sequence_pause", {m_element});
  EXPECT_EQ(Real("sequence_instance_exists", {m_sequence->m_id}), 1);  // paused still counts
  EXPECT_EQ(Real("sequence_instance_exists", {m_sequence->m_id + 1}), 0);
  Call("layer_sequence_destroy", {m_element});
  EXPECT_EQ(Real("sequence_instance_exists", {m_sequence->m_id}), 0);
}

TEST_F(LayerSequenceTest, APausedElementMovedByAScriptIsPlacedAtTheNextStep) {
  // A group track gives the instance an evaluation root whose lastHead shows whether an update
  // walked it.
  CSequenceBaseTrack* group = CreateSequenceTrack(eSTT_Group);
  m_sequence->AddTrack(group);
  g_SequenceManager.UpdateInstancesForRoom(Run_Room);  // sets the instance up
  Call("layer_sequence_pause", {m_element});
  g_SequenceManager.UpdateInstancesForRoom(Run_Room);
  const float head = Instance()->m_headPosition;
  // The script moves the paused element, which sets its change mask.
  Call("layer_sequence_x", {m_element, 40});
  Instance()->m_pEvalRoot->m_eval.lastHead = -1;  // so the walk shows whether it ran
  // The changed element is evaluated at the unchanged head and its mask is cleared. The next
  // update, with nothing changed and the element paused, leaves the sentinel at -1.
  g_SequenceManager.UpdateInstancesForRoom(Run_Room);
  EXPECT_EQ(Instance()->m_pEvalRoot->m_eval.lastHead, head);  // updated, the head left alone
  auto* e = static_cast<CLayerSequenceElement*>(CLayerManager::GetElementFromID(Run_Room, static_cast<int>(m_element), nullptr));
  EXPECT_EQ(e->m_changeMask, 0u);
  Instance()->m_pEvalRoot->m_eval.lastHead = -1;
  g_SequenceManager.UpdateInstancesForRoom(Run_Room);  // unchanged and paused: skipped
  EXPECT_EQ(Instance()->m_pEvalRoot->m_eval.lastHead, -1);
}

}  // namespace
