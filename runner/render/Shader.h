// Shader assets: the asset record, the table read from the data file's shader chunk ("SHDR"),
// building each record's GLSL pair, and the two-level selection (the shader selected by script
// code, the one in force, which changes only after the vertex batch was submitted). Records point
// into the data file's bytes, which stay in memory for the whole run. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct Shader {
  int32_t m_Index = -1;
  const char* m_pName = nullptr;
  int32_t m_Type = 0;
  const char* m_Sources[8] = {};  // four vertex/fragment pairs; pair 2 (entries 2, 3) is GLSL 1.20
  const uint8_t* m_pBlobs[4] = {};
  const uint8_t* m_pExtraBlobs[2] = {};
  int32_t m_BlobSizes[4] = {};
  char* m_pError = nullptr;  // build log or "Invalid shader"; null when built
  bool m_FragmentFailed = false;
  int32_t m_NumAttributes = 0;
  char** m_pAttributeNames = nullptr;
  int32_t m_GLSLIndex = -1;
  int32_t m_BaseTextureStage = -1;
  int32_t m_hMatrices = -1, m_hLightsDirection = -1, m_hLightsPosRange = -1, m_hLightsColour = -1,
          m_hAmbientColour = -1, m_hLightingEnabled = -1;
};

// The shader table, one slot per record of the chunk in chunk order.
extern Shader** g_ShaderArray;
extern int g_ShaderTotal;

// Null outside the table or for an empty slot.
Shader* GetShader(int index);
bool ShaderExists(int index);
// The first slot whose name matches; -1 for none.
int Shader_Find(const char* name);
// The name, or "<undefined>" outside the table or for an empty slot.
const char* Shader_Name(int index);

// Reads the shader chunk (replacing any earlier table) and builds every record. Every offset must
// lie inside the file (fileBase, fileSize); false when one does not, leaving an empty table.
bool Shader_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileBase, size_t fileSize);
// Appends a record to the table and builds it; a record that does not build keeps an error text.
// Without a graphics device (a data file read before the window opens) the build waits for
// Shader_BuildPending, which the device runs when it opens.
Shader* AddShader(const Shader& fields);
void Shader_BuildPending();
// Frees every record and empties the table (the selection is cleared too).
void Shader_Clear();

// The script light table (eight lights), written by the light built-ins of the drawing layer and
// uploaded to a user shader's engine uniforms when it comes into force.
extern float g_Light_Direction[8][4];  // directional: the negated normalised direction and 1
extern float g_Light_Point[8][4];      // point: x, y, z, range
extern float g_Light_Colours[8][4];    // red, green, blue (0-1) and 1
extern float g_Light_Enable[8];        // 1 or 0
extern int32_t g_Light_Type[8];        // 0 directional, 1 point
extern bool g_LightingEnabled;
extern uint32_t g_AmbientColour;

// Selected by script code / in force (null = the built-in shaders).
extern Shader* g_NextActiveUserShader;
extern Shader* g_ActiveUserShader;
extern bool g_ShaderDirty;

// Builds the record's GLSL pair with the shader manager; false (m_GLSLIndex -1) on failure.
bool Shader_Load(Shader* shader);
// Selects a shader for drawing (null = none); it comes into force at the next FlushShader.
void Shader_Set(Shader* shader);
// Submits the batch and puts the selected shader in force (its program at the next submission).
void FlushShader();
// Makes a pending return to no user shader take effect now rather than at the next draw (the
// reset keeps the batch going until then, so a draw or copy that asks which shader is in force
// would see the stale one). True when no user shader is in force or selected.
bool ApplyPendingShaderReset();
// Hands the record's GLSL index (-1 for null) to the shader manager.
void SetShader(Shader* shader);
