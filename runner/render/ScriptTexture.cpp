// The resolver slot of script texture arguments; see ScriptTexture.h.
#include "render/ScriptTexture.h"

ScriptTextureResolver g_ScriptTextureResolver = nullptr;
