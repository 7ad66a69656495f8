// Sequence elements drawn on the hidden GL window after the step's playback: the image a graphic
// track shows, the place of the sprite's origin, a clip mask that shows its subject only where
// its mask drew, leaving the render states as they were, and wrapped text cut at its frame.
#include <gtest/gtest.h>

#include <vector>

#include "RoomDrawFixture.h"
#include "draw/GraphicsState.h"
#include "draw/Primitives.h"
#include "draw/TextFont.h"
#include "render/GL.h"
#include "render/RenderStateManager.h"
#include "room/Layer.h"
#include "room/RoomDrawLayers.h"
#include "room/SequenceClip.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceBase.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceTrack.h"
#include "sequence/TrackEval.h"
#include "sequence/TrackKeys.h"

using namespace roomdraw;

namespace {

constexpr uint32_t kFrames[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFFFFFFFFu};  // red, green, blue, white
constexpr uint32_t kBlack = 0xFF000000u;

class SequenceDrawTest : public RoomDrawTest {
 protected:
  void SetUp() override {
    RoomDrawTest::SetUp();
    FINALIZE_Sequence_Main();
    m_layer = CLayerManager::AddLayer(Run_Room, 0, "seq");
    m_sequence = g_SequenceManager.GetNewSequence();
    m_sequence->m_length = 60;
    m_sequence->m_playback = 1;
    m_sequence->m_playbackSpeed = 0;  // the head stays where a test puts it
    // The room as the view shows it, for the sprites' culling.
    g_roomExtents[0] = 0;
    g_roomExtents[1] = 0;
    g_roomExtents[2] = GLFrame::kW;
    g_roomExtents[3] = GLFrame::kH;
    g_transRoomExtentsDirty = true;
  }
  void TearDown() override {
    CLayerManager::CleanRoomLayerRuntimeData(Run_Room);
    FINALIZE_Sequence_Main();
    RoomDrawTest::TearDown();
  }

  // A sprite of frames solid frames of w x h (frame i coloured kFrames[i]), origin (ox, oy).
  int FrameSprite(int frames, int w, int h, int ox, int oy) {
    const int index = AddSprite({0, 0, static_cast<float>(w - 1), static_cast<float>(h - 1)}, ox, oy, frames);
    CSprite* s = Sprite_Data(index);
    s->m_numTextures = frames;
    s->m_pTextures = new int32_t[static_cast<size_t>(frames)];
    for (int i = 0; i < frames; ++i) s->m_pTextures[i] = SolidTexture(w, h, kFrames[i % 4]);
    s->m_maxRadius = w + h;
    return index;
  }
  // A graphic track showing the sprite from frame `at` for `length` frames.
  CSequenceBaseTrack* GraphicTrack(int sprite, float at, float length) {
    CSequenceBaseTrack* t = CreateSequenceTrack(eSTT_Graphic);
    auto* key = static_cast<CGraphicTrackKey*>(NewTrackKey(eTrackKey_Graphic));
    key->m_channel = 0;
    key->m_spriteIndex = sprite;
    KeyChannelMap* map = NewKeyChannelMap();
    map->Insert(0, key);
    EXPECT_TRUE(t->getKeyframeStore()->AddKeyframeCommon(at, length, false, false, map));
    return t;
  }
  // A real parameter track of the built-in parameter, one value per channel over the whole sequence.
  static CSequenceBaseTrack* ParameterTrack(int builtin, std::vector<float> values) {
    auto* t = static_cast<CSequenceParameterTrack*>(CreateSequenceTrack(eSTT_Real));
    t->m_builtinName = builtin;
    KeyChannelMap* map = NewKeyChannelMap();
    for (size_t c = 0; c < values.size(); ++c) {
      auto* value = static_cast<CRealTrackKey*>(NewTrackKey(eTrackKey_Real));
      value->m_channel = static_cast<int32_t>(c);
      value->m_value = values[c];
      map->Insert(value->m_channel, value);
    }
    EXPECT_TRUE(t->getKeyframeStore()->AddKeyframeCommon(0, 60, false, false, map));
    return t;
  }
  // Places the sequence at (x, y), plays one step with the head at head and draws the room.
  CLayerSequenceElement* PlayAndDraw(float x, float y, float head) {
    auto* element = CLayerManager::GetNewSequenceElement();
    element->m_sequenceIndex = m_sequence->m_id;
    element->m_x = x;
    element->m_y = y;
    CLayerManager::AddNewElement(Run_Room, m_layer, element, true);
    g_SequenceManager.GetInstanceFromID(element->m_instanceIndex)->m_headPosition = head;
    g_SequenceManager.UpdateInstancesForRoom(Run_Room);
    ClearScreen();
    tagQZRECT rect = Screen();
    DrawRoomLayers(&rect);
    return element;
  }
  static void ClearScreen() { Graphics::Clear(kBlack, 1.0f, 0, static_cast<eClearFlags>(eClear_Colour | eClear_DepthStencil)); }

