// Layer effects drawn with the room: a layer named for a filter gets a filter instance over the
// shader asset of that name, which runs through the room drawing on the GL window. Full screen,
// the filter turns everything drawn so far into its own picture and gives its pooled scratch
// surface back; single layer, it draws the layer into a cleared surface of its own and composites
// it with premultiplied alpha. The engine uniforms are read back from the program.
#include <gtest/gtest.h>

#include <cstring>

#include "RoomDrawFixture.h"
#include "core/Array.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/RuntimeMode.h"
#include "core/ValueConversion.h"
#include "room/Function_LayerEffect.h"
#include "draw/Camera.h"
#include "effects/EffectInfo.h"
#include "effects/EffectInstance.h"
#include "effects/EffectsManager.h"
#include "effects/FilterHost.h"
#include "render/GL.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "room/LayerManager.h"
#include "room/RoomDraw.h"
#include "support/TestShaders.h"
#include "render/Bitmap.h"

namespace roomdraw {
namespace {

// Inverts the colour, keeping premultiplied alpha. The engine uniforms take part in a term that is
// always 0, so that the compiler keeps them.
const char kInvert[] = R"(#version 120
varying vec2 v_vTexcoord;
uniform sampler2D kq_BaseTexture;
uniform vec2 kq_pSurfaceDimensions;
uniform vec2 kq_pSurfaceTexelSize;
uniform vec2 kq_pCamOffset;
uniform float kq_pPreMultiplyAlpha;
uniform float kq_vTime;
uniform float strength;
uniform vec4 tint;
void main() {
  vec4 c = texture2D(kq_BaseTexture, v_vTexcoord);
  float never = step(1.0e9, kq_pSurfaceDimensions.x + kq_pSurfaceTexelSize.x + kq_pCamOffset.x +
                     kq_pPreMultiplyAlpha + kq_vTime + strength + tint.x);
  gl_FragColor = vec4((vec3(1.0) - c.rgb) * c.a, c.a) + never * c;
}
)";

// The filter's definition: two parameters with defaults.
const char kGlowDefinition[] = R"({"name":"_filter_glow","type":"filter","parameters":[
    {"name":"strength","type":"float","elements":1,"default":0.5},
    {"name":"tint","type":"float","elements":4,"defaults":[1,1,1,1]}]})";

// Pixel words are compared through RGB, so only their colour bytes count. kRedWord is what the
// background reads as, and kGreenWord fills the test sprite.
constexpr uint32_t kRedWord = 0xFF0000FFu, kGreenWord = 0xFF00FF00u;

// Registers the inverting shader for the glow filter, turns on the application surface, and clears
// the room to a solid colour so that every pixel starts known.
class LayerEffectDraw : public RoomDrawTest {
 protected:
  void SetUp() override {
    RoomDrawTest::SetUp();
    // Registered under the name "_filter_glow_shader" so the "_filter_glow" effect has a program
    // to run.
    m_shader = testshaders::AddPassThroughShader("_filter_glow_shader", kInvert);
    ASSERT_NE(m_shader, nullptr);
    // Streams the shader's compile error into the failure message.
    ASSERT_EQ(m_shader->m_pError, nullptr) << m_shader->m_pError;
    // Each test starts with a freshly initialised effects manager; TearDown cleans it and drops
    // the effect definitions so none carry into the next test.
    g_EffectsManager.Init();
    g_AppSurfaceEnabled = true;
    Run_Room->m_showColour = true;
    Run_Room->m_colour = 0x0000FF;  // red
  }
  void TearDown() override {
    // Effect instances are cleaned first, then the definitions cleared and the shaders removed,
    // and only then is the base fixture torn down.
    g_EffectsManager.Clean();
    g_EffectsManager.m_EffectInfo.Clear();
    Shader_Clear();
    RoomDrawTest::TearDown();
  }

  // The filter layer's effect, attached as at game start, and stepped once so the layer draws it.
  EffectInstance* AttachFilter(CLayer* layer) {
    // After setup the layer's m_effect must hold an effect object; otherwise the pObj cast below
    // would not be an EffectInstance.
    g_EffectsManager.SetupRoomEffects(Run_Room);
    EXPECT_TRUE(g_EffectsManager.IsRValueAnEffect(&layer->m_effect));
    g_EffectsManager.StepEffectsForRoom(Run_Room);
    return static_cast<EffectInstance*>(layer->m_effect.pObj);
  }

