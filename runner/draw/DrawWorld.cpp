// The drawing layer's view of the running world, with the answers of a world without rooms until
// the run layer installs its own; see DrawWorld.h.
#include "draw/DrawWorld.h"

namespace {

bool NoRoomSize(int*, int*) { return false; }
bool NoRoomView(int, bool*, int*, int*) { return false; }
bool NoTarget(int, float*, float*) { return false; }
CInstance* NoInstance() { return nullptr; }
void NoDelete(CInstance*) {}
void NoScript(int, CInstance*) {}
void NoUpdateCamera(float, float, float, float, float, CCamera*) {}
void NoUpdateDefaultCamera(float, float, float, float, float) {}
void NoGuiView() {}
bool NotInGui() { return false; }
DisplayMapping PlainDisplay() { return {1.0f, 1.0f, 0, 0, -1, -1}; }

}  // namespace

DrawWorldHooks g_DrawWorld = {NoRoomSize, NoRoomView,     NoTarget,       NoInstance,            NoDelete,
                              NoScript,   NoUpdateCamera, NoUpdateDefaultCamera, NoGuiView, NotInGui, PlainDisplay};
