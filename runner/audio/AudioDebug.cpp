// The audio page of the performance overlay: one line per source that is playing, paused or
// stopped, with its buffer, queue counts, gain, buffer name and play position, and a box per
// queued buffer with a mark at the play position in the current one.
#include "audio/ALContext.h"
#include "audio/AudioDebug.h"
#include "audio/AudioNoise.h"
#include "core/OverlayPages.h"
#include "core/Thread.h"

namespace {

uint32_t LineColour(ALint state) {
  if (state == AL_PLAYING) return 0xFFFFFFFFu;
  if (state == AL_PAUSED) return 0xFF00FFFFu;
  return 0xFF0000FFu;
}

// The engine's voice for a source id (voice id - 1) exists and plays.
bool VoicePlays(ALuint id) {
  size_t index = static_cast<size_t>(id) - 1;
  return index < playingsounds.size() && Audio_NoiseIsPlaying(playingsounds[index]);
}

}  // namespace

void QZAudioDrawDebug(const OverlayCanvas& c) {
  ALContextLock lock;
  ALCcontext* context = lock.context();
  if (context == nullptr) return;
  const uint32_t outline = 0x0FF00000u;
  const float w3 = static_cast<float>(c.textWidth("MMM", 0x7FFFFFFF));
  const float w5 = static_cast<float>(c.textWidth("MMMMM", 0x7FFFFFFF));
  const float w8 = static_cast<float>(c.textWidth("MMMMMMMM", 0x7FFFFFFF));
  const float line = static_cast<float>(c.lineHeight);
  float y = 100.0f;
  c.print(10, y, outline, 0xFFFFFFFFu, "Audio Debug!");
  y += line;
  c.print(10, y, outline, 0xFFFFFFFFu, "Active Sources");
  y += line;
  for (ALsource* s = context->sourceFirst; s != nullptr; s = s->next) {
    if (s->state == AL_INITIAL) continue;
    uint32_t colour = LineColour(s->state);
    const bool voice = VoicePlays(s->id);
    const ALbuffer* current = s->currentBuffer;
    c.print(10, y, outline, colour, "%d", static_cast<int>(s->id));
    c.print(10 + w3, y, outline, colour, "%d", voice && current != nullptr ? static_cast<int>(current->id) : -1);
    c.print(10 + 2 * w3, y, outline, colour, "%d", s->buffersProcessed);
    c.print(10 + 3 * w3, y, outline, colour, "%d", s->buffersQueued);
    c.print(10 + 4 * w3, y, outline, colour, "%d", static_cast<int>(s->lastGain * 65536.0f));
    const char* name = voice && current != nullptr ? (current->debugName != nullptr ? current->debugName : "test") : "none";
    c.print(10 + 4 * w3 + w5, y, outline, colour, "%-10s", name);
    c.print(10 + 4 * w3 + w5 + 2 * w8, y, outline, colour, "%08x", s->playPosition);
    float x = 10 + 4 * w3 + w5 + 3 * w8;
    for (const ALbuffer* b = s->queueFirst; b != nullptr; b = b->queueNext) {
      c.rectangle(x, y, 100, line, colour);
      c.print(x + 40, y, outline, 0xFFFF0000u, "%d", static_cast<int>(b->id));
      if (b == current && b->loopEnd > 0) {
        c.rectangle(x + static_cast<float>(s->playPosition) * 100.0f / static_cast<float>(b->loopEnd), y, 1, line,
                        0xFFFF0000u);
      }
      x += 105;
    }
    y += line;
  }
}
