// InitKQLFunctions and INITIALIZE_Variable_BuiltIn: register every built-in family and every
// built-in variable row in the order that fixes their indices (each registration appends to the built-in table, and compiled code is bound to those
// indices afterwards). Each label is logged on the start-up console before its family.
//
// A family whose unit does not exist yet registers nothing; its label is still logged so that
// the order stays visible. See KQLFunctions.h.
#include "audio/Audio.h"
#include "particles/Function_Particle.h"
#include "physics/Function_Physics.h"
#include "core/Console.h"
#include "core/Function.h"
#include "core/Function_Math.h"
#include "core/VariableBuiltIn.h"
#include "data/DS_Tables.h"
#include "data/FileHooks.h"
#include "data/Function_Buffer.h"
#include "data/Function_File.h"
#include "draw/CameraManager.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "draw/Function_3D.h"
#include "draw/ScriptTextureResolver.h"
#include "render/BufferVertex.h"
#include "render/Function_Shader.h"
#include "run/Function_Game.h"
#include "run/CommandLine.h"
#include "run/Function_Misc.h"
#include "run/Function_Resource.h"
#include "run/HighScore.h"
#include "run/KQLFunctions.h"
#include "run/NetworkHooks.h"
#include "run/Startup.h"
#include "run/VariableGlobal.h"
#include "run/VariableGlobalBuiltIn.h"
#include "assets/Resource.h"
#include "sprite/Function_Graphics.h"

namespace {

int AssetIndex(const char* name) {
  eAssetType type = eAssetType_None;
  return ResourceGetTypeIndex(name, type);
}
// Asset names are constants of the built-in table.
[[maybe_unused]] const bool g_assetIndexSet = (g_FunctionSources.AssetIndex = AssetIndex, true);

// The platform family (which ends with the internal script-object built-ins) and the other
// platforms' names belong to the platform shell, which hands their registration over. The layer
// family closes the table.
void InitZuva() {
  g_ShellStartupHooks.initZuvaFunctions();
  g_ShellStartupHooks.initMetroFunctions();
  CLayerManager::InitLayerFunctions();
}

// The interaction family belongs to the platform shell, which hands its registration over.
void InitInteraction() { g_ShellStartupHooks.initInteractionFunctions(); }
// So is the gamepad family, which also loads the mapping database and starts the gamepad back end.
void InitGamepad() { g_ShellStartupHooks.initGamepadFunctions(); }

// The camera and view built-ins follow the graphics family's rows.
void InitGraphic() {
  InitGraphicFunctions();
  CCameraManager::SetupKQLFunctions();
}

// The file family reads the command line kept at start-up.
void InitFile() {
  g_FileHooks.argumentCount = [] { return g_nArgC; };
  g_FileHooks.argument = [](int n) -> const char* { return g_pArgV[n]; };
  InitFileFunctions();
}

// The shader family: the shader built-ins, then the vertex formats. Their texture arguments are
// read through the texture table. The push built-ins follow them.
void InitShaders() {
  InstallScriptTextureResolver();
  InitShaderFunctions();
  InitVertexFormats();
  g_ShellStartupHooks.initPushFunctions();
}

// The byte buffers, then the vertex buffers beside them; the byte buffers reach vertex buffers
// through their graphics hooks.
void InitBuffers() {
  InitBufferFunctions();
  BufferVertex_InstallBufferHooks();
  InitBufferVertexFunctions();
}

// The network built-ins belong to the networking layer, which hands their registration over.
void InitNetworking() { g_NetworkRunHooks.registerFunctions(); }

struct Family {
  const char* label;
  void (*registration)();
};

// The families in registration order ("HighScore.." registers nothing: it loads the saved table).
const Family kFamilies[] = {
    {"HighScore..", HighScore_InitLoad},    {"Game..", InitGameFunctions},     {"Math..", InitMathFunctions},     {"Graphic..", InitGraphic},
    {"Action..", InitActionFunctions},       {"File..", InitFile},     {"Resource..", InitResourceFunctions}, {"Interaction..", InitInteraction},
    {"3D..", Init3DFunctions},           {"Particle..", InitParticlesFunctions}, {"Misc..", InitMiscFunctions},     {"DS..", InitDataStructuresFunctions},
    {"Sound..", InitSoundFunctions},        {"Physics..", InitPhysicsFunctions},  {"Gamepad..", InitGamepad},  {"Buffers..", InitBuffers},
    {"Networking..", InitNetworking},   {"Shaders..", InitShaders},  {"Zuva..", InitZuva},
};

}  // namespace

void InitKQLFunctions() {
  // A data file with a second header chunk would register every family again; the duplicates
  // could never be found (lookups find the first entry), so the table is filled once.
  const bool registered = the_numb > 0;
  for (const Family& f : kFamilies) {
    init_csol->Output("%s", f.label);
    if (!registered) f.registration();
  }
  init_csol->Output("Fini\n");
}

void INITIALIZE_Variable_BuiltIn() {
  Variable_BuiltIn_Clear();
  InitLocalVariables();
  InitGlobalVariables();
}

void FINALIZE_Variable_Main() {
  Variable_BuiltIn_Clear();
  Variable_Global_Free();
}
