// The texture chunk ("TXTR"): one texture-table slot per texture page of the data file, made
// without decoding any pixels (pages decode at their first bind), then every texture-page entry's
// page number rewritten in place to its slot, and the texture groups' page numbers converted.
//
// Chunk: i32 page count n, then n u32 offsets of page records. A record is (flags, image offset),
// or (flags, mip level count, image offset) in newer-runtime files; flag bit 0 lets the page be
// reduced by the texture scale. A page's image runs from its offset to the end of the data file
// (the decoders stop at the image's own end). The chunk's records and images stay in the data
// file's memory for the whole run. Main thread only, while the data file loads.
#pragma once

#include <cstddef>
#include <cstdint>

// The slot made for each page (-1 for a page without an image); g_NumQZTextures holds n.
extern int32_t* g_QZTextures;
extern int g_NumQZTextures;

// The page-entry chunk whose entries Texture_Load rewrites; set when the loader meets it (it comes
// before the texture chunk). False, keeping nothing, when its count cannot fit in its size bytes
// or an entry's reference is neither 0 nor a whole, aligned entry inside the file. Null (with any
// size) forgets it and is true.
bool Texture_SetPageEntryChunk(uint8_t* chunk, uint32_t size, uint8_t* fileBase);
// False for a damaged chunk: a count below 0 or past the chunk, a page record or a page's image
// that is neither 0 nor inside the file. An entry naming a page out of range prints "what!!!!\n"
// and then names no texture (-1), so it draws nothing.
bool Texture_Load(uint8_t* chunk, uint32_t chunkSize, uint8_t* fileBase);
// Starts decoding every page's image on threads of their own from the chunk in the data file
// (base, size), before the loader reaches the chunk: the header pass meets it as soon as the file
// is read. Texture_Load hands each decode to its page's texture and drops any left over.
void Texture_DecodePagesAhead(const uint8_t* chunk, uint32_t chunkSize, const uint8_t* fileBase, size_t fileSize);
// Forgets the remap table and the page-entry chunk.
void Texture_Free();
