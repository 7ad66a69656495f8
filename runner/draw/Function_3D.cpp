// Matrix and light built-ins: the device's world, view and projection matrices, building and
// multiplying script matrices (arrays of 16 reals in qzMatrix order), a script matrix stack of 51
// slots, eight lights with an ambient colour and the lighting switch, and the two flushes. The light
// table itself lives with the shader assets (render/Shader.h), which upload it to user shaders.
#include "draw/Function_3D.h"

#include <cmath>

#include "core/Array.h"
#include "core/ArrayAccess.h"
#include "core/BuiltinResult.h"
#include "core/DebuggerTags.h"
#include "core/Error.h"
#include "core/Function.h"
#include "core/RuntimeMode.h"
#include "draw/Colour.h"
#include "draw/GraphicsState.h"
#include "render/BuiltinShaders.h"
#include "render/Graphics.h"
#include "render/Matrix.h"
#include "render/Shader.h"

namespace {

// This is the slot count of the script matrix stack. A push is refused once the top index reaches
// 50, so slots 0 to 50 can all be in use.
constexpr int kStackSlots = 51;
qzMatrix g_matstack[kStackSlots];
// This is the index of the current top. 0 means empty, and slot 0 then holds the base matrix,
// which Init3DFunctions, clear and an empty pop set to identity.
int g_matstacktop = 0;

// Only the bits under MASK_KIND_RVALUE are compared, and the array reference must also be present.
bool IsArray(const RValue& v) { return (v.kind & MASK_KIND_RVALUE) == VALUE_ARRAY && v.pRefArray != nullptr; }

// Reads a 16-element array into a matrix (elements converted to reals, stored as floats).
void ReadMatrix(RValue& v, qzMatrix& m) {
  // Callers check the length first, because this reads indices 0 to 15 with no bound check of its
  // own.
  for (int i = 0; i < 16; ++i) m.m[i] = QZGetFloat(v.pRefArray->m_pArray, i);
}

// The old result is freed before CreateArray writes a 16-element array of reals into it.
void ReturnMatrix(RValue& result, const float* m) {
  FREE_RValue(&result);
  CreateArray(&result, 16, double(m[0]), double(m[1]), double(m[2]), double(m[3]), double(m[4]), double(m[5]),
              double(m[6]), double(m[7]), double(m[8]), double(m[9]), double(m[10]), double(m[11]), double(m[12]),
              double(m[13]), double(m[14]), double(m[15]));
}

// Argument 0 is read as the matrix kind. Values outside eMatrix_View to eMatrix_World are
// reported, and the caller then returns without touching the result.
bool MatrixKind(RValue* args, int* kind) {
  *kind = QZGetInt32(args, 0);
  if (*kind >= eMatrix_View && *kind <= eMatrix_World) return true;
  QZError("Illegal matrix type");
  return false;
}

void F_Matrix_Get(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  int kind = 0;
  if (!MatrixKind(args, &kind)) return;
  float m[16];
  Graphics::GetMatrix(static_cast<eMatrix>(kind), m);
  ReturnMatrix(result, m);
}

// This needs exactly two arguments, the second a 16-element array. Setting the world matrix also
// calls DirtyRoomExtents; view and projection do not.
void F_Matrix_Set(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  int kind = 0;
  if (argc >= 1 && !MatrixKind(args, &kind)) return;
  if (argc != 2 || !IsArray(args[1])) {
    QZError("Illegal argument type, expecting matrix");
    return;
  }
  if (args[1].pRefArray->m_length != 16) {
    QZError("Illegal matrix");
    return;
  }
  qzMatrix m;
  ReadMatrix(args[1], m);
  Graphics::SetMatrix(static_cast<eMatrix>(kind), m.m);
  if (kind == eMatrix_World) DirtyRoomExtents();
}

void F_Matrix_Build_Identity(RValue& result, CInstance*, CInstance*, int, RValue*) {
  qzMatrix m;
  m.SetIdentity();
  ReturnMatrix(result, m.m);
}

// Arguments are the x, y, z translation, the x, y, z rotation in degrees, then the x, y, z scale.
// Angles are negated before sin and cos. Elements with index % 4 of 0, 1 and 2 take the x, y and z
// scale, and the translation lands in elements 12 to 14. Example: rotations of 0 give sines of 0
// and cosines of 1, so scales 2, 3, 4 make a diagonal of 2, 3, 4 above the translation row.
void F_Matrix_Build(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc != 9) {
    QZError("Illegal argument count or type");
    return;
  }
  float a[9];
  for (int i = 0; i < 9; ++i) a[i] = QZGetFloat(args, i);
  const float s1 = std::sin(-a[3] * kDegToRad), c1 = std::cos(-a[3] * kDegToRad);
  const float s2 = std::sin(-a[4] * kDegToRad), c2 = std::cos(-a[4] * kDegToRad);
  const float s3 = std::sin(-a[5] * kDegToRad), c3 = std::cos(-a[5] * kDegToRad);
  const float xs = a[6], ys = a[7], zs = a[8];
  const float m[16] = {(c2 * c3 - s1 * s2 * s3) * xs, (c2 * s3 + s1 * s2 * c3) * ys, -s2 * c1 * zs, 0,
                       -s3 * c1 * xs, c1 * c3 * ys, s1 * zs, 0,
                       (s1 * s3 * c2 + s2 * c3) * xs, (s2 * s3 - s1 * c2 * c3) * ys, c1 * c2 * zs, 0,
                       a[0], a[1], a[2], 1};
  ReturnMatrix(result, m);
}

