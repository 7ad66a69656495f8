// Values and texts owned by the scope that declares them: the runner's own temporaries. An
// OwnedRValue starts undefined and releases what it holds when the scope ends, however it ends
// (return or a thrown script exception). It is an RValue, so it passes wherever one is expected; it
// cannot be copied, since the copy would release the payload a second time. OwnedText frees a
// runner-allocated text (QZFree) the same way.
#pragma once

#include "core/RValue.h"

struct OwnedRValue : RValue {
  OwnedRValue() {
    v64 = 0;
    flags = 0;
    kind = VALUE_UNDEFINED;
  }
  ~OwnedRValue() { FREE_RValue(this); }
  OwnedRValue(const OwnedRValue&) = delete;
  OwnedRValue& operator=(const OwnedRValue&) = delete;
};

class OwnedText {
 public:
  explicit OwnedText(const char* text) : m_text(text) {}
  ~OwnedText() { QZFree(m_text); }
  OwnedText(const OwnedText&) = delete;
  OwnedText& operator=(const OwnedText&) = delete;
  const char* get() const { return m_text; }

 private:
  const char* m_text;
};
