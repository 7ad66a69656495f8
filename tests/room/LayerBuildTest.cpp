// Layer records of the room chunk: layer order, element order and ids, every layer type's
// payload, effect descriptions, id watermarks and the pools the layers come from.
#include <gtest/gtest.h>

#include "RoomTestUtil.h"

using namespace roomtest;
using datafile::EffectParam;
using datafile::LayerAsset;
using datafile::RoomEntry;
using datafile::RoomLayer;

namespace {

// Fixture that loads a room made only of the given layer records and returns the loaded room, so
// each test only has to state its layers.
class LayerBuildTest : public RoomFixture {
 protected:
  // A failed load is recorded as a test failure but does not stop the test, so the ASSERTs that
  // follow on the returned room decide whether it goes on.
  CRoom* LoadLayers(std::vector<RoomLayer> layers) {
    RoomEntry r;
    r.name = "rm";
    r.layers = std::move(layers);
    EXPECT_TRUE(LoadRoom(r));
    return Loaded();
  }
};

// Builds a bare layer record named "L" plus the id (id 9 gives "L9", which a later test reads
// back). Every other field keeps its record default.
RoomLayer Layer(int id, int type, int depth) {
  RoomLayer l;
  l.name = "L" + std::to_string(id);
  l.id = id;
  l.type = type;
  l.depth = depth;
  return l;
}

// The records come in as ids 3, 1, 2 with depths 200, 100, 100 and are listed as 1, 2, 3. The
// lower depth sorts first, and the two layers at depth 100 keep the order they were read in.
TEST_F(LayerBuildTest, LayersAreInDepthOrderEqualDepthsInReadingOrder) {
  CRoom* room = LoadLayers({Layer(3, datafile::kLayerInstances, 200), Layer(1, datafile::kLayerInstances, 100),
                            Layer(2, datafile::kLayerInstances, 100)});
  EXPECT_EQ(LayerIds(room), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(IsLayerListInOrder(room));
  // Each id resolves to the layer carrying that same id, so the id lookup agrees with the sorted
  // list.
  for (int id : {1, 2, 3}) EXPECT_EQ(CLayerManager::GetLayerFromID(room, id)->m_id, id);
  // Names point into the data file; lookups ignore case.
  EXPECT_TRUE(MemoryInWad(CLayerManager::GetLayerFromID(room, 2)->m_pName));
  // The lower-case "l2" finds the layer named "L2".
  EXPECT_EQ(CLayerManager::GetLayerFromName(room, "l2"), CLayerManager::GetLayerFromID(room, 2));
}

TEST_F(LayerBuildTest, InstanceElementsAreInReverseOrderWithIdsInReadingOrder) {
  RoomLayer l = Layer(7, datafile::kLayerInstances, 0);
  // The record lists instance 100001 before 100002.
  l.instances = {100001, 100002};
  CRoom* room = LoadLayers({l});
  CLayer* layer = CLayerManager::GetLayerFromID(room, 7);
  // The element list holds the instances in the opposite order to the record.
  EXPECT_EQ(InstanceIds(layer), (std::vector<int>{100002, 100001}));
  std::vector<int> ids = ElementIds(layer);
  ASSERT_EQ(ids.size(), 2u);
  // ids[0] belongs to 100002's element because it is first in the list, so element ids ascend in
  // record order even though the list is reversed.
  EXPECT_EQ(ids[1] + 1, ids[0]);  // the element for 100001 was made first
  EXPECT_EQ(CLayerManager::GetLayerIDForInstance(room, 100001), 7);
  CLayerInstanceElement* e = *room->m_InstanceElementLookup.Find(100002);
  // No instance exists while the room is only loaded, so the element knows just the instance id
  // and points at nothing.
  EXPECT_EQ(e->m_pInstance, nullptr);
  // Checks that building the reversed list did not link it into a cycle.
  EXPECT_FALSE(ElementsHaveLoop(&layer->m_elements));
}

// One layer for each payload kind, plus three that must yield no element: a tile map whose tileset
// is -1, a layer of type 5, and an asset layer with empty lists.
TEST_F(LayerBuildTest, PayloadsOfEveryLayerType) {
  RoomLayer bg = Layer(1, datafile::kLayerBackground, 10);
  bg.background.sprite = 4;
  bg.background.htiled = true;
  bg.background.stretch = true;
  // Traced through the checks below, the top byte 0x80 becomes the alpha 128/255 and the low three
  // bytes 0xFF0000 become the blend.
  bg.background.colour = 0x80FF0000;
  bg.background.imageIndex = 2.5f;
  bg.background.imageSpeed = 0.5f;
  bg.background.speedType = 1;

  RoomLayer assets = Layer(2, datafile::kLayerAssets, 20);
  datafile::RoomTile tile;
  tile.x = 3;
  tile.y = 4;
  tile.index = 6;
  tile.xo = 16;
  tile.w = 8;
  tile.colour = 0xFF00FF00;
  LayerAsset sprite;
  sprite.name = "spr";
  sprite.index = 9;
  sprite.position = 1.5f;
  sprite.rotation = 45.0f;
  LayerAsset sequence;
  sequence.name = "seq";
  sequence.index = 2;
  sequence.speed = 2.0f;
  sequence.position = 3.0f;
  assets.tiles = std::vector<datafile::RoomTile>{tile};
  assets.sprites = std::vector<LayerAsset>{sprite};
  assets.sequences = std::vector<LayerAsset>{sequence};

  RoomLayer map = Layer(3, datafile::kLayerTilemap, 30);
  map.tileset = 5;
  map.mapWidth = 2;
  map.mapHeight = 2;
  map.cells = {1, 2, 0x10000003, 4};
  RoomLayer noMap = Layer(4, datafile::kLayerTilemap, 40);
  noMap.tileset = -1;
  RoomLayer nothing = Layer(5, 5, 50);
  RoomLayer noLists = Layer(6, datafile::kLayerAssets, 60);

  CRoom* room = LoadLayers({bg, assets, map, noMap, nothing, noLists});
  // All six layers are created, including the three that get no element.
  ASSERT_EQ(room->m_Layers.m_Count, 6);

  CLayer* l1 = CLayerManager::GetLayerFromID(room, 1);
  ASSERT_EQ(l1->m_elements.m_Count, 1);
  // A background layer gets a single background element that shares the layer's own name pointer.
  auto* b = static_cast<CLayerBackgroundElement*>(l1->m_elements.m_pFirst);
  ASSERT_EQ(b->m_type, eLayerElementType_Background);
  EXPECT_EQ(b->m_pName, l1->m_pName);
  EXPECT_EQ(b->m_pBackground->m_spriteIndex, 4);
  EXPECT_TRUE(b->m_pBackground->m_htiled);
  // Fields the record leaves unset keep their defaults: vtiled stays false and xscale stays 1.
  EXPECT_FALSE(b->m_pBackground->m_vtiled);
  EXPECT_TRUE(b->m_pBackground->m_stretch);
  EXPECT_EQ(b->m_pBackground->m_blend, 0xFF0000);
  EXPECT_FLOAT_EQ(b->m_pBackground->m_alpha, 128.0f / 255.0f);
  EXPECT_EQ(b->m_pBackground->m_xscale, 1.0f);
  EXPECT_EQ(b->m_pBackground->m_imageIndex, 2.5f);
  EXPECT_EQ(b->m_pBackground->m_speedType, 1);

  // Assets: sequences first, then sprites, then tiles.
  CLayer* l2 = CLayerManager::GetLayerFromID(room, 2);
  // Each of the three lists holds one entry, so the layer gets exactly three elements.
  ASSERT_EQ(l2->m_elements.m_Count, 3);
  auto* seq = static_cast<CLayerSequenceElement*>(l2->m_elements.m_pFirst);
  auto* spr = static_cast<CLayerSpriteElement*>(seq->m_pNext);
  auto* til = static_cast<CLayerTileElement*>(spr->m_pNext);
  ASSERT_EQ(seq->m_type, eLayerElementType_Sequence);
  ASSERT_EQ(spr->m_type, eLayerElementType_Sprite);
  ASSERT_EQ(til->m_type, eLayerElementType_Tile);
  EXPECT_STREQ(seq->m_pName, "seq");
  EXPECT_EQ(seq->m_sequenceIndex, 2);
  EXPECT_EQ(seq->m_speedScale, 2.0f);
  EXPECT_EQ(seq->m_headPosition, 3.0f);
  // A sequence element is built with no instance attached, so its instance index is -1.
  EXPECT_EQ(seq->m_instanceIndex, -1);
  EXPECT_STREQ(spr->m_pName, "spr");
  EXPECT_EQ(spr->m_spriteIndex, 9);
  // The asset's single position value feeds both the sprite's image index and its sequence
  // position, 1.5 in each.
  EXPECT_EQ(spr->m_imageIndex, 1.5f);
  EXPECT_EQ(spr->m_sequencePos, 1.5f);
  EXPECT_EQ(spr->m_angle, 45.0f);
  // Tiles carry no name, so their name pointer is null; a tile starts out visible.
  EXPECT_EQ(til->m_pName, nullptr);
  EXPECT_EQ(til->m_tileVisible, 1);
  EXPECT_EQ(til->m_x, 3.0f);
  EXPECT_EQ(til->m_y, 4.0f);
  EXPECT_EQ(til->m_spriteIndex, 6);
  EXPECT_EQ(til->m_xo, 16);
  EXPECT_EQ(til->m_width, 8);
  // The tile colour 0xFF00FF00 splits the same way as the background colour: blend 0x00FF00 and
  // full alpha 1.0.
  EXPECT_EQ(til->m_blend, 0x00FF00u);
  EXPECT_EQ(til->m_alpha, 1.0f);
  // Element lookup by name ignores case, so "SPR" finds the sprite named "spr".
  EXPECT_EQ(CLayerManager::GetElementFromName(room, "SPR", nullptr), spr);

  // Tile map cells are used in place.
  CLayer* l3 = CLayerManager::GetLayerFromID(room, 3);
  ASSERT_EQ(l3->m_elements.m_Count, 1);
  auto* tm = static_cast<CLayerTilemapElement*>(l3->m_elements.m_pFirst);
  EXPECT_EQ(tm->m_tilesetIndex, 5);
  EXPECT_EQ(tm->m_mapWidth, 2);
  // The tile data points into the data file rather than at a copy. Cell 2 therefore reads back its
  // raw word 0x10000003, and the mask 0x7FFFFFFF is kept as a separate field.
  EXPECT_TRUE(MemoryInWad(tm->m_pTiledata));
  EXPECT_EQ(tm->m_pTiledata[2], 0x10000003u);
  EXPECT_EQ(tm->m_tiledataMask, 0x7FFFFFFFu);
  EXPECT_EQ(tm->m_pName, l3->m_pName);

  // A tileset of -1 gives no tile map element, and layers 5 and 6 have nothing to build from.
  EXPECT_EQ(CLayerManager::GetLayerFromID(room, 4)->m_elements.m_Count, 0);
  EXPECT_EQ(CLayerManager::GetLayerFromID(room, 5)->m_elements.m_Count, 0);
  EXPECT_EQ(CLayerManager::GetLayerFromID(room, 6)->m_elements.m_Count, 0);
}

// Layer 1 is an instance layer that carries an effect, layer 2 is an effect layer, and layer 3 has
// no effect at all.
TEST_F(LayerBuildTest, EffectDescriptions) {
  RoomLayer fx = Layer(1, datafile::kLayerInstances, 0);
  fx.effectType = "_filter_tint";
  // Six parameter records: g_Amount appears twice, g_Skipped has no value, and types 0, 1 and 2
  // are mixed.
  fx.effectParams = {
      EffectParam{0, "g_Amount", std::string("0.5")},
      EffectParam{1, "g_Colour", std::string("#FF0000FF")},
      EffectParam{0, "g_Amount", std::string("2")},
      EffectParam{2, "g_Texture", std::string("noise.png")},
      EffectParam{0, "g_Skipped", std::nullopt},
      EffectParam{2, "g_Label", std::string("hello")},
  };
  RoomLayer effectLayer = Layer(2, datafile::kLayerEffect, 10);
  effectLayer.effectType = "_filter_blur";
  effectLayer.effectEnabled = false;
  RoomLayer plain = Layer(3, datafile::kLayerInstances, 20);
  CRoom* room = LoadLayers({fx, effectLayer, plain});

  CLayerEffectInfo* info = CLayerManager::GetLayerFromID(room, 1)->m_pEffectInfo;
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->m_pName, "_filter_tint");
  // Unlike layer names, the effect name is copied out of the data file.
  EXPECT_FALSE(MemoryInWad(info->m_pName));
  // An effect on a layer that is not an effect layer applies to that layer only; on the effect
  // layer below the same flag is 0.
  EXPECT_EQ(info->m_bAffectsSingleLayerOnly, 1);
  // Six records become three parameters. Both g_Amount values merge into one float parameter of
  // count 2 (0.5, then 2), and a single string parameter holding "hello" remains.
  ASSERT_EQ(info->m_numParams, 3);
  EXPECT_STREQ(info->m_pParams[0].m_pName, "g_Amount");
  EXPECT_EQ(info->m_pParams[0].m_type, eLayerEffectParam_Float);
  ASSERT_EQ(info->m_pParams[0].m_count, 2);
  EXPECT_EQ(static_cast<float*>(info->m_pParams[0].m_pData)[0], 0.5f);
  EXPECT_EQ(static_cast<float*>(info->m_pParams[0].m_pData)[1], 2.0f);
  EXPECT_STREQ(info->m_pParams[1].m_pName, "g_Colour");
  // The text "#FF0000FF" becomes four floats, read back as 1, 0, 0, 1.
  ASSERT_EQ(info->m_pParams[1].m_count, 4);
  const float* colour = static_cast<float*>(info->m_pParams[1].m_pData);
  EXPECT_EQ(colour[0], 1.0f);
  EXPECT_EQ(colour[1], 0.0f);
  EXPECT_EQ(colour[2], 0.0f);
  EXPECT_EQ(colour[3], 1.0f);
  EXPECT_EQ(info->m_pParams[2].m_type, eLayerEffectParam_String);
  ASSERT_EQ(info->m_pParams[2].m_count, 1);
  EXPECT_STREQ(static_cast<char**>(info->m_pParams[2].m_pData)[0], "hello");

  // A deep copy owns its own texts and values.
  CLayerEffectInfo copy(*info);
  EXPECT_NE(copy.m_pParams[2].m_pData, info->m_pParams[2].m_pData);
  EXPECT_STREQ(static_cast<char**>(copy.m_pParams[2].m_pData)[0], "hello");
  EXPECT_EQ(static_cast<float*>(copy.m_pParams[1].m_pData)[3], 1.0f);

  CLayer* l2 = CLayerManager::GetLayerFromID(room, 2);
  ASSERT_NE(l2->m_pEffectInfo, nullptr);
  EXPECT_EQ(l2->m_pEffectInfo->m_bAffectsSingleLayerOnly, 0);
  // A record with the effect disabled clears both the current enabled flag and the pending one.
  EXPECT_EQ(l2->m_effectEnabled, 0);
  EXPECT_EQ(l2->m_effectToBeEnabled, 0);
  EXPECT_EQ(CLayerManager::GetLayerFromID(room, 3)->m_pEffectInfo, nullptr);

  int size = 0, count = 0;
  // File type 1 maps to a float parameter of four 4-byte values; type 2 maps to a string parameter
  // of one 8-byte entry.
  EXPECT_EQ(ConvertFileEffectParamType(1, &size, &count), eLayerEffectParam_Float);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(ConvertFileEffectParamType(2, &size, &count), eLayerEffectParam_String);
  EXPECT_EQ(size, 8);
  EXPECT_EQ(count, 1);
}

// Ids 120 and 7 are read in that order; the watermark is the highest id, 120, not the last one
// read.
TEST_F(LayerBuildTest, RunTimeIdsFollowTheWatermarkAndElementIdsAreNeverReused) {
  LoadLayers({Layer(120, datafile::kLayerInstances, 0), Layer(7, datafile::kLayerInstances, 5)});
  EXPECT_EQ(CLayerManager::m_LayerIDWatermark, 120);
  // Layers made at run time take the watermark plus one (121, then 122 for the dynamic layer), and
  // their names are not kept in the data file.
  CLayer* first = CLayerManager::AddLayer(Run_Room, 0, "made");
  EXPECT_EQ(first->m_id, 121);
  EXPECT_FALSE(MemoryInWad(first->m_pName));
  EXPECT_EQ(CLayerManager::AddDynamicLayer(Run_Room, 3)->m_id, 122);

  int a = CLayerManager::AddNewElement(Run_Room, first, CLayerManager::GetNewSpriteElement(), false);
  int b = CLayerManager::AddNewElement(Run_Room, first, CLayerManager::GetNewSpriteElement(), false);
  EXPECT_EQ(b, a + 1);
  // Removing element b does not free its id: the next element gets b + 1.
  CLayerManager::RemoveElement(Run_Room, b, false, false);
  EXPECT_EQ(CLayerManager::AddNewElement(Run_Room, first, CLayerManager::GetNewSpriteElement(), false), b + 1);
}

// Even an empty layer list leaves the layer manager initialised.
TEST_F(LayerBuildTest, AnEmptyLayerListAddsNoLayer) {
  CRoom* room = LoadLayers({});
  EXPECT_TRUE(CLayerManager::m_bInitialised);
  EXPECT_EQ(room->m_Layers.m_Count, 0);
}

TEST_F(LayerBuildTest, PoolsRefillByDoublingAndHandBackDefaults) {
  // Drain the sprite pool completely, then watch the refills.
  std::vector<CLayerSpriteElement*> taken;
  while (CLayerManager::m_SpriteElementPool.m_free.m_Count > 0) taken.push_back(CLayerManager::GetNewSpriteElement());
  // The loop above drained every free entry, so the next take must grow the pool.
  int growBy = CLayerManager::m_SpriteElementPool.m_growBy;
  taken.push_back(CLayerManager::GetNewSpriteElement());
  // The pool grows by growBy entries and hands one out, and the next growth is twice as large. For
  // example, growBy 32 leaves 31 free and becomes 64.
  EXPECT_EQ(CLayerManager::m_SpriteElementPool.m_free.m_Count, growBy - 1);
  EXPECT_EQ(CLayerManager::m_SpriteElementPool.m_growBy, 2 * growBy);
  // Fields are dirtied before each element is freed, so the next take can show whether they were
  // reset.
  for (CLayerSpriteElement* e : taken) {
    e->m_spriteIndex = 3;
    e->m_id = 77;
    CLayerManager::FreeElement(e);
  }
  CLayerSpriteElement* back = CLayerManager::GetNewSpriteElement();
  EXPECT_EQ(back->m_type, eLayerElementType_Sprite);
  // The element handed back keeps its sprite type, but its id and sprite index are back to -1.
  EXPECT_EQ(back->m_id, -1);
  EXPECT_EQ(back->m_spriteIndex, -1);
  CLayerManager::FreeElement(back);

  // A layer handed back keeps nothing of its last use; a name in the data file is not freed.
  LoadLayers({Layer(9, datafile::kLayerInstances, 0)});
  CLayer* layer = CLayerManager::GetNewLayer();
  layer->m_id = 5;
  layer->m_depth = 40;
  layer->m_visible = 0;
  layer->m_shaderID = 3;
  // The layer borrows the loaded layer's name, which lives in the data file, so freeing this layer
  // must leave that text readable.
  layer->m_pName = CLayerManager::GetLayerFromID(Loaded(), 9)->m_pName;
  CLayerManager::FreeLayer(layer);
  EXPECT_STREQ(CLayerManager::GetLayerFromID(Loaded(), 9)->m_pName, "L9");
  CLayer* fresh = CLayerManager::GetNewLayer();
  // The pool hands back the layer freed last.
  EXPECT_EQ(fresh, layer);
  // Every field dirtied before the free is back at its default, and the name pointer is null.
  EXPECT_EQ(fresh->m_id, -1);
  EXPECT_EQ(fresh->m_depth, 0);
  EXPECT_EQ(fresh->m_visible, 1);
  EXPECT_EQ(fresh->m_effectEnabled, 1);
  EXPECT_EQ(fresh->m_shaderID, -1);
  EXPECT_EQ(fresh->m_beginScript.val, -1.0);
  EXPECT_EQ(RValue_Kind(&fresh->m_effect), static_cast<uint32_t>(VALUE_UNDEFINED));
  EXPECT_EQ(fresh->m_pName, nullptr);
  CLayerManager::FreeLayer(fresh);
}

// Zero tiles asks for no slab; 33 tiles need two slabs, 32 plus 1.
TEST_F(LayerBuildTest, TileSlabsHoldThirtyTwoTiles) {
  EXPECT_EQ(CLayerManager::GetTilesFromPool(0).m_Count, 0);
  LinkedList<CTileSlab> slabs = CLayerManager::GetTilesFromPool(33);
  EXPECT_EQ(slabs.m_Count, 2);
  // The list is set to leave its slabs alone, so the loop below returns each slab itself, reading
  // m_pNext before the slab is freed.
  EXPECT_EQ(slabs.m_DeleteType, eDeleteType_Leave);
  for (CTileSlab* s = slabs.m_pFirst; s != nullptr;) {
    CTileSlab* next = s->m_pNext;
    CLayerManager::FreeTileSlab(s);
    s = next;
  }
}

}  // namespace
