// Keyframe payloads: what one channel of one keyframe holds, one class per kind of track (a sprite
// for a graphic track, a sound for an audio track, a value and a curve for a real track, ...), and
// the message and moment payloads of a sequence's event keyframes.
//
// A payload records its kind (the track type number of the track it belongs to; 15 for messages
// and 16 for moments) so that code holding a CTrackKeyBase can tell which class it is. Texts are
// private copies, freed by the destructors. Main thread only (destructors also on the collector's).
#pragma once

#include <cstdint>

#include "sequence/SequenceBase.h"

class CAnimCurve;

// Payload kinds: the track type numbers, and two for the event keyframes of a sequence.
enum ETrackKeyKind : int32_t {
  eTrackKey_Graphic = 1,
  eTrackKey_Audio = 2,
  eTrackKey_Real = 3,
  eTrackKey_Colour = 4,
  eTrackKey_Bool = 5,
  eTrackKey_String = 6,
  eTrackKey_Sequence = 7,
  eTrackKey_SpriteFrames = 13,
  eTrackKey_Instance = 14,
  eTrackKey_Message = 15,
  eTrackKey_Moment = 16,
  eTrackKey_Text = 17,
};

class CTrackKeyBase : public CSequenceBaseClass {
 public:
  explicit CTrackKeyBase(int32_t keyKind);
  // Gives the payload its script class.
  virtual void SetupObject();

  int32_t m_channel = -1;
  int32_t m_keyKind;
};

// A new payload of the kind (one of ETrackKeyKind), or null for another number.
CTrackKeyBase* NewTrackKey(int32_t keyKind);

class CGraphicTrackKey : public CTrackKeyBase {
 public:
  CGraphicTrackKey() : CTrackKeyBase(eTrackKey_Graphic) { SetupObject(); }
  void SetupObject() override;
  int32_t m_spriteIndex = -1;
};

class CInstanceTrackKey : public CTrackKeyBase {
 public:
  CInstanceTrackKey() : CTrackKeyBase(eTrackKey_Instance) { SetupObject(); }
  void SetupObject() override;
  int32_t m_objectIndex = -1;
};

class CSequenceTrackKey : public CTrackKeyBase {
 public:
  CSequenceTrackKey() : CTrackKeyBase(eTrackKey_Sequence) { SetupObject(); }
  void SetupObject() override;
  // Also the sequence its id names, while that is registered.
  bool Mark4GC(unsigned* bitmap, int bits) override;
  int32_t m_sequence = -1;
};

class CSpriteFramesTrackKey : public CTrackKeyBase {
 public:
  CSpriteFramesTrackKey() : CTrackKeyBase(eTrackKey_SpriteFrames) { SetupObject(); }
  void SetupObject() override;
  int32_t m_imageIndex = 0;
};

class CBoolTrackKey : public CTrackKeyBase {
 public:
  CBoolTrackKey() : CTrackKeyBase(eTrackKey_Bool) { SetupObject(); }
  void SetupObject() override;
  uint8_t m_value = 0;
};

class CAudioTrackKey : public CTrackKeyBase {
 public:
  CAudioTrackKey() : CTrackKeyBase(eTrackKey_Audio) { SetupObject(); }
  void SetupObject() override;
  int32_t m_soundIndex = -1;
  int32_t m_emitterIndex = -1;
  int32_t m_playbackMode = 0;  // 0 loops the sound, anything else plays it once
};

// The two parameter payloads (real and colour) may drive their value by a curve: a registered one
// named by id, or one of their own (embedded).
class CCurveTrackKey : public CTrackKeyBase {
 public:
  explicit CCurveTrackKey(int32_t keyKind) : CTrackKeyBase(keyKind) {}
  // Also the registered curve named by the id, while registered, and the embedded curve.
  bool Mark4GC(unsigned* bitmap, int bits) override;
  // Stores the embedded curve through the write barrier.
  void SetEmbeddedCurve(CAnimCurve* curve);

  int32_t m_hasEmbeddedCurve = 0;
  int32_t m_curveId = -1;
  CAnimCurve* m_pEmbeddedCurve = nullptr;
};

class CRealTrackKey : public CCurveTrackKey {
 public:
  CRealTrackKey() : CCurveTrackKey(eTrackKey_Real) { SetupObject(); }
  void SetupObject() override;
  float m_value = 0.0f;
};

class CColorTrackKey : public CCurveTrackKey {
 public:
  CColorTrackKey() : CCurveTrackKey(eTrackKey_Colour) { SetupObject(); }
  void SetupObject() override;
  uint32_t m_colour = 0xFFFFFFFFu;  // red in bits 0 to 7, alpha in 24 to 31
};

class CStringTrackKey : public CTrackKeyBase {
 public:
  CStringTrackKey() : CTrackKeyBase(eTrackKey_String) { SetupObject(); }
  ~CStringTrackKey() override { SequenceStrFree(m_pValue); }
  void SetupObject() override;
  char* m_pValue = nullptr;
};

class CTextTrackKey : public CTrackKeyBase {
 public:
  CTextTrackKey() : CTrackKeyBase(eTrackKey_Text) { SetupObject(); }
  ~CTextTrackKey() override { SequenceStrFree(m_pText); }
  void SetupObject() override;
  int AlignmentH() const { return m_alignment & 0xFF; }
  int AlignmentV() const { return (m_alignment >> 8) & 0xFF; }

  char* m_pText = nullptr;
  uint8_t m_wrap = 0;
  int32_t m_alignment = 0;  // horizontal in bits 0 to 7, vertical in 8 to 15
  int32_t m_fontIndex = -1;
};

class CMessageEventKey : public CTrackKeyBase {
 public:
  CMessageEventKey() : CTrackKeyBase(eTrackKey_Message) { SetupObject(); }
  ~CMessageEventKey() override { SetMessageCount(0); }
  void SetupObject() override;
  // Resizes the list; new entries are empty, dropped ones freed.
  void SetMessageCount(int count);

  int32_t m_numMessages = 0;
  char** m_pMessages = nullptr;  // owned texts, null for an empty entry
};

// The moment's function: its name between loading and preparation, then the script variable
// "event" (-1, or a method).
class CMomentEventKey : public CTrackKeyBase {
 public:
  CMomentEventKey();
  ~CMomentEventKey() override { SequenceStrFree(m_pEvent); }

  char* m_pEvent = nullptr;
};
