// Asynchronously loaded sprites; see SpriteAsync.h.
#include "sprite/SpriteAsync.h"

#include "core/Console.h"
#include "data/AsyncRequest.h"
#include "data/DS_Helpers.h"
#include "data/LoadSave.h"
#include "run/GraphicsWorld.h"
#include "sprite/Sprite.h"

namespace {

// The request record of a download: owned by the HTTP request, freed by ASYNCFunc_SpriteCleanup.
struct SpriteAsyncRecord {
  int32_t index;
  int32_t frames;
  int32_t xOrigin;
  int32_t yOrigin;
  int32_t flags;  // bit 0 precise, 1 remove background, 2 smooth, 3 preload
};

}  // namespace

// Takes the sprite slot before any data arrives, so the index written to *spriteIndex is valid at
// once. The record carries that index and the settings to the completion routine.
void* QZCreateSpriteAsync(int* spriteIndex, int xOrigin, int yOrigin, int frames, int flags) {
  const int index = Sprite_AddEmpty();
  if (spriteIndex != nullptr) *spriteIndex = index;
  return new SpriteAsyncRecord{index, frames, xOrigin, yOrigin, flags};
}

void Sprite_StartDownload(const char* url, int index, int frames, int xOrigin, int yOrigin, int flags) {
  // The new record becomes the request's user data. ASYNCFunc_SpriteCleanup deletes it, so each
  // download owns exactly one record.
  LoadSave::HTTP_Get(url, -1, ASYNCFunc_SpriteAdd, ASYNCFunc_SpriteCleanup,
                     new SpriteAsyncRecord{index, frames, xOrigin, yOrigin, flags});
}

int ASYNCFunc_SpriteAdd(HTTP_REQ_CONTEXT* request, void* userData, int* map) {
  const auto* record = static_cast<const SpriteAsyncRecord*>(userData);
  const char* url = request->m_pURL != nullptr ? request->m_pURL : "";
  const bool arrived = request->Arrived();
  // The map is built before any failure check, so scripts get the event with status -1 even when
  // nothing arrived.
  if (map != nullptr)
    *map = CreateDsMap(4, "filename", 0.0, url, "id", static_cast<double>(record->index), nullptr, "http_status",
                       static_cast<double>(request->m_httpStatus), nullptr, "status", arrived ? 0.0 : -1.0, nullptr);
  CSprite* sprite = Sprite_Data(record->index);
  // A failed status, missing data or a sprite deleted since the request was made loads nothing,
  // but the event is still raised.
  if (request->m_httpStatus != 200 || !arrived || sprite == nullptr) return 60;
  // Setting remove background also drops the image's own alpha (keepAlpha false). Clearing it
  // keeps the image's alpha.
  const bool removeBackground = (record->flags & 2) != 0;
  if (!sprite->LoadFromImageBytes(request->m_pData, request->DataLength(), record->frames, (record->flags & 1) != 0,
                                  removeBackground, (record->flags & 4) != 0, record->xOrigin, record->yOrigin,
                                  !removeBackground))
    dbg_csol->Output("Failed to decode data in Sprite_Add %s\n", url);
  // A failed decode is only logged, so the slot is still named and entered in the lookup.
  Sprite_NameSlot(record->index);
  Room_MarkSpriteUsers(record->index);
  return 60;
}

void ASYNCFunc_SpriteCleanup(HTTP_REQ_CONTEXT* request) {
  delete static_cast<SpriteAsyncRecord*>(request->m_pUserData);
  request->m_pUserData = nullptr;
}