  CLayer* m_layer = nullptr;
  CSequence* m_sequence = nullptr;
};

TEST_F(SequenceDrawTest, AGraphicTrackShowsTheImageTheHeadReached) {
  const int sprite = FrameSprite(4, 8, 8, 0, 0);
  Sprite_Data(sprite)->m_playbackSpeedType = 1;  // two images a game frame
  Sprite_Data(sprite)->m_playbackSpeed = 2;
  CSequenceBaseTrack* track = GraphicTrack(sprite, 10, 20);
  m_sequence->AddTrack(track);
  CLayerSequenceElement* element = PlayAndDraw(50, 50, 12.5f);
  EXPECT_EQ(RGB(GLFrame::Pixel(53, 53)), RGB(kFrames[1]));

  // An image index on the node wins, held to the last frame.
  track->AddTrack(ParameterTrack(eBT_ImageIndex, {7}));
  g_SequenceManager.GetInstanceFromID(element->m_instanceIndex)->m_pEvalRoot->m_eval.lastHead = -1;  // evaluate again
  g_SequenceManager.UpdateInstancesForRoom(Run_Room);
  ClearScreen();
  tagQZRECT rect = Screen();
  DrawRoomLayers(&rect);
  EXPECT_EQ(RGB(GLFrame::Pixel(53, 53)), RGB(kFrames[3]));
}

TEST_F(SequenceDrawTest, TheSpriteOriginLandsOnTheElementPosition) {
  m_sequence->AddTrack(GraphicTrack(FrameSprite(1, 32, 32, 16, 16), 0, 60));
  PlayAndDraw(100, 100, 5);
  EXPECT_EQ(RGB(GLFrame::Pixel(84, 84)), RGB(kFrames[0]));
  EXPECT_EQ(RGB(GLFrame::Pixel(115, 115)), RGB(kFrames[0]));
  EXPECT_EQ(RGB(GLFrame::Pixel(83, 90)), RGB(kBlack));
  EXPECT_EQ(RGB(GLFrame::Pixel(116, 90)), RGB(kBlack));
}

TEST_F(SequenceDrawTest, ElementsMovedTurnedAndScaledDrawInOneBatch) {
  // A 16 x 8 sprite moved 20 right by its track, in three elements: plain, turned a quarter
  // counter-clockwise at twice the length, and plain again lower down.
  CSequenceBaseTrack* track = GraphicTrack(FrameSprite(1, 16, 8, 0, 0), 0, 60);
  track->AddTrack(ParameterTrack(eBT_Position, {20, 0}));
  m_sequence->AddTrack(track);
  auto place = [&](float x, float y, float angle, float xscale) {
    auto* element = CLayerManager::GetNewSequenceElement();
    element->m_sequenceIndex = m_sequence->m_id;
    element->m_x = x;
    element->m_y = y;
    element->m_angle = angle;
    element->m_xscale = xscale;
    CLayerManager::AddNewElement(Run_Room, m_layer, element, true);
    g_SequenceManager.GetInstanceFromID(element->m_instanceIndex)->m_headPosition = 5;
  };
  place(40, 40, 0, 1);
  place(100, 120, 90, 2);
  place(40, 200, 0, 1);
  g_SequenceManager.UpdateInstancesForRoom(Run_Room);
  ClearScreen();
  Graphics::Flush();
  const uint64_t callsBefore = g_GLDrawCalls;
  tagQZRECT rect = Screen();
  DrawRoomLayers(&rect);
  Graphics::Flush();
  EXPECT_EQ(g_GLDrawCalls - callsBefore, 1u) << "no element ends the batch";

  struct Probe {
    int x, y;
    bool drawn;
  };
  for (const Probe& p : {Probe{62, 42, true}, {74, 46, true}, {58, 44, false}, {78, 44, false}, {62, 50, false},
                         // turned: the frame's x runs up the screen, doubled, from 20 x 2 above y 120
                         {104, 50, true}, {101, 78, true}, {107, 50, true}, {104, 82, false}, {104, 46, false},
                         {110, 60, false}, {98, 60, false},
                         {62, 202, true}, {74, 206, true}, {58, 204, false}})
    EXPECT_EQ(RGB(GLFrame::Pixel(p.x, p.y)), RGB(p.drawn ? kFrames[0] : kBlack)) << p.x << "," << p.y;
}

TEST_F(SequenceDrawTest, AClipMaskShowsItsSubjectOnlyInsideItsMaskAndRestoresTheStates) {
  // The mask: a 40 x 40 disc (alpha 0 outside); the subject: the whole screen in blue.
  const int disc = AddSprite({0, 0, 39, 39}, 0, 0);
  Sprite_Data(disc)->m_numTextures = 1;
  Sprite_Data(disc)->m_pTextures = new int32_t[1]{Texture(40, 40, [](int x, int y) {
    return (x - 20) * (x - 20) + (y - 20) * (y - 20) < 400 ? 0xFFFFFFFFu : 0x00000000u;
  })};
  Sprite_Data(disc)->m_maxRadius = 80;
  const int screen = AddSprite({0, 0, GLFrame::kW - 1.0f, GLFrame::kH - 1.0f}, 0, 0);
  Sprite_Data(screen)->m_numTextures = 1;
  Sprite_Data(screen)->m_pTextures = new int32_t[1]{SolidTexture(GLFrame::kW, GLFrame::kH, kFrames[2])};
  Sprite_Data(screen)->m_maxRadius = GLFrame::kW + GLFrame::kH;

  CSequenceBaseTrack* clip = CreateSequenceTrack(eSTT_ClipMask);
  CSequenceBaseTrack* mask = CreateSequenceTrack(eSTT_ClipMask_Mask);
  CSequenceBaseTrack* subject = CreateSequenceTrack(eSTT_ClipMask_Subject);
  mask->AddTrack(GraphicTrack(disc, 0, 60));
  subject->AddTrack(GraphicTrack(screen, 0, 60));
  clip->AddTrack(subject);
  clip->AddTrack(mask);
  m_sequence->AddTrack(clip);

  constexpr eRenderState kStates[] = {eRS_StencilRef,        eRS_StencilEnable, eRS_StencilFunc,
                                      eRS_StencilPass,       eRS_ColourWriteEnable, eRS_ZWriteEnable,
                                      eRS_AlphaTestEnable,   eRS_AlphaRef,      eRS_AlphaFunc};
  uint32_t before[9];
  for (int i = 0; i < 9; ++i) before[i] = g_States.GetRenderState(kStates[i]);
  PlayAndDraw(0, 0, 5);
  Graphics::Flush();
  EXPECT_EQ(RGB(GLFrame::Pixel(20, 20)), RGB(kFrames[2]));  // inside the disc
  EXPECT_EQ(RGB(GLFrame::Pixel(2, 2)), RGB(kBlack));         // in the mask's box, outside the disc
  EXPECT_EQ(RGB(GLFrame::Pixel(300, 300)), RGB(kBlack));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(g_States.GetRenderState(kStates[i]), before[i]) << kStates[i];
  EXPECT_EQ(SequenceClip_Depth(), 0);
}

// Font 0 of the text test: characters 10 wide, lines 10 high, each line drawn as a solid box of its
// width in the draw colour.
class BoxFont : public CTextFont {
 public:
  int TextWidth(const uint32_t* s, float) override { return 10 * qzwcslen(s); }
  float TextWidthN(const uint32_t*, int n, float) override { return 10.0f * static_cast<float>(n); }
  int TextHeight() override { return 10; }
  int GetShift(uint32_t) override { return 10; }
  int GetLineHeight() const override { return 10; }
  float GetScaleX() const override { return 1; }
  float GetScaleY() const override { return 1; }
  void Draw_String(float, float, const uint32_t*, uint32_t, float) override {}
  void Draw_String_IDEstyle(float x, float y, const uint32_t* s, uint32_t colour, float, float, float, float,
                            float) override {
    GR_Draw_Rectangle_Ext(x, y, x + static_cast<float>(TextWidth(s, 0)), y + 10, colour, colour, colour, colour,
                          false);
  }
  void Draw_String_Transformed(float, float, const uint32_t*, float, float, float, uint32_t, float) override {}
  void Draw_String_Color(float, float, const uint32_t*, uint32_t, uint32_t, uint32_t, uint32_t, float) override {}
  void Draw_String_Transformed_Color(float, float, const uint32_t*, float, float, float, uint32_t, uint32_t, uint32_t,
                                     uint32_t, float) override {}
};

TEST_F(SequenceDrawTest, WrappedTextTallerThanItsFrameIsCutBelowIt) {
  static BoxFont font;
  const TextFontHooks saved = g_TextFontHooks;
  g_TextFontHooks.fontData = [](int index) -> CTextFont* { return index == 0 ? &font : nullptr; };
  // Four lines (40 high) in a frame of 100 x 20, at (50, 50): the clip box reaches y 21.
  CSequenceBaseTrack* track = CreateSequenceTrack(eSTT_Text);
  auto* key = static_cast<CTextTrackKey*>(NewTrackKey(eTrackKey_Text));
  key->m_channel = 0;
  key->m_pText = SequenceStrDup("aaaa\naaaa\naaaa\naaaa");
  key->m_wrap = 1;
  key->m_fontIndex = 0;
  KeyChannelMap* map = NewKeyChannelMap();
  map->Insert(0, key);
  ASSERT_TRUE(track->getKeyframeStore()->AddKeyframeCommon(0, 60, false, false, map));
  track->AddTrack(ParameterTrack(eBT_FrameSize, {100, 20}));
  m_sequence->AddTrack(track);
  PlayAndDraw(50, 50, 5);
  Graphics::Flush();
  EXPECT_NE(RGB(GLFrame::Pixel(55, 55)), RGB(kBlack));
  EXPECT_NE(RGB(GLFrame::Pixel(55, 70)), RGB(kBlack)) << "row 20 of the text lies inside the box";
  EXPECT_EQ(RGB(GLFrame::Pixel(55, 72)), RGB(kBlack));
  EXPECT_EQ(RGB(GLFrame::Pixel(55, 85)), RGB(kBlack));
  EXPECT_EQ(SequenceClip_Depth(), 0);

  // Unwrapped text is never cut.
  key->m_wrap = 0;
  ClearScreen();
  tagQZRECT rect = Screen();
  DrawRoomLayers(&rect);
  Graphics::Flush();
  EXPECT_NE(RGB(GLFrame::Pixel(55, 85)), RGB(kBlack));
  g_TextFontHooks = saved;
}

}  // namespace
