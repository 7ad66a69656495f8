// Render-state translation: turns the render-state manager's Direct3D-like state values into
// OpenGL calls, or stores them for the built-in shaders (alpha test, fog, lighting) and for the
// texture-parameter code (sampler states). See Graphics.h.
#include <cstring>

#include "render/BuiltinShaders.h"
#include "render/GL.h"
#include "render/Graphics.h"
#include "render/RenderStateTranslation.h"
#include "render/RenderTarget.h"

// Per-stage sampler values, kept for the texture-parameter code to read rather than sent to GL
// here.
StageSamplerValues g_StageSamplers[kMaxTextureStages];

namespace {
// Shadows of the translated state: stencil operations and function/reference/mask are set through
// GL calls taking all three at once, so each change reissues the call with the other two values as
// stored here.
bool g_DepthTestEnable = false;
uint32_t g_CullMode = 0;
GLenum g_SrcBlend = GL_SRC_ALPHA, g_DestBlend = GL_ONE_MINUS_SRC_ALPHA;
GLenum g_SrcBlendAlpha = GL_SRC_ALPHA, g_DestBlendAlpha = GL_ONE_MINUS_SRC_ALPHA;
uint32_t g_ColourWriteMask = 15;
// Code 1 for each is eStencilOp_Keep; function code 8 below is eCmp_Always.
uint32_t g_StencilOps[3] = {1, 1, 1};  // fail, depth-fail, pass
uint32_t g_StencilFunc = 8, g_StencilRef = 0, g_StencilReadMask = 0xFFFFFFFFu;
// The raw value each render state last received through Graphics::SetRenderState, stored-only
// states included; read by DeviceRenderState.
uint32_t g_DeviceStates[eRS_MAX];

// memcpy reinterprets the bits without breaking aliasing rules: 0x3F800000 becomes 1.0f.
float AsFloat(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

void ApplyBlend() {
  // Separate alpha factors only under GL2; otherwise alpha is blended with the colour factors.
  if (g_UsingGL2)
    glBlendFuncSeparate(g_SrcBlend, g_DestBlend, g_SrcBlendAlpha, g_DestBlendAlpha);
  else
    glBlendFunc(g_SrcBlend, g_DestBlend);
}

void ApplyCull() {
  const int front = ConvertCull(static_cast<int>(g_CullMode));
  // -1 from ConvertCull means culling off, so no front face is set.
  if (front == -1) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glFrontFace(static_cast<GLenum>(front));
  }
}

void Toggle(GLenum capability, uint32_t value) {
  if (value != 0)
    glEnable(capability);
  else
    glDisable(capability);
}
}  // namespace

unsigned int ConvertBlend(int value) {
  switch (value) {
    case eBlend_One: return GL_ONE;
    case eBlend_SrcColour: return GL_SRC_COLOR;
    case eBlend_InvSrcColour: return GL_ONE_MINUS_SRC_COLOR;
    case eBlend_SrcAlpha: return GL_SRC_ALPHA;
    case eBlend_InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case eBlend_DestAlpha: return GL_DST_ALPHA;
    case eBlend_InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case eBlend_DestColour: return GL_DST_COLOR;
    case eBlend_InvDestColour: return GL_ONE_MINUS_DST_COLOR;
    case eBlend_SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    // eBlend_Zero (1) and any unknown code both give GL_ZERO.
    default: return GL_ZERO;
  }
}

unsigned int ConvertBlendAlpha(int value) {
  // The alpha equation has no colour, so each colour factor maps to its alpha counterpart:
  // eBlend_SrcColour gives GL_SRC_ALPHA, eBlend_InvDestColour GL_ONE_MINUS_DST_ALPHA.
  switch (value) {
    case eBlend_One: return GL_ONE;
    case eBlend_SrcColour:
    case eBlend_SrcAlpha: return GL_SRC_ALPHA;
    case eBlend_InvSrcColour:
    case eBlend_InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case eBlend_DestAlpha:
    case eBlend_DestColour: return GL_DST_ALPHA;
    case eBlend_InvDestAlpha:
    case eBlend_InvDestColour: return GL_ONE_MINUS_DST_ALPHA;
    case eBlend_SrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ZERO;
  }
}

