// Shader assets: the shader chunk reader, the table, building the GLSL pair and the script-level
// selection; see Shader.h.
#include "render/Shader.h"

#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "render/Graphics.h"
#include "render/ShaderManager.h"
#include "render/VertexBatch.h"

// The shader script code has asked for is kept here, and g_ActiveUserShader is the one that takes
// effect. Shader_Set records the request and the dirty flag, and only FlushShader moves the
// request into the active slot.
Shader* g_NextActiveUserShader = nullptr;
Shader* g_ActiveUserShader = nullptr;
bool g_ShaderDirty = false;
// This grows by one pointer per AddShader, so a shader's m_Index always equals its slot here.
Shader** g_ShaderArray = nullptr;
int g_ShaderTotal = 0;
// There are eight lights of four floats each. FlushShader uploads each of these arrays as 32
// floats.
float g_Light_Direction[8][4] = {};
float g_Light_Point[8][4] = {};
float g_Light_Colours[8][4] = {};
float g_Light_Enable[8] = {};
int32_t g_Light_Type[8] = {};
bool g_LightingEnabled = false;
// Byte i, counting from the lowest, becomes ambient channel i divided by 255, so 0xFFFFFFFF
// uploads four 1.0 values.
uint32_t g_AmbientColour = 0xFFFFFFFFu;

namespace {

// Reads words and texts of the loaded file by offset; anything that does not lie whole inside the
// file marks the reader failed and reads as 0 or null.
class FileReader {
 public:
  FileReader(const uint8_t* base, size_t size) : m_base(base), m_size(size) {}

  // memcpy reads the word whatever its alignment. A word that is not wholly inside the file reads
  // as 0 and marks the reader failed.
  uint32_t Word(const uint8_t* p) {
    if (!Inside(p, 4)) return Fail(), 0u;
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  // The text at a file offset; null for offset 0. A text must end inside the file.
  const char* Text(uint32_t offset) {
    if (offset == 0) return nullptr;
    // memchr searches only the bytes left in the file, so a text whose terminator would fall past
    // the end fails instead of being returned.
    if (offset >= m_size) return Fail(), nullptr;
    const void* end = std::memchr(m_base + offset, 0, m_size - offset);
    if (end == nullptr) return Fail(), nullptr;
    return reinterpret_cast<const char*>(m_base + offset);
  }
  // The n bytes at a file offset; null for offset 0.
  const uint8_t* Bytes(uint32_t offset, uint32_t n) {
    // Offset 0 means the reference is absent, so it gives null without marking the reader failed.
    if (offset == 0) return nullptr;
    if (!Inside(m_base + offset, n)) return Fail(), nullptr;
    return m_base + offset;
  }
  // The offset is checked against m_size before it is subtracted, so the length test cannot wrap.
  // With m_size 100 and p at offset 96, n 4 passes and n 5 fails.
  bool Inside(const uint8_t* p, size_t n) const {
    return p >= m_base && static_cast<size_t>(p - m_base) <= m_size && n <= m_size - static_cast<size_t>(p - m_base);
  }
  bool Failed() const { return m_failed; }

 private:
  void Fail() { m_failed = true; }
  const uint8_t* m_base;
  size_t m_size;
  bool m_failed = false;
};

// The names themselves point into the loaded file, so only the array holding them, the error text
// and the record itself are freed.
void FreeShader(Shader* shader) {
  MemoryManager::Free(shader->m_pAttributeNames);
  MemoryManager::Free(shader->m_pError);
  delete shader;
}

// Reads one record at `record` into `out`; false when any of its references leaves the file.
bool ReadRecord(FileReader& file, const uint8_t* record, Shader& out) {
  // A record is a run of 32-bit words: 0 is the name, 1 the type with its top bit as the extended
  // flag, 2-9 eight source texts, 10 the attribute count, and from 11 the attribute names.
  const auto word = [&](uint32_t i) { return file.Word(record + 4 * i); };
  out.m_pName = file.Text(word(0));
  const uint32_t type = word(1);
  const bool extended = (type & 0x80000000u) != 0;
  out.m_Type = static_cast<int32_t>(type & 0x7FFFFFFFu);
  for (uint32_t i = 0; i < 8; ++i) out.m_Sources[i] = file.Text(word(2 + i));
  const uint32_t n = word(10);
  // The n name words must lie in the file before the array is allocated, so a bad count fails here
  // instead of sizing an allocation.
  if (file.Failed() || !file.Inside(record + 44, static_cast<size_t>(n) * 4)) return false;
  out.m_NumAttributes = static_cast<int32_t>(n);
  if (n > 0) {
    out.m_pAttributeNames = static_cast<char**>(MemoryManager::Alloc(sizeof(char*) * n, __FILE__, __LINE__, true));
    for (uint32_t i = 0; i < n; ++i) out.m_pAttributeNames[i] = const_cast<char*>(file.Text(word(11 + i)));
  }
  // The word after the names is a version. From 1 it gives four offset/length pairs; from 2 it
  // also gives two extra references, each checked for one byte. With n 2, the version is word 13,
  // the pairs are words 14-21 and the extras are words 22 and 24.
  if (extended) {
    const int32_t version = static_cast<int32_t>(word(11 + n));
    if (version > 0) {
      for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t length = word(12 + n + 2 * i + 1);
        out.m_pBlobs[i] = file.Bytes(word(12 + n + 2 * i), length);
        out.m_BlobSizes[i] = static_cast<int32_t>(length);
      }
    }
    if (version > 1) {
      out.m_pExtraBlobs[0] = file.Bytes(word(20 + n), 1);
      out.m_pExtraBlobs[1] = file.Bytes(word(22 + n), 1);
    }
  }
  // The caller drops `out` without FreeShader on failure, so the array allocated above is released
  // here.
  if (file.Failed()) {
    MemoryManager::Free(out.m_pAttributeNames);
    out.m_pAttributeNames = nullptr;
    return false;
  }
  return true;
}

// Builds a record; one that does not build keeps an error text.
void BuildShader(Shader* shader) {
  // A failed build that already left its own error text keeps it. Any failed build ends with a
  // non-null m_pError, which stops Shader_BuildPending from retrying it.
  if (Shader_Load(shader) || shader->m_pError != nullptr) return;
  dbg_csol->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                   shader->m_pName != nullptr ? shader->m_pName : "");
  shader->m_pError = QZStrDup("Invalid shader");
}

}  // namespace

