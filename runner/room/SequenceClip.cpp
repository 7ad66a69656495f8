// Stencil clips of sequence drawing; see SequenceClip.h. The render states go through the
// render-state manager, so a clip costs no device call until something draws.
#include "room/SequenceClip.h"

#include "draw/Primitives.h"
#include "render/Graphics.h"
#include "render/RenderStateManager.h"

namespace {

// The nine states a clip changes, in the order they are saved and applied.
constexpr eRenderState kClipStates[9] = {eRS_StencilRef,        eRS_StencilEnable, eRS_StencilFunc,
                                         eRS_StencilPass,       eRS_ColourWriteEnable, eRS_ZWriteEnable,
                                         eRS_AlphaTestEnable,   eRS_AlphaRef,      eRS_AlphaFunc};
enum { kRef, kEnable, kFunc, kPass, kColourWrite, kZWrite, kAlphaTest, kAlphaRef, kAlphaFunc };

uint32_t g_saved[9];  // the states when the first clip opened
int g_depth = 0;

void Set(int which, uint32_t value) { g_States.SetRenderState(kClipStates[which], value); }

// Only pixels with alpha above 0 mark or clear the stencil, unless the game runs its own alpha test.
void AlphaMarksOnly() {
  if (g_saved[kAlphaTest] != 0) return;
  Set(kAlphaTest, 1);
  Set(kAlphaRef, 0);
  Set(kAlphaFunc, eCmp_Greater);
}

void SubjectStates() {
  Set(kRef, static_cast<uint32_t>(g_depth));
  Set(kPass, eStencilOp_IncrSat);
  Set(kFunc, g_depth < 2 ? eCmp_LessEqual : eCmp_Equal);
  Set(kColourWrite, g_depth <= 1 ? g_saved[kColourWrite] : 0);
  Set(kZWrite, g_depth <= 1 ? g_saved[kZWrite] : 0);
  if (g_saved[kAlphaTest] == 0) {
    Set(kAlphaTest, 0);
    Set(kAlphaRef, g_saved[kAlphaRef]);
    Set(kAlphaFunc, g_saved[kAlphaFunc]);
  }
}

}  // namespace

int SequenceClip_Depth() { return g_depth; }

void SequenceClip_Open() {
  if (g_depth == 0) {
    for (int i = 0; i < 9; ++i) g_saved[i] = g_States.GetRenderState(kClipStates[i]);
    Set(kEnable, 1);
  }
  ++g_depth;
  Set(kRef, static_cast<uint32_t>(g_depth));
  Set(kFunc, eCmp_Greater);
  Set(kPass, eStencilOp_Replace);
  Set(kColourWrite, 0);
  Set(kZWrite, 0);
  AlphaMarksOnly();
}

void SequenceClip_SwitchToSubject() { SubjectStates(); }

void SequenceClip_Clean() {
  AlphaMarksOnly();
  Set(kPass, eStencilOp_Zero);
  Set(kFunc, eCmp_Equal);
  Set(kColourWrite, 0);
  Set(kZWrite, 0);
}

void SequenceClip_Close() {
  if (g_depth == 0) return;
  --g_depth;
  if (g_depth > 0) {
    // Back to drawing the subject of the clip that encloses this one.
    SubjectStates();
    return;
  }
  for (int i = 0; i < 9; ++i) Set(i, g_saved[i]);
}

void SequenceClip_DrawBox(float w, float h) {
  GR_Draw_Rectangle_Ext(0.0f, 0.0f, w + 1.0f, h + 1.0f, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, false);
  Graphics::Flush();
}
