// The sequence elements of a room as sequences see them: the "Sequence" layer a room's sequence
// list builds, the element ids the step plays in list order, each element's placement and
// changed-properties mask, and the element playing a sequence instance. Main thread only.
#pragma once

#include <cstdint>

class CRoom;
struct SequenceElementView;

// Adds a layer of depth 0 named "Sequence" to the room (raising the layer id watermark); the
// layer, or null.
void* SequenceElements_AddLayer(CRoom* room);
// Adds an unbuilt sequence element playing the sequence at (0, 0) to that layer.
void SequenceElements_Add(CRoom* room, void* layer, int sequenceId);
// The room's sequence element ids in list order (null and 0 for none).
const int32_t* SequenceElements_Ids(CRoom* room, int* count);
// Fills the view of the room's element of that id; false when there is none.
bool SequenceElements_View(CRoom* room, int id, SequenceElementView* out);
// Clears the element's changed-properties mask.
void SequenceElements_ClearChanged(CRoom* room, int id);
// The id of the running room's sequence element that plays the instance, -1 when none; the
// element of cachedElementId is tried first.
int SequenceElements_Playing(int instanceId, int cachedElementId);
