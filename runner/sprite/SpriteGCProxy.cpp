// The sprite's collector proxy; see SpriteGCProxy.h.
#include "sprite/SpriteGCProxy.h"

#include "core/GarbageCollector.h"
#include "sprite/NineSlice.h"
#include "sprite/Sprite.h"

// Registers with the collector as a container and joins the global container. This keeps the proxy
// a root until Detach removes it.
Sprite_GCProxy::Sprite_GCProxy(CSprite* sprite) : QZObjectBase(0, kValueUnset), m_pSprite(sprite) {
  GC_RegisterNewObject(this);
  m_kind = OBJECT_KIND_CONTAINER;
  AddGlobalObject(this);
}

Sprite_GCProxy::~Sprite_GCProxy() { GC_ReleaseSlot(this); }

bool Sprite_GCProxy::Mark4GC(unsigned* bitmap, int bits) {
  const bool marked = QZObjectBase::Mark4GC(bitmap, bits);
  // The nine-slice object is queued only when this pass newly marked the proxy and a sprite is
  // still attached.
  if (marked && m_pSprite != nullptr && m_pSprite->m_pNineSlice != nullptr) AddGCRefObj(m_pSprite->m_pNineSlice, false);
  return marked;
}

// Both Free and ThreadFree free the proxy's variables and then delete the proxy itself. They
// differ only in the collector context passed.
void Sprite_GCProxy::Free(bool keepMap) {
  FreeVars(this, keepMap, nullptr);
  delete this;
}

void Sprite_GCProxy::ThreadFree(bool keepMap, GCContext* context) {
  FreeVars(this, keepMap, context);
  delete this;
}

// The sprite pointer is cleared first, so any later mark skips its nine-slice.
void Sprite_GCProxy::Detach() {
  m_pSprite = nullptr;
  RemoveGlobalObject(this);
}
