// The buffers of network data events. Each received message becomes a fixed game buffer holding
// exactly its payload; a busy connection makes thousands a step, each freed by the asynchronous
// stage right after its event. They are made here rather than by CreateBuffer so that:
//   - the block is not zero-filled first (every byte of it is written with the payload at once);
//   - blocks of up to 64 KB come back to a cache when their buffer is deleted and serve the next
//     events: a 1 KB packet otherwise cost a system allocation and release each, and the
//     allocator handing memory back to the system (and faulting it in again) between steps.
// To game code such a buffer is what buffer_create(size, buffer_fixed, 1) makes with the payload
// copied in: same number (the lowest free), kind, alignment, size, used size and behaviour.
// Callable from any thread: each thread caches the blocks it releases (no lock), and the network
// poll and the asynchronous stage run on the main thread.
#pragma once

#include <cstdint>

// A new fixed buffer holding the size bytes of payload; its number, or -1 when memory runs out.
int CreateEventBuffer(const uint8_t* payload, int size);

// Bytes held by the calling thread's block cache (statistics and tests).
int64_t EventBufferCacheBytes();
