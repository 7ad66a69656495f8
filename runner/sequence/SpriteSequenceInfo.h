// What sprite_get_info shows of a sprite's own sequence. Main thread only.
#pragma once

class CSequence;
class QZObjectBase;

// Adds "messages" (one {"frame", "message"} struct per message of each message key, in key order;
// only when the sequence has message keys) and "frame_info" (one {"frame", "image_index"} struct
// per key of its first sprite-frames track, when it has one) to info.
void SpriteSequence_AddInfo(CSequence* sequence, QZObjectBase* info);