// The nine arguments are the eye position, the target point and the up vector, each as x, y, z.
void F_Matrix_Build_LookAt(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const qzVector3 from{QZGetFloat(args, 0), QZGetFloat(args, 1), QZGetFloat(args, 2)};
  const qzVector3 to{QZGetFloat(args, 3), QZGetFloat(args, 4), QZGetFloat(args, 5)};
  const qzVector3 up{QZGetFloat(args, 6), QZGetFloat(args, 7), QZGetFloat(args, 8)};
  qzMatrix m;
  qzMatrix::LookAtLH(m, from, to, up);
  ReturnMatrix(result, m.m);
}

// Width, height, near and far are passed unchanged to the left-handed orthographic builder.
void F_Matrix_Build_Ortho(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  qzMatrix m;
  qzMatrix::OrthoLH(m, QZGetFloat(args, 0), QZGetFloat(args, 1), QZGetFloat(args, 2), QZGetFloat(args, 3));
  ReturnMatrix(result, m.m);
}

// A zero width or height is reported and no matrix is returned. Near and far are passed on without
// checks.
void F_Matrix_Build_Perspective(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const float w = QZGetFloat(args, 0), h = QZGetFloat(args, 1);
  if (w == 0.0f || h == 0.0f) {
    QZError("matrix_build_projection_perspective() - can't have width or height of zero");
    return;
  }
  qzMatrix m;
  qzMatrix::PerspectiveLH(m, w, h, QZGetFloat(args, 2), QZGetFloat(args, 3));
  ReturnMatrix(result, m.m);
}

// The field of view arrives in degrees and is converted with kDegToRad. A zero fov or aspect is
// reported and the result is not set.
void F_Matrix_Build_Perspective_Fov(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  const float fov = QZGetFloat(args, 0), aspect = QZGetFloat(args, 1);
  if (fov == 0.0f || aspect == 0.0f) {
    QZError("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
    return;
  }
  qzMatrix m;
  qzMatrix::PerspectiveFovLH(m, fov * kDegToRad, aspect, QZGetFloat(args, 2), QZGetFloat(args, 3));
  ReturnMatrix(result, m.m);
}

// Both operands must be 16-element arrays. The first argument is Multiply's first operand, so
// swapping the arguments generally gives a different matrix.
void F_Matrix_Multiply(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc != 2) {
    QZError("Illegal argument count expected 2 got %d", argc);
    return;
  }
  if (!IsArray(args[0]) || !IsArray(args[1])) {
    QZError("Illegal argument type expected array");
    return;
  }
  if (args[0].pRefArray->m_length != 16 || args[1].pRefArray->m_length != 16) {
    QZError("Illegal matrix expected array with 16 elements");
    return;
  }
  qzMatrix a, b, out;
  ReadMatrix(args[0], a);
  ReadMatrix(args[1], b);
  qzMatrix::Multiply(out, a, b);
  ReturnMatrix(result, out.m);
}

