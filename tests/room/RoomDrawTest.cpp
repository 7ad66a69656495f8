// Drawing a frame of the room: the order of the draw events per frame and per view, the clear
// before the first pre-draw handler, the unbalanced surface stack, view ports scaled to the
// application surface, display scales and the drawing region, the layer walk and its elements,
// and the legacy depth-merged walk, drawn on the GL window and read back.
#include <gtest/gtest.h>

#include <cmath>

#include "RoomDrawFixture.h"
#include "core/ArrayAccess.h"
#include "core/CompiledCode.h"
#include "core/ScriptFunction.h"
#include "core/ScriptTable.h"
#include "draw/Camera.h"
#include "draw/DrawFrame.h"
#include "draw/GraphicsState.h"
#include "draw/Transform3D.h"
#include "render/GL.h"
#include "render/RenderTarget.h"
#include "render/ViewPresent.h"
#include "room/LayerManager.h"
#include "draw/GuiView.h"
#include "room/RoomDrawEvents.h"
#include "room/RoomDrawLayers.h"

namespace roomdraw {
namespace {

using Lines = std::vector<std::string>;

// Colour words are in 0xAABBGGRR order, so kRed's 0xFF sits in the lowest byte.
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kBlack = 0xFF000000u;

// Clears colour only, leaving depth and stencil as they are.
void ClearScreen(uint32_t word) { Graphics::Clear(word, 1.0f, 0, eClear_Colour); }

// Makes the view visible with its port at (x, y, w, h) and a view of the same w x h at the origin,
// so the view maps to the port at scale 1.
void ShowView(int index, int x, int y, int w, int h) {
  CViewKQ* v = Run_Room->m_pViews[index];
  v->visible = true;
  v->portX = x;
  v->portY = y;
  v->portW = w;
  v->portH = h;
  v->viewX = v->viewY = 0;
  v->viewW = static_cast<float>(w);
  v->viewH = static_cast<float>(h);
}

TEST_F(RoomDrawTest, FrameRunsTheDrawEventsInOrderAndTheViewEventsOncePerView) {
  const int object = LoggingObject("o", {76, 72, 0, 73, 77, 74, 64, 75});
  Link();
  // One instance on a new depth-0 layer. With views off, each of its draw events logs once per
  // frame.
  Run_Room->AddInstance(10, 10, CLayerManager::AddLayer(Run_Room, 0, "l"), object);
  g_AppSurfaceEnabled = true;
  Draw_Room();
  EXPECT_EQ(Log(), (Lines{"o 76", "o 72", "o 0", "o 73", "o 77", "o 74", "o 64", "o 75"}));

  Log().clear();
  Run_Room->m_enableViews = true;
  ShowView(0, 0, 0, 320, 480);
  ShowView(3, 320, 0, 320, 480);
  Draw_Room();
  // With views 0 and 3 visible, subtypes 72, 0 and 73 run twice (once per view) and the rest run
  // once.
  EXPECT_EQ(Log(), (Lines{"o 76", "o 72", "o 0", "o 73", "o 72", "o 0", "o 73", "o 77", "o 74", "o 64", "o 75"}));
  // After the view loop, Current_View is back at 0.
  EXPECT_EQ(Current_View, 0);
}

TEST_F(RoomDrawTest, PreDrawClearsOnlyRightBeforeItsFirstHandler) {
  tagQZRECT rect = Screen();
  ClearScreen(kGreen);
  // With no instance handling subtype 76, the call returns false and does not clear, so the green
  // stays.
  EXPECT_FALSE(ExecutePreDrawEvent(&rect, 8, 76, true));
  EXPECT_EQ(GLFrame::Pixel(5, 5), kGreen);

  const int object = LoggingObject("p", {76});
  Link();
  Run_Room->AddInstance(0, 0, CLayerManager::AddLayer(Run_Room, 0, "l"), object);
  Run_Room->AddInstance(0, 0, CLayerManager::GetLayerFromName(Run_Room, "l"), object);
  // With two handlers the call returns true, the window is cleared to its colour before they run,
  // and both of them log.
  EXPECT_TRUE(ExecutePreDrawEvent(&rect, 8, 76, true));
  EXPECT_EQ(RGB(GLFrame::Pixel(5, 5)), 0u);  // the window colour
  EXPECT_EQ(Log(), (Lines{"p 76", "p 76"}));
}

int g_target = -1;
// Sets the surface target from a draw handler and never resets it, leaving the surface stack
// unbalanced.
void SetTargetAndKeepIt(CInstance*, CInstance*) { QZKQL_surface_set_target(g_target); }

TEST_F(RoomDrawTest, AnUnbalancedSurfaceStackIsReportedAndTheFrameIsNotPresented) {
  Run_Room->m_showColour = true;
  // Room colour 0x0000FF reads back as kRed, whose red byte is the lowest. Presenting the room
  // therefore turns pixel (20, 20) red.
  Run_Room->m_colour = 0x0000FF;
  Run_Room->m_clearDisplayBuffer = false;
  CLayerManager::AddLayer(Run_Room, 0, "l");
  g_AppSurfaceEnabled = true;
  ClearScreen(kGreen);
  Draw_Room();
  EXPECT_EQ(GLFrame::Pixel(20, 20), kRed) << "a balanced frame presents the room";

  const int object = LoggingObject("u", {64});
  AddEvent(object, 8, 73, SetTargetAndKeepIt);
  Link();
  Run_Room->AddInstance(0, 0, CLayerManager::GetLayerFromName(Run_Room, "l"), object);
  // Creates a 16x16 surface for the handler on subtype 73 to target.
  g_target = GR_Surface_Create(16, 16, -1);
  ClearScreen(kGreen);
  // Error reporting is suppressed around the frame; the message is read back afterwards from
  // Error_LastMessage.
  g_fSuppressErrors = true;
  Draw_Room();
  g_fSuppressErrors = false;
  EXPECT_STREQ(Error_LastMessage(), "Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
  while (GR_Surface_StackDepth() > 0) QZKQL_surface_reset_target();
  // The targets the handler left are popped first. The window keeps the green it was cleared to,
  // so the unbalanced frame was not presented.
  EXPECT_EQ(GLFrame::Pixel(20, 20), kGreen);
  EXPECT_TRUE(Log().empty()) << "no GUI events";
}

// The window green, with the given depth and stencil everywhere (a clear of the graphics layer
// always clears depth to 1); the masks the clear needs are put back after.
void FillWindow(double depth, int stencil) {
  GLboolean depthMask = GL_TRUE;
  GLint stencilMask = 0;
  // The current write masks are saved, both masks are opened so the clears reach every bit, and
  // the saved masks are restored afterwards.
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFFu);
  glClearDepth(depth);
  glClearStencil(stencil);
  Graphics::Clear(kGreen, 1.0f, stencil, eClear_Colour);
  // Graphics::Clear sets depth to 1, so a raw glClear of depth and stencil follows it to store the
  // requested depth and stencil.
  glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glDepthMask(depthMask);
  glStencilMask(static_cast<GLuint>(stencilMask));
}

uint32_t g_windowAtPostDraw = 0;
void ReadWindowAtPostDraw(CInstance*, CInstance*) { g_windowAtPostDraw = GLFrame::Pixel(5, 5); }

// The window's clear ahead of the post-draw event, where the frame does not need it at once: every
// way of showing the frame still finds the window as that clear left it. The window starts green
// with depth 0.25 and stencil 7; the room is blue, the window colour red. The post-draw reader
// joins the room in the last case.
TEST_F(RoomDrawTest, TheWindowIsClearedForTheFrameHoweverTheFrameIsShown) {
  CLayerManager::AddLayer(Run_Room, 0, "l");
  Run_Room->m_showColour = true;
  Run_Room->m_colour = 0xFF0000;
  Run_Room->m_clearDisplayBuffer = true;
  // Saves the window colour and sets it to 0x0000FF, which reads back as kRed; it is restored
  // after the cases.
  const uint32_t window = GR_Window_Get_Color();
  GR_Window_Set_Color(0x0000FF);
  const int reader = AddObject("reader");
  AddEvent(reader, 8, 77, ReadWindowAtPostDraw);
  Link();
  struct Case {
    const char* what;
    bool postDraw, autodraw, keepAspect;
    uint32_t corner;  // the colour of the window's pixel (5, 5) after the frame
  };
  // Worked cases: with keepAspect the surface is half the window width, so the centre is blue and
  // the corner shows red bars. With autodraw off nothing is shown, and both points stay red from
  // the clear.
  const Case cases[] = {
      {"copied over the whole window", false, true, false, kBlue},
      {"drawn inside bars of the window colour", false, true, true, kRed},
      {"not shown", false, false, false, kRed},
      {"a post-draw that runs", true, true, false, kBlue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The reader instance is added only in the post-draw case. That case comes last, so earlier
    // cases never run it.
    if (c.postDraw) Run_Room->AddInstance(0, 0, CLayerManager::GetLayerFromName(Run_Room, "l"), reader);
    g_Application_Surface_Autodraw = c.autodraw;
    g_KeepAspectRatio = c.keepAspect;
    g_AppSurfaceEnabled = true;
    // With keepAspect the application width is half the window's, which leaves bars at the sides
    // when the surface is drawn.
    g_ApplicationWidth = g_OldApplicationWidth = c.keepAspect ? GLFrame::kW / 2 : GLFrame::kW;
    g_windowAtPostDraw = 0;
    FillWindow(0.25, 7);
    Draw_Room();
    EXPECT_EQ(RGB(GLFrame::Pixel(5, 5)), RGB(c.corner));
    EXPECT_EQ(RGB(GLFrame::Pixel(GLFrame::kW / 2, GLFrame::kH / 2)), RGB(c.autodraw ? kBlue : kRed));
    if (c.postDraw) {
      EXPECT_EQ(RGB(g_windowAtPostDraw), RGB(kRed)) << "cleared before the post-draw";
    }
    float depth = 0;
    uint8_t stencil = 0xFF;
    PayBoundDepthStencilClear();  // a depth and stencil clear is owed until something reads them
    glReadPixels(5, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    glReadPixels(5, 5, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    // In every case, the depth 0.25 and stencil 7 from FillWindow are replaced by 1 and 0.
    EXPECT_EQ(depth, 1.0f);
    EXPECT_EQ(stencil, 0);
    // Each case frees all surfaces and forgets the application surface, so the next case makes a
    // new one.
    GR_Surface_FreeAll();
    g_ApplicationSurface = kNoApplicationSurface;
  }
  g_Application_Surface_Autodraw = true;
  GR_Window_Set_Color(window);
}

TEST_F(RoomDrawTest, TurningTheApplicationSurfaceOffFreesItAndTurningItOnRestoresItsSize) {
  CLayerManager::AddLayer(Run_Room, 0, "l");
  g_AppSurfaceEnabled = true;
  g_ApplicationWidth = g_OldApplicationWidth = 320;
  g_ApplicationHeight = g_OldApplicationHeight = 200;
  Draw_Room();
  // The first frame makes the application surface at the set 320 width.
  const int first = g_ApplicationSurface;
  ASSERT_TRUE(GR_Surface_Exists(first));
  EXPECT_EQ(GR_Surface_Get_Width(first), 320);

  g_AppSurfaceEnabled = false;
  // With the surface turned off, the next frame frees it, marks it as none and sets the
  // application width to the device width.
  Draw_Room();
  EXPECT_FALSE(GR_Surface_Exists(first));
  EXPECT_EQ(g_ApplicationSurface, kNoApplicationSurface);
  EXPECT_EQ(g_ApplicationWidth, g_DeviceWidth);

  g_AppSurfaceEnabled = true;
  // Turned on again, the surface comes back at 320x200, even though g_ApplicationWidth held the
  // device width in between.
  Draw_Room();
  ASSERT_TRUE(GR_Surface_Exists(g_ApplicationSurface));
  EXPECT_EQ(GR_Surface_Get_Width(g_ApplicationSurface), 320);
  EXPECT_EQ(GR_Surface_Get_Height(g_ApplicationSurface), 200);
}

// The game's start: it asks for the application surface's size before the first frame makes it.
// The surface comes out at the asked size, made once, and a later resize still takes effect.
TEST_F(RoomDrawTest, ASizeAskedBeforeTheApplicationSurfaceExistsIsTheSizeItIsMadeAt) {
  CLayerManager::AddLayer(Run_Room, 0, "l");
  g_AppSurfaceEnabled = true;
  g_ApplicationWidth = g_OldApplicationWidth = 320;
  g_ApplicationHeight = g_OldApplicationHeight = 200;
  // Requests 136x77 while no application surface exists yet.
  g_NewApplicationSize = true;
  g_NewApplicationWidth = 136;
  g_NewApplicationHeight = 77;
  // The first frame makes the surface at the requested size, adopts it as the application size and
  // clears the request.
  Draw_Room();
  ASSERT_TRUE(GR_Surface_Exists(g_ApplicationSurface));
  EXPECT_EQ(GR_Surface_Get_Width(g_ApplicationSurface), 136);
  EXPECT_EQ(GR_Surface_Get_Height(g_ApplicationSurface), 77);
  EXPECT_EQ(g_ApplicationWidth, 136);
  EXPECT_EQ(g_ApplicationHeight, 77);
  EXPECT_FALSE(g_NewApplicationSize);
  EXPECT_EQ(GR_Surface_Count(), 1) << "no second surface was made";

  const int id = g_ApplicationSurface;
  g_NewApplicationSize = true;
  g_NewApplicationWidth = 64;
  g_NewApplicationHeight = 32;
  Draw_Room();
  // A later 64x32 request resizes the same surface id instead of making another surface.
  EXPECT_EQ(g_ApplicationSurface, id);
  EXPECT_EQ(GR_Surface_Get_Width(id), 64);
  EXPECT_EQ(GR_Surface_Get_Height(id), 32);
}

int g_viewport[4];
// Records the port globals during view 0 only, so view 1's event leaves the stored values alone.
void RecordViewport(CInstance*, CInstance*) {
  if (Current_View == 0) {
    g_viewport[0] = g_ViewPortX;
    g_viewport[1] = g_ViewPortY;
    g_viewport[2] = g_ViewPortW;
    g_viewport[3] = g_ViewPortH;
  }
}

TEST_F(RoomDrawTest, ViewPortsAreScaledFromTheirExtentToTheApplicationSurface) {
  const int object = AddObject("v");
  AddEvent(object, 8, 72, RecordViewport);
  Link();
  Run_Room->AddInstance(0, 0, CLayerManager::AddLayer(Run_Room, 0, "l"), object);
  Run_Room->m_enableViews = true;
  ShowView(0, 10, 20, 300, 200);
  // View 1's port covers 640x480 at the origin, and the surface is 1280x960, giving a factor of 2.
  // View 0's port (10, 20, 300, 200) therefore becomes (20, 40, 600, 400).
  ShowView(1, 0, 0, 640, 480);
  g_AppSurfaceEnabled = true;
  g_ApplicationWidth = g_OldApplicationWidth = 1280;
  g_ApplicationHeight = g_OldApplicationHeight = 960;
  Draw_Room();
  EXPECT_EQ(std::vector<int>(g_viewport, g_viewport + 4), (std::vector<int>{20, 40, 600, 400}));
}

// A script table of eight compiled scripts, script n logging "script n", in place of the loaded
// one while it lives: the camera and layer scripts the room drawing runs.
template <int N>
QZRValue& LogScript(CInstance*, CInstance*, QZRValue& result, int, QZRValue**) {
  // Logs its number and returns result unchanged.
  Log().push_back("script " + std::to_string(N));
  return result;
}
template <int... N>
struct LoggingScriptsOf {
  // Makes one triple per N, named "log_script", whose function is LogScript<N> cast through a
  // plain function pointer to PFUNC_EVENT. The current table and count are saved before they are
  // replaced.
  LoggingScriptsOf()
      : triples{QZCodeTriple{"log_script", reinterpret_cast<PFUNC_EVENT>(reinterpret_cast<void (*)()>(LogScript<N>)),
                             nullptr}...},
        savedItems(Script_Main_items),
        savedNumber(Script_Main_number) {
    // Script i points at triple i and table slot i points at script i, so script index i runs the
    // i-th LogScript.
    for (int i = 0; i < kCount; ++i) {
      scripts[i].m_pCompiled = &triples[i];
      items[i] = &scripts[i];
    }
    Script_Main_items = items;
    Script_Main_number = kCount;
  }
  // Detaches each script from its triple, then puts back the saved table and count.
  ~LoggingScriptsOf() {
    for (CScript& s : scripts) s.m_pCompiled = nullptr;
    Script_Main_items = savedItems;
    Script_Main_number = savedNumber;
  }
  static constexpr int kCount = sizeof...(N);
  QZCodeTriple triples[kCount];
  CScript scripts[kCount];
  CScript* items[kCount] = {};
  CScript** savedItems;
  int savedNumber;
};
using LoggingScripts = LoggingScriptsOf<0, 1, 2, 3, 4, 5, 6, 7>;

// Logs the current view and its port as the handler sees them.
void LogViewAndPort(CInstance*, CInstance*) {
  Log().push_back("view " + std::to_string(Current_View) + " port " + std::to_string(g_ViewPortX) + "," +
                  std::to_string(g_ViewPortY) + "," + std::to_string(g_ViewPortW) + "," +
                  std::to_string(g_ViewPortH));
}

TEST_F(RoomDrawTest, AViewNamingAMissingSurfaceAndCameraDrawsThroughItsPortWithoutCameraScripts) {
  const int object = AddObject("v");
  AddEvent(object, 8, 72, LogViewAndPort);
  Link();
  CInstance* instance = Run_Room->AddInstance(0, 0, CLayerManager::AddLayer(Run_Room, 0, "l"), object);
  Run_Room->m_enableViews = true;
  ShowView(0, 0, 0, 320, 480);
  // Surface 77 and camera 55 are ids that nothing in this test created.
  Run_Room->m_pViews[0]->surfaceId = 77;
  Run_Room->m_pViews[0]->cameraId = 55;
  ShowView(1, 320, 0, 320, 480);
  // View 1's camera gets begin script 5 and end script 6. Script 5 logs before view 1's event and
  // script 6 after it; view 0 runs neither.
  CCamera* camera = g_CM.CreateCamera();
  RValue begin = RealValue(5), end = RealValue(6);
  camera->SetBeginScript(&begin);
  camera->SetEndScript(&end);
  Run_Room->m_pViews[1]->cameraId = camera->GetID();
  // The camera scripts run with this instance; it is cleared after the frame.
  g_CM.m_pScriptInstance = instance;
  LoggingScripts scripts;
  Draw_Room();
  g_CM.m_pScriptInstance = nullptr;
  EXPECT_EQ(Log(), (Lines{"view 0 port 0,0,320,480", "script 5", "view 1 port 320,0,320,480", "script 6"}));
}

TEST_F(RoomDrawTest, DisplayScalesAndTheDrawingRegionFollowTheVisiblePorts) {
  Run_Room->m_enableViews = true;
  ShowView(0, 0, 0, 320, 240);
  ShowView(1, 320, 0, 320, 240);
  g_ApplicationWidth = 1280;
  g_ApplicationHeight = 480;
  UpdateViews();
  // The ports extend to 640x240 and the application is 1280x480, so both display scales are 2.
  EXPECT_FLOAT_EQ(g_DisplayScaleX, 2.0f);
  EXPECT_FLOAT_EQ(g_DisplayScaleY, 2.0f);

  // The drawing region is the extent of the visible ports, 640x240. With no view visible it falls
  // to 8x8.
  Draw_Room_SetSize();
  EXPECT_EQ(region_width, 640);
  EXPECT_EQ(region_height, 240);
  Run_Room->m_pViews[0]->visible = Run_Room->m_pViews[1]->visible = false;
  Draw_Room_SetSize();
  EXPECT_EQ(region_width, 8);
  EXPECT_EQ(region_height, 8);
  // Restores the region to the window size for later tests.
  GR_D3D_Set_Region(GLFrame::kW, GLFrame::kH);
}

// Ports anywhere in the int range (room_set_viewport and the view variables take any int) give a
// drawing region at the display's size, never a wrapped sum; drawing them stays defined.
TEST_F(RoomDrawTest, PortsAtTheEndsOfTheIntRangeGiveABoundedRegion) {
  Run_Room->m_enableViews = true;
  // View 0 is at INT32_MAX in every field and view 1 at INT32_MIN in every field.
  ShowView(0, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX);
  ShowView(1, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN);
  UpdateViews();
  Draw_Room_SetSize();
  // The region is the display size when that is positive, and INT32_MAX otherwise.
  EXPECT_EQ(region_width, Graphics_DisplayWidth() > 0 ? Graphics_DisplayWidth() : INT32_MAX);
  EXPECT_EQ(region_height, Graphics_DisplayHeight() > 0 ? Graphics_DisplayHeight() : INT32_MAX);
  // A frame with such ports must still be drawn to the end.
  Draw_Room();
  Run_Room->m_pViews[0]->visible = false;
  Draw_Room_SetSize();
  EXPECT_EQ(region_width, 8) << "a port ending far left adds nothing";
  GR_D3D_Set_Region(GLFrame::kW, GLFrame::kH);
}

// Logs the GR_Depth that is set while the handler runs, truncated to int.
void LogDepth(CInstance*, CInstance*) { Log().push_back(std::to_string(static_cast<int>(GR_Depth))); }

TEST_F(RoomDrawTest, LayersDrawFromTheLargestDepthAndEqualDepthsInReverseListOrder) {
  const int object = AddObject("d");
  AddEvent(object, 8, 0, LogDepth);
  Link();
  // Makes layers at depths 0, -100 and 100, each with one instance; they log as 100, 0, -100.
  for (int depth : {0, -100, 100}) Run_Room->AddInstance(0, 0, CLayerManager::AddLayer(Run_Room, depth, "l"), object);
  tagQZRECT rect = Screen();
  DrawRoomLayers(&rect);
  EXPECT_EQ(Log(), (Lines{"100", "0", "-100"}));
}

TEST_F(RoomDrawTest, ASolidBackgroundFillsTheTargetAndLeavesTheCameraAlone) {
  CLayer* layer = CLayerManager::AddLayer(Run_Room, 0, "b");
  auto* element = CLayerManager::GetNewBackgroundElement();
  element->m_pBackground = new CBackKQ2();
  element->m_pBackground->m_visible = 1;
  element->m_pBackground->m_spriteIndex = -1;
  element->m_pBackground->m_alpha = 0.5f;
  element->m_pBackground->m_blend = 0x0000FF;
  CLayerManager::AddNewElement(Run_Room, layer, element, false);
  // Moves the default camera to (100, 50), 320x240, rotated by 30, to show that the fill ignores
  // it.
  UpdateDefaultCamera(100, 50, 320, 240, 30);
  float view[16], projection[16], after[16];
  Graphics::GetMatrix(eMatrix_View, view);
  Graphics::GetMatrix(eMatrix_Projection, projection);
  ClearScreen(kBlack);
  tagQZRECT rect = Screen();
  DrawRoomLayers(&rect);
  for (auto [x, y] : {std::pair{1, 1}, {638, 478}, {320, 240}}) {
    const uint32_t p = GLFrame::Pixel(x, y);
    // Blend 0x0000FF at alpha 0.5 over black gives red near 0x7F (255 x 0.5 = 127.5) and zero
    // green and blue, at both corners and the centre.
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 0x7F, 1) << x << "," << y;
    EXPECT_EQ(p & 0xFFFF00u, 0u);
  }
  Graphics::GetMatrix(eMatrix_View, after);
  // The view and projection matrices are the same after the draw as before it.
  EXPECT_EQ(std::vector<float>(after, after + 16), std::vector<float>(view, view + 16));
  Graphics::GetMatrix(eMatrix_Projection, after);
  EXPECT_EQ(std::vector<float>(after, after + 16), std::vector<float>(projection, projection + 16));
}

TEST_F(RoomDrawTest, ADeactivatedInstanceEndsTheLayersWalkButNotItsBracket) {
  const int object = LoggingObject("a", {0});
  Link();
  CLayer* layer = CLayerManager::AddLayer(Run_Room, 0, "w");
  CInstance* a = Run_Room->AddInstance(0, 0, layer, object);
  CInstance* b = Run_Room->AddInstance(0, 0, layer, object);
  b->i_flags |= INSTANCE_FLAG_DEACTIVATED;
  auto instanceElement = [&](CInstance* inst) {
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e != nullptr; e = e->m_pNext)
      if (static_cast<CLayerInstanceElement*>(e)->m_pInstance == inst) return e;
    return static_cast<CLayerElementBase*>(nullptr);
  };
  auto* sprite = CLayerManager::GetNewSpriteElement();
  sprite->m_spriteIndex = SolidSprite(8, 8, kBlue);
  sprite->m_x = sprite->m_y = 100;
  auto* map = CLayerManager::GetNewTilemapElement();
  // A one-tile map at (200, 200), using tile 1 of a two-tile green set.
  map->m_tilesetIndex = TileSet(8, 8, 2, [](int, int) { return kGreen; });
  map->m_x = map->m_y = 200;
  map->m_mapWidth = map->m_mapHeight = 1;
  // Four bytes hold the single tile word of the 1x1 map.
  map->m_pTiledata = static_cast<uint32_t*>(MemoryManager::Alloc(4, __FILE__, __LINE__, true));
  map->m_pTiledata[0] = 1;
  CLayerManager::AddNewElement(Run_Room, layer, sprite, false);
  CLayerManager::AddNewElement(Run_Room, layer, map, false);
  // The list in the order [a, sprite, b, map].
  CLayerElementBase* order[] = {instanceElement(a), sprite, instanceElement(b), map};
  // Removing each element and then appending it again puts the list in that order.
  for (CLayerElementBase* e : order) layer->m_elements.Remove(e);
  for (CLayerElementBase* e : order) layer->m_elements.InsertLast(e);
  RValue end = RealValue(7);
  // Sets end script 7 on the layer, which the walk must still run after it stops.
  layer->SetEndScript(&end);
  LoggingScripts scripts;
  UpdateDefaultCamera(0, 0, GLFrame::kW, GLFrame::kH, 0);
  ClearScreen(kBlack);
  tagQZRECT rect = Screen();
  DrawRoomLayers(&rect);
  // The walk stops at b. Instance a draws and logs, the sprite before b draws blue at (104, 104),
  // and the map after b is not drawn. The layer's end script still runs.
  EXPECT_EQ(Log(), (Lines{"a 0", "script 7"}));
  EXPECT_EQ(GLFrame::Pixel(104, 104), kBlue);
  EXPECT_EQ(GLFrame::Pixel(204, 204), kBlack);
}

CInstance* g_hidden = nullptr;
// Logs, then shows g_hidden through the built-in variable, as game code would.
void LogAndShowHidden(CInstance*, CInstance*) {
  Log().push_back("s " + std::to_string(Current_Event_Number));
  RValue on = RealValue(1);
  // Sets visible to 1 on g_hidden through the built-in variable.
  Variable_SetBuiltIn_Direct(g_hidden, Variable_BuiltIn_Find("visible"), ARRAY_INDEX_NO_INDEX, &on);
}

TEST_F(RoomDrawTest, TheLayersWalkVisitsOnlyInstancesThatCanDrawAndFollowsADrawEventThatShowsOne) {
  const int shower = AddObject("s");
  AddEvent(shower, 8, 0, LogAndShowHidden);
  const int drawer = LoggingObject("d", {0});
  const int plain = AddObject("n");  // neither a Draw event nor a sprite
  const int sprited = AddObject("p", -1, SolidSprite(8, 8, kBlue));
  Link();
  CLayer* layer = CLayerManager::AddLayer(Run_Room, 0, "w");
  // Instance elements go to the front of the list: made last to first, the list reads
  // [s, n, n, hidden d, p, n].
  Run_Room->AddInstance(0, 0, layer, plain);
  Run_Room->AddInstance(100, 100, layer, sprited);
  g_hidden = Run_Room->AddInstance(0, 0, layer, drawer);
  RValue off = RealValue(0);
  // Hides the instance through the same built-in before the remaining instances are added.
  Variable_SetBuiltIn_Direct(g_hidden, Variable_BuiltIn_Find("visible"), ARRAY_INDEX_NO_INDEX, &off);
  for (int i = 0; i < 2; ++i) Run_Room->AddInstance(0, 0, layer, plain);
  Run_Room->AddInstance(0, 0, layer, shower);
  // Out of the walk: the three plain instances and the hidden one.
  EXPECT_EQ(CLayerManager::WalkList(layer).m_count, 2);
  UpdateDefaultCamera(0, 0, GLFrame::kW, GLFrame::kH, 0);
  ClearScreen(kBlack);
  tagQZRECT rect = Screen();
  DrawRoomLayers(&rect);
  // Shown by the first Draw event, the hidden instance draws later in the same walk.
  EXPECT_EQ(Log(), (Lines{"s 0", "d 0"}));
  // The instance at (100, 100) has a sprite but no draw event, and still draws its blue sprite.
  EXPECT_EQ(GLFrame::Pixel(104, 104), kBlue);
  // The instance that was shown now counts in the walk.
  EXPECT_EQ(CLayerManager::WalkList(layer).m_count, 3);
  // Hidden again, it leaves the walk.
  Variable_SetBuiltIn_Direct(g_hidden, Variable_BuiltIn_Find("visible"), ARRAY_INDEX_NO_INDEX, &off);
  EXPECT_EQ(CLayerManager::WalkList(layer).m_count, 2);
}

void LogDepthAndTile(CInstance* self, CInstance*) {
  // Flushes batched drawing so the pixel read sees what was drawn before this handler.
  Graphics::Flush();
  Log().push_back(std::to_string(static_cast<int>(self->i_depth)) + " at " +
                  std::to_string(static_cast<int>(GR_Depth)) + (GLFrame::Pixel(4, 4) == kGreen ? " over tile" : ""));
}

TEST_F(RoomDrawTest, ARoomWithoutLayersMergesInstancesAndTilesByDepth) {
  const int object = AddObject("i");
  AddEvent(object, 8, 0, LogDepthAndTile);
  Link();
  // Makes three instances at (50, 50), at depths -5, 10 and 20000, in a room with no layers.
  for (int depth : {-5, 10, 20000}) Run_Room->AddInstance(50, 50, object, depth);
  const int background = Background_AddEmpty();
  CBackground* b = Background_Data(background);
  b->m_texture = SolidTexture(8, 8, kGreen);
  b->m_width = b->m_height = 8;
  // A tile of the green 8x8 background at the origin, which makes pixel (4, 4) green once drawn.
  RTile tile{0, 0, background, 0, 0, 8, 8, 0.0f, 0, 1.0f, 1.0f, 0xFFFFFF, 1.0f, true};
  Run_Room->AddTile(&tile);
  Run_Room->SortTiles();
  ClearScreen(kBlack);
  tagQZRECT rect = Screen();
  // The merged walk runs 20000, then 10, then the tile, then -5, so only -5 sees green at (4, 4).
  // The instance at 20000 runs with GR_Depth 11000 rather than its own depth.
  DoSlowDrawRoom(&rect);
  EXPECT_EQ(Log(), (Lines{"20000 at 11000", "10 at 10", "-5 at -5 over tile"}));
}

}  // namespace
}  // namespace roomdraw
