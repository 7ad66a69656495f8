// The system allocator's set-up for the runner's process, made first thing at start-up.
#pragma once

// Lets the system allocator serve the large blocks of start-up (a graphics driver's texture and
// framebuffer storage, a shader compiler's working memory, decoded images) from a heap whose pages
// the system may back with 2 MB pages, where filling one costs one page fault instead of 512.
// Address space only: memory is used as before, as the blocks are written. Call once, before the
// first large allocation; it changes nothing any caller can observe but speed.
void Platform_PrepareProcessHeap();
