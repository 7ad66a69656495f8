// The filter host; see FilterHost.h.
#include "effects/FilterHost.h"

#include "core/Array.h"
#include "core/Error.h"
#include "core/GarbageCollector.h"
#include "core/MemoryManager.h"
#include "core/ObjectProperties.h"
#include "core/RValue.h"
#include "core/Timing.h"
#include "core/ValueConversion.h"
#include "core/WorldConstants.h"
#include "effects/EffectInfo.h"
#include "effects/EffectsManager.h"
#include "render/Graphics.h"
#include "render/RenderStateManager.h"
#include "render/RenderTarget.h"
#include "render/Shader.h"
#include "render/ShaderManager.h"
#include "render/ViewPresent.h"
#include "draw/Camera.h"
#include "draw/CameraManager.h"
#include "draw/Colour.h"
#include "draw/Surface.h"
#include "draw/Transform3D.h"
#include "render/ScriptTexture.h"
#include "room/RoomCamera.h"
#include "sprite/Sprite.h"

namespace {

// One prototype object shared by every FilterHost; the constructor hands its address to
// JS_SharedPrototypeObjectConstructor, so all hosts share one set of prototype members.
SharedPrototype g_pFilterHostPrototype;

// Member handlers receive self as a CInstance*; the kind check means a member called on any other
// object does nothing instead of being cast wrongly.
FilterHost* AsHost(CInstance* self) {
  auto* object = reinterpret_cast<QZObjectBase*>(self);
  return object != nullptr && object->m_kind == OBJECT_KIND_FILTERHOST ? static_cast<FilterHost*>(object) : nullptr;
}

// The layer index a script passes to layer_begin and layer_end, or -1 when none is passed;
// LayerBegin and LayerEnd both ignore it.
int LayerArg(int argc, RValue* args) { return argc > 0 ? INT32_RValue(&args[0]) : -1; }

// Each handler forwards to the host method of the same name and does nothing when self is not a
// filter host; this one also serves the "@@Dispose@@" member.
void F_Cleanup(RValue&, CInstance* self, CInstance*, int, RValue*) {
  if (FilterHost* host = AsHost(self)) host->Cleanup();
}
void F_Step(RValue&, CInstance* self, CInstance*, int, RValue*) {
  if (FilterHost* host = AsHost(self)) host->Step();
}
void F_LayerBegin(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
  if (FilterHost* host = AsHost(self)) host->LayerBegin(LayerArg(argc, args));
}
void F_LayerEnd(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
  if (FilterHost* host = AsHost(self)) host->LayerEnd(LayerArg(argc, args));
}
void F_RoomStart(RValue&, CInstance* self, CInstance*, int, RValue*) {
  if (FilterHost* host = AsHost(self)) host->RoomStart();
}
void F_RoomEnd(RValue&, CInstance* self, CInstance*, int, RValue*) {
  if (FilterHost* host = AsHost(self)) host->RoomEnd();
}

// Both passes act only in the normal draw event, so layers drawn during any other draw event are
// left unfiltered.
bool InNormalDraw() { return Current_Event_Type == ev_draw && Current_Event_Number == ev_draw_normal; }

// Turns a size into a texel step, with 0 for a zero or negative size instead of infinity; for
// example, a size of 4 gives 0.25.
float Reciprocal(float size) { return size > 0 ? 1.0f / size : 0.0f; }

// A surface's size; false for no such surface.
bool SurfaceSize(int id, int* width, int* height) {
  // For a missing surface the outputs are left unchanged, so each caller's preset values stand:
  // the device size in LayerBegin, and 0 x 0 in LayerEnd.
  if (!GR_Surface_Exists(id)) return false;
  *width = GR_Surface_Get_Width(id);
  *height = GR_Surface_Get_Height(id);
  return true;
}

// The texture of a sprite's frame 0 and the sprite's size; false for a missing, vector or skeleton
// sprite.
bool SpriteTexture(int index, Texture** texture, int* width, int* height) {
  const CSprite* sprite = Sprite_Data(index);
  // Vector and skeleton sprites have no frame texture that a sampler could bind.
  if (sprite == nullptr || sprite->m_isVector || sprite->m_pSkeletonSprite != nullptr) return false;
  const int64_t handle = sprite->GetTexture(0);
  // A negative handle means frame 0 has no texture; the sprite's size is written only after a
  // texture has been resolved.
  if (handle < 0 || !ResolveScriptTexture(handle, texture) || *texture == nullptr) return false;
  *width = sprite->m_width;
  *height = sprite->m_height;
  return true;
}

// A copy of the active camera, null without one.
CCamera* CloneActiveCamera() {
  const CCamera* active = g_CM.GetActiveCamera();
  return active != nullptr ? g_CM.CloneCamera(active->GetID()) : nullptr;
}

// The active camera (after a target change) takes the copy's view; the copy's matrices come into
// force and the copy goes.
void ApplyCameraClone(CCamera* copy) {
  // Without an active camera after the target change, only the copy's matrices are applied.
  if (CCamera* active = g_CM.GetActiveCamera())
    UpdateCamera(copy->GetViewX(), copy->GetViewY(), copy->GetViewWidth(), copy->GetViewHeight(), copy->GetViewAngle(),
                 active);
  copy->ApplyMatrices();
  // The copy is destroyed here, so callers must not touch the pointer afterwards.
  g_CM.DestroyCamera(copy->GetID());
}

// The active camera's view position; false without an active camera.
bool CameraOffset(float* x, float* y) {
  const CCamera* active = g_CM.GetActiveCamera();
  if (active == nullptr) return false;
  *x = active->GetViewX();
  *y = active->GetViewY();
  return true;
}

void SetIdentityMatrices() {
  // With identity world, view and projection matrices, the coordinates DrawWholeSurface passes are
  // clip-space coordinates.
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  Graphics::SetMatrices(kIdentity, kIdentity, kIdentity);
}

// The surface as one quad over the whole clip space, the right way up for the current target.
void DrawWholeSurface(int id, int width, int height) {
  // The value of g_RenderTargetActive sets where y starts and which way it runs. With s = 1 and a
  // 640 x 480 surface, x runs from -1 to -1 + 640 * (2/640) = 1 and y runs from 1 down to 1 - 480
  // * (2/480) = -1.
  const float s = static_cast<float>(g_RenderTargetActive);
  GR_Surface_Draw(id, -1.0f, s, 2.0f / static_cast<float>(width), -2.0f * s / static_cast<float>(height), 0.0f, 0xFFFFFF, 1.0f);
  // Flushing sends the quad before the caller changes the target, shader or states it was drawn
  // with.
  Graphics::Flush();
}

// Uploads an array parameter: ints and bools as int32s, floats as floats.
void UploadArray(int handle, int type, const RefDynamicArrayOfRValue* array) {
  // Only float, int and bool parameters can be uploaded as arrays; sampler arrays and other types
  // are skipped without any error.
  if (type != eEffectParam_Float && type != eEffectParam_Int && type != eEffectParam_Bool) return;
  const int n = array->m_length;
  if (n <= 0) return;
  union Value {
    float f;
    int32_t i;
  };
  // Up to 64 values fit in the stack buffer; larger arrays use a heap block, so 100 elements take
  // 400 bytes, freed at the end.
  Value local[64];
  Value* values = n <= 64 ? local : static_cast<Value*>(MemoryManager::Alloc(sizeof(Value) * static_cast<size_t>(n), __FILE__, __LINE__, false));
  for (int i = 0; i < n; ++i) {
    // Each element is converted separately, as a real for float parameters and as an int32 for int
    // and bool parameters.
    if (type == eEffectParam_Float)
      values[i].f = static_cast<float>(REAL_RValue(&array->m_pArray[i]));
    else
      values[i].i = INT32_RValue(&array->m_pArray[i]);
  }
  if (type == eEffectParam_Float)
    Shader_Set_Uniform_FA(handle, n, &values[0].f);
  else
    Shader_Set_Uniform_IA(handle, n, &values[0].i);
  // The heap block is freed only when one was allocated.
  if (values != local) MemoryManager::Free(values);
}

}  // namespace

