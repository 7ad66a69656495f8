// The vertex-format built-ins: building a custom format element by element between
// vertex_format_begin and vertex_format_end, and deleting one. Only one format is under
// construction at a time; each element takes the next bit of the format's 32.
#include "core/Error.h"
#include "core/Function.h"
#include "core/BuiltinResult.h"
#include "render/Function_Shader.h"
#include "render/Graphics.h"
#include "render/VertexFormat.h"

namespace {

VertexFormat* g_NewFormat = nullptr;
uint32_t g_FormatBit = 0;

// Adds an element to the format under construction, reporting with the adder's name when there is
// none or when all 32 elements are used.
void AddElement(const char* name, qzVertexType type, qzVertexUsage usage) {
  if (g_NewFormat == nullptr) {
    QZError("%s(): haven't started a new format.", name);
    return;
  }
  if (g_FormatBit == 0) {
    QZError("%s(): Too many elements", name);
    return;
  }
  g_NewFormat->Add(type, usage, g_FormatBit);
  g_FormatBit <<= 1;
}

void F_Begin(RValue& result, CInstance*, CInstance*, int argc, RValue*) {
  Result_Real(result, -1);
  if (argc != 0) {
    QZError("vertex_format_begin(): Illegal argument count");
    return;
  }
  if (g_NewFormat != nullptr) {
    QZError("vertex_format_begin(): Can't start a new format, still creating another one.");
    return;
  }
  g_NewFormat = new VertexFormat();
  g_FormatBit = 1;
}

void F_Delete(RValue&, CInstance*, CInstance*, int, RValue* args) {
  Graphics::Flush();
  DeleteVertexFormat(GetVertexFormat(static_cast<int>(QZGetUint32(args, 0))));
}

void F_End(RValue& result, CInstance*, CInstance*, int, RValue*) {
  if (g_NewFormat == nullptr) {
    QZError("vertex_format_end(): Can't end format, you haven't started one yet.");
    return;
  }
  AddVertexFormat(g_NewFormat);
  Result_Real(result, g_NewFormat->m_ID);
  g_NewFormat = nullptr;
  g_FormatBit = 0;
}

void F_Position(RValue&, CInstance*, CInstance*, int, RValue*) {
  AddElement("vertex_format_add_position", eVT_Float2, eVU_Position);
}
void F_Position3D(RValue&, CInstance*, CInstance*, int, RValue*) {
  AddElement("vertex_format_add_position_3d", eVT_Float3, eVU_Position);
}
void F_Colour(RValue&, CInstance*, CInstance*, int, RValue*) {
  AddElement("vertex_format_add_colour", eVT_Colour, eVU_Colour);
}
void F_Normal(RValue&, CInstance*, CInstance*, int, RValue*) {
  AddElement("vertex_format_add_normal", eVT_Float3, eVU_Normal);
}
void F_TexCoord(RValue&, CInstance*, CInstance*, int, RValue*) {
  AddElement("vertex_format_add_textcoord", eVT_Float2, eVU_TexCoord);
}

// Usages 5 and 6 are further texture coordinates; 7 to 14 are kept but bind to no role. Like the
// other adders it needs a format under construction and a free bit.
void F_Custom(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int type = QZGetInt32(args, 0), usage = QZGetInt32(args, 1);
  if (type < eVT_Float1 || type > eVT_UByte4) {
    QZError("vertex_format_add_custom(): illegal types");
    return;
  }
  if (usage < 1 || usage > 14) {
    QZError("vertex_format_add_custom(): illegal usage");
    return;
  }
  AddElement("vertex_format_add_custom", static_cast<qzVertexType>(type),
             static_cast<qzVertexUsage>(usage == 5 || usage == 6 ? eVU_TexCoord : usage));
}

}  // namespace

void ClearVertexFormatConstruction() {
  delete g_NewFormat;
  g_NewFormat = nullptr;
  g_FormatBit = 0;
}

void InitVertexFormats() {
  Function_Add("vertex_format_begin", F_Begin, 0, true);
  Function_Add("vertex_format_delete", F_Delete, 1, true);
  Function_Add("vertex_format_end", F_End, 0, true);
  Function_Add("vertex_format_add_position", F_Position, 0, true);
  Function_Add("vertex_format_add_position_3d", F_Position3D, 0, true);
  Function_Add("vertex_format_add_colour", F_Colour, 0, true);
  Function_Add("vertex_format_add_color", F_Colour, 0, true);
  Function_Add("vertex_format_add_normal", F_Normal, 0, true);
  Function_Add("vertex_format_add_textcoord", F_TexCoord, 0, true);
  Function_Add("vertex_format_add_texcoord", F_TexCoord, 0, true);
  Function_Add("vertex_format_add_custom", F_Custom, 2, true);
}
