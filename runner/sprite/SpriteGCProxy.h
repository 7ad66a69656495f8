// Sprite_GCProxy: the collector object that keeps a sprite's nine-slice settings reachable.
// Sprites are not collector objects; a sprite gets a proxy when settings are first attached, and
// the proxy stays a root (in the global container) until the sprite lets its settings go or is
// cleared (Detach). The collector then frees it like any unreachable object.
#pragma once

#include "core/ScriptObject.h"

class CSprite;
struct GCContext;

class Sprite_GCProxy : public QZObjectBase {
 public:
  explicit Sprite_GCProxy(CSprite* sprite);
  ~Sprite_GCProxy() override;

  // Marks the proxy and, when marked now and still attached, its sprite's nine-slice object.
  bool Mark4GC(unsigned* bitmap, int bits) override;
  void Free(bool keepMap) override;
  void ThreadFree(bool keepMap, GCContext* context) override;

  // Forgets the sprite and leaves the root container (main thread).
  void Detach();

  CSprite* m_pSprite;
};
