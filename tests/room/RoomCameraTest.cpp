// View cameras and GUI space: the 2D camera cache (epsilon match, least recently used slot), the
// older runtime's target following (clamping, speed limit, a deactivated target), the newer
// runtime's (the target's lookup, its update script in its place), the GUI
// transform, and the application surface presented with its aspect kept, or copied when shown 1:1.
#include <gtest/gtest.h>

#include <vector>

#include "RoomDrawFixture.h"
#include "core/MemoryManager.h"
#include "core/RuntimeMode.h"
#include "draw/Camera.h"
#include "draw/GraphicsPerf.h"
#include "render/BuiltinShaders.h"
#include "render/GL.h"
#include "render/Matrix.h"
#include "render/RenderStateManager.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "render/ViewPresent.h"
#include "draw/GuiView.h"
#include "room/RoomDraw.h"
#include "room/RoomGui.h"

namespace roomdraw {
namespace {

using RoomCameraTest = RoomDrawTest;

TEST_F(RoomCameraTest, CachedCamerasMatchWithinTheEpsilonAndTheOldestSlotIsReplaced) {
  CCamera* camera = g_CM.GetCamera(g_DefaultCameraID);
  UpdateCamera(0, 0, 640, 480, 0, camera);
  EXPECT_NE(FindCachedCamera(0.000005f, 0, 640, 480, 0), nullptr);
  EXPECT_EQ(FindCachedCamera(0.001f, 0, 640, 480, 0), nullptr);

  for (int i = 1; i < 16; ++i) {
    ++GraphicsPerf::ms_frameCount;
    UpdateCamera(static_cast<float>(i), 0, 640, 480, 0, camera);
  }
  ++GraphicsPerf::ms_frameCount;
  ASSERT_NE(FindCachedCamera(1, 0, 640, 480, 0), nullptr);  // slot of x 1 is now the newest
  UpdateCamera(100, 0, 640, 480, 0, camera);
  EXPECT_EQ(FindCachedCamera(0, 0, 640, 480, 0), nullptr) << "the least recently used slot went";
  EXPECT_NE(FindCachedCamera(1, 0, 640, 480, 0), nullptr);
  EXPECT_NE(FindCachedCamera(100, 0, 640, 480, 0), nullptr);
  EXPECT_FLOAT_EQ(camera->GetViewX(), 100.0f);
}

TEST_F(RoomCameraTest, OlderRuntimeViewsFollowTheirTargetInsideTheRoom) {
  g_isVesk = false;
  const int object = AddObject("t");
  Link();
  CInstance* target = Add(object, 600, 100);
  Run_Room->m_enableViews = true;
  CViewKQ* view = Run_Room->m_pViews[0];
  view->visible = true;
  view->viewW = 800;
  view->viewH = 480;
  view->index = object;
  UpdateViews();
  EXPECT_FLOAT_EQ(view->viewX, -160.0f) << "a view wider than the room ends left of it";

  view->viewW = 200;
  view->viewX = 0;
  view->hspeed = 4;
  target->i_x = 300;
  UpdateViews();
  EXPECT_FLOAT_EQ(view->viewX, 4.0f);

  view->index = target->i_id;
  target->i_flags |= INSTANCE_FLAG_DEACTIVATED;
  UpdateViews();
  EXPECT_FLOAT_EQ(view->viewX, 4.0f) << "a deactivated target leaves the view where it is";
}

TEST_F(RoomCameraTest, NewerRuntimeCamerasFollowAnUnmarkedTargetUnlessAnUpdateScriptIsSet) {
  const int object = AddObject("t");
  Link();
  CInstance* target = Add(object, 600, 100);
  Run_Room->m_width = 1000;
  Run_Room->m_height = 800;
  CCamera* camera = g_CM.CreateCamera();
  camera->SetViewWidth(200);
  camera->SetViewHeight(100);
  camera->SetViewSpeedX(-1);
  camera->SetViewSpeedY(-1);
  camera->SetTargetInstance(object);
  UpdateViewCamera(camera, Run_Room);
  EXPECT_FLOAT_EQ(camera->GetViewX(), 400.0f) << "the first instance of the object";

  camera->SetTargetInstance(target->i_id);
  target->i_x = 2000;
  target->i_flags |= INSTANCE_FLAG_MARKED;
  UpdateViewCamera(camera, Run_Room);
  EXPECT_FLOAT_EQ(camera->GetViewX(), 400.0f) << "an instance marked for deletion is not followed";

  target->i_flags &= ~INSTANCE_FLAG_MARKED;
  RValue script = RealValue(3);
  camera->SetUpdateScript(&script);
  UpdateViewCamera(camera, Run_Room);
  EXPECT_FLOAT_EQ(camera->GetViewX(), 400.0f) << "an update script replaces the following";

  RValue none = RealValue(-1);
  camera->SetUpdateScript(&none);
  UpdateViewCamera(camera, Run_Room);
  EXPECT_FLOAT_EQ(camera->GetViewX(), 800.0f) << "followed by id, kept inside the room";
}

TEST_F(RoomCameraTest, TheGuiTransformMapsWindowPixelsIntoGuiSpace) {
  const int savedW = g_DeviceWidth, savedH = g_DeviceHeight;
  g_DeviceWidth = 1280;
  g_DeviceHeight = 720;
  g_GUI_Width = 640;
  g_GUI_Height = 360;
  qzMatrix guiToScreen, screenToGui;
  float sx = 0, sy = 0, ox = 0, oy = 0;
  CalcGUITransformMat(guiToScreen, screenToGui, sx, sy, ox, oy);
  const float* m = screenToGui.m;
  EXPECT_FLOAT_EQ(100 * m[0] + 50 * m[4] + m[12], 50.0f);
  EXPECT_FLOAT_EQ(100 * m[1] + 50 * m[5] + m[13], 25.0f);

  GuiView_Reset();  // GUI size unset: the device size, scale 1
  CalcGUITransformMat(guiToScreen, screenToGui, sx, sy, ox, oy);
  EXPECT_EQ((std::vector<float>{sx, sy, ox, oy}), (std::vector<float>{1, 1, -640, -360}));
  g_DeviceWidth = savedW;
  g_DeviceHeight = savedH;
}

TEST_F(RoomCameraTest, PresentingKeepsTheSurfacesAspectInsideTheWindow) {
  g_ApplicationSurface = GR_Surface_Create(1280, 720, -1);
  g_ApplicationWidth = 1280;
  g_ApplicationHeight = 720;
  ASSERT_TRUE(QZKQL_surface_set_target(g_ApplicationSurface));
  Graphics::Clear(0xFF0000FFu, 1.0f, 0, eClear_Colour);
  QZKQL_surface_reset_target();
  GLFrame::View(GLFrame::kW, GLFrame::kH);
  Graphics::Clear(0xFF00FF00u, 1.0f, 0, eClear_Colour);

  RenderSurface_AspectAdjusted(g_ApplicationSurface, 0, 0, 1280, 1024, true, false, true);
  EXPECT_EQ(GLFrame::Pixel(100, 151), 0xFF00FF00u) << "rows above keep the window colour";
  EXPECT_EQ(GLFrame::Pixel(100, 152), 0xFF0000FFu);
  EXPECT_EQ(g_Display_y1, 0);
  EXPECT_EQ(g_Display_y2, g_DeviceHeight);

  Graphics::Clear(0xFF00FF00u, 1.0f, 0, eClear_Colour);
  RenderSurface_AspectAdjusted(g_ApplicationSurface, 0, 0, 1600, 720, true, false, true);
  EXPECT_EQ(GLFrame::Pixel(159, 100), 0xFF00FF00u);
  EXPECT_EQ(GLFrame::Pixel(160, 100), 0xFF0000FFu);
  EXPECT_EQ(g_Display_x1, 160);
  EXPECT_EQ(g_Display_x2, 1440);
}

// The window's pixels, as one block in the order the device reads them.
std::vector<uint32_t> WindowPixels() {
  int w = GLFrame::kW, h = GLFrame::kH;
  uint32_t* pixels = Graphics::GrabScreenRect(0, 0, 0, 0, &w, &h);
  std::vector<uint32_t> copy(pixels, pixels + static_cast<size_t>(w) * static_cast<size_t>(h));
  MemoryManager::Free(pixels);
  return copy;
}

// Every pixel different from its neighbours in each channel, alpha included, so a flip, a shift, a
// swapped channel or a filtered copy shows.
uint32_t PresentPattern(int x, int y) {
  return RGBA(x & 255, y & 255, (x * 7 + y * 13) & 255, 255 - ((x + 3 * y) & 127));
}

// What the window held after the quad was drawn under the presentation's view, and the draw
// count then.
std::vector<uint32_t> g_presentDrawn;
uint64_t g_presentDrawCalls = 0;

// A post-draw event, which runs under the view the presentation uses: draws the application
// surface as the presentation's quad would (no blending, 1:1 over the window) and keeps the result.
void DrawSurfaceAsPresented(CInstance*, CInstance*) {
  Graphics::SetRenderState(eRS_AlphaBlendEnable, 0);
  GR_Surface_DrawStretched(g_ApplicationSurface, 0, 0, GLFrame::kW, GLFrame::kH, 0xFFFFFF, 1.0f);
  Graphics::Flush();
  g_presentDrawn = WindowPixels();
  g_States.Force();
  Graphics::Clear(0xFF00FF00u, 1.0f, 0, eClear_Colour);
  g_presentDrawCalls = g_GLDrawCalls;
}

// A room that draws nothing into the application surface, so the surface keeps the pattern
// written into it: the presentation copies it, and the window must hold what the quad drew there
// in the post-draw event, top row on top.
TEST_F(RoomCameraTest, TheSurfaceShownOneToOneIsCopiedWithThePixelsItsQuadWouldDraw) {
  CLayerManager::AddLayer(Run_Room, 0, "l");
  Run_Room->m_showColour = false;
  Run_Room->m_clearDisplayBuffer = false;
  g_AppSurfaceEnabled = true;
  Draw_Room();
  ASSERT_TRUE(GR_Surface_Exists(g_ApplicationSurface));
  ASSERT_EQ(GR_Surface_Get_Width(g_ApplicationSurface), GLFrame::kW);
  std::vector<uint32_t> pattern(static_cast<size_t>(GLFrame::kW * GLFrame::kH));
  for (int y = 0; y < GLFrame::kH; ++y)
    for (int x = 0; x < GLFrame::kW; ++x) pattern[static_cast<size_t>(y * GLFrame::kW + x)] = PresentPattern(x, y);
  Graphics::Surface_SetRect(pattern.data(), GR_Texture_Get_Surface(GR_Surface_Get_Texture(g_ApplicationSurface)), 0,
                            0, GLFrame::kW, GLFrame::kH);
  const int object = AddObject("presenter");
  AddEvent(object, 8, 76, DrawSurfaceAsPresented);
  Link();
  Run_Room->AddInstance(0, 0, CLayerManager::GetLayerFromName(Run_Room, "l"), object);

  g_presentDrawn.clear();
  Draw_Room();
  ASSERT_EQ(g_presentDrawn.size(), pattern.size()) << "the post-draw event ran";
  EXPECT_EQ(g_GLDrawCalls - g_presentDrawCalls, 0u) << "the frame was copied, not drawn";
  const std::vector<uint32_t> copied = WindowPixels();
  EXPECT_EQ(GLFrame::Pixel(5, 0), PresentPattern(5, 0));
  EXPECT_EQ(GLFrame::Pixel(GLFrame::kW - 1, GLFrame::kH - 1), PresentPattern(GLFrame::kW - 1, GLFrame::kH - 1));
  size_t differing = 0, first = 0;
  for (size_t i = copied.size(); i-- > 0;)
    if (copied[i] != g_presentDrawn[i]) ++differing, first = i;
  EXPECT_EQ(differing, 0u) << "first at " << first << ": copied 0x" << std::hex << copied[first] << ", drawn 0x"
                           << g_presentDrawn[first];
}

// Where the quad would not put the surface's pixels unchanged on the whole window, it is drawn.
TEST_F(RoomCameraTest, TheSurfaceIsDrawnWhereACopyWouldNotGiveTheQuadsPixels) {
  static int shown, narrower;
  shown = GR_Surface_Create(GLFrame::kW, GLFrame::kH, -1);
  narrower = GR_Surface_Create(GLFrame::kW / 2, GLFrame::kH, -1);
  g_ApplicationSurface = shown;
  struct Case {
    const char* what;
    bool copied;
    int (*set)();  // sets the state up; returns the surface to present
    void (*undo)();
  };
  const Case cases[] = {
      {"one to one", true, [] { return shown; }, [] {}},
      {"a surface narrower than the window", false, [] { return narrower; }, [] {}},
      {"a shader set", false,
       [] {
         Shader_SetM(g_SV_Shaders[0]);
         return shown;
       },
       [] { Shader_SetM(-1); }},
      // The frame's last draw went through a user shader, reset after it: the reset waits for a
      // draw that never comes, and the copy still applies.
      {"a user shader reset after the last draw", true,
       [] {
         static Shader user;
         user.m_GLSLIndex = g_SV_Shaders[0];
         Shader_Set(&user);
         FlushShader();
         Shader_Set(nullptr);
         return shown;
       },
       [] {}},
      {"alpha not written", false,
       [] {
         g_States.SetRenderState(eRS_ColourWriteEnable, 0x7);
         return shown;
       },
       [] { g_States.SetRenderState(eRS_ColourWriteEnable, 0xF); }},
      {"a world matrix half a pixel to the right", false,
       [] {
         qzMatrix shift;
         shift.SetIdentity();
         shift.m[12] = 0.5f;
         Graphics::SetMatrix(eMatrix_World, shift.m);
         return shown;
       },
       [] {}},
  };
  for (const Case& c : cases) {
    GLFrame::View(GLFrame::kW, GLFrame::kH);
    const int surface = c.set();
    const uint64_t calls = g_GLDrawCalls;
    RenderSurface_AspectAdjusted(surface, 0, 0, GLFrame::kW, GLFrame::kH, false, false, true);
    EXPECT_EQ(g_GLDrawCalls - calls, c.copied ? 0u : 1u) << c.what;
    c.undo();
  }
}

}  // namespace
}  // namespace roomdraw
