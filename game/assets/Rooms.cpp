// The rooms: size, speed, views, layers (named as the game code finds them, hidden where they must
// start hidden), the instances placed on them in creation order, and each room's creation code.
//
// Every room is the 1366 x 768 logical screen: the resolution manager centres view 0's camera on
// the room, so only a room of exactly that size shows its top-left corner. The play room's barrier
// rests below the visible area (y 896), which needs no larger room: instances live outside it.
// Layer depths: larger is further back. The cutscene's pictures are small sprites placed at a scale,
// which keeps the texture pages small; transitions and fades are stretched by their page entries.
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "Recipe.h"

namespace game_assets {

namespace {

using datafile::RoomEntry;
using datafile::RoomLayer;

constexpr int kWidth = 1366;
constexpr int kHeight = 768;
constexpr int kFirstInstanceId = 100001;
constexpr int kFirstTileId = 10000001;
constexpr int kFirstLayerId = 1;

// Border tile maps of the play room: 32-pixel cells covering the room; every cell outside the
// playfield (x 320 to 1280, y 64 to 704) holds tile 1.
constexpr int kCell = 32;
constexpr int kMapWidth = (kWidth + kCell - 1) / kCell;
constexpr int kMapHeight = kHeight / kCell;

struct Ids {
  int instance = kFirstInstanceId;
  int layer = kFirstLayerId;
};

class RoomBuilder {
 public:
  RoomBuilder(Ids& ids, const char* name) : RoomBuilder(ids, name, Code().RoomCode(RoomIndex(name))) {}
  RoomBuilder(Ids& ids, const char* name, int creationCode) : ids_(ids) {
    r_.name = name;
    r_.caption = "";
    r_.width = kWidth;
    r_.height = kHeight;
    r_.speed = 60;
    r_.colour = 0x000000;
    r_.showColour = true;
    r_.creationCode = creationCode;
    // Views enabled; the view colour clears the background unless the room's colour does (Done).
    r_.viewFlags = 1 | 2;
    r_.views.resize(8);
    for (datafile::RoomView& v : r_.views) {
      v.viewW = v.portW = kWidth;
      v.viewH = v.portH = kHeight;
    }
    r_.views[0].enabled = true;
    r_.layers.emplace();
  }

  RoomLayer& Layer(const char* name, int depth, int type, bool visible = true) {
    RoomLayer l;
    l.name = name;
    l.id = ids_.layer++;
    l.type = type;
    l.depth = depth;
    l.visible = visible;
    r_.layers->push_back(std::move(l));
    return r_.layers->back();
  }
  void Instances(const char* name, int depth, bool visible = true) {
    Layer(name, depth, datafile::kLayerInstances, visible);
  }
  // Places an object on the named instances layer; creation order is the order of these calls.
  void Place(const char* layer, const char* object, int x, int y, float scale = 1.0f) {
    datafile::RoomInstance i;
    i.x = x;
    i.y = y;
    i.object = ObjectIndex(object);
    i.id = ids_.instance++;
    i.scaleX = i.scaleY = scale;
    r_.instances.push_back(i);
    Find(layer).instances.push_back(i.id);
  }
  // A background layer of one element: a sprite blended with white, or with no sprite a fill of
  // the colour (blue, green, red from the high byte down, opaque); an element not drawn keeps its
  // settings for the game's code.
  void Background(const char* name, int depth, const char* sprite, bool tiled, uint32_t colour = 0xFFFFFF,
                  bool drawn = true) {
    RoomLayer& l = Layer(name, depth, datafile::kLayerBackground);
    l.background.visible = drawn;
    l.background.sprite = sprite ? SpriteIndex(sprite) : -1;
    l.background.htiled = l.background.vtiled = tiled;
    l.background.colour = 0xFF000000u | colour;
  }
  // An assets layer of pictures, each a sprite at (x, y), drawn at a scale.
  struct Picture {
    const char* sprite;
    int x, y;
    float scale = 1.0f;
  };
  void Pictures(const char* name, int depth, std::initializer_list<Picture> pictures, bool visible = true) {
    RoomLayer& l = Layer(name, depth, datafile::kLayerAssets, visible);
    l.sprites.emplace();
    int n = 0;
    for (const Picture& p : pictures) {
      datafile::LayerAsset a;
      a.name = "graphic_" + std::to_string(l.id) + "_" + std::to_string(n++);
      a.index = SpriteIndex(p.sprite);
      a.x = p.x;
      a.y = p.y;
      a.xscale = a.yscale = p.scale;
      l.sprites->push_back(a);
    }
  }
  void BorderTiles(const char* name, int depth, bool visible) {
    RoomLayer& l = Layer(name, depth, datafile::kLayerTilemap, visible);
    l.tileset = 0;
    l.mapWidth = kMapWidth;
    l.mapHeight = kMapHeight;
    for (int row = 0; row < kMapHeight; ++row) {
      for (int col = 0; col < kMapWidth; ++col) {
        int x = col * kCell, y = row * kCell;
        bool inside = x >= 320 && x < 1280 && y >= 64 && y < 704;
        l.cells.push_back(inside ? 0u : 1u);
      }
    }
  }