  // Reads a float uniform back from the filter's linked program.
  std::vector<float> Uniform(const char* name, int count) {
    const GLuint program = Shader_Get(m_shader->m_GLSLIndex)->m_Program;
    // Four slots cover the largest uniform read, the vec4 tint. They are prefilled with -7 so that
    // a uniform that cannot be found reads as -7, and the vector is then cut to count values.
    std::vector<float> v(4, -7.0f);
    glGetUniformfv(program, glGetUniformLocation(program, name), v.data());
    v.resize(static_cast<size_t>(count));
    return v;
  }

  static uint32_t SurfacePixel(int id, int x, int y) {
    // Takes a 1x1 screenshot of the surface at x, y and copies out its only pixel word before the
    // bitmap is deleted.
    IBitmap* shot = GR_Surface_Screenshot_Part(id, x, y, 1, 1);
    int stride = 0;
    const uint32_t word = *reinterpret_cast<const uint32_t*>(shot->LockBits(0, nullptr, &stride));
    delete shot;
    return word;
  }

  // Sets the current and previous application sizes to the same w and h, and the room to match, so
  // the surface the filter reads has exactly these dimensions.
  void SizeApplicationSurface(int w, int h) {
    g_ApplicationWidth = g_OldApplicationWidth = w;
    g_ApplicationHeight = g_OldApplicationHeight = h;
    Run_Room->m_width = w;
    Run_Room->m_height = h;
  }

  Shader* m_shader = nullptr;
};

}  // namespace

TEST_F(LayerEffectDraw, FullScreenFilterRunsOverTheApplicationSurface) {
  SizeApplicationSurface(1366, 768);
  g_EffectsManager.AddEffectInfo("_filter_glow", kGlowDefinition);
  // A layer named "filter_glow" is tied to the "_filter_glow" effect when room effects are set up.
  CLayer* layer = CLayerManager::AddLayer(Run_Room, 0, "filter_glow");
  EffectInstance* effect = AttachFilter(layer);
  ASSERT_EQ(effect->m_pHost->m_kind, OBJECT_KIND_FILTERHOST);
  // The single-layer flag starts at 0, so this filter runs over the whole application surface.
  EXPECT_EQ(GetObjectInt(effect->m_pHost, "kqAffectsSingleLayerOnly", -1), 0);

  Draw_Room();
  ASSERT_TRUE(GR_Surface_Exists(g_ApplicationSurface));
  EXPECT_EQ(RGB(SurfacePixel(g_ApplicationSurface, 700, 400)), RGB(0xFFFFFF00u)) << "red turned cyan";
  EXPECT_EQ(Uniform("kq_pSurfaceDimensions", 2), std::vector<float>({1366, 768}));
  // The texel size is one over each surface dimension: 1/1366 and 1/768.
  EXPECT_EQ(Uniform("kq_pSurfaceTexelSize", 2), std::vector<float>({1.0f / 1366, 1.0f / 768}));
  // Running full screen, the pre-multiply flag is 0; the single-layer test expects 1.
  EXPECT_EQ(Uniform("kq_pPreMultiplyAlpha", 1), std::vector<float>({0}));
  // The uniforms hold the definition's defaults (strength 0.5, tint 1, 1, 1, 1) even though the
  // test never set them.
  EXPECT_EQ(Uniform("strength", 1), std::vector<float>({0.5f})) << "parameters are uploaded";
  EXPECT_EQ(Uniform("tint", 4), std::vector<float>({1, 1, 1, 1}));
  // Exactly one scratch surface was made, sized like the application surface.
  ASSERT_EQ(g_EffectsManager.m_NumTempSurfaces, 1);
  const TempSurface* scratch = g_EffectsManager.m_pTempSurfaces[0];
  EXPECT_FALSE(scratch->m_InUse) << "the scratch surface is back in the pool";
  EXPECT_EQ(scratch->m_Width, 1366);
  EXPECT_EQ(scratch->m_Height, 768);
  // Every surface target pushed during the draw was popped again.
  EXPECT_EQ(GR_Surface_StackDepth(), 0);

  // A second frame reuses the pooled surface.
  g_EffectsManager.StepEffectsForRoom(Run_Room);
  // The effect is stepped again before the second frame, as before the first one.
  Draw_Room();
  // No second scratch surface was created.
  EXPECT_EQ(g_EffectsManager.m_NumTempSurfaces, 1);
  // A pixel near the corner is inverted too, so the filter covered the whole surface.
  EXPECT_EQ(RGB(SurfacePixel(g_ApplicationSurface, 5, 5)), RGB(0xFFFFFF00u));
}