// The vertex is treated as a row vector with w = 1 times the matrix, taking translation from
// elements 12 to 14, with no divide by w. Example: an identity with translation 10, 20, 30 maps
// (1, 2, 3) to (11, 22, 33). Arrays longer than 16 are accepted, but only the first 16 elements
// are read.
void F_Matrix_Transform_Vertex(RValue& result, CInstance*, CInstance*, int, RValue* args) {
  if (!IsArray(args[0])) {
    QZError("Illegal argument type");
    return;
  }
  if (args[0].pRefArray->m_length < 16) {
    QZError("Illegal matrix");
    return;
  }
  qzMatrix m;
  ReadMatrix(args[0], m);
  const float x = QZGetFloat(args, 1), y = QZGetFloat(args, 2), z = QZGetFloat(args, 3);
  const float* e = m.m;
  FREE_RValue(&result);
  CreateArray(&result, 3, double(x * e[0] + y * e[4] + z * e[8] + e[12]), double(x * e[1] + y * e[5] + z * e[9] + e[13]),
              double(x * e[2] + y * e[6] + z * e[10] + e[14]));
}

// This returns 0, then submits pending draws with Graphics::Flush before TextureFlush(false). A
// graphics debug tag is added only while g_bDebugTags is set.
void F_Draw_Texture_Flush(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, 0);
  Graphics::Flush();
  Graphics::TextureFlush(false);
  if (g_bDebugTags) Debug_AddTag(eTagNameType_Graphics, "Flushed all textures");
}

void F_Draw_Flush(RValue& result, CInstance*, CInstance*, int, RValue*) {
  Result_Real(result, 0);
  Graphics::Flush();
}

// ---- Script matrix stack ----

// A valid matrix argument: an array with element storage and exactly 16 elements.
bool Valid16(const RValue& v) { return v.pRefArray->m_pArray != nullptr && v.pRefArray->m_length == 16; }

// From empty, 50 pushes are allowed. With no argument the top is duplicated. With a matrix, the
// new top is Multiply(argument, old top), so each push composes onto all earlier ones. Example:
// pushing A then B leaves A in slot 1 and Multiply(B, A) in slot 2.
void F_Stack_Push(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (g_matstacktop >= kStackSlots - 1) {
    QZError("matrix_stack_push() - stack is full");
    return;
  }
  if (argc == 0) {
    g_matstack[g_matstacktop + 1] = g_matstack[g_matstacktop];
    ++g_matstacktop;
    return;
  }
  if (!IsArray(args[0])) {
    QZError("matrix_stack_push() - argument must be matrix");
    return;
  }
  if (!Valid16(args[0])) {
    QZError("matrix_stack_push() - matrix not valid");
    return;
  }
  qzMatrix m;
  ReadMatrix(args[0], m);
  qzMatrix::Multiply(g_matstack[g_matstacktop + 1], m, g_matstack[g_matstacktop]);
  ++g_matstacktop;
}

// Popping an empty stack is not an error; it resets the base slot to identity instead.
void F_Stack_Pop(RValue&, CInstance*, CInstance*, int, RValue*) {
  if (g_matstacktop > 0) --g_matstacktop;
  else g_matstack[0].SetIdentity();
}

// This overwrites the current top in place. Its depth and all lower slots are unchanged.
void F_Stack_Set(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc != 1 || !IsArray(args[0])) {
    QZError("matrix_stack_set() - expects matrix");
    return;
  }
  if (!Valid16(args[0])) {
    QZError("matrix_stack_set() - Illegal matrix");
    return;
  }
  ReadMatrix(args[0], g_matstack[g_matstacktop]);
}

void F_Stack_Clear(RValue&, CInstance*, CInstance*, int, RValue*) {
  g_matstacktop = 0;
  g_matstack[0].SetIdentity();
}

void F_Stack_Top(RValue& result, CInstance*, CInstance*, int, RValue*) { ReturnMatrix(result, g_matstack[g_matstacktop].m); }