FilterHost::FilterHost(Shader* shader, EffectInfo* info)
    : QZObjectBase(0, static_cast<int>(VALUE_UNSET)), m_pShader(shader), m_pInfo(info) {
  // The object is registered with the collector and given its kind before any members are added;
  // AsHost depends on that kind.
  GC_RegisterNewObject(this);
  m_kind = OBJECT_KIND_FILTERHOST;
  JS_SharedPrototypeObjectConstructor(this, &g_pFilterHostPrototype, "FilterHost", "FilterHostPrototype", nullptr, 0);
  GCContextScope holder(this);
  // layer_begin and layer_end take one argument, the layer index; the other members take none, and
  // the dispose hook maps to the cleanup handler.
  static const struct {
    const char* name;
    TRoutine handler;
    int argc;
  } kMembers[] = {{"cleanup", F_Cleanup, 0},       {"step", F_Step, 0},          {"layer_begin", F_LayerBegin, 1},
                  {"layer_end", F_LayerEnd, 1},    {"room_start", F_RoomStart, 0}, {"room_end", F_RoomEnd, 0},
                  {"@@Dispose@@", F_Cleanup, 0}};
  for (const auto& m : kMembers) Add(m.name, static_cast<QZObjectBase*>(JS_SetupFunction(m.handler, m.argc, false)), 0);
  // Uniform handles are looked up once, here; with no shader they keep -1 and the parameter arrays
  // stay null.
  GetCommonShaderConstants();
  GetCustomShaderConstants();
}

