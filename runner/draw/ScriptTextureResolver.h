// Hands the back end the texture table's reading of script texture arguments.
#pragma once

// Installs the resolver (render/ScriptTexture.h); called before the shader built-ins register.
void InstallScriptTextureResolver();
