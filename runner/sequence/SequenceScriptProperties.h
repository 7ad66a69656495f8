// The property tables of the script classes of sequences, sequence instances and tracks
// (SequenceScriptProperties.cpp), which their constructors hand to the shared prototypes.
#pragma once

class QZObjectBase;
struct PropListEntry;

struct SequenceClassProps {
  PropListEntry* props;
  int count;
};

enum ESequenceClass { eSeqClass_Sequence, eSeqClass_Instance, eSeqClass_Track, eSeqClass_ParameterTrack, eSeqClass_ClipMaskTrack };

extern const SequenceClassProps g_SequenceClassProps[5];

// Gives obj its script class with the class's property table on the shared prototype.
void SequenceClass_Setup(QZObjectBase* obj, SharedPrototype* prototype, const char* className,
                         const char* prototypeName, ESequenceClass which);

// Gives a keyframe store its own "keyframes" property: the store's keyframes as an array (or one
// by index), assigned whole from an array of keyframes.
void KeyframeStore_SetupProperty(QZObjectBase* store);