FilterHost::~FilterHost() {
  // The three arrays are null when the definition declares no parameters.
  MemoryManager::Free(m_pParamHandles);
  MemoryManager::Free(m_pParamDimensions);
  MemoryManager::Free(m_pParamTexelSizes);
  GC_ReleaseSlot(this);
}

// Both free paths release the object's variables and then delete it, so no reference to it may be
// used afterwards.
void FilterHost::Free(bool keepMap) {
  FreeVars(this, keepMap, nullptr);
  delete this;
}

void FilterHost::ThreadFree(bool keepMap, GCContext* context) {
  FreeVars(this, keepMap, context);
  delete this;
}

void FilterHost::GetCommonShaderConstants() {
  if (m_pShader == nullptr) return;
  m_hTime = Shader_Get_Uniform_Handle(m_pShader, "kq_vTime");
  m_hPTime = Shader_Get_Uniform_Handle(m_pShader, "kq_pTime");
  m_hSurfaceDimensions = Shader_Get_Uniform_Handle(m_pShader, "kq_pSurfaceDimensions");
  m_hSurfaceTexelSize = Shader_Get_Uniform_Handle(m_pShader, "kq_pSurfaceTexelSize");
  m_hCamOffset = Shader_Get_Uniform_Handle(m_pShader, "kq_pCamOffset");
  m_hPreMultiplyAlpha = Shader_Get_Uniform_Handle(m_pShader, "kq_pPreMultiplyAlpha");
}

void FilterHost::GetCustomShaderConstants() {
  // With no shader, no definition or zero parameters, the arrays stay null and UploadParameters
  // returns at once.
  if (m_pShader == nullptr || m_pInfo == nullptr || m_pInfo->m_NumParams == 0) return;
  const size_t bytes = sizeof(int32_t) * static_cast<size_t>(m_pInfo->m_NumParams);
  m_pParamHandles = static_cast<int32_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, false));
  m_pParamDimensions = static_cast<int32_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, false));
  m_pParamTexelSizes = static_cast<int32_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, false));
  for (int j = 0; j < m_pInfo->m_NumParams; ++j) {
    const EffectParameterInfo& p = m_pInfo->m_pParams[j];
    // A parameter with no name is looked up as the empty string.
    const char* name = p.m_pName != nullptr ? p.m_pName : "";
    m_pParamDimensions[j] = -1;
    m_pParamTexelSizes[j] = -1;
    if (p.m_Type != eEffectParam_Sampler) {
      m_pParamHandles[j] = Shader_Get_Uniform_Handle(m_pShader, name);
      continue;
    }
    // For a sampler, the handle is its sampler index. A sampler named "uNoise" also looks up the
    // uniforms "uNoiseDimensions" and "uNoiseTexelSize", and the concatenated names are freed
    // after the lookup.
    m_pParamHandles[j] = Shader_Get_Sampler_Index(m_pShader, name);
    char* dimensions = EffectInfo_Concat(name, "Dimensions");
    char* texelSize = EffectInfo_Concat(name, "TexelSize");
    m_pParamDimensions[j] = Shader_Get_Uniform_Handle(m_pShader, dimensions);
    m_pParamTexelSizes[j] = Shader_Get_Uniform_Handle(m_pShader, texelSize);
    MemoryManager::Free(dimensions);
    MemoryManager::Free(texelSize);
  }
}

void FilterHost::Step() {
  // The first step only records the start time, so the elapsed time stays 0 until the second step.
  // Starting at 1,000,000 µs and stepping at 1,500,000 µs gives 500,000, which is 0.5 s in
  // LayerEnd.
  const int64_t now = Timing_Time();
  if (m_StartTime < 0)
    m_StartTime = now;
  else
    m_ElapsedTime = now - m_StartTime;
}

void FilterHost::RoomEnd() {
  // This frees a surface still lent by a layer_begin that had no matching layer_end before the
  // room ended.
  if (m_TempSurface != -1) GR_Surface_Free(m_TempSurface, false);
  m_TempSurface = -1;
}