unsigned int ConvertComparison(int value) {
  switch (value) {
    case eCmp_Never: return GL_NEVER;
    case eCmp_Less: return GL_LESS;
    case eCmp_Equal: return GL_EQUAL;
    case eCmp_LessEqual: return GL_LEQUAL;
    case eCmp_Greater: return GL_GREATER;
    case eCmp_NotEqual: return GL_NOTEQUAL;
    case eCmp_GreaterEqual: return GL_GEQUAL;
    // eCmp_Always (8) and any unknown code, 0 included, give GL_ALWAYS.
    default: return GL_ALWAYS;
  }
}

int ConvertCull(int mode) {
  // The windings swap with the binding: clockwise gives GL_CCW while the window is bound
  // (g_RenderTargetActive 1) and GL_CW while a target is (-1); eCull_None and unknown modes give
  // -1.
  const bool screen = g_RenderTargetActive >= 0;
  if (mode == eCull_Clockwise) return screen ? GL_CCW : GL_CW;
  if (mode == eCull_CounterClockwise) return screen ? GL_CW : GL_CCW;
  return -1;
}

// Mode 0 gives 0, any other GL_LINEAR, returned as a float.
float ConvertFogMode(int mode) { return mode == 0 ? 0.0f : static_cast<float>(GL_LINEAR); }

unsigned int ConvertStencilOp(int op) {
  switch (op) {
    case eStencilOp_Zero: return GL_ZERO;
    case eStencilOp_Replace: return GL_REPLACE;
    // Saturating and plain increments share GL_INCR, decrements GL_DECR; eStencilOp_Keep and
    // unknown codes keep.
    case eStencilOp_IncrSat:
    case eStencilOp_Incr: return GL_INCR;
    case eStencilOp_DecrSat:
    case eStencilOp_Decr: return GL_DECR;
    case eStencilOp_Invert: return GL_INVERT;
    default: return GL_KEEP;
  }
}

// Called when the bound target changes, since ConvertCull's result follows g_RenderTargetActive.
void ReapplyCullMode() { ApplyCull(); }

uint32_t DeviceRenderState(eRenderState state) {
  return static_cast<unsigned>(state) < eRS_MAX ? g_DeviceStates[state] : 0;
}