void F_Stack_Is_Empty(RValue& result, CInstance*, CInstance*, int, RValue*) {
  if (g_matstacktop == 0) Result_Real(result, 1);
}

// ---- Lights ----

bool LightIndex(int index) {
  // Only indices 0 to 7 are accepted. Any other index is reported, and the caller returns with
  // nothing changed.
  if (index >= 0 && index < 8) return true;
  QZError("Light index out of range - must be between 0 and 7 (inclusive)");
  return false;
}

void SetLightColour(int index, uint32_t colour) {
  // The low three bytes of colour become channels 0, 1 and 2 as values from 0 to 1, lowest byte
  // first, and channel 3 is forced to 1. Example: 0x0000FF gives 1, 0, 0, 1.
  for (int i = 0; i < 3; ++i) g_Light_Colours[index][i] = static_cast<float>((colour >> (8 * i)) & 0xFFu) / 255.0f;
  g_Light_Colours[index][3] = 1.0f;
}

void F_Light_Define_Ambient(RValue&, CInstance*, CInstance*, int, RValue* args) {
  // The value is kept here for draw_light_get_ambient and also handed to the device.
  g_AmbientColour = static_cast<uint32_t>(QZGetInt32(args, 0));
  GR_3D_Set_Ambient(g_AmbientColour);
}

// The direction is normalised, then stored negated with w = 1 in the shader table, the point entry
// is cleared and the type is set to 0. The device gets the unnegated direction and the colour with
// its top byte forced to 0xFF. Example: (0, 0, 2) normalises to (0, 0, 1) and is stored as (0, 0,
// -1, 1).
void F_Light_Define_Direction(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int index = QZGetInt32(args, 0);
  if (!LightIndex(index)) return;
  float x = QZGetFloat(args, 1), y = QZGetFloat(args, 2), z = QZGetFloat(args, 3);
  // A zero direction stays zero rather than becoming NaN.
  const float length = std::sqrt(x * x + y * y + z * z);
  if (length > 0.0f) x /= length, y /= length, z /= length;
  const uint32_t colour = static_cast<uint32_t>(QZGetInt32(args, 4));
  float* d = g_Light_Direction[index];
  d[0] = -x, d[1] = -y, d[2] = -z, d[3] = 1.0f;
  for (float& p : g_Light_Point[index]) p = 0.0f;
  SetLightColour(index, colour);
  g_Light_Type[index] = 0;
  GR_3D_Light_Define_Direction(index, x, y, z, colour | 0xFF000000u);
}

// Position and range are stored as the point entry, the direction entry is cleared and the type is
// set to 1. Unlike a direction, nothing is normalised or negated.
void F_Light_Define_Point(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int index = QZGetInt32(args, 0);
  if (!LightIndex(index)) return;
  const float x = QZGetFloat(args, 1), y = QZGetFloat(args, 2), z = QZGetFloat(args, 3), range = QZGetFloat(args, 4);
  const uint32_t colour = static_cast<uint32_t>(QZGetInt32(args, 5));
  for (float& d : g_Light_Direction[index]) d = 0.0f;
  float* p = g_Light_Point[index];
  p[0] = x, p[1] = y, p[2] = z, p[3] = range;
  SetLightColour(index, colour);
  g_Light_Type[index] = 1;
  GR_3D_Light_Define_Point(index, x, y, z, range, colour | 0xFF000000u);
}

void F_Light_Enable(RValue&, CInstance*, CInstance*, int, RValue* args) {
  const int index = QZGetInt32(args, 0);
  if (!LightIndex(index)) return;
  const bool enable = QZGetBool(args, 1);
  // The enable flag is kept as 1.0 or 0.0 in the shader table and also passed to the device.
  g_Light_Enable[index] = enable ? 1.0f : 0.0f;
  GR_3D_Light_Enable(index, enable);
}

void F_Set_Lighting(RValue&, CInstance*, CInstance*, int, RValue* args) {
  g_LightingEnabled = QZGetBool(args, 0);
  GR_D3D_Set_Lighting(g_LightingEnabled);
}

void F_Light_Get_Ambient(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, g_AmbientColour); }

