// The performance overlay; see GraphicsPerf.h.
#include "draw/GraphicsPerf.h"

float g_curRoomFPS = 0.0f;
Texture* g_pDebugFont = nullptr;
uint8_t GraphicsPerf::ms_DisplayFlags = 0;
int32_t GraphicsPerf::ms_frameCount = 0;
float GraphicsPerf::ms_Resolution = 66666.664f;
int32_t GraphicsPerf::ms_heightFont = 15;
GraphicsPerf::InputHooks GraphicsPerf::ms_Input;

void GraphicsPerf::Init() {}
void GraphicsPerf::BeginFrame() {}
void GraphicsPerf::EndFrame() {}
