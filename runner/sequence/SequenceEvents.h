// Sequence events: the message, moment and sprite-message keyframes the play heads passed, queued
// while the track trees are walked and fired afterwards, so game code never runs inside a walk;
// and the sequences' own event methods ("event_step" and kin) called for their instances.
//
// Messages are broadcast as the Other event 76 to every object instance, each text with its own
// event_data map {"event_type", "element_id", "message"}, after the playing sequences'
// "event_broadcast_message" methods. Moments call the keyframe's "event" method with the sequence
// instance as self. Main thread only.
#pragma once

class CKeyFrameStore;
class CSequence;
class CSequenceInstance;
class Keyframe;

void ResetMessageEvents();
void ResetMomentEvents();
void ResetSpriteMessageEvents();
void AddMessageEvent(Keyframe* keyframe, int id);
void AddMomentEvent(Keyframe* keyframe, CSequenceInstance* instance);
void AddSpriteMessageEvent(Keyframe* keyframe, int id);
int MessageEventCount();
int MomentEventCount();
int SpriteMessageEventCount();

// Queue the message (moment) keyframes the instance's head passed in this step.
void HandleMessageEvents(CSequenceInstance* instance, CSequence* sequence, int elementId, double fps);
void HandleMomentEvents(CSequenceInstance* instance, CSequence* sequence, double fps);
// Queues the message keyframes of a sprite's own sequence passed between two of its positions.
void HandleSpriteMessageEvents(CSequence* sequence, int id, double fps, float speedFactor, float direction,
                               float previousPosition, float position);

// Fire the queues in order (records added meanwhile fire too). Sprite messages say "sprite event".
void ProcessMessageEvents();
void ProcessSpriteMessageEvents();
void ProcessMomentEvents();

// The method name of an event type and subtype ("event_step" ...), null when none.
const char* SequenceEventMethodName(int eventType, int eventNumber);
// Calls the sequence's method of that name with the instance as self; nothing when it holds no
// method.
void CallSequenceMethod(CSequence* sequence, CSequenceInstance* instance, const char* name);
