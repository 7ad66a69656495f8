// Numbering of the render and sampler states shared by the render-state manager (draw/) and the
// device layer's translation to OpenGL (Graphics::SetRenderState / SetSamplerState). The codes are
// Direct3D-like; RenderStateTranslation.cpp turns them into OpenGL calls.
#pragma once

#include <cstdint>

enum eRenderState : int {
  eRS_Spare0 = 0,
  eRS_ZEnable = 1,                  // depth test 0/1
  eRS_Spare2 = 2,
  eRS_ShadeMode = 3,                // 1 flat, 2 smooth (stored only)
  eRS_ZWriteEnable = 4,             // depth write 0/1
  eRS_AlphaTestEnable = 5,          // alpha test of the built-in shaders
  eRS_SrcBlend = 6,                 // eBlend
  eRS_DestBlend = 7,                // eBlend
  eRS_CullMode = 8,                 // eCull
  eRS_ZFunc = 9,                    // eCmpFunc
  eRS_AlphaRef = 10,                // 0-255
  eRS_AlphaFunc = 11,               // eCmpFunc (stored only)
  eRS_AlphaBlendEnable = 12,        // blending 0/1
  eRS_FogEnable = 13,
  eRS_Spare14 = 14,
  eRS_FogColour = 15,               // 0xAABBGGRR
  eRS_FogTableMode = 16,            // stored only
  eRS_FogStart = 17,                // float bits
  eRS_FogEnd = 18,                  // float bits
  eRS_Spare19 = 19,
  eRS_RangeFogEnable = 20,          // stored only
  eRS_Lighting = 21,
  eRS_Spare22 = 22,
  eRS_FogVertexMode = 23,           // stored only
  eRS_ColourWriteEnable = 24,       // bit 0 red, 1 green, 2 blue, 3 alpha
  eRS_StencilEnable = 25,
  eRS_StencilFail = 26,             // eStencilOp
  eRS_StencilZFail = 27,            // eStencilOp
  eRS_StencilPass = 28,             // eStencilOp
  eRS_StencilFunc = 29,             // eCmpFunc
  eRS_StencilRef = 30,
  eRS_StencilMask = 31,             // read mask
  eRS_StencilWriteMask = 32,
  eRS_SeparateAlphaBlendEnable = 33,  // stored only
  eRS_SrcBlendAlpha = 34,           // eBlend
  eRS_DestBlendAlpha = 35,          // eBlend
  eRS_MAX = 36
};

enum eSamplerState : int {
  eSS_MagFilter = 0,    // 1 linear, else nearest
  eSS_MinFilter = 1,    // 1 linear, else nearest
  eSS_AddressU = 2,     // 1 clamp, else repeat
  eSS_AddressV = 3,     // 1 clamp, else repeat
  eSS_MipFilter = 4,    // 0 point, 1 linear, 2 anisotropic
  eSS_MinMip = 5,       // float bits
  eSS_MaxMip = 6,       // float bits
  eSS_MipBias = 7,      // float bits
  eSS_MaxAniso = 8,     // 1-16
  eSS_MipEnable = 9,    // eMipEnable
  eSS_MAX = 10
};

// Number of texture stages that carry sampler states and bindings.
constexpr int kMaxTextureStages = 8;

enum eBlend : int {
  eBlend_Zero = 1, eBlend_One = 2, eBlend_SrcColour = 3, eBlend_InvSrcColour = 4,
  eBlend_SrcAlpha = 5, eBlend_InvSrcAlpha = 6, eBlend_DestAlpha = 7, eBlend_InvDestAlpha = 8,
  eBlend_DestColour = 9, eBlend_InvDestColour = 10, eBlend_SrcAlphaSat = 11
};

enum eCmpFunc : int {
  eCmp_Never = 1, eCmp_Less = 2, eCmp_Equal = 3, eCmp_LessEqual = 4,
  eCmp_Greater = 5, eCmp_NotEqual = 6, eCmp_GreaterEqual = 7, eCmp_Always = 8
};

enum eCull : int { eCull_None = 0, eCull_Clockwise = 1, eCull_CounterClockwise = 2 };

enum eStencilOp : int {
  eStencilOp_Keep = 1, eStencilOp_Zero = 2, eStencilOp_Replace = 3, eStencilOp_IncrSat = 4,
  eStencilOp_DecrSat = 5, eStencilOp_Invert = 6, eStencilOp_Incr = 7, eStencilOp_Decr = 8
};

// Mip-map policy (sampler state eSS_MipEnable); -1 is internal: textures that never get mips.
enum eMipEnable : int { eMip_Never = -1, eMip_Off = 0, eMip_On = 1, eMip_OnRequest = 2 };
