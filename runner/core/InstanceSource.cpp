// The default instance source: a game with no instances; see InstanceSource.h.
#include "core/InstanceSource.h"

namespace {
int NoId(QZObjectBase* /*instance*/) { return -1; }
QZObjectBase* NoInstance(int /*id*/) { return nullptr; }
void NothingInRoom() {}
void NothingOfObject(CObjectKQ* /*object*/) {}
}  // namespace

SInstanceSource g_InstanceSource = {NoId, NoInstance, NothingInRoom, NothingOfObject, NothingOfObject, NothingOfObject};

void InstanceSource_Reset() {
  g_InstanceSource = SInstanceSource{NoId, NoInstance, NothingInRoom, NothingOfObject, NothingOfObject, NothingOfObject};
}