namespace Graphics {

void SetRenderState(eRenderState state, uint32_t value) {
  // Recorded before the switch, so DeviceRenderState reports every state, including ones
  // translated to no GL call.
  if (static_cast<unsigned>(state) < eRS_MAX) g_DeviceStates[state] = value;
  switch (state) {
    case eRS_ZEnable:
      g_DepthTestEnable = value != 0;
      Toggle(GL_DEPTH_TEST, value);
      break;
    case eRS_ZWriteEnable: glDepthMask(value != 0 ? GL_TRUE : GL_FALSE); break;
    // Alpha test, alpha reference, fog and lighting only set variables that the built-in shaders
    // read; no GL call is made.
    case eRS_AlphaTestEnable: g_AlphaTestEnable = value != 0; break;
    case eRS_SrcBlend:
      g_SrcBlend = ConvertBlend(static_cast<int>(value));
      ApplyBlend();
      break;
    case eRS_DestBlend:
      g_DestBlend = ConvertBlend(static_cast<int>(value));
      ApplyBlend();
      break;
    case eRS_CullMode:
      g_CullMode = value;
      ApplyCull();
      break;
    case eRS_ZFunc: glDepthFunc(ConvertComparison(static_cast<int>(value))); break;
    case eRS_AlphaRef: g_AlphaRef = value; break;
    case eRS_AlphaBlendEnable: Toggle(GL_BLEND, value); break;
    case eRS_FogEnable: g_FogState = value != 0; break;
    case eRS_FogColour:
      // The colour is 0xAABBGGRR, low byte red, and its alpha is always 1: 0x00FF8000 gives red 0,
      // green 128/255, blue 1.
      g_FogColour[0] = static_cast<float>(value & 0xFF) / 255.0f;
      g_FogColour[1] = static_cast<float>((value >> 8) & 0xFF) / 255.0f;
      g_FogColour[2] = static_cast<float>((value >> 16) & 0xFF) / 255.0f;
      g_FogColour[3] = 1.0f;
      break;
    case eRS_FogStart: g_FogStart = AsFloat(value); break;
    case eRS_FogEnd: g_FogEnd = AsFloat(value); break;
    case eRS_Lighting: g_LightingEnable = value != 0; break;
    case eRS_ColourWriteEnable:
      g_ColourWriteMask = value;
      // Bit 0 red to bit 3 alpha: 15 writes all channels, 7 all but alpha.
      glColorMask((value & 1) != 0, (value & 2) != 0, (value & 4) != 0, (value & 8) != 0);
      break;
    case eRS_StencilEnable: Toggle(GL_STENCIL_TEST, value); break;
    case eRS_StencilFail:
    case eRS_StencilZFail:
    case eRS_StencilPass:
      // Slot is state - 26: StencilFail 0, StencilZFail 1, StencilPass 2.
      g_StencilOps[state - eRS_StencilFail] = value;
      glStencilOp(ConvertStencilOp(static_cast<int>(g_StencilOps[0])), ConvertStencilOp(static_cast<int>(g_StencilOps[1])),
                  ConvertStencilOp(static_cast<int>(g_StencilOps[2])));
      break;
    case eRS_StencilFunc:
    case eRS_StencilRef:
    case eRS_StencilMask:
      if (state == eRS_StencilFunc) g_StencilFunc = value;
      if (state == eRS_StencilRef) g_StencilRef = value;
      if (state == eRS_StencilMask) g_StencilReadMask = value;
      glStencilFunc(ConvertComparison(static_cast<int>(g_StencilFunc)), static_cast<GLint>(g_StencilRef),
                    g_StencilReadMask);
      break;
    case eRS_StencilWriteMask: glStencilMask(value); break;
    case eRS_SrcBlendAlpha:
      // Without GL2 the alpha factors are only recorded in g_DeviceStates; ApplyBlend would ignore
      // them anyway.
      if (!g_UsingGL2) break;
      g_SrcBlendAlpha = ConvertBlendAlpha(static_cast<int>(value));
      ApplyBlend();
      break;
    case eRS_DestBlendAlpha:
      if (!g_UsingGL2) break;
      g_DestBlendAlpha = ConvertBlendAlpha(static_cast<int>(value));
      ApplyBlend();
      break;
    default: break;
  }
}

void SetRenderStateEx(int state, uint32_t value) { SetRenderState(static_cast<eRenderState>(state), value); }

void SetSamplerState(int stage, eSamplerState state, uint32_t value) {
  // Stages outside 0-7 are ignored before anything is stored.
  if (static_cast<unsigned>(stage) >= kMaxTextureStages) return;
  StageSamplerValues& s = g_StageSamplers[stage];
  switch (state) {
    case eSS_MagFilter: s.magFilter = static_cast<int32_t>(value); break;
    case eSS_MinFilter: s.minFilter = static_cast<int32_t>(value); break;
    case eSS_AddressU: s.wrapU = static_cast<int32_t>(value); break;
    case eSS_AddressV: s.wrapV = static_cast<int32_t>(value); break;
    case eSS_MipFilter: s.mipFilter = static_cast<int32_t>(value); break;
    case eSS_MinMip: s.minMip = AsFloat(value); break;
    case eSS_MaxMip: s.maxMip = AsFloat(value); break;
    case eSS_MipBias: s.mipBias = AsFloat(value); break;
    case eSS_MaxAniso: s.maxAniso = static_cast<int32_t>(value); break;
    default: break;
  }
  // Runs for every state, also those that store nothing such as eSS_MipEnable: the update counter
  // changes and UpdateCurrentTextureSettings is called for the stage.
  ++g_TexParamUpdateID;
  UpdateCurrentTextureSettings(stage);
}

void SetSamplerStateEx(int, int, uint32_t) {}
void PushRenderStates() {}
void PopRenderStates() {}
void ResetBlends() {}

}  // namespace Graphics
