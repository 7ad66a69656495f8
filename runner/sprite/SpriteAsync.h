// Sprites filled by an asynchronous image download: the request record an extension gets for a
// new empty sprite, starting a download into a sprite, and the completion and cleanup routines of
// the download. The completion runs in the step's asynchronous stage and raises Other event 60
// with a map of "filename", "id", "http_status" and "status" (0 when data arrived, else -1).
// Main thread only.
#pragma once

struct HTTP_REQ_CONTEXT;

// Adds an empty sprite, writes its index and returns the record for the download's user data.
void* QZCreateSpriteAsync(int* spriteIndex, int xOrigin, int yOrigin, int frames, int flags);
// Starts an HTTP GET of the address whose reply is decoded into the sprite; flags: bit 0 precise,
// bit 1 remove background, bit 2 smooth, bit 3 preload.
void Sprite_StartDownload(const char* url, int index, int frames, int xOrigin, int yOrigin, int flags);
// Decodes the downloaded image into the record's sprite and yields the event map; the event kind.
int ASYNCFunc_SpriteAdd(HTTP_REQ_CONTEXT* request, void* record, int* map);
// Frees the request's record.
void ASYNCFunc_SpriteCleanup(HTTP_REQ_CONTEXT* request);