TEST_F(LayerEffectDraw, SingleLayerFilterCompositesItsLayerWithPremultipliedAlpha) {
  // The application surface is sized to the GL window.
  SizeApplicationSurface(GLFrame::kW, GLFrame::kH);
  CLayer* layer = CLayerManager::AddLayer(Run_Room, 0, "filter_glow");
  auto* sprite = CLayerManager::GetNewSpriteElement();
  // A 16x16 green sprite at 100, 100, so pixel 108, 108 is inside it and 300, 300 lies outside.
  sprite->m_spriteIndex = SolidSprite(16, 16, kGreenWord);
  sprite->m_x = sprite->m_y = 100;
  CLayerManager::AddNewElement(Run_Room, layer, sprite, false);
  EffectInstance* effect = AttachFilter(layer);
  // Switched to single layer after attaching, so the draw renders the layer into a surface of its
  // own.
  effect->SetAffectsSingleLayer(true);

  Draw_Room();
  // Inside the sprite: green inverted to magenta, laid over the red background.
  EXPECT_EQ(RGB(SurfacePixel(g_ApplicationSurface, 108, 108)), RGB(0xFFFF00FFu));
  // Outside it the layer's surface was clear: the background shows unchanged.
  EXPECT_EQ(RGB(SurfacePixel(g_ApplicationSurface, 300, 300)), RGB(kRedWord));
  // The layer's own surface is premultiplied, so the flag uniform reads 1.
  EXPECT_EQ(Uniform("kq_pPreMultiplyAlpha", 1), std::vector<float>({1}));
  // After the draw the filter host holds no scratch surface (-1), and the pooled one is free
  // again.
  EXPECT_EQ(static_cast<FilterHost*>(effect->m_pHost)->m_TempSurface, -1);
  ASSERT_EQ(g_EffectsManager.m_NumTempSurfaces, 1);
  EXPECT_FALSE(g_EffectsManager.m_pTempSurfaces[0]->m_InUse);
  EXPECT_EQ(GR_Surface_StackDepth(), 0);
}

// Views draw through cameras in the newer runtime; the filter sees the active one.
TEST_F(LayerEffectDraw, CameraOffsetIsTheViewPosition) {
  // g_isVesk is restored right after the draw and before any check, so a failing check cannot
  // leave the mode changed for later tests.
  const bool savedVesk = g_isVesk;
  g_isVesk = true;
  SizeApplicationSurface(GLFrame::kW, GLFrame::kH);
  CLayer* layer = CLayerManager::AddLayer(Run_Room, 0, "filter_glow");
  AttachFilter(layer);
  // The camera looks at 100, 50 with a view the size of the window, and view 0 shows it across the
  // whole port.
  CCamera* camera = g_CM.CreateCamera();
  camera->SetViewX(100);
  camera->SetViewY(50);
  camera->SetViewWidth(static_cast<float>(GLFrame::kW));
  camera->SetViewHeight(static_cast<float>(GLFrame::kH));
  Run_Room->m_enableViews = true;
  CViewKQ* v = Run_Room->m_pViews[0];
  v->visible = true;
  v->portX = v->portY = 0;
  v->portW = GLFrame::kW;
  v->portH = GLFrame::kH;
  v->cameraId = camera->GetID();
  Draw_Room();
  g_isVesk = savedVesk;
  // The camera offset uniform equals the camera's view position.
  EXPECT_EQ(Uniform("kq_pCamOffset", 2), std::vector<float>({100, 50}));
}

// ---- The effect built-ins ------------------------------------------------------------------

