// The per-step room updates: background and sprite element animation (per step and per second,
// one wrap correction per step), tile-map frame counters, layer scrolling (also while invisible),
// the legacy background slots, and nothing at all outside layer mode.
#include <gtest/gtest.h>

#include <cmath>

#include "RoomTestUtil.h"
#include "core/Timing.h"
#include "draw/Background.h"

using namespace roomtest;

namespace {

// Fixture with one layer on the running room and a 4-frame sprite; the game timer is fixed at 60
// fps, so a per-second speed moves speed/60 frames each step.
class RoomStepTest : public RoomFixture {
 protected:
  void SetUp() override {
    RoomFixture::SetUp();
    // Saves the global timer so TearDown can restore it after SetFrameRate changes it for this
    // test.
    m_savedTimer = g_GameTimer;
    g_GameTimer.SetFrameRate(60);
    m_layer = CLayerManager::AddLayer(Run_Room, 0, "layer");
    // The 4 frames set the wrap range that every animation case below relies on.
    m_sprite = AddSprite({0, 0, 7, 7}, 0, 0, 4);
  }
  void TearDown() override {
    g_GameTimer = m_savedTimer;
    // Resets the background table that the tilemap test adds tilesets to.
    Background_Init();
    RoomFixture::TearDown();
  }
  // Adds one background element to the fixture layer, showing the fixture sprite; the cases below
  // treat speedType 1 as frames per step and 0 as frames per second.
  CBackKQ2* AddBackground(float imageIndex, float speed, int speedType) {
    CLayerBackgroundElement* e = CLayerManager::GetNewBackgroundElement();
    e->m_pBackground = new CBackKQ2();
    e->m_pBackground->m_spriteIndex = m_sprite;
    e->m_pBackground->m_imageIndex = imageIndex;
    e->m_pBackground->m_imageSpeed = speed;
    e->m_pBackground->m_speedType = speedType;
    CLayerManager::AddNewElement(Run_Room, m_layer, e, false);
    return e->m_pBackground;
  }
  CTimingSource m_savedTimer;
  CLayer* m_layer = nullptr;
  int m_sprite = -1;
};

// One UpdateLayers call is one step. With 4 frames: 3.5+1 = 4.5 wraps to 0.5; 0.5+10 = 10.5 loses
// 4 only once, giving 6.5; 0.2-1 = -0.8 gains 4, giving 3.2; 30/60 adds 0.5 to 1.0.
TEST_F(RoomStepTest, BackgroundAnimationWrapsOncePerStep) {
  struct Case {
    float from, speed;
    int speedType;
    float to;
  } cases[] = {
      {3.5f, 1.0f, 1, 0.5f},    // past the last frame
      {0.5f, 10.0f, 1, 6.5f},   // 10.5: only one correction per step
      {0.2f, -1.0f, 1, 3.2f},   // below 0
      {1.0f, 30.0f, 0, 1.5f},   // 30 frames per second at 60 fps
  };
  std::vector<CBackKQ2*> backs;
  for (const Case& c : cases) backs.push_back(AddBackground(c.from, c.speed, c.speedType));
  Run_Room->UpdateLayers();
  for (size_t i = 0; i < backs.size(); ++i) EXPECT_NEAR(backs[i]->m_imageIndex, cases[i].to, 1e-5) << i;
}

TEST_F(RoomStepTest, SpriteElementsAnimateLikeBackgrounds) {
  CLayerSpriteElement* e = CLayerManager::GetNewSpriteElement();
  e->m_spriteIndex = m_sprite;
  e->m_imageIndex = 3.5f;
  e->m_imageSpeed = 1.0f;
  e->m_speedType = 1;
  CLayerManager::AddNewElement(Run_Room, m_layer, e, false);
  CLayerSpriteElement* missing = CLayerManager::GetNewSpriteElement();
  missing->m_spriteIndex = 99;  // no such sprite: 0 frames, no wrap
  missing->m_imageIndex = 3.5f;
  missing->m_speedType = 1;
  CLayerManager::AddNewElement(Run_Room, m_layer, missing, false);
  Run_Room->UpdateLayers();
  EXPECT_FLOAT_EQ(e->m_imageIndex, 0.5f);
  // One frame past 3.5 and no wrap, since a sprite with 0 frames gives no range to wrap into.
  EXPECT_FLOAT_EQ(missing->m_imageIndex, 4.5f);
  EXPECT_EQ(_GetSpriteFrames(m_sprite), 4);
  EXPECT_EQ(_GetSpriteFrames(-1), 0);
}

TEST_F(RoomStepTest, TilemapFrameAdvancesByTheTilesetFrameTime) {
  int tileset = Background_AddEmpty();
  Background_Data(tileset)->m_framesPerTile = 4;
  Background_Data(tileset)->m_frameTime = 100000;
  int untimed = Background_AddEmpty();  // no frame time: left alone, not NaN
  CLayerTilemapElement* map = CLayerManager::GetNewTilemapElement();
  map->m_tilesetIndex = tileset;
  map->m_frame = 3.9f;
  CLayerManager::AddNewElement(Run_Room, m_layer, map, false);
  CLayerTilemapElement* still = CLayerManager::GetNewTilemapElement();
  still->m_tilesetIndex = untimed;
  still->m_frame = 1.0f;
  CLayerManager::AddNewElement(Run_Room, m_layer, still, false);

  Run_Room->UpdateLayers();
  // The test expects 10/60 of a frame per step at 60 fps here, so 3.9 goes to about 4.067 and
  // wraps by framesPerTile (4) to about 0.067.
  EXPECT_NEAR(map->m_frame, 3.9 + 10.0 / 60.0 - 4.0, 1e-5);
  EXPECT_FLOAT_EQ(still->m_frame, 1.0f);
  // Starting from 0 checks the plain advance, with no wrap involved.
  map->m_frame = 0.0f;
  Run_Room->UpdateLayers();
  EXPECT_NEAR(map->m_frame, 10.0 / 60.0, 1e-6);
}

TEST_F(RoomStepTest, LayersScrollEvenWhileInvisible) {
  m_layer->m_hspeed = 1.5f;
  m_layer->m_vspeed = -2.0f;
  m_layer->m_visible = false;
  // Two steps: 1.5 × 2 = 3 and -2 × 2 = -4, even though the layer is hidden.
  Run_Room->UpdateLayers();
  Run_Room->UpdateLayers();
  EXPECT_FLOAT_EQ(m_layer->m_xoffset, 3.0f);
  EXPECT_FLOAT_EQ(m_layer->m_yoffset, -4.0f);
}

TEST_F(RoomStepTest, NothingMovesOutsideLayerMode) {
  // Clearing the flag the fixture sets leaves layer mode, so UpdateLayers moves neither the offset
  // nor the image index; TearDown restores the flag.
  g_isVesk = false;
  m_layer->m_hspeed = 1.5f;
  CBackKQ2* back = AddBackground(1.0f, 1.0f, 1);
  Run_Room->UpdateLayers();
  EXPECT_FLOAT_EQ(m_layer->m_xoffset, 0.0f);
  EXPECT_FLOAT_EQ(back->m_imageIndex, 1.0f);
}

TEST_F(RoomStepTest, ScrollBackgroundMovesEverySlotVisibleOrNot) {
  // ScrollBackground moves the legacy slots on its own, apart from UpdateLayers: slot 0 is visible
  // and slot 7 is not, yet after two calls they move by 2 × 2 = 4 and -0.5 × 2 = -1.
  Run_Room->m_pBackgrounds[0]->hspeed = 2.0f;
  Run_Room->m_pBackgrounds[0]->visible = true;
  Run_Room->m_pBackgrounds[7]->vspeed = -0.5f;
  Run_Room->ScrollBackground();
  Run_Room->ScrollBackground();
  EXPECT_FLOAT_EQ(Run_Room->m_pBackgrounds[0]->x, 4.0f);
  EXPECT_FLOAT_EQ(Run_Room->m_pBackgrounds[7]->y, -1.0f);
}

}  // namespace