// This returns [enabled, type, x, y, z, w, colour], using the point entry for type 1 and the
// direction entry otherwise. A directional light therefore reports its stored, negated direction
// with w = 1. The colour is repacked from all four channels, lowest byte first, so the channel-3
// value of 1 yields 0xFF in the top byte.
void F_Light_Get(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
  if (argc != 1) {
    QZError("draw_light_get() - wrong number of arguments - should take light index");
    return;
  }
  const int index = QZGetInt32(args, 0);
  if (index < 0 || index >= 8) {
    QZError("draw_light_get() - light index out of range");
    return;
  }
  const float* v = g_Light_Type[index] == 1 ? g_Light_Point[index] : g_Light_Direction[index];
  uint32_t colour = 0;
  for (int i = 0; i < 4; ++i)
    colour |= (static_cast<uint32_t>(static_cast<uint8_t>(g_Light_Colours[index][i] * 255.0f))) << (8 * i);
  FREE_RValue(&result);
  CreateArray(&result, 7, double(g_Light_Enable[index] != 0.0f ? 1 : 0), double(g_Light_Type[index]), double(v[0]),
              double(v[1]), double(v[2]), double(v[3]), double(colour));
}

void F_Get_Lighting(RValue& result, CInstance*, CInstance*, int, RValue*) { Result_Real(result, g_LightingEnabled ? 1 : 0); }

}  // namespace

// Registration order fixes function indices. The first twelve are always registered. The stack,
// GPU and light built-ins, the opaque white Draw_Color and the reset to one identity slot happen
// only when g_isVesk is set. InitGPUFunctions runs between the stack and light entries, so its
// built-ins take the indices in between.
void Init3DFunctions() {
  Function_Add("matrix_get", F_Matrix_Get, 1, true);
  Function_Add("matrix_set", F_Matrix_Set, 2, true);
  Function_Add("matrix_build_identity", F_Matrix_Build_Identity, 0, true);
  Function_Add("matrix_build", F_Matrix_Build, 9, true);
  Function_Add("matrix_build_lookat", F_Matrix_Build_LookAt, 9, true);
  Function_Add("matrix_build_projection_ortho", F_Matrix_Build_Ortho, 4, true);
  Function_Add("matrix_build_projection_perspective", F_Matrix_Build_Perspective, 4, true);
  Function_Add("matrix_build_projection_perspective_fov", F_Matrix_Build_Perspective_Fov, 4, true);
  Function_Add("matrix_multiply", F_Matrix_Multiply, 2, true);
  Function_Add("matrix_transform_vertex", F_Matrix_Transform_Vertex, 4, true);
  Function_Add("draw_texture_flush", F_Draw_Texture_Flush, 0, true);
  Function_Add("draw_flush", F_Draw_Flush, 0, true);
  if (!g_isVesk) return;
  Draw_Color = 0xFFFFFFFFu;
  Function_Add("matrix_stack_push", F_Stack_Push, 0, true);
  Function_Add("matrix_stack_pop", F_Stack_Pop, 0, true);
  Function_Add("matrix_stack_set", F_Stack_Set, 1, true);
  Function_Add("matrix_stack_clear", F_Stack_Clear, 0, true);
  Function_Add("matrix_stack_top", F_Stack_Top, 0, true);
  Function_Add("matrix_stack_is_empty", F_Stack_Is_Empty, 0, true);
  InitGPUFunctions();
  Function_Add("draw_light_define_ambient", F_Light_Define_Ambient, 1, true);
  Function_Add("draw_light_define_direction", F_Light_Define_Direction, 5, true);
  Function_Add("draw_light_define_point", F_Light_Define_Point, 6, true);
  Function_Add("draw_light_enable", F_Light_Enable, 2, true);
  Function_Add("draw_set_lighting", F_Set_Lighting, 1, true);
  Function_Add("draw_light_get_ambient", F_Light_Get_Ambient, 0, true);
  Function_Add("draw_light_get", F_Light_Get, 1, true);
  Function_Add("draw_get_lighting", F_Get_Lighting, 0, true);
  g_matstacktop = 0;
  g_matstack[0].SetIdentity();
}
