// Sprites filled by an asynchronous image download: the request record an extension gets for a
// new empty sprite, and the completion and cleanup routines of the download.
//
// Stand-ins until sprites from images are built: no sprite is added (the index is -1 and the
// record null), a completion builds no map and a cleanup has nothing to free. Main thread only.
#pragma once

struct HTTP_REQ_CONTEXT;

// Adds an empty sprite, writes its index and returns the record for the download's user data.
void* QZCreateSpriteAsync(int* spriteIndex, int xOrigin, int yOrigin, int frames, int flags);
// Decodes the downloaded image into the record's sprite and yields the event map; the event kind.
int ASYNCFunc_SpriteAdd(HTTP_REQ_CONTEXT* request, void* record, int* map);
// Frees the request's record.
void ASYNCFunc_SpriteCleanup(HTTP_REQ_CONTEXT* request);