void FilterHost::LayerBegin(int) {
  if (!InNormalDraw()) return;
  // The mode member is read on every pass, so a script can switch modes between frames; when it is
  // missing or false, this pass does nothing and LayerEnd works in full-screen mode.
  const RValue* single = GetObjectVar(this, "kqAffectsSingleLayerOnly");
  if (single == nullptr || !BOOL_RValue(single)) return;
  // The lent surface matches the current target's size, or the device size when drawing to no
  // surface.
  int width = g_DeviceWidth, height = g_DeviceHeight;
  const int target = QZKQL_surface_get_target();
  if (target != -1) SurfaceSize(target, &width, &height);
  m_TempSurface = g_EffectsManager.AcquireTempSurface(width, height);
  // The camera is copied before the target switch and reapplied after it, so the layer is drawn
  // into the surface with its normal view.
  CCamera* camera = CloneActiveCamera();
  QZKQL_surface_set_target_ext(0, m_TempSurface);
  // Clearing to transparent black leaves only this layer's pixels in the surface.
  GR_Draw_Clear_Alpha(0, 0.0f);
  // The layer is drawn into the surface with the view it would have had on the target.
  if (camera != nullptr) ApplyCameraClone(camera);
  // This saved state is restored in LayerEnd before the target is reset, which undoes the
  // alpha-blend change below.
  g_States.SaveStates();
  // With the default blending, the surface's alpha must add up as layers of a picture do: the
  // composite below expects premultiplied colour.
  if (g_States.GetRenderState(eRS_SeparateAlphaBlendEnable) == 0 && g_States.GetRenderState(eRS_SrcBlend) == 5 &&
      g_States.GetRenderState(eRS_DestBlend) == 6) {
    g_States.SetRenderState(eRS_SeparateAlphaBlendEnable, 1);
    g_States.SetRenderState(eRS_SrcBlendAlpha, 8);
    g_States.SetRenderState(eRS_DestBlendAlpha, 2);
  }
}

void FilterHost::UploadParameters() {
  if (m_pInfo == nullptr || m_pParamHandles == nullptr) return;
  for (int j = 0; j < m_pInfo->m_NumParams; ++j) {
    const EffectParameterInfo& p = m_pInfo->m_pParams[j];
    // Values are read from the host members named after the parameters; a member that is missing
    // leaves that uniform as it was.
    const RValue* value = p.m_pName != nullptr ? GetObjectVar(this, p.m_pName) : nullptr;
    if (value == nullptr) continue;
    const int handle = m_pParamHandles[j];
    // An array value goes through UploadArray; an array value with no array reference is skipped.
    if (RValue_Kind(value) == VALUE_ARRAY) {
      if (value->pRefArray != nullptr) UploadArray(handle, p.m_Type, value->pRefArray);
      continue;
    }
    switch (p.m_Type) {
      case eEffectParam_Int:
      case eEffectParam_Bool: Shader_Set_Uniform_I(handle, 1, INT32_RValue(value), 0, 0, 0); break;
      case eEffectParam_Float: Shader_Set_Uniform_F(handle, 1, REAL_RValue(value), 0, 0, 0); break;
      case eEffectParam_Sampler: {
        Texture* texture = nullptr;
        int w = 0, h = 0;
        // The value is a sprite index. A negative handle, meaning the shader has no such sampler,
        // or a sprite with no usable texture skips the binding.
        if (handle < 0 || !SpriteTexture(INT32_RValue(value), &texture, &w, &h)) break;
        // Flushing first means draws already queued keep the texture they were batched with.
        Graphics::Flush();
        Graphics::SetTexture(handle, texture);
        Shader_Set_Uniform_F(m_pParamDimensions[j], 2, w, h, 0, 0);
        Shader_Set_Uniform_F(m_pParamTexelSizes[j], 2, Reciprocal(static_cast<float>(w)), Reciprocal(static_cast<float>(h)), 0,
                             0);
        // m_Repeat chooses the address mode for both axes, and m_Filter chooses both the
        // magnification and the minification filter.
        const uint32_t address = p.m_Repeat ? 0 : 1;
        g_States.SetSamplerState(handle, eSS_AddressU, address);
        g_States.SetSamplerState(handle, eSS_AddressV, address);
        g_States.SetSamplerState(handle, eSS_MagFilter, p.m_Filter ? 1 : 0);
        g_States.SetSamplerState(handle, eSS_MinFilter, p.m_Filter ? 1 : 0);
        break;
      }
      default: break;
    }
  }
}

