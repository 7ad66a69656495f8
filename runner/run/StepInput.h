// The step's stages that turn outside happenings into events: the keyboard stage (Keyboard, Key
// press, Key release), the mouse stage (buttons, enter and leave, wheel, gestures), the other
// stage (leaving the room, crossing its edges, leaving or crossing the views) and the
// asynchronous stage (finished requests and queued events, delivered with a ds_map in async_load).
//
// Each raises its events through the event-list dispatch with fresh dispatch stamps, so instances
// an event creates do not get that event in the same step. Main thread only.
#pragma once

void HandleKeyboard();
void HandleKey(int code);
void HandleKeyPress(int code);
void HandleKeyRelease(int code);

void HandleMouse();
// Mouse subtype for the instances whose shape contains the mouse point.
void HandleButton(int subtype);
// Mouse subtype for every instance of the objects having it.
void HandleMouseGlobal(int subtype);
void HandleEnter();
void HandleGestures();
// A Mouse-type event through the event-list dispatch (no stage calls it on this platform).
void HandleJoy(int subtype);

void HandleOther();

void HandleAsyncEvents();
// The broadcast-message event (Other 76) to every object instance that was alive when it started;
// a sequence's message keyframe raises it with event_data holding the message's map.
void HandleBroadcastMessage();
// Other s (60 to 75 except 65) on every instance of the objects having it, even while a room
// change is pending.
void HandleWebEvent(int subtype);
struct HTTP_REQ_CONTEXT;
// The progress map of a request in progress ({"id", "status": 1, "url", "contentLength",
// "sizeDownloaded"}) into mapId; returns 62.
int HttpCreateUpdateMap(HTTP_REQ_CONTEXT* request, void* data, int* mapId);
