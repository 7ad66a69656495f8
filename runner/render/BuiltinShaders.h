// Built-in shader programs that emulate the fixed-function features (vertex colour, one texture,
// linear fog, alpha test, up to eight directional or point lights) on the GLSL 1.20 context, one
// family per built-in vertex layout. Every batch submission starts a shader block here, which picks
// and feeds the program (or the game's own shader) and enables the attribute arrays it reads.
// The fixed lights live here too. Main thread only.
#pragma once

#include <cstdint>

struct GLSLShader;

// Enters every family whose table still holds -1 in the shader manager (at window opening); each
// program is compiled when a submission first draws with it, since a game draws with few of them.
void InitVertexBuilderResources();
// Forgets the family ids (the programs died with the context).
void DeleteVertexBuilderResources();
void FreeVertexBuilderResources();

char* GenerateShaderVariation(int variation, const char* preamble, const char* common, const char* body, bool lit);
void InitShaderVariations(int* table, const char* vertexBody, const char* pixelBody, bool lit);

// Selects, binds and feeds the program for a submission in a vertex format; null = draw nothing.
GLSLShader* StartShaderBlock(int format);
// Disables the attribute arrays the block enabled.
void EndShaderBlock();

void SetFogUniforms(GLSLShader* shader);
void SetAlphaTestUniforms(GLSLShader* shader);
void SetTransformUniforms(GLSLShader* shader);
void SetLightingUniforms(GLSLShader* shader, int lightCount);

// Fixed lights (index taken modulo 8; colours 0xBBGGRR).
void GR_3D_Set_Ambient(uint32_t colour);
void GR_3D_Light_Define_Direction(int index, float dx, float dy, float dz, uint32_t colour);
void GR_3D_Light_Define_Point(int index, float x, float y, float z, float range, uint32_t colour);
void GR_3D_Light_Enable(int index, bool enable);
void GR_3D_Light_Set_Ambient();
void GR_3D_Light_Update();
void GR_3D_Light_Process();
void GR_D3D_Lights_Resume();

// The larger of the enabled directional and point light counts.
extern int g_MaxUsedLights;

// Draw state stored by the render-state translation and read by the shader block.
extern bool g_FogState;
extern float g_FogStart, g_FogEnd;
extern float g_FogColour[4];
extern bool g_AlphaTestEnable;
extern uint32_t g_AlphaRef;
extern bool g_LightingEnable;

// The GLSL text every built-in program shares; shader files loaded at run time get them too.
extern const char* const g_VertexPreamble;
extern const char* const g_PixelPreamble;
extern const char* const g_CommonVertexText;
extern const char* const g_CommonPixelText;

// Family tables (for tests and diagnostics): shader-manager ids, -1 while not entered.
extern int g_SVS_Shaders[4];
extern int g_SV_Shaders[4];
extern int g_SVN_Shaders[4];
extern int g_SVNLit_Shaders[16];
