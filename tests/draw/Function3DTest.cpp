// The matrix, light and GPU-state built-ins: building and multiplying script matrices, the script
// matrix stack's bounds, the light table, and the gpu_ setters, getters and state maps over the
// render-state manager's pending values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/RuntimeMode.h"
#include "data/DS_Map.h"
#include "data/DS_Tables.h"
#include "draw/Function_3D.h"
#include "render/RenderStateManager.h"
#include "render/Shader.h"
#include "support/BuiltinCall.h"
#include "support/ConsoleCapture.h"

namespace {

using namespace builtin_call;

class Builtins3D : public ::testing::Test {
 protected:
  // The static guard runs registration once for the whole process; Init3DFunctions runs with
  // g_isVesk set, and the flag is restored afterwards.
  static void SetUpTestSuite() {
    static bool registered = false;
    if (registered) return;
    registered = true;
    const bool saved = g_isVesk;
    g_isVesk = true;
    Init3DFunctions();
    g_isVesk = saved;
  }
  void SetUp() override {
    // Pending render states go back to their defaults and the script matrix stack is emptied, so
    // each test starts from the same state.
    g_States.Reset();
    Call("matrix_stack_clear");
  }
};

void ExpectNear(const std::vector<double>& expected, const std::vector<double>& actual) {
  // ASSERT ends the check on a size mismatch before any element outside the shorter vector is
  // compared.
  ASSERT_EQ(expected.size(), actual.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(expected[i], actual[i], 1e-6) << "element " << i;
}

TEST_F(Builtins3D, MatrixBuildAndTransform) {
  RValue m = Call("matrix_build", {Num(10), Num(20), Num(30), Num(0), Num(0), Num(90), Num(1), Num(1), Num(1)});
  // Translation (10, 20, 30) and a 90-degree turn about z, with the translation kept in entries 12
  // to 14.
  ExpectNear({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}, Elements(m));
  RValue v = Call("matrix_transform_vertex", {m, Num(1), Num(2), Num(3)});
  // Vertex (1, 2, 3) goes to (2 + 10, -1 + 20, 3 + 30) = (12, 19, 33).
  ExpectNear({12, 19, 33}, Elements(v));
  FREE_RValue(&v);
  RValue id = Call("matrix_build_identity");
  RValue product = Call("matrix_multiply", {id, Call("matrix_build", {Num(10), Num(20), Num(30), Num(0), Num(0), Num(90),
                                                                      Num(1), Num(1), Num(1)})});
  // Multiplying by the identity leaves the built matrix unchanged.
  ExpectNear({0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}, Elements(product));
  FREE_RValue(&product);
}

TEST_F(Builtins3D, MatrixArgumentsAreChecked) {
  Errors errors;
  // A 15-element first matrix is rejected even though the second one is good.
  Call("matrix_multiply", {Array(std::vector<double>(15, 0)), Array(std::vector<double>(16, 0))});
  EXPECT_TRUE(errors.Reported("Illegal matrix expected array with 16 elements"));
  errors.Clear();
  Call("matrix_multiply", {Num(1), Num(2), Num(3)});
  EXPECT_TRUE(errors.Reported("Illegal argument count expected 2 got 3"));
  errors.Clear();
  // Other than two arguments: rejected before anything past the given ones is read.
  for (std::vector<RValue> args : {std::vector<RValue>{}, std::vector<RValue>{Num(2)},
                                   std::vector<RValue>{Num(2), Array(std::vector<double>(16, 0)), Num(1)}}) {
    // The count is kept before the vector is moved into Call, so it can still label the check.
    const size_t count = args.size();
    Call("matrix_set", std::move(args));
    EXPECT_TRUE(errors.Reported("Illegal argument type, expecting matrix")) << count << " arguments";
    errors.Clear();
  }
  // Only three elements, so it must be rejected before a fourth one is read.
  Call("matrix_transform_vertex", {Array({1, 2, 3}), Num(1), Num(2), Num(3)});
  EXPECT_TRUE(errors.Reported("Illegal matrix")) << "a short matrix is not read past its end";
  errors.Clear();
  // A number where a matrix belongs gets its own type message.
  Call("matrix_get", {Num(3)});
  EXPECT_TRUE(errors.Reported("Illegal matrix type"));
}

TEST_F(Builtins3D, StackHoldsFiftyPushesAndPopsToTheIdentity) {
  Errors errors;
  // Fifty pushes succeed; the fifty-first reports a full stack.
  for (int i = 0; i < 50; ++i) Call("matrix_stack_push");
  EXPECT_FALSE(errors.Any());
  Call("matrix_stack_push");
  EXPECT_TRUE(errors.Reported("matrix_stack_push() - stack is full"));
  errors.Clear();
  // Ten more pops than pushes still end with the stack empty and the identity on top.
  for (int i = 0; i < 60; ++i) Call("matrix_stack_pop");
  EXPECT_EQ(1, CallNum("matrix_stack_is_empty"));
  RValue top = Call("matrix_stack_top");
  ExpectNear({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, Elements(top));
  FREE_RValue(&top);
  // A pushed transform applies before the old top.
  Call("matrix_stack_set", {Array({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1})});
  // The pushed translation is applied before the scale-2 top, so its x shift of 5 comes out as 5 *
  // 2 = 10.
  Call("matrix_stack_push", {Array({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1})});
  top = Call("matrix_stack_top");
  ExpectNear({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 0, 0, 1}, Elements(top));
  FREE_RValue(&top);
  EXPECT_EQ(0, CallNum("matrix_stack_is_empty"));
}

TEST_F(Builtins3D, Lights) {
  Errors errors;
  Call("draw_light_define_direction", {Num(0), Num(0), Num(0), Num(2), Num(0x0000FF)});
  RValue light = Call("draw_light_get", {Num(0)});
  // The stored colour gains a full alpha byte, 0xFF0000FF.
  ExpectNear({0, 0, 0, 0, -1, 1, double(0xFF0000FFu)}, Elements(light));
  FREE_RValue(&light);
  Call("draw_light_define_direction", {Num(1), Num(0), Num(0), Num(0), Num(0)});
  // A zero direction must not turn into NaN components.
  EXPECT_FALSE(std::isnan(g_Light_Direction[1][0])) << "a zero direction stays zero";
  Call("draw_light_define_point", {Num(2), Num(1), Num(2), Num(3), Num(50), Num(0xFFFFFF)});
  Call("draw_light_enable", {Num(2), Num(1)});
  light = Call("draw_light_get", {Num(2)});
  // The point light comes back with its position (1, 2, 3), range 50 and white given full alpha.
  ExpectNear({1, 1, 1, 2, 3, 50, double(0xFFFFFFFFu)}, Elements(light));
  FREE_RValue(&light);
  // Index 8 is past the last light, and -1 is below the first; each call reports its own message.
  Call("draw_light_get", {Num(8)});
  EXPECT_TRUE(errors.Reported("draw_light_get() - light index out of range"));
  errors.Clear();
  Call("draw_light_enable", {Num(-1), Num(1)});
  EXPECT_TRUE(errors.Reported("Light index out of range - must be between 0 and 7 (inclusive)"));
  Call("draw_set_lighting", {Num(1)});
  EXPECT_EQ(1, CallNum("draw_get_lighting"));
  // The lighting switch is kept as the lighting render state.
  EXPECT_EQ(1u, g_States.GetRenderState(eRS_Lighting));
  Call("draw_set_lighting", {Num(0)});
}

TEST_F(Builtins3D, BlendModesAndColourMask) {
  Call("gpu_set_blendmode", {Num(1)});
  EXPECT_EQ(1, CallNum("gpu_get_blendmode"));
  Call("gpu_set_blendmode_ext_sepalpha", {Num(5), Num(2), Num(5), Num(2)});
  // Alpha factors equal to the colour factors still match mode 1; a different alpha factor below
  // matches no mode, so the getter gives -1.
  EXPECT_EQ(1, CallNum("gpu_get_blendmode")) << "the separate-alpha switch is not looked at";
  Call("gpu_set_blendmode_ext_sepalpha", {Num(5), Num(2), Num(1), Num(2)});
  EXPECT_EQ(-1, CallNum("gpu_get_blendmode"));
  Call("gpu_set_blendmode_ext", {Array({2, 2, 9})});
  // The array form sets the source blend and the alpha destination blend to 2.
  EXPECT_EQ(2u, g_States.GetRenderState(eRS_SrcBlend));
  EXPECT_EQ(2u, g_States.GetRenderState(eRS_DestBlendAlpha));
  // Each nonzero argument sets one bit, with red as 1, green as 2, blue as 4 and alpha as 8, so 1,
  // 0, 1, 7 gives 1 + 4 + 8 = 13.
  Call("gpu_set_colourwriteenable", {Num(1), Num(0), Num(1), Num(7)});
  EXPECT_EQ(13u, g_States.GetRenderState(eRS_ColourWriteEnable));
  Errors errors;
  // Two arguments are rejected, since the built-in takes only one.
  Call("gpu_set_blendenable", {Num(1), Num(2)});
  EXPECT_TRUE(errors.Reported("gpu_set_blendenable() - wrong number of parameters (takes a single true\false parameter)"));
}

TEST_F(Builtins3D, FogOffKeepsItsSettings) {
  Call("gpu_set_fog", {Num(1), Num(0x00FF00), Num(10), Num(20)});
  // Turning fog off clears only the switch; the colour and range from the call before are kept,
  // with the colour given full alpha.
  Call("gpu_set_fog", {Num(0), Num(0xFF), Num(1), Num(2)});
  RValue fog = Call("gpu_get_fog");
  ExpectNear({0, double(0xFF00FF00u), 10, 20}, Elements(fog));
  FREE_RValue(&fog);
}

TEST_F(Builtins3D, SamplerSettersAndGetters) {
  // Stage 9 is out of range: the filter getter gives 0 and the mip bias getter gives -1.
  EXPECT_EQ(0, CallNum("gpu_get_texfilter_ext", {Num(9)}));
  EXPECT_EQ(-1, CallNum("gpu_get_tex_mip_bias_ext", {Num(9)}));
  Call("gpu_set_texfilter", {Num(0)});
  Call("gpu_set_texfilter_ext", {Num(3), Num(1)});
  EXPECT_EQ(1, CallNum("gpu_get_texfilter_ext", {Num(3)}));
  EXPECT_EQ(1u, g_States.GetSamplerState(3, eSS_MinFilter));
  // Only stage 3 was changed, and gpu_get_texfilter still reports 0.
  EXPECT_EQ(0, CallNum("gpu_get_texfilter"));
  const uint32_t aniso = g_States.GetSamplerState(4, eSS_MaxAniso);
  ConsoleCapture console;
  // An anisotropy of 0 is rejected with a console message, and no stage's setting changes.
  Call("gpu_set_tex_max_aniso", {Num(0)});
  EXPECT_EQ(1, console.Count("gpu_set_tex_max_aniso() - value must be between 1 and 16"));
  for (int stage = 0; stage < 8; ++stage) EXPECT_EQ(aniso, g_States.GetSamplerState(stage, eSS_MaxAniso));
  Call("gpu_set_tex_mip_bias", {Num(0.5)});
  // The plain mip bias setter reaches stage 7.
  EXPECT_DOUBLE_EQ(0.5, CallNum("gpu_get_tex_mip_bias_ext", {Num(7)}));
}

TEST_F(Builtins3D, StateMapRoundTrip) {
  // The state map holds 98 keys; a key that is missing reads as -12345, so it can't pass for a
  // real value.
  const int h = static_cast<int>(CallNum("gpu_get_state"));
  CDS_Map* map = DS_GetMap(h);
  ASSERT_NE(nullptr, map);
  EXPECT_EQ(98, map->Size());
  const auto value = [&](const char* key) {
    RValue k = Str(key);
    MapStore* e = map->Find(&k);
    FREE_RValue(&k);
    return e != nullptr ? e->m_value.val : -12345.0;
  };
  EXPECT_EQ(1.0, value("blendenable"));
  EXPECT_EQ(1.0, value("fogend"));
  EXPECT_EQ(15.0, value("colorwriteenable"));
  EXPECT_EQ(16.0, value("maxmip3"));
  EXPECT_EQ(2.0, value("mipenable7"));
  // Every render and sampler state is snapshotted, so the checks after applying the unchanged map
  // prove the round trip changes nothing.
  uint32_t before[eRS_MAX], sampler[8][eSS_MAX];
  for (int s = 0; s < eRS_MAX; ++s) before[s] = g_States.GetRenderState(static_cast<eRenderState>(s));
  for (int st = 0; st < 8; ++st)
    for (int s = 0; s < eSS_MAX; ++s) sampler[st][s] = g_States.GetSamplerState(st, static_cast<eSamplerState>(s));
  Call("gpu_set_state", {Num(h)});
  for (int s = 0; s < eRS_MAX; ++s) EXPECT_EQ(before[s], g_States.GetRenderState(static_cast<eRenderState>(s))) << s;
  for (int st = 0; st < 8; ++st)
    for (int s = 0; s < eSS_MAX; ++s)
      EXPECT_EQ(sampler[st][s], g_States.GetSamplerState(st, static_cast<eSamplerState>(s))) << st << "/" << s;
  // Only "addressu5", and an entry whose key is no string, which is skipped.
  map->Clear();
  // The number key is skipped without an error, and only stage 5's address u changes; its
  // neighbours on stage 4 and on stage 5's address v keep their values.
  RValue key = Str("addressu5"), zero = Num(0), numberKey = Num(3);
  map->Set(&key, &zero, nullptr);
  map->Set(&numberKey, &zero, nullptr);
  FREE_RValue(&key);
  Call("gpu_set_state", {Num(h)});
  EXPECT_EQ(0u, g_States.GetSamplerState(5, eSS_AddressU));
  EXPECT_EQ(sampler[4][eSS_AddressU], g_States.GetSamplerState(4, eSS_AddressU));
  EXPECT_EQ(sampler[5][eSS_AddressV], g_States.GetSamplerState(5, eSS_AddressV));
  Errors errors;
  // An invalid handle is reported and no state is applied.
  Call("gpu_set_state", {Num(-1)});
  EXPECT_TRUE(errors.Reported("gpu_set_state() - ds_map index is invalid"));
}

}  // namespace