Shader* GetShader(int index) { return index >= 0 && index < g_ShaderTotal ? g_ShaderArray[index] : nullptr; }

bool ShaderExists(int index) { return GetShader(index) != nullptr; }

// This is a linear search that returns the first slot whose name matches, or -1.
int Shader_Find(const char* name) {
  if (name == nullptr) return -1;
  for (int i = 0; i < g_ShaderTotal; ++i) {
    const Shader* s = g_ShaderArray[i];
    if (s != nullptr && s->m_pName != nullptr && std::strcmp(s->m_pName, name) == 0) return i;
  }
  return -1;
}

const char* Shader_Name(int index) {
  const Shader* s = GetShader(index);
  return s != nullptr && s->m_pName != nullptr ? s->m_pName : "<undefined>";
}

// The selection pointers are reset as well, because they would otherwise point at freed shaders.
void Shader_Clear() {
  for (int i = 0; i < g_ShaderTotal; ++i)
    if (g_ShaderArray[i] != nullptr) FreeShader(g_ShaderArray[i]);
  MemoryManager::Free(g_ShaderArray);
  g_ShaderArray = nullptr;
  g_ShaderTotal = 0;
  g_NextActiveUserShader = nullptr;
  g_ActiveUserShader = nullptr;
  g_ShaderDirty = false;
}

// The new shader takes over fields' attribute-name array. It is built at once when graphics are
// up; otherwise Shader_BuildPending builds it later.
Shader* AddShader(const Shader& fields) {
  g_ShaderArray = static_cast<Shader**>(
      MemoryManager::ReAlloc(g_ShaderArray, sizeof(Shader*) * (g_ShaderTotal + 1), __FILE__, __LINE__, true));
  Shader* shader = new Shader(fields);
  shader->m_Index = g_ShaderTotal;
  shader->m_GLSLIndex = -1;
  shader->m_pError = nullptr;
  shader->m_BaseTextureStage = 0;
  g_ShaderArray[g_ShaderTotal++] = shader;
  if (g_GraphicsInitialised) BuildShader(shader);
  return shader;
}

void Shader_BuildPending() {
  for (int i = 0; i < g_ShaderTotal; ++i) {
    Shader* s = g_ShaderArray[i];
    if (s != nullptr && s->m_GLSLIndex < 0 && s->m_pError == nullptr) BuildShader(s);
  }
}

// Any failure clears the whole table, so a partly loaded set never remains.
bool Shader_Load(const uint8_t* chunk, uint32_t size, const uint8_t* fileBase, size_t fileSize) {
  Shader_Clear();
  FileReader file(fileBase, fileSize);
  if (size < 4 || !file.Inside(chunk, size)) return false;
  const uint32_t count = file.Word(chunk);
  // The offsets must fit in the chunk: a size of 12 allows at most 2.
  if (count > (size - 4) / 4) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t offset = file.Word(chunk + 4 + 4 * i);
    if (offset == 0) continue;  // no record: it takes no slot
    // Entries with offset 0 were skipped above, so the shaders that are added take consecutive
    // indices.
    if (offset >= fileSize) {
      Shader_Clear();
      return false;
    }
    Shader fields;
    if (!ReadRecord(file, fileBase + offset, fields)) {
      Shader_Clear();
      return false;
    }
    AddShader(fields);
  }
  return true;
}

