// Mapping the pages of a fresh block before it is written: one system call instead of a page fault
// per page, which costs more than the writing itself for the image-sized blocks of textures and
// bitmaps. Only a hint: a kernel without the request leaves the faults to the writer.
#pragma once

#include <cstddef>

// Maps the whole pages inside [block, block + bytes) for writing; any thread.
void PopulatePages(void* block, size_t bytes);