void FilterHost::LayerEnd(int) {
  if (!InNormalDraw()) return;
  // In single-layer mode the target is the surface lent by LayerBegin; with no surface target
  // there is nothing to read, so the pass does nothing.
  int source = QZKQL_surface_get_target();
  if (source == -1) return;
  int width = 0, height = 0;
  SurfaceSize(source, &width, &height);
  // The mode is chosen by whether LayerBegin lent a surface, not by reading the member again.
  const bool fullScreen = m_TempSurface == -1;
  int scratch = -1;
  if (fullScreen) {
    scratch = g_EffectsManager.AcquireTempSurface(width, height);
  } else {
    // Back to the target in force before layer_begin; the layer's surface is the source.
    g_States.RestoreStates();
    QZKQL_surface_reset_target();
  }

  // The user shader is restored after the pass.
  Shader* userShader = g_NextActiveUserShader;
  // The second save covers every state changed below and is restored at the end.
  g_States.SaveStates();
  float world[16], view[16], projection[16];
  Graphics::GetMatrix(eMatrix_World, world);
  Graphics::GetMatrix(eMatrix_View, view);
  Graphics::GetMatrix(eMatrix_Projection, projection);
  // GR_Depth is set to 0 for the quad and restored afterwards.
  const float depth = GR_Depth;
  float camX = 0, camY = 0;
  if (!CameraOffset(&camX, &camY)) camX = camY = 0;

  // In full-screen mode the shader reads the original target and writes into the scratch surface.
  if (fullScreen) QZKQL_surface_set_target_ext(0, scratch);
  Shader_Set(m_pShader);
  FlushShader();
  // Depth testing and depth writes, blending and culling are turned off and all colour channels
  // are written, so the quad replaces the pixels it covers.
  g_States.SetRenderState(eRS_ZEnable, 0);
  g_States.SetRenderState(eRS_ZWriteEnable, 0);
  g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
  g_States.SetRenderState(eRS_ColourWriteEnable, 0xFFFFFFFFu);
  g_States.SetRenderState(eRS_CullMode, 0);
  SetIdentityMatrices();

  // The elapsed time is in microseconds; 2,500,000 µs gives 2.5 s for both time uniforms.
  const double seconds = static_cast<double>(m_ElapsedTime) / 1000000.0;
  Shader_Set_Uniform_F(m_hTime, 1, seconds, 0, 0, 0);
  Shader_Set_Uniform_F(m_hPTime, 1, seconds, 0, 0, 0);
  Shader_Set_Uniform_F(m_hSurfaceDimensions, 2, width, height, 0, 0);
  Shader_Set_Uniform_F(m_hSurfaceTexelSize, 2, Reciprocal(static_cast<float>(width)), Reciprocal(static_cast<float>(height)), 0, 0);
  Shader_Set_Uniform_F(m_hCamOffset, 2, camX, camY, 0, 0);
  // The flag is 1 only in single-layer mode, where the surface holds the premultiplied colour
  // built up in LayerBegin.
  Shader_Set_Uniform_F(m_hPreMultiplyAlpha, 1, fullScreen ? 0 : 1, 0, 0, 0);
  // Parameters are uploaded after Shader_Set, so they go to this filter's shader.
  UploadParameters();

  if (!fullScreen) {
    // Premultiplied-alpha compositing onto the target.
    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
    g_States.SetRenderState(eRS_SeparateAlphaBlendEnable, 0);
    g_States.SetRenderState(eRS_SrcBlend, 2);
    g_States.SetRenderState(eRS_DestBlend, 6);
  }
  GR_Depth = 0;
  DrawWholeSurface(source, width, height);

  if (fullScreen) {
    // Copy the filtered picture back (blending is still off).
    QZKQL_surface_reset_target();
    SetIdentityMatrices();
    Shader_Set(nullptr);
    FlushShader();
    DrawWholeSurface(scratch, width, height);
    // A released surface stays pooled for a step, so next frame's pass reuses it.
    g_EffectsManager.ReleaseTempSurface(scratch);
  } else {
    g_EffectsManager.ReleaseTempSurface(m_TempSurface);
    // -1 marks that no surface is lent, so RoomEnd has nothing to free.
    m_TempSurface = -1;
  }

  // The states are restored first, then the user shader, the depth and the matrices saved before
  // the pass.
  g_States.RestoreStates();
  Shader_Set(userShader);
  FlushShader();
  GR_Depth = depth;
  Graphics::SetMatrices(world, view, projection);
}