// Sources 2 and 3 are compiled as the GLSL pair. The base texture stage stays -1 unless a sampler
// is named "kq_BaseTexture".
bool Shader_Load(Shader* shader) {
  const int index = Shader_Add(shader->m_Sources[2], shader->m_Sources[3], &shader->m_pError, &shader->m_FragmentFailed,
                               shader->m_NumAttributes, shader->m_pAttributeNames);
  if (index < 0) {
    shader->m_GLSLIndex = -1;
    return false;
  }
  shader->m_GLSLIndex = index;
  shader->m_BaseTextureStage = -1;
  if (const GLSLShader* glsl = Shader_Get(index)) {
    for (int i = 0; i < glsl->m_NumSamplers; ++i) {
      if (glsl->m_pSamplers[i].m_Name != nullptr && std::strcmp(glsl->m_pSamplers[i].m_Name, "kq_BaseTexture") == 0) {
        shader->m_BaseTextureStage = glsl->m_pSamplers[i].m_Stage;
        break;
      }
    }
  }
  shader->m_hMatrices = Shader_Get_Uniform_Handle(shader, "kq_Matrices");
  shader->m_hLightsDirection = Shader_Get_Uniform_Handle(shader, "kq_Lights_Direction");
  shader->m_hLightsPosRange = Shader_Get_Uniform_Handle(shader, "kq_Lights_PosRange");
  shader->m_hLightsColour = Shader_Get_Uniform_Handle(shader, "kq_Lights_Colour");
  shader->m_hAmbientColour = Shader_Get_Uniform_Handle(shader, "kq_AmbientColour");
  shader->m_hLightingEnabled = Shader_Get_Uniform_Handle(shader, "kq_LightingEnabled");
  return true;
}

// A pending switch to no shader is applied at both levels. The result is true only when neither
// level has a shader active or requested.
bool ApplyPendingShaderReset() {
  if (g_ShaderDirty && g_NextActiveUserShader == nullptr) FlushShader();
  if (g_ShaderDirtyM && g_NextActiveUserShaderM == -1) Shader_Commit();
  return g_ActiveUserShader == nullptr && g_NextActiveUserShader == nullptr && g_ActiveUserShaderM == -1 &&
         g_NextActiveUserShaderM == -1;
}

void SetShader(Shader* shader) { Shader_SetM(shader != nullptr ? shader->m_GLSLIndex : -1); }

// Asking again for the active shader clears the dirty flag. For example, with A active, setting B
// marks it dirty, and then setting A makes it clean with A as next.
void Shader_Set(Shader* shader) {
  if (shader == g_NextActiveUserShader) return;
  g_ShaderDirty = shader != g_ActiveUserShader;
  g_NextActiveUserShader = shader;
}

// Batched draws are flushed first so that they are drawn with the shader they were queued under.
void FlushShader() {
  Graphics::Flush();
  g_ShaderDirty = false;
  g_ActiveUserShader = g_NextActiveUserShader;
  SetShader(g_ActiveUserShader);
  if (g_ActiveUserShader == nullptr) {
    g_DefaultTextureStage = 0;
    return;
  }
  g_DefaultTextureStage = g_ActiveUserShader->m_BaseTextureStage;
  // The engine uniforms go to the program once it is bound at the next submission; bind it now so
  // the uploads below land in it.
  if (const GLSLShader* glsl = Shader_Get(g_ActiveUserShader->m_GLSLIndex)) BindShader(glsl->m_Program);
  const Shader* s = g_ActiveUserShader;
  Shader_Set_Uniform_Matrix_N(s->m_hMatrices, eMatrix_MAX, &m_CurrentMatrix[0][0]);
  float ambient[4];
  for (int i = 0; i < 4; ++i) ambient[i] = static_cast<float>((g_AmbientColour >> (8 * i)) & 0xFFu) / 255.0f;
  Shader_Set_Uniform_FA(s->m_hAmbientColour, 4, ambient);
  Shader_Set_Uniform_FA(s->m_hLightsDirection, 32, &g_Light_Direction[0][0]);
  float colours[8][4];
  for (int l = 0; l < 8; ++l)
    for (int i = 0; i < 4; ++i) colours[l][i] = g_Light_Colours[l][i] * g_Light_Enable[l];
  Shader_Set_Uniform_FA(s->m_hLightsColour, 32, &colours[0][0]);
  Shader_Set_Uniform_FA(s->m_hLightsPosRange, 32, &g_Light_Point[0][0]);
  // The lighting flag goes to the shader as 1.0 or 0.0.
  Shader_Set_Uniform_B(s->m_hLightingEnabled, 1, g_LightingEnabled ? 1.0 : 0.0, 0, 0, 0);
}
