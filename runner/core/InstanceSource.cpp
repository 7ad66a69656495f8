// The default instance source: a game with no instances; see InstanceSource.h.
#include "core/InstanceSource.h"

namespace {
int NoId(QZObjectBase* /*instance*/) { return -1; }
QZObjectBase* NoInstance(int /*id*/) { return nullptr; }
void NothingInRoom() {}
void NothingOfObject(CObjectKQ* /*object*/) {}
CObjectKQ* NoObject(int /*index*/) { return nullptr; }

constexpr SInstanceSource kNoInstances = {NoId,            NoInstance,      NothingInRoom, NothingOfObject,
                                         NothingOfObject, NothingOfObject, NoObject};
}  // namespace

constinit SInstanceSource g_InstanceSource = kNoInstances;

void InstanceSource_Reset() {
  g_InstanceSource = kNoInstances;
}