namespace {

// A plain real value with its flags cleared.
RValue Num(double d) {
  RValue v;
  v.val = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}
// Made undefined first so that QZCreateString writes into a value holding nothing.
RValue Text(const char* s) {
  RValue v;
  RValue_SetUndefined(&v);
  QZCreateString(&v, s);
  return v;
}

// Calls a built-in with errors flagged rather than raised; the result is the caller's to free.
RValue Fx(const char* name, std::vector<RValue> args) {
  // Registers the effect built-ins once, using whether "fx_create" can already be found as the
  // test.
  int id = -1;
  if (!Code_Function_Find("fx_create", &id)) InitEffectFunctions();
  EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
  // Errors are suppressed so that a failing built-in only sets Code_Error_Occured and a message.
  // The flag is cleared first, so only this call's error shows.
  const bool saved = g_fSuppressErrors;
  g_fSuppressErrors = true;
  Code_Error_Occured = false;
  RValue result;
  RValue_SetUndefined(&result);
  // Called with no self or other. The argument values are freed here afterwards, which releases
  // each Copy() made for the call.
  the_functions[id].f_routine(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  g_fSuppressErrors = saved;
  for (RValue& a : args) FREE_RValue(&a);
  return result;
}

// True only when this call flagged an error and the last message matches exactly.
bool Reported(const char* message) { return Code_Error_Occured && std::strcmp(Error_LastMessage(), message) == 0; }

// Copies into an undefined value so that COPY_RValue has nothing old to release. Each Fx argument
// gets its own copy because Fx frees its arguments.
RValue Copy(const RValue& v) {
  RValue c;
  RValue_SetUndefined(&c);
  COPY_RValue(&c, &v);
  return c;
}

// A single value yields one real; an array yields each element as a real, in order.
std::vector<double> Reals(const RValue& v) {
  std::vector<double> out;
  if (RValue_Kind(&v) != VALUE_ARRAY) return {REAL_RValue(&v)};
  for (int i = 0; i < v.pRefArray->m_length; ++i) out.push_back(REAL_RValue(&v.pRefArray->m_pArray[i]));
  return out;
}

}  // namespace

TEST_F(LayerEffectDraw, FxBuiltinsReadAndWriteAnEffectsParameters) {
  g_EffectsManager.AddEffectInfo("_filter_glow", kGlowDefinition);
  // An unknown filter name gives -1 instead of an effect.
  EXPECT_EQ(Fx("fx_create", {Text("no_such_filter")}).val, -1) << "no shader of that name";
  RValue fx = Fx("fx_create", {Text("_filter_glow")});
  ASSERT_TRUE(g_EffectsManager.IsRValueAnEffect(&fx));

  RValue name = Fx("fx_get_name", {Copy(fx)});
  EXPECT_STREQ(RValue_GetText(&name), "_filter_glow");
  FREE_RValue(&name);
  // Parameter names come back in definition order, so "tint" is second.
  RValue names = Fx("fx_get_parameter_names", {Copy(fx)});
  ASSERT_EQ(RValue_Kind(&names), VALUE_ARRAY);
  ASSERT_EQ(names.pRefArray->m_length, 2);
  EXPECT_STREQ(RValue_GetText(&names.pRefArray->m_pArray[1]), "tint");
  FREE_RValue(&names);
  EXPECT_EQ(Reals(Fx("fx_get_parameter", {Copy(fx), Text("strength")})), std::vector<double>({0.5}));

  // Four values make an array, one value is stored as it is, an undeclared name changes nothing.
  Fx("fx_set_parameter", {Copy(fx), Text("tint"), Num(1), Num(2), Num(3), Num(4)});
  RValue tint = Fx("fx_get_parameter", {Copy(fx), Text("tint")});
  EXPECT_EQ(Reals(tint), std::vector<double>({1, 2, 3, 4}));
  FREE_RValue(&tint);
  Fx("fx_set_parameter", {Copy(fx), Text("strength"), Num(2)});
  EXPECT_EQ(Reals(Fx("fx_get_parameter", {Copy(fx), Text("strength")})), std::vector<double>({2}));
  Fx("fx_set_parameter", {Copy(fx), Text("nothing"), Num(2)});
  EXPECT_FALSE(Code_Error_Occured);
  // Reading an undeclared parameter gives -1.
  EXPECT_EQ(Fx("fx_get_parameter", {Copy(fx), Text("nothing")}).val, -1);

  // The parameter struct round trip.
  RValue params = Fx("fx_get_parameters", {Copy(fx)});
  ASSERT_EQ(RValue_Kind(&params), VALUE_OBJECT);
  EXPECT_STREQ(params.pObj->ClassName(), "EffectParameterObject");
  // FindValue returns the struct's own slot, so writing through it changes the struct that is
  // passed next.
  RValue* strength = params.pObj->FindValue("strength");
  ASSERT_NE(strength, nullptr);
  *strength = Num(7);
  Fx("fx_set_parameters", {Copy(fx), Copy(params)});
  EXPECT_EQ(Reals(Fx("fx_get_parameter", {Copy(fx), Text("strength")})), std::vector<double>({7}));
  FREE_RValue(&params);
  // A number where a parameter struct is expected flags an error with this exact message.
  Fx("fx_set_parameters", {Copy(fx), Num(1)});
  EXPECT_TRUE(Reported("fx_set_parameters() - second parameter should be a parameter struct"));

  // A new effect starts out not single-layer; setting 1 reads back 1.
  EXPECT_EQ(Fx("fx_get_single_layer", {Copy(fx)}).val, 0);
  Fx("fx_set_single_layer", {Copy(fx), Num(1)});
  EXPECT_EQ(Fx("fx_get_single_layer", {Copy(fx)}).val, 1);

  EXPECT_EQ(Fx("fx_get_name", {Num(5)}).val, -1);
  EXPECT_TRUE(Reported("fx_get_name() - parameter should be an FX object"));
  // Calling with no arguments flags the wrong-number error.
  Fx("fx_create", {});
  EXPECT_TRUE(Reported("fx_create() - wrong number of arguments"));
  FREE_RValue(&fx);
}

TEST_F(LayerEffectDraw, LayerFxBuiltinsKeepTheRoomsEffectLayers) {
  CLayer* layer = CLayerManager::AddLayer(Run_Room, 0, "sky");
  RValue fx = Fx("fx_create", {Text("_filter_glow")});
  ASSERT_TRUE(g_EffectsManager.IsRValueAnEffect(&fx));

  // A number instead of an effect object flags this error and attaches nothing.
  Fx("layer_set_fx", {Text("sky"), Num(3)});
  EXPECT_TRUE(Reported("layer_set_fx() - second parameter should be an FX object"));
  // An unknown layer name is ignored without error and records no effect layer.
  Fx("layer_set_fx", {Text("nowhere"), Copy(fx)});
  EXPECT_FALSE(Code_Error_Occured);
  EXPECT_EQ(Run_Room->m_EffectLayerIDs.m_count, 0);
  // The same layer is targeted once by name in another case and once by id, yet its id is recorded
  // only once.
  Fx("layer_set_fx", {Text("SKY"), Copy(fx)});
  Fx("layer_set_fx", {Num(layer->m_id), Copy(fx)});
  EXPECT_EQ(Run_Room->m_EffectLayerIDs.m_count, 1) << "recorded once";
  // The returned effect is the very object that was created.
  RValue got = Fx("layer_get_fx", {Text("sky")});
  EXPECT_EQ(got.pObj, fx.pObj);
  FREE_RValue(&got);

  // An unknown layer reports its effect as enabled, 1.
  EXPECT_EQ(Fx("layer_fx_is_enabled", {Text("nowhere")}).val, 1);
  // The built-in sees the new value at once, while the layer's own flag only changes at the next
  // step.
  Fx("layer_enable_fx", {Text("sky"), Num(0)});
  EXPECT_EQ(Fx("layer_fx_is_enabled", {Text("sky")}).val, 0);
  EXPECT_EQ(layer->m_effectEnabled, 1) << "the drawer follows at the next step";
  g_EffectsManager.StepEffectsForRoom(Run_Room);
  EXPECT_EQ(layer->m_effectEnabled, 0);

  // Clearing the effect leaves nothing to return (-1) and removes the layer from the room's effect
  // layers.
  Fx("layer_clear_fx", {Text("sky")});
  EXPECT_EQ(Fx("layer_get_fx", {Text("sky")}).val, -1);
  EXPECT_EQ(Run_Room->m_EffectLayerIDs.m_count, 0);
  FREE_RValue(&fx);
}

}  // namespace roomdraw
