// The buffer built-ins (buffer_*), registered by InitBufferFunctions in their fixed order. Each
// handler reads its buffer number with QZGetInt32 and reports a bad number (negative, past the
// table or empty) as "Illegal Buffer Index %d" through QZError, except where its own text or
// silence is given. Handlers run on the main thread under the buffer mutex that the main loop holds.
#pragma once

#include "core/RValue.h"

// A forward declaration is enough here because every handler takes CInstance only by pointer.
class CInstance;

// Every handler has the shared built-in signature: it answers through the result reference, and
// args holds argc values that the handler reads by index.
void F_BUFFER_Create(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Delete(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Write(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Read(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Poke(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Peek(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Seek(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Save(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Save_Ext(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Load(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Load_Ext(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Load_Partial(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Save_Async(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Load_Async(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Async_Group_Begin(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Async_Group_End(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Async_Group_Option(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Copy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Exists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Get_Type(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Get_Alignment(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Fill(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Get_Size(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Tell(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Resize(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_MD5(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_SHA1(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_CRC32(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Base64_Encode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Base64_Decode(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Base64_Decode_Ext(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_SizeOf(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_GetAddress(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_GetSurface(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_SetSurface(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_SetUsedSize(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Create_From_Vertex_Buffer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Create_From_Vertex_Buffer_Ext(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Copy_From_Vertex_Buffer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Compress(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Decompress(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Creates the buffer mutex and registers the family.
void InitBufferFunctions();
