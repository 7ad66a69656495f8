// The interpreter's value-stack pages: 32 KB pages carved from 1 MB chunks that are kept for the
// whole run, so that starting a frame allocates nothing in the common case. A frame's stack area
// is the first 16 KB of a page; an area that outgrew its page is a memory-manager block. Main
// thread only.
#pragma once

#include <cstdint>

constexpr int VM_STACK_AREA = 16384;     // a frame's first stack area, and the least growth
constexpr int VM_STACK_LIMIT = 64 << 20; // growth stops here ("Stack overflow")

// A free page (a new chunk's pages when none is free).
uint8_t* VMStack_TakePage();
// Gives a stack area back: to the free pages when it is a page of a chunk, else to the memory
// manager.
void VMStack_Release(uint8_t* area);
// Pages free and chunks made, for tests.
int VMStack_FreePages();
int VMStack_Chunks();
