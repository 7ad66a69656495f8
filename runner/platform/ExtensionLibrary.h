// What native extensions need of the platform's dynamic loader: open a library by path with lazy
// symbol binding, look a symbol up, close it, and the loader's last error text. A path starting
// with "@loader_path/" is taken relative to the folder of the running executable. The backend in
// platform/<os>/ implements these. Main thread only.
#pragma once

// The library's handle, or null; on failure *error (when given) points at the loader's error
// text, valid until the next call into the loader.
void* ExtLibrary_Open(const char* path, const char** error);
// The address of the named symbol, or null.
void* ExtLibrary_Symbol(void* library, const char* name);
void ExtLibrary_Close(void* library);