  RoomEntry Done() {
    // A room that shows its colour fills its one view, which covers the application surface, with
    // that colour first thing in its draw: a clear of the view before it would only cost a software
    // renderer a screen of pixels.
    if (r_.showColour) r_.viewFlags &= ~2u;
    return std::move(r_);
  }
  RoomEntry& Room() { return r_; }

 private:
  RoomLayer& Find(const char* name) {
    for (RoomLayer& l : *r_.layers)
      if (l.name && *l.name == name) return l;
    throw std::invalid_argument(std::string("no layer ") + name + " in room " + r_.name);
  }

  Ids& ids_;
  RoomEntry r_;
};

RoomEntry CleanUp(Ids& ids) {
  RoomBuilder b(ids, "roomCleanUp");
  b.Instances("Instances", 0);
  return b.Done();
}

RoomEntry GameOver(Ids& ids) {
  RoomBuilder b(ids, "roomGameOver");
  // "GAME OVER" is oGameOver's own text, at a height that tells the cause: no picture of it.
  b.Background("Background", 100, "sMenuBackground", true);
  b.Instances("Instances", 0);
  b.Instances("layerTransitions", -1000);
  b.Place("Instances", "oGameOver", 0, 0);
  // The picture stands below the middle of the screen, where "GAME OVER" is written after a death
  // by an enemy or a void hole.
  b.Place("Instances", "oGameOverScene", 683, 560);
  b.Place("layerTransitions", "oTransOnGameOver", 0, 0);
  return b.Done();
}

RoomEntry Credits(Ids& ids) {
  RoomBuilder b(ids, "roomCredits");
  b.Background("Background", 100, "sMenuBackground", true);
  b.Pictures("Assets", 50, {{"sCredits", 683, 384}, {"sCreditsLogo", 683, 110}});
  b.Instances("Instances", 0);
  b.Place("Instances", "oCredits", 0, 0);
  return b.Done();
}

RoomEntry HowToPlay(Ids& ids) {
  RoomBuilder b(ids, "roomHowToPlay");
  b.Background("Background", 100, "sMenuBackground", true);
  b.Pictures("Assets", 50,
             {{"sHowToPlay", 683, 90}, {"sHowToKeys", 300, 400}, {"sHowToEnemies", 683, 400},
              {"sHowToPickups", 1066, 400}});
  b.Instances("Instances", 0);
  b.Place("Instances", "oHowToPlay", 0, 0);
  return b.Done();
}

RoomEntry LevelStart(Ids& ids) {
  RoomBuilder b(ids, "roomLevelStart");
  b.Instances("Instances", 0);
  return b.Done();
}

RoomEntry TitleScreen(Ids& ids) {
  RoomBuilder b(ids, "roomTitleScreen");
  b.Background("Background", 200, "sTitleBackground", true);
  b.Instances("Starfield", 150);
  b.Pictures("Assets", 50, {{"sTitleMenuLabels", 683, 592}});
  b.Instances("Instances", 0);
  b.Instances("layerTitleScreenTransition", -1000);
  b.Place("Starfield", "oStarfield", 0, 0);
  b.Place("Instances", "oTitleScreenController", 0, 0);
  b.Place("Instances", "oTitleScreenSelector", 192, 544);
  b.Place("Instances", "oTitleScreenLogo", 683, 220);
  b.Place("Instances", "oTitleScreenScroller", 0, 0);
  return b.Done();
}

RoomEntry Level(Ids& ids) {
  RoomBuilder b(ids, "roomLevel");
  // The playfield behind everything is the room's dark colour, which the room clears to every
  // frame: its background layer holds the same colour but draws nothing, since a fill of the whole
  // room over the clear cost a software renderer a screen of pixels a frame and changed none.
  constexpr uint32_t kPlayfield = 0x1A1012;
  b.Background("Background", 1000, nullptr, false, kPlayfield, false);
  b.Room().colour = kPlayfield;
  b.Instances("layerTempObjects", 400);
  b.Instances("tilesObstacles", 300);
  b.Instances("layerStars", 250);
  b.Instances("layerPowerUps", 200);
  b.Instances("Instances", 150);
  b.Instances("layerEnemies", 100);
  b.Instances("layerTolvic", 50);
  b.Instances("layerTolvicEffects", 40);
  // The collision border is read, never drawn; the drawn border covers what scrolls out of the
  // playfield, under the heads-up display.
  b.BorderTiles("tilesBorderCollide", 30, false);
  b.BorderTiles("tilesBorder", 20, true);
  b.Instances("layerHUD", 10);
  b.Instances("layerTransition", -1000);
  // The run data store comes first: the barrier and the walls read it in their Create events.
  b.Place("Instances", "oDataStore", 0, 0);
  b.Place("Instances", "oController", 0, 0);
  b.Place("Instances", "oPause", 683, 384);
  b.Place("Instances", "oGroundMover", 0, 0);
  b.Place("Instances", "oWallBuilder", 0, 0);
  b.Place("Instances", "oBarrier", 320, 896);
  b.Place("Instances", "oBarrierStatic", 320, 896);
  b.Place("layerTolvic", "oTolvic", 800, 560);
  b.Place("layerHUD", "oGUI", 0, 0);
  b.Place("layerHUD", "oLevelInfo", 40, 64);
  b.Place("layerHUD", "oAttackSkill", 1304, 200);
  b.Place("layerHUD", "oDefenseSkill", 1304, 360);
  b.Place("layerHUD", "oSupportSkill", 1304, 520);
  b.Place("layerHUD", "oEnergyBarAttack", 1336, 296);
  b.Place("layerHUD", "oEnergyBarDefense", 1336, 456);
  b.Place("layerHUD", "oEnergyBarSupport", 1336, 616);
  b.Place("layerHUD", "oDebug", 0, 0);
  b.Place("layerTransition", "oTransLoadingPlay", 0, 0);
  return b.Done();
}

RoomEntry SplashScreen(Ids& ids) {
  RoomBuilder b(ids, "roomSplashScreen");
  // The splash picture is half the screen's size (a small first texture page) drawn twice as large,
  // so it fills the screen.
  b.Pictures("Assets", 50, {{"sSplash", 683, 384, 2.0f}, {"sSplashLogo", 683, 300}});
  b.Instances("Instances", 0);
  b.Place("Instances", "oSplashScreen", 0, 0);
  return b.Done();
}

RoomEntry Prepare(Ids& ids) {
  RoomBuilder b(ids, "roomPrepare");
  b.Background("Background", 500, "sMenuBackground", true);
  // The coin and star icons stand left of the counts the currency display writes (right edges at
  // x 208 and 414, from y 50; four and five digits).
  b.Pictures("Assets", 400,
             {{"sHubTitle", 683, 60}, {"sHubMenuLabels", 88, 112}, {"sCoinIcon", 129, 63}, {"sStarIcon", 319, 63}});
  b.Instances("Instances", 300);
  // The five sub-screens: a pair of layers each, hidden until the hub controller opens one.
  b.Pictures("layerLoadoutAssets", 250, {{"sLoadoutPanel", 840, 590}}, false);
  b.Instances("layerLoadoutInstances", 240, false);
  b.Pictures("layerUpgradeAssets", 230, {{"sDescriptionPanel", 570, 590}}, false);
  b.Instances("layerUpgradeInstances", 220, false);
  // "BEST RUNS" between the PREPARE heading and the statistics panel (from y 150, x 536 to 1136).
  b.Pictures("layerStatsAssets", 210, {{"sLadderPanel", 836, 124}}, false);
  b.Instances("layerStatsInstances", 200, false);
  // The cosmetics and character screens: the selector's name box from (596, 132), around the name
  // its code writes at (608, 142), and the panel around the doll below it.
  b.Pictures("layerCosmeticsAssets", 190, {{"sCosmeticPanel", 860, 404}}, false);
  b.Instances("layerCosmeticsInstances", 180, false);
  b.Pictures("layerCharacterAssets", 170, {{"sCharacterPanel", 860, 404}}, false);
  b.Instances("layerCharacterInstances", 160, false);
  b.Instances("instExitPrompt", 100, false);
  b.Instances("layerPopups", 50);
  b.Instances("layerTransitions", -1000);

  b.Place("Instances", "oPrepareController", 0, 0);
  b.Place("Instances", "oPrepareBaseMenuSelector", 64, 256);
  b.Place("Instances", "oPrepareCurrency", 0, 0);
  b.Place("Instances", "oUnlocker", 0, 0);
  // The rows' labels start at x 606 (their objects' own coordinates): icons and cursor to the left.
  b.Place("layerLoadoutInstances", "oLoadoutAttack", 530, 544);
  b.Place("layerLoadoutInstances", "oLoadoutDefense", 530, 592);
  b.Place("layerLoadoutInstances", "oLoadoutSupport", 530, 640);
  b.Place("layerLoadoutInstances", "oLoadoutSelector", 500, 544);
  // The rows: skill names from (606, 168) 96 apart, the cursor on 224, 320 and 416 (fixed by the
  // screen's code); each row's bar and price beside its cursor row.
  b.Place("layerUpgradeInstances", "oPrepareUpgradeText", 560, 130);
  b.Place("layerUpgradeInstances", "oPrepareUpgradeCursor", 540, 224);
  b.Place("layerUpgradeInstances", "oPrepareUpgradeLevelAttack", 620, 212);
  b.Place("layerUpgradeInstances", "oPrepareUpgradeLevelDefense", 620, 308);
  b.Place("layerUpgradeInstances", "oPrepareUpgradeLevelSupport", 620, 404);
  b.Place("layerUpgradeInstances", "oPrepareUpgradeCostAttack", 880, 170);
  b.Place("layerUpgradeInstances", "oPrepareUpgradeCostDefense", 880, 266);
  b.Place("layerUpgradeInstances", "oPrepareUpgradeCostSupport", 880, 362);
  b.Place("layerUpgradeInstances", "oPrepareUpgradeDescription", 580, 600);
  b.Place("layerStatsInstances", "oPrepareStats", 560, 150);
  b.Place("layerCosmeticsInstances", "oTolvicDoll", 860, 400);
  b.Place("layerCosmeticsInstances", "oCosmeticSelector", 860, 560);
  b.Place("layerCharacterInstances", "oCharacterDoll", 860, 400);
  b.Place("layerCharacterInstances", "oCharacterSelector", 860, 560);
  b.Place("instExitPrompt", "oPrepareExitPrompt", 683, 384);
  b.Place("instExitPrompt", "oPrepareExitPromptCursor", 736, 420);
  b.Place("layerTransitions", "oTransLoadingPrepare", 0, 0);
  return b.Done();
}

RoomEntry Options(Ids& ids) {
  RoomBuilder b(ids, "roomOptions");
  b.Background("Background", 500, "sMenuBackground", true);
  b.Pictures("Assets", 400, {{"sOptionsTitle", 683, 80}, {"sOptionsLabels", 200, 180}});
  b.Instances("Instances", 300);
  b.Instances("instExitPrompt", 100, false);
  b.Instances("instReallyPrompt", 90, false);
  b.Place("Instances", "oOptionsController", 0, 0);
  b.Place("Instances", "oOptionsCursor", 160, 208);
  // The values' column starts at x 640, so the longest window size ("1366 x 768 (NATIVE)") ends
  // inside the prompt boxes (x 443 to 923) that open over it.
  b.Place("Instances", "oOptionsVolumeMusic", 640, 196);
  b.Place("Instances", "oOptionsVolumeSFX", 640, 260);
  b.Place("Instances", "oOptionsResolutionText", 640, 384);
  b.Place("instExitPrompt", "oOptionsExitPrompt", 683, 384);
  b.Place("instExitPrompt", "oOptionsExitPromptCursor", 736, 420);
  b.Place("instReallyPrompt", "oOptionsReallyPrompt", 683, 384);
  b.Place("instReallyPrompt", "oOptionsReallyPromptCursor", 736, 420);
  return b.Done();
}

RoomEntry IntroCutscene(Ids& ids) {
  RoomBuilder b(ids, "roomIntroCutscene");
  b.Instances("Instances", 0);
  b.Instances("instanceIntroOverlay", -100);
  b.Place("Instances", "oOpeningCutscene", 0, 0, 4.0f);  // 342 x 192 pictures fill the screen
  b.Place("instanceIntroOverlay", "oOpeningFromBlack", 0, 0);
  return b.Done();
}

RoomEntry Init(Ids& ids) {
  RoomBuilder b(ids, "roomInit");
  b.Instances("Instances", 0);
  // The resolution manager comes last: its Create ends by going to the splash room.
  for (const char* o : {"oPermanentRecord", "oSteamIntegrator", "oSaverLoader", "oSoundControl", "oResolutionManager"})
    b.Place("Instances", o, 0, 0);
  return b.Done();
}

struct Built {
  std::vector<std::optional<RoomEntry>> rooms;
  int32_t lastInstance;
};

Built Build() {
  Ids ids;
  Built out;
  RoomEntry (*const builders[])(Ids&) = {CleanUp,     GameOver, Credits, HowToPlay, LevelStart,    TitleScreen,
                                         Level,       SplashScreen, Prepare, Options, IntroCutscene, Init};
  for (auto build : builders) out.rooms.push_back(build(ids));
  for (size_t i = 0; i < out.rooms.size(); ++i)
    if (out.rooms[i]->name != RoomNames()[i]) throw std::logic_error("room table out of order at " + out.rooms[i]->name);
  out.lastInstance = ids.instance - 1;
  return out;
}

const Built& Cached() {
  static const Built built = Build();
  return built;
}

}  // namespace

std::vector<std::optional<datafile::RoomEntry>> Rooms() { return Cached().rooms; }

std::vector<int32_t> RoomOrder() {
  // roomInit first, then the others by number.
  std::vector<int32_t> order{RoomIndex("roomInit")};
  for (int i = 0; i < static_cast<int>(RoomNames().size()); ++i)
    if (i != order[0]) order.push_back(i);
  return order;
}

int32_t LastInstanceId() { return Cached().lastInstance; }

namespace {

// The parallax demo's rooms: larger than the screen by more than the demo's 1000-pixel border on
// each side, so the background's wrap area is positive (the first so large that its wrap area is
// more than half the room: a jump of the view by the wrap width counts as a wrap); view 0 follows
// the demo's camera mover.
Built BuildDemo() {
  struct Size {
    const char* name;
    int width, height;
  };
  constexpr Size kDemoRooms[] = {
      {"roomParallaxDemo1", 4800, 4400}, {"roomParallaxDemo2", 3000, 2400}, {"roomParallaxDemo3", 2600, 2600}};
  Ids ids;
  Built out;
  for (const Size& size : kDemoRooms) {
    RoomBuilder b(ids, size.name, Code().DemoRoomCode("roomParallaxDemo"));
    b.Room().width = size.width;
    b.Room().height = size.height;
    b.Instances("Parallax", 1000);
    b.Instances("Instances", 0);
    b.Place("Instances", "cycleroom", 0, 0);
    b.Place("Parallax", "DBobject", 0, 0);
    out.rooms.push_back(b.Done());
  }
  out.lastInstance = ids.instance - 1;
  return out;
}

const Built& CachedDemo() {
  static const Built built = BuildDemo();
  return built;
}

}  // namespace

std::vector<std::optional<datafile::RoomEntry>> DemoRooms() { return CachedDemo().rooms; }

std::vector<int32_t> DemoRoomOrder() {
  std::vector<int32_t> order;
  for (int i = 0; i < static_cast<int>(CachedDemo().rooms.size()); ++i) order.push_back(i);
  return order;
}

int32_t DemoLastInstanceId() { return CachedDemo().lastInstance; }
int32_t LastTileId() { return kFirstTileId; }

}  // namespace game_assets
