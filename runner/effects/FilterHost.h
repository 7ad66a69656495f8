// FilterHost: the host object of a filter, a shader pass over a room layer. The runner calls its
// members: "step" once per frame (the filter's clock), "layer_begin" and "layer_end" around the
// drawing of the layer, "room_start", "room_end", "cleanup" and the dispose hook. Its member
// "kqAffectsSingleLayerOnly" picks the mode:
//   - full screen (0): once the layer is drawn, everything drawn so far into the target surface
//     goes through the shader into a pooled scratch surface and is copied back;
//   - single layer (1): the layer is drawn into a cleared pooled surface of its own, which is then
//     composited onto the target through the shader with premultiplied alpha.
// The parameters the filter's definition declares are host members; each pass uploads their
// current values, and sampler parameters bind a sprite's texture. Uniform handles are resolved
// once, at construction. Both passes act only inside the normal draw event. Main thread only.
#pragma once

#include <cstdint>

#include "core/ScriptObject.h"

struct EffectInfo;
struct GCContext;
struct Shader;

class FilterHost : public QZObjectBase {
 public:
  FilterHost(Shader* shader, EffectInfo* info);
  ~FilterHost() override;
  void Free(bool keepMap) override;
  void ThreadFree(bool keepMap, GCContext* context) override;

  void GetCommonShaderConstants();
  void GetCustomShaderConstants();
  void Step();
  void LayerBegin(int layer);
  void LayerEnd(int layer);
  void RoomStart() {}
  void RoomEnd();
  void Cleanup() { m_TempSurface = -1; }

  Shader* m_pShader;
  EffectInfo* m_pInfo;
  int32_t m_TempSurface = -1;  // lent between layer_begin and layer_end in single-layer mode
  int64_t m_StartTime = -1;    // microseconds; -1 before the first step
  int64_t m_ElapsedTime = 0;   // microseconds since the first step
  int32_t m_hTime = -1, m_hPTime = -1, m_hSurfaceDimensions = -1, m_hSurfaceTexelSize = -1, m_hCamOffset = -1,
          m_hPreMultiplyAlpha = -1;
  // One entry per declared parameter: its uniform handle (a sampler's texture stage), and for a
  // sampler the handles of its "Dimensions" and "TexelSize" uniforms (-1 for other parameters).
  int32_t* m_pParamHandles = nullptr;
  int32_t* m_pParamDimensions = nullptr;
  int32_t* m_pParamTexelSizes = nullptr;

 private:
  void UploadParameters();
};
