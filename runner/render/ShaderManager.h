// GLSL shader manager: turns vertex/fragment source pairs into linked GL programs kept in one table
// (g_Shaders; indices are stable), reads what each program exposes (attribute locations, the
// engine's uniform locations, a table of user uniforms and of samplers), selects the program used
// for drawing (deferred to the next batch submission through Shader_Commit), uploads uniform values
// and rebuilds every program after a context loss. Main thread only.
#pragma once

#include <cstdint>

struct Shader;
struct Texture;

struct ShaderUniform {
  char* m_Name = nullptr;   // owned, as GL reports it
  int32_t m_Location = -1;
  uint32_t m_Type = 0x8B52;  // GL_FLOAT_VEC4
  int32_t m_Columns = 4;
  int32_t m_Rows = 1;
  int32_t m_Elements = 4;    // columns x rows
  int32_t m_ArraySize = 1;
};

struct ShaderSampler {
  char* m_Name = nullptr;  // owned
  int32_t m_Location = -1;
  int32_t m_Stage = -1;
};

// Engine uniforms whose locations every build reads, in this order.
enum eEngineUniform : int {
  eEU_Matrices, eEU_BaseTexture, eEU_LightingEnabled, eEU_VSFogEnabled, eEU_FogStart, eEU_RcpFogRange,
  eEU_PSFogEnabled, eEU_FogColour, eEU_AlphaTestEnabled, eEU_AlphaRefValue, eEU_LightAmbient, eEU_LightDirDir,
  eEU_LightDirColour, eEU_LightPointPosRange, eEU_LightPointColour, eEU_MAX
};

struct GLSLShader {
  ~GLSLShader();

  uint32_t m_VertexShader = 0;    // 0 failed, -1 deleted by a flush
  uint32_t m_FragmentShader = 0;
  uint32_t m_Program = 0;         // 0 new, -1 deleted by a flush (needs a rebuild)
  char* m_pVertexSource = nullptr;
  char* m_pFragmentSource = nullptr;
  ShaderSampler* m_pSamplers = nullptr;
  int32_t m_NumSamplers = 0;
  int32_t m_PositionAttrib = -1, m_NormalAttrib = -1, m_TexCoordAttrib = -1, m_ColourAttrib = -1;
  int32_t* m_pAttribLocations = nullptr;
  int32_t m_NumAttribs = 0;
  uint32_t* m_pAttribUsage = nullptr;
  int32_t* m_pAttribUsageIndex = nullptr;
  int32_t m_Uniforms[eEU_MAX];
  ShaderUniform* m_pUniforms = nullptr;
  int32_t m_NumUniforms = 0;
  int32_t m_MatrixSetID = -1;
  // Built by Shader_GetBuilt when first asked for, and again after a context loss, not by
  // Shader_Reload_All (the built-in programs, most of which a game never draws with).
  bool m_BuildOnUse = false;
};

extern GLSLShader** g_Shaders;
extern int g_NumShaders;
extern int32_t g_currentNativeShaderID;
extern int32_t g_ActiveUserShaderM;
extern int32_t g_NextActiveUserShaderM;
extern bool g_ShaderDirtyM;

// Compiles one stage; 0 on failure (log printed; an owned copy in *errorOut when given).
uint32_t LoadShader(uint32_t type, const char* source, char** errorOut);
bool Shader_Build(GLSLShader* shader, char** errorOut, bool* fragmentFailed, int attribCount, char** attribNames);
GLSLShader* Shader_Setup(const char* vertexSource, const char* fragmentSource, char** errorOut, bool* fragmentFailed,
                         int attribCount, char** attribNames);
// Appends a built program to the table; its index, or -1.
int Shader_Add(const char* vertexSource, const char* fragmentSource, char** errorOut, bool* fragmentFailed,
               int attribCount, char** attribNames);
// Appends a program whose build waits for its first Shader_GetBuilt; its index.
int Shader_AddUnbuilt(const char* vertexSource, const char* fragmentSource);
// The program at index, built first when it waits for its first use (or was flushed); null when
// there is none or it does not build (a failed build is tried again only after a context loss).
GLSLShader* Shader_GetBuilt(int index);
// Builds from two files (save area, then bundle) with the engine preambles; -1 on failure.
int Shader_Load(const char* vertexPath, const char* fragmentPath);
GLSLShader* Shader_Get(int index);
void Shader_Reload(int index);
void Shader_Reload_All();
void DeleteShaderManagerResources();
void InitShaderManagerResources();
void FreeShaderManagerResources();
void Shader_Flush_All();

void Shader_SetM(int index);
void Shader_Commit();
void BindShader(uint32_t program);

int Shader_Get_Uniform_Handle(Shader* shader, const char* name);
int Shader_Get_Sampler_Index(Shader* shader, const char* name);

// Handle setters on the active user shader; false when nothing was done.
bool Shader_Set_Uniform_F(int handle, int count, double v1, double v2, double v3, double v4);
bool Shader_Set_Uniform_I(int handle, int count, double v1, double v2, double v3, double v4);
bool Shader_Set_Uniform_B(int handle, int count, double v1, double v2, double v3, double v4);
bool Shader_Set_Uniform_FA(int handle, int count, const float* values);
bool Shader_Set_Uniform_IA(int handle, int count, const int* values);
bool Shader_Set_Uniform_Matrix_N(int handle, int count, const float* matrices);

// Location-level helpers.
void Shader_Set_Uniform_I(int location, int components, int count, const int* values);
void Shader_Set_Uniform_F(int location, int components, int count, const float* values);
void Shader_Set_Uniform_Matrix(int location, int size, int count, const float* values);
void Shader_Set_Texture(int stage, Texture* texture);
