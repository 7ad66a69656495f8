// The GLSL shader manager; see ShaderManager.h.
#include "render/ShaderManager.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "render/BuiltinShaders.h"
#include "render/GL.h"
#include "render/Graphics.h"
#include "render/UniformValues.h"
#include "render/Shader.h"

// The manager's program table, grown one entry at a time by ReAlloc; entries are owned and are
// only removed all together by DeleteShaderManagerResources, so an index, once returned, keeps
// naming the same program.
GLSLShader** g_Shaders = nullptr;
int g_NumShaders = 0;
// The program last handed to glUseProgram through this file; -1 means nothing is known, so
// BindShader calls glUseProgram for the next real program.
int32_t g_currentNativeShaderID = -1;
// The manager's own selection by table index: next is the one selected, active is the one in
// force, and dirty is set while Shader_Commit still has to apply a selection that differs from the
// one in force.
int32_t g_ActiveUserShaderM = -1;
int32_t g_NextActiveUserShaderM = -1;
bool g_ShaderDirtyM = false;

namespace {

// As an object id this marks objects deleted by a flush (the program then needs a rebuild), while
// 0 marks one that was never created or failed.
constexpr uint32_t kDeleted = 0xFFFFFFFFu;

// The float vectors the user shaders' uniforms hold, by uniform (UniformValues.h); emptied whenever
// a uniform table is released, since its entries' addresses may then be reused.
struct Held {
  float values[4] = {0, 0, 0, 0};
  int count = 0;
};
std::unordered_map<const ShaderUniform*, Held> g_Held;

void ForgetHeld(const ShaderUniform* u) {
  if (!g_Held.empty()) g_Held.erase(u);
}

// Indexed by eEngineUniform, so the order must match the enum; Shader_Build stores each name's
// location in m_Uniforms, and GL gives -1 for a name the program does not use.
const char* const kEngineUniformNames[eEU_MAX] = {
    "kq_Matrices",         "kq_BaseTexture",   "kq_LightingEnabled",          "kq_VS_FogEnabled",
    "kq_FogStart",         "kq_RcpFogRange",   "kq_PS_FogEnabled",            "kq_FogColour",
    "kq_AlphaTestEnabled", "kq_AlphaRefValue", "u_LightEnv.ambientcol",       "u_LightEnv.m_dirLights_dir",
    "u_LightEnv.m_dirLights_diffusecol",       "u_LightEnv.m_pointLights_posrange",
    "u_LightEnv.m_pointLights_diffusecol"};

// Copies the text and its terminator into MemoryManager memory; the caller releases it with
// MemoryManager::Free.
char* CopyText(const char* text) {
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
  std::memcpy(copy, text, n);
  return copy;
}

// With no place for the text given, nothing is stored or printed; otherwise any earlier text in
// *errorOut is freed first, so it must be null or MemoryManager memory, and a later failure in the
// same build replaces an earlier message.
void StoreError(char** errorOut, const char* text) {
  if (errorOut == nullptr) return;
  dbg_csol->Output("Copying error %s\n", text);
  MemoryManager::Free(*errorOut);
  *errorOut = CopyText(text);
}

// Reads an info log; a reported length of 0 or 1 is read as 1024 bytes.
template <typename GetIv, typename GetLog>
char* ReadLog(GLuint object, GetIv getIv, GetLog getLog) {
  GLint length = 0;
  getIv(object, GL_INFO_LOG_LENGTH, &length);
  // A reported length of 0 or 1 leaves no room for any text, so a 1024-byte buffer is used
  // instead; the extra byte allocated keeps room for a terminator.
  if (length <= 1) length = 1024;
  auto* log = static_cast<char*>(MemoryManager::Alloc(static_cast<size_t>(length) + 1, __FILE__, __LINE__, true));
  getLog(object, length, nullptr, log);
  return log;
}

// Maps a GL uniform type to its columns and rows; a type not listed, such as GL_FLOAT_VEC4 or
// GL_INT_VEC4, falls to 4 columns by 1 row. For example, GL_FLOAT_MAT3 gives 3 by 3, which
// InitialiseUniforms records as 9 elements.
void ColumnsRows(GLenum type, int* columns, int* rows) {
  switch (type) {
    case GL_INT: case GL_FLOAT: case GL_BOOL: *columns = 1; *rows = 1; break;
    case GL_FLOAT_VEC2: case GL_INT_VEC2: case GL_BOOL_VEC2: *columns = 2; *rows = 1; break;
    case GL_FLOAT_MAT2: *columns = 2; *rows = 2; break;
    case GL_FLOAT_VEC3: case GL_INT_VEC3: case GL_BOOL_VEC3: *columns = 3; *rows = 1; break;
    case GL_FLOAT_MAT3: *columns = 3; *rows = 3; break;
    case GL_FLOAT_MAT4: *columns = 4; *rows = 4; break;
    default: *columns = 4; *rows = 1; break;
  }
}

// Resets the count as well as the pointer, so InitialiseUniforms can refill the table on a
// rebuild.
void FreeSamplers(GLSLShader* s) {
  for (int i = 0; i < s->m_NumSamplers; ++i) MemoryManager::Free(s->m_pSamplers[i].m_Name);
  delete[] s->m_pSamplers;
  s->m_pSamplers = nullptr;
  s->m_NumSamplers = 0;
}

void FreeUniforms(GLSLShader* s) {
  // Every held vector is dropped, not only this shader's, because the freed entries' addresses may
  // come back from the next allocation and would otherwise match stale values.
  g_Held.clear();
  for (int i = 0; i < s->m_NumUniforms; ++i) MemoryManager::Free(s->m_pUniforms[i].m_Name);
  delete[] s->m_pUniforms;
  s->m_pUniforms = nullptr;
  s->m_NumUniforms = 0;
}

// Three passes over the active uniforms: one counts samplers and other uniforms, one fills the
// sampler table, one fills the uniform table. Cube samplers go in neither table. The program is
// bound because glUniform1i acts on the bound program. Names longer than the 128-byte buffer come
// back truncated.
void InitialiseUniforms(GLSLShader* s) {
  BindShader(s->m_Program);
  GLint active = 0;
  glGetProgramiv(s->m_Program, GL_ACTIVE_UNIFORMS, &active);
  char name[128];
  GLint size = 0;
  GLenum type = 0;
  int samplers = 0, uniforms = 0, baseIndex = -1;
  for (GLint i = 0; i < active; ++i) {
    glGetActiveUniform(s->m_Program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
    if (type == GL_SAMPLER_2D) {
      ++samplers;
      if (std::strcmp(name, "kq_BaseTexture") == 0) baseIndex = i;
    } else if (type != GL_SAMPLER_CUBE) {
      ++uniforms;
    }
  }
  FreeSamplers(s);
  s->m_pSamplers = samplers > 0 ? new ShaderSampler[samplers] : nullptr;
  s->m_NumSamplers = samplers;
  // kq_BaseTexture always takes stage 0 and the other 2D samplers follow in GL order. For example,
  // samplers a, kq_BaseTexture, b give a stage 1, base 0 and b stage 2; without a base sampler
  // they start at 0. The table is indexed by stage.
  int nextStage = baseIndex >= 0 ? 1 : 0;
  for (GLint i = 0; i < active; ++i) {
    glGetActiveUniform(s->m_Program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
    if (type != GL_SAMPLER_2D) continue;
    const int stage = i == baseIndex ? 0 : nextStage++;
    ShaderSampler& entry = s->m_pSamplers[stage];
    entry.m_Name = CopyText(name);
    entry.m_Location = glGetUniformLocation(s->m_Program, name);
    entry.m_Stage = stage;
    glUniform1i(entry.m_Location, stage);
  }
  FreeUniforms(s);
  s->m_pUniforms = uniforms > 0 ? new ShaderUniform[uniforms] : nullptr;
  s->m_NumUniforms = uniforms;
  int next = 0;
  for (GLint i = 0; i < active; ++i) {
    glGetActiveUniform(s->m_Program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
    if (type == GL_SAMPLER_2D || type == GL_SAMPLER_CUBE) continue;
    ShaderUniform& u = s->m_pUniforms[next++];
    u.m_Name = CopyText(name);
    u.m_Location = glGetUniformLocation(s->m_Program, name);
    u.m_Type = type;
    ColumnsRows(type, &u.m_Columns, &u.m_Rows);
    u.m_Elements = u.m_Columns * u.m_Rows;
    u.m_ArraySize = size;
  }
  // Unbinding and recording 0 keeps the BindShader cache in step, so the next BindShader of any
  // program calls glUseProgram.
  glUseProgram(0);
  g_currentNativeShaderID = 0;
}

// Accepts "in_Colour" or "in_Color", either alone or followed by a decimal number 0 to 16 that
// uses up the rest of the name. For example, "in_Colour3" passes, while "in_Colour17",
// "in_Colour+3" (its first character is not a digit) and "in_Colourx" are rejected.
bool NameIsColour(const char* name) {
  const char* suffix = nullptr;
  if (std::strncmp(name, "in_Colour", 9) == 0)
    suffix = name + 9;
  else if (std::strncmp(name, "in_Color", 8) == 0)
    suffix = name + 8;
  else
    return false;
  if (*suffix == '\0') return true;
  char* end = nullptr;
  const long n = std::strtol(suffix, &end, 10);
  return *end == '\0' && n >= 0 && n <= 16 && suffix[0] >= '0' && suffix[0] <= '9';
}

// For each attribute name from the asset record, stores its location (-1 when the program lacks
// it) and a usage code: 1 position, 2 colour, 3 normal, 4 anything else. The usage index counts
// earlier attributes with the same code. For example, in_Position, in_TextureCoord, in_Colour,
// in_TextureCoord1 give usages 1, 4, 2, 4 and indices 0, 0, 0, 1.
void InitialisePreParsedAttribs(GLSLShader* s, int count, char** names) {
  delete[] s->m_pAttribLocations;
  delete[] s->m_pAttribUsage;
  delete[] s->m_pAttribUsageIndex;
  s->m_pAttribLocations = new int32_t[count];
  s->m_pAttribUsage = new uint32_t[count];
  s->m_pAttribUsageIndex = new int32_t[count];
  s->m_NumAttribs = count;
  for (int i = 0; i < count; ++i) {
    // A null name is read as empty, so its location is -1 and its usage is 4.
    const char* name = names[i] != nullptr ? names[i] : "";
    s->m_pAttribLocations[i] = glGetAttribLocation(s->m_Program, name);
    uint32_t usage = 4;
    if (std::strcmp(name, "in_Position") == 0)
      usage = 1;
    else if (NameIsColour(name))
      usage = 2;
    else if (std::strcmp(name, "in_Normal") == 0)
      usage = 3;
    s->m_pAttribUsage[i] = usage;
    int index = 0;
    for (int j = 0; j < i; ++j)
      if (s->m_pAttribUsage[j] == usage) ++index;
    s->m_pAttribUsageIndex[i] = index;
  }
}

// The uniform entry a handle names in the active user shader, or null.
ShaderUniform* ActiveUniform(int handle) {
  // A handle is an index into the uniform table of the shader in force, and is only meaningful for
  // that shader; a program of 0 or kDeleted is not built, so no entry is returned.
  if (handle < 0 || g_ActiveUserShader == nullptr) return nullptr;
  GLSLShader* s = Shader_Get(g_ActiveUserShader->m_GLSLIndex);
  if (s == nullptr || s->m_Program == 0 || s->m_Program == kDeleted || handle >= s->m_NumUniforms) return nullptr;
  // Uniform calls act on the bound program; building another program may have unbound this one.
  BindShader(s->m_Program);
  return &s->m_pUniforms[handle];
}

void DeleteProgramObjects(GLSLShader* s) {
  // All three ids end as kDeleted even when they were 0, so a failed program then looks flushed
  // and counts as needing a rebuild; Shader_GetBuilt resets them to 0 afterwards for that reason.
  if (s->m_Program != kDeleted && s->m_Program != 0) glDeleteProgram(s->m_Program);
  if (s->m_VertexShader != kDeleted && s->m_VertexShader != 0) glDeleteShader(s->m_VertexShader);
  if (s->m_FragmentShader != kDeleted && s->m_FragmentShader != 0) glDeleteShader(s->m_FragmentShader);
  s->m_Program = s->m_VertexShader = s->m_FragmentShader = kDeleted;
}

// Returns the whole file as MemoryManager text, or null when it cannot be opened or its size
// cannot be read; a short read ends the text at the bytes actually read.
char* ReadFileText(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return nullptr;
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  if (size < 0) {
    std::fclose(file);
    return nullptr;
  }
  auto* text = static_cast<char*>(MemoryManager::Alloc(static_cast<size_t>(size) + 1, __FILE__, __LINE__, true));
  const size_t got = std::fread(text, 1, static_cast<size_t>(size), file);
  std::fclose(file);
  text[got] = '\0';
  return text;
}

char* Concat3(const char* a, const char* b, const char* c) {
  const size_t la = std::strlen(a), lb = std::strlen(b), lc = std::strlen(c);
  auto* out = static_cast<char*>(MemoryManager::Alloc(la + lb + lc + 1, __FILE__, __LINE__, false));
  std::memcpy(out, a, la);
  std::memcpy(out + la, b, lb);
  std::memcpy(out + la + lb, c, lc + 1);
  return out;
}

}  // namespace

// The GL objects are released first (DeleteProgramObjects skips ids of 0 and kDeleted); releasing
// the uniform table also clears every held vector.
GLSLShader::~GLSLShader() {
  DeleteProgramObjects(this);
  MemoryManager::Free(m_pVertexSource);
  MemoryManager::Free(m_pFragmentSource);
  FreeSamplers(this);
  FreeUniforms(this);
  delete[] m_pAttribLocations;
  delete[] m_pAttribUsage;
  delete[] m_pAttribUsageIndex;
}

void BindShader(uint32_t program) {
  // Skips glUseProgram when the cached id already matches, which relies on every other
  // glUseProgram in this file updating g_currentNativeShaderID.
  if (static_cast<int32_t>(program) == g_currentNativeShaderID) return;
  glUseProgram(program);
  g_currentNativeShaderID = static_cast<int32_t>(program);
}

// Returns the compiled object, or 0 when GL cannot create it or it fails to compile; on a compile
// failure the log and the source are printed and the object is deleted.
uint32_t LoadShader(uint32_t type, const char* source, char** errorOut) {
  GLErrorCheck("LoadShader #1");
  const GLuint shader = glCreateShader(type);
  GLErrorCheck("LoadShader #2");
  if (shader == 0) {
    StoreError(errorOut, "Could not create GL shader object\n");
    return 0;
  }
  glShaderSource(shader, 1, &source, nullptr);
  GLErrorCheck("LoadShader #3");
  glCompileShader(shader);
  GLErrorCheck("LoadShader #4");
  GLint status = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  GLErrorCheck("LoadShader #5");
  if (status) return shader;
  char* log = ReadLog(shader, glGetShaderiv, glGetShaderInfoLog);
  GLErrorCheck("LoadShader #6");
  dbg_csol->Output("Error compiling shader:\n%s\n", log);
  dbg_csol->Output("\n%s\n", source);
  StoreError(errorOut, log);
  MemoryManager::Free(log);
  glDeleteShader(shader);
  GLErrorCheck("LoadShader #7");
  return 0;
}

// The steps run in order: compile the vertex stage, compile the fragment stage, create the
// program, link. *fragmentFailed is true only when the fragment compile failed. On failure the
// objects already made stay in s, for the destructor or DeleteProgramObjects to release.
bool Shader_Build(GLSLShader* s, char** errorOut, bool* fragmentFailed, int attribCount, char** attribNames) {
  s->m_VertexShader = LoadShader(GL_VERTEX_SHADER, s->m_pVertexSource, errorOut);
  if (s->m_VertexShader == 0) {
    if (fragmentFailed != nullptr) *fragmentFailed = false;
    return false;
  }
  s->m_FragmentShader = LoadShader(GL_FRAGMENT_SHADER, s->m_pFragmentSource, errorOut);
  if (s->m_FragmentShader == 0) {
    if (fragmentFailed != nullptr) *fragmentFailed = true;
    return false;
  }
  GLErrorCheck("Shader_Build #1");
  s->m_Program = glCreateProgram();
  GLErrorCheck("Shader_Build #2");
  if (s->m_Program == 0) {
    StoreError(errorOut, "Could not create GL program object\n");
    if (fragmentFailed != nullptr) *fragmentFailed = false;
    return false;
  }
  glAttachShader(s->m_Program, s->m_VertexShader);
  glAttachShader(s->m_Program, s->m_FragmentShader);
  GLErrorCheck("Shader_Build #3");
  glLinkProgram(s->m_Program);
  GLErrorCheck("Shader_Build #4");
  GLint status = 0;
  glGetProgramiv(s->m_Program, GL_LINK_STATUS, &status);
  if (!status) {
    char* log = ReadLog(s->m_Program, glGetProgramiv, glGetProgramInfoLog);
    dbg_csol->Output("Error linking program:\n%s\n", log);
    StoreError(errorOut, log);
    MemoryManager::Free(log);
    if (fragmentFailed != nullptr) *fragmentFailed = false;
    return false;
  }
  // The fixed attribute locations, each -1 when the program lacks that attribute.
  s->m_PositionAttrib = glGetAttribLocation(s->m_Program, "in_Position");
  s->m_NormalAttrib = glGetAttribLocation(s->m_Program, "in_Normal");
  s->m_TexCoordAttrib = glGetAttribLocation(s->m_Program, "in_TextureCoord");
  s->m_ColourAttrib = glGetAttribLocation(s->m_Program, "in_Colour");
  GLErrorCheck("Shader_Build #5");
  for (int i = 0; i < eEU_MAX; ++i) s->m_Uniforms[i] = glGetUniformLocation(s->m_Program, kEngineUniformNames[i]);
  GLErrorCheck("Shader_Build #6");
  InitialiseUniforms(s);
  // Rebuilds in this file pass no names, so the attribute tables from the first build are left as
  // they are.
  if (attribCount > 0 && attribNames != nullptr) InitialisePreParsedAttribs(s, attribCount, attribNames);
  GLErrorCheck("Shader_Build #7");
  s->m_MatrixSetID = -1;
  return true;
}

// Null or empty source returns null before anything is built, leaving *errorOut and
// *fragmentFailed untouched. m_Uniforms has no initialiser, so it is set to -1 here before the
// build fills it.
GLSLShader* Shader_Setup(const char* vertexSource, const char* fragmentSource, char** errorOut, bool* fragmentFailed,
                         int attribCount, char** attribNames) {
  if (vertexSource == nullptr || fragmentSource == nullptr || *vertexSource == '\0' || *fragmentSource == '\0')
    return nullptr;
  auto* s = new GLSLShader();
  s->m_pVertexSource = CopyText(vertexSource);
  s->m_pFragmentSource = CopyText(fragmentSource);
  for (int& u : s->m_Uniforms) u = -1;
  if (!Shader_Build(s, errorOut, fragmentFailed, attribCount, attribNames)) {
    delete s;
    return nullptr;
  }
  return s;
}

// The table grows by one only on success; the index returned is the count before the append. A
// failed build adds no entry and returns -1.
int Shader_Add(const char* vertexSource, const char* fragmentSource, char** errorOut, bool* fragmentFailed,
               int attribCount, char** attribNames) {
  GLSLShader* s = Shader_Setup(vertexSource, fragmentSource, errorOut, fragmentFailed, attribCount, attribNames);
  if (s == nullptr) return -1;
  g_Shaders = static_cast<GLSLShader**>(
      MemoryManager::ReAlloc(g_Shaders, sizeof(GLSLShader*) * (g_NumShaders + 1), __FILE__, __LINE__, false));
  g_Shaders[g_NumShaders] = s;
  return g_NumShaders++;
}

int Shader_AddUnbuilt(const char* vertexSource, const char* fragmentSource) {
  auto* s = new GLSLShader();
  s->m_pVertexSource = CopyText(vertexSource);
  s->m_pFragmentSource = CopyText(fragmentSource);
  for (int& u : s->m_Uniforms) u = -1;
  // kDeleted makes Shader_GetBuilt build the program on first request, and m_BuildOnUse keeps
  // Shader_Reload_All from building it.
  s->m_Program = s->m_VertexShader = s->m_FragmentShader = kDeleted;
  s->m_BuildOnUse = true;
  g_Shaders = static_cast<GLSLShader**>(
      MemoryManager::ReAlloc(g_Shaders, sizeof(GLSLShader*) * (g_NumShaders + 1), __FILE__, __LINE__, false));
  g_Shaders[g_NumShaders] = s;
  return g_NumShaders++;
}

GLSLShader* Shader_GetBuilt(int index) {
  GLSLShader* s = Shader_Get(index);
  // A program of 0 has already failed and is not tried again here; kDeleted means new or flushed,
  // so it is built now.
  if (s == nullptr || s->m_Program == 0) return nullptr;
  if (s->m_Program != kDeleted) return s;
  if (Shader_Build(s, nullptr, nullptr, 0, nullptr)) return s;
  // What the failed build made goes; the program stays marked failed until the next flush.
  DeleteProgramObjects(s);
  // Setting the ids to 0 makes later requests return null at once until Shader_Flush_All marks
  // them kDeleted again.
  s->m_Program = s->m_VertexShader = s->m_FragmentShader = 0;
  return nullptr;
}

// Both files must be read. Each stage's source is its preamble, then the common text, then the
// file text, so the file is compiled after the engine declarations.
int Shader_Load(const char* vertexPath, const char* fragmentPath) {
  char* vertexText = ReadFileText(vertexPath);
  char* fragmentText = ReadFileText(fragmentPath);
  int index = -1;
  if (vertexText != nullptr && fragmentText != nullptr) {
    char* vertexSource = Concat3(g_VertexPreamble, g_CommonVertexText, vertexText);
    char* fragmentSource = Concat3(g_PixelPreamble, g_CommonPixelText, fragmentText);
    index = Shader_Add(vertexSource, fragmentSource, nullptr, nullptr, 0, nullptr);
    MemoryManager::Free(vertexSource);
    MemoryManager::Free(fragmentSource);
  }
  MemoryManager::Free(vertexText);
  MemoryManager::Free(fragmentText);
  return index;
}

GLSLShader* Shader_Get(int index) { return index >= 0 && index < g_NumShaders ? g_Shaders[index] : nullptr; }

// Deletes and rebuilds even a program that waits for first use; the build result is not checked,
// so a failed rebuild leaves the ids it reached.
void Shader_Reload(int index) {
  GLSLShader* s = Shader_Get(index);
  if (s == nullptr) return;
  DeleteProgramObjects(s);
  Shader_Build(s, nullptr, nullptr, 0, nullptr);
}

void Shader_Reload_All() {
  // Only programs marked kDeleted by a flush and not waiting for first use are rebuilt; programs
  // left at 0 by a failed build stay failed.
  for (int i = 0; i < g_NumShaders; ++i)
    if (g_Shaders[i]->m_Program == kDeleted && !g_Shaders[i]->m_BuildOnUse)
      Shader_Build(g_Shaders[i], nullptr, nullptr, 0, nullptr);
  // Rebinds the program in force after the rebuild; an index outside the table clears the
  // selection to -1.
  if (GLSLShader* active = Shader_Get(g_ActiveUserShaderM))
    BindShader(active->m_Program);
  else
    g_ActiveUserShaderM = -1;
}

void DeleteShaderManagerResources() {
  for (int i = 0; i < g_NumShaders; ++i) delete g_Shaders[i];
  MemoryManager::Free(g_Shaders);
  g_Shaders = nullptr;
  g_NumShaders = 0;
  // -1 marks the binding as unknown, so the first BindShader after new resources calls
  // glUseProgram.
  g_currentNativeShaderID = -1;
}

void InitShaderManagerResources() {
  Shader_Reload_All();
  // After a context comes back, a selection made but not yet committed is dropped in favour of the
  // one in force.
  if (g_NextActiveUserShaderM != g_ActiveUserShaderM) {
    g_NextActiveUserShaderM = g_ActiveUserShaderM;
    g_ShaderDirtyM = false;
  }
}

void FreeShaderManagerResources() {
  GLErrorCheck("FreeShaderManagerResources 1");
  // Run before the context goes away; the sources are kept, so Shader_Reload_All or
  // Shader_GetBuilt can rebuild later.
  Shader_Flush_All();
  GLErrorCheck("FreeShaderManagerResources 2");
}

void Shader_Flush_All() {
  // Unbinding first means no deleted program stays bound, and the cache becomes 0 to match.
  glUseProgram(0);
  g_currentNativeShaderID = 0;
  for (int i = 0; i < g_NumShaders; ++i) DeleteProgramObjects(g_Shaders[i]);
}

void Shader_SetM(int index) {
  // Dirty is set only when the new index differs from the one in force. For example, with 2 in
  // force, selecting 5 sets dirty, and selecting 2 again clears it, so the commit does nothing.
  if (index == g_NextActiveUserShaderM) return;
  g_ShaderDirtyM = index != g_ActiveUserShaderM;
  g_NextActiveUserShaderM = index;
}

void Shader_Commit() {
  if (!g_ShaderDirtyM) return;
  // An index outside the table means no user program (-1); in that case nothing is unbound here.
  if (GLSLShader* s = Shader_Get(g_NextActiveUserShaderM)) {
    g_ActiveUserShaderM = g_NextActiveUserShaderM;
    BindShader(s->m_Program);
  } else {
    g_ActiveUserShaderM = -1;
  }
  g_ShaderDirtyM = false;
}

int Shader_Get_Uniform_Handle(Shader* shader, const char* name) {
  if (shader == nullptr || name == nullptr) return -1;
  GLSLShader* s = Shader_Get(shader->m_GLSLIndex);
  if (s == nullptr || s->m_pUniforms == nullptr) return -1;
  // The name is looked up through GL and matched by location, so the handle is the entry's
  // position in this shader's table; it is valid only while this shader is in force.
  const GLint location = glGetUniformLocation(s->m_Program, name);
  for (int i = 0; i < s->m_NumUniforms; ++i)
    if (s->m_pUniforms[i].m_Location == location) return i;
  return -1;
}

int Shader_Get_Sampler_Index(Shader* shader, const char* name) {
  if (shader == nullptr || name == nullptr) return -1;
  GLSLShader* s = Shader_Get(shader->m_GLSLIndex);
  if (s == nullptr) return -1;
  for (int i = 0; i < s->m_NumSamplers; ++i)
    if (s->m_pSamplers[i].m_Name != nullptr && std::strcmp(s->m_pSamplers[i].m_Name, name) == 0)
      return s->m_pSamplers[i].m_Stage;
  return -1;
}

namespace {

// The float vector the handle setter uploads for a uniform: its first min(count, columns) values.
int UniformFloats(const ShaderUniform* u, int count, double v1, double v2, double v3, double v4, float* values) {
  // Only the first min(count, columns) values are kept and the rest become zero. For example, a
  // vec3 uniform given count 4 keeps v1, v2, v3 and a 0. The first slot is always v1.
  const int n = count < u->m_Columns ? count : u->m_Columns;
  values[0] = static_cast<float>(v1);
  values[1] = n > 1 ? static_cast<float>(v2) : 0.0f;
  values[2] = n > 2 ? static_cast<float>(v3) : 0.0f;
  values[3] = n > 3 ? static_cast<float>(v4) : 0.0f;
  return n;
}

// The active user shader's uniform of a handle without binding its program; null when none.
const ShaderUniform* PeekUniform(int handle) {
  // The same checks as ActiveUniform, but without binding, for callers that only compare values.
  if (handle < 0 || g_ActiveUserShader == nullptr) return nullptr;
  const GLSLShader* s = Shader_Get(g_ActiveUserShader->m_GLSLIndex);
  if (s == nullptr || s->m_Program == 0 || s->m_Program == kDeleted || handle >= s->m_NumUniforms) return nullptr;
  return &s->m_pUniforms[handle];
}

}  // namespace

bool Shader_Set_Uniform_F(int handle, int count, double v1, double v2, double v3, double v4) {
  ShaderUniform* u = ActiveUniform(handle);
  if (u == nullptr) return false;
  Held held;
  held.count = UniformFloats(u, count, v1, v2, v3, v4, held.values);
  ForgetHeld(u);
  // Only a vector that was actually uploaded is recorded, so a count outside 1 to 4 leaves nothing
  // held. Unlike the integer and matrix helpers, the location-level float setter does not submit
  // the batch first.
  if (held.count >= 1 && held.count <= 4) {
    Shader_Set_Uniform_F(u->m_Location, held.count, 1, held.values);
    g_Held[u] = held;
  }
  return true;
}

// True only when this same vector, zero padding included, was the last one uploaded through
// Shader_Set_Uniform_F for this uniform, with no other setter on it and no uniform table released
// since then.
bool Shader_Uniform_F_Holds(int handle, int count, double v1, double v2, double v3, double v4) {
  const ShaderUniform* u = PeekUniform(handle);
  if (u == nullptr) return false;
  const auto known = g_Held.find(u);
  if (known == g_Held.end()) return false;
  float values[4];
  const int n = UniformFloats(u, count, v1, v2, v3, v4, values);
  return n == known->second.count && std::memcmp(values, known->second.values, sizeof values) == 0;
}

bool Shader_Set_Uniform_I(int handle, int count, double v1, double v2, double v3, double v4) {
  ShaderUniform* u = ActiveUniform(handle);
  if (u == nullptr) return false;
  ForgetHeld(u);
  const int n = count < u->m_Columns ? count : u->m_Columns;
  // Doubles are converted by truncation toward zero; for example, 2.7 becomes 2. Slots past n are
  // zero.
  const int values[4] = {static_cast<int>(v1), n > 1 ? static_cast<int>(v2) : 0, n > 2 ? static_cast<int>(v3) : 0,
                         n > 3 ? static_cast<int>(v4) : 0};
  if (n >= 1 && n <= 4) Shader_Set_Uniform_I(u->m_Location, n, 1, values);
  return true;
}

bool Shader_Set_Uniform_B(int handle, int count, double v1, double v2, double v3, double v4) {
  // Booleans are uploaded as integers, so 0 is false and any other integer is true.
  return Shader_Set_Uniform_I(handle, count, v1, v2, v3, v4);
}

bool Shader_Set_Uniform_FA(int handle, int count, const float* values) {
  ShaderUniform* u = ActiveUniform(handle);
  if (u == nullptr) return false;
  ForgetHeld(u);
  // Matrices upload only whole matrices: count divided by the element count, rounded down. For
  // example, 20 floats for a mat4 upload one matrix.
  if (u->m_Rows >= 2) {
    if (u->m_Elements != 0 && count / u->m_Elements != 0)
      Shader_Set_Uniform_Matrix(u->m_Location, u->m_Rows, count / u->m_Elements, values);
    return true;
  }
  // For example, a vec3 array of 4 has a capacity of 12: a count of 12 uploads 4 vectors, and a
  // count of 7 uploads 3 vectors, reading 9 floats. A count above the capacity reports an error,
  // uploads nothing and still returns true.
  const int capacity = u->m_Columns * u->m_Rows * u->m_ArraySize;
  if (count > capacity) {
    QZError("shader_set_uniform_f_array: Array too large for shader");
    return true;
  }
  // A short list uploads its last vector whole; callers pad the values with zeros.
  const int vectors = count == capacity ? count / u->m_Columns : (count + u->m_Columns - 1) / u->m_Columns;
  Shader_Set_Uniform_F(u->m_Location, u->m_Columns, vectors, values);
  return true;
}

bool Shader_Set_Uniform_IA(int handle, int count, const int* values) {
  ShaderUniform* u = ActiveUniform(handle);
  if (u == nullptr) return false;
  ForgetHeld(u);
  if (u->m_Rows < 2) {
    // The vector count is rounded down, so 7 ints for an ivec3 uniform upload 2 vectors.
    Shader_Set_Uniform_I(u->m_Location, u->m_Columns, count / u->m_Columns, values);
    return true;
  }
  const int matrices = u->m_Elements != 0 ? count / u->m_Elements : 0;
  if (matrices == 0) return true;
  const int n = matrices * u->m_Elements;
  // Integer matrix data is converted to floats, because GL has only float matrix uploads.
  auto* floats = static_cast<float*>(MemoryManager::Alloc(sizeof(float) * n, __FILE__, __LINE__, false));
  for (int i = 0; i < n; ++i) floats[i] = static_cast<float>(values[i]);
  Shader_Set_Uniform_Matrix(u->m_Location, u->m_Rows, matrices, floats);
  MemoryManager::Free(floats);
  return true;
}

bool Shader_Set_Uniform_Matrix_N(int handle, int count, const float* matrices) {
  ShaderUniform* u = ActiveUniform(handle);
  if (u == nullptr) return false;
  ForgetHeld(u);
  // The upload is made only when the uniform has 4 columns, and count 4x4 matrices are read.
  if (u->m_Columns == 4) Shader_Set_Uniform_Matrix(u->m_Location, 4, count, matrices);
  return true;
}

void Shader_Set_Uniform_I(int location, int components, int count, const int* values) {
  // A location of -1, null values or a count of 0 or less does nothing. The batch is submitted
  // before the change, so vertices already queued draw with the old values. A component count
  // outside 1 to 4 is ignored.
  if (location == -1 || values == nullptr || count <= 0) return;
  Graphics::Flush();
  switch (components) {
    case 1: glUniform1iv(location, count, values); break;
    case 2: glUniform2iv(location, count, values); break;
    case 3: glUniform3iv(location, count, values); break;
    case 4: glUniform4iv(location, count, values); break;
    default: break;
  }
}

void Shader_Set_Uniform_F(int location, int components, int count, const float* values) {
  if (location == -1 || values == nullptr || count <= 0) return;
  // Does not submit the batch before uploading, unlike the integer and matrix helpers.
  switch (components) {
    case 1: glUniform1fv(location, count, values); break;
    case 2: glUniform2fv(location, count, values); break;
    case 3: glUniform3fv(location, count, values); break;
    case 4: glUniform4fv(location, count, values); break;
    default: break;
  }
}

void Shader_Set_Uniform_Matrix(int location, int size, int count, const float* values) {
  if (location == -1 || values == nullptr || count <= 0) return;
  // Submits the batch first, as the integer helper does; sizes other than 2, 3 and 4 are ignored.
  Graphics::Flush();
  switch (size) {
    case 2: glUniformMatrix2fv(location, count, GL_FALSE, values); break;
    case 3: glUniformMatrix3fv(location, count, GL_FALSE, values); break;
    case 4: glUniformMatrix4fv(location, count, GL_FALSE, values); break;
    default: break;
  }
}

void Shader_Set_Texture(int stage, Texture* texture) {
  // Skips the batch submission when the stage already holds this texture, so repeating the same
  // call costs nothing.
  if (stage < 0 || stage >= kMaxTextureStages || GetStageTexture(stage) == texture) return;
  Graphics::Flush();
  Graphics::SetTexture(stage, texture);
}
