// Decoding texture pages ahead of their first use. A texture made from PNG bytes decodes at its
// first bind, on the main thread, inside the frame that first draws it: for a large page that is
// most of that frame's cost, and the first frame of a game waits for it. A page handed to
// TextureDecodeAhead_Start is decoded on a thread of its own (from a copy of its bytes) while the
// main thread goes on with loading; the bind then takes the finished pixels, waiting for the
// decode if it is still running, instead of decoding them itself.
//
// The pixels are the ones the bind would decode: a decode that fails, or a page the global texture
// scale would halve, is left to the bind's own decode (and its messages). Decoded pixels wait for
// their bind, so at most kDecodeAheadBytes of them are held at once; pages past that decode at
// their bind as before. Main thread only (the decode threads touch only their own copies).
#pragma once

#include <cstddef>
#include <cstdint>

struct Texture;

// Four 2048 x 2048 pages: enough for a game's first rooms, so a page drawn first at a room change
// does not decode inside that frame.
constexpr size_t kDecodeAheadBytes = size_t{64} << 20;

// Starts decoding the texture's PNG source when it has one and the budget allows; else nothing.
// A decode already started from the same source bytes (TextureDecodeAhead_StartSource) becomes
// the texture's.
void TextureDecodeAhead_Start(Texture* t);
// Starts decoding a page's PNG before its texture exists (the data file's bytes, met in the header
// pass, long before the texture chunk is loaded); the texture later made from the same bytes takes
// the decode over. Bytes that are not a whole PNG, or a page past the budget: nothing.
void TextureDecodeAhead_StartSource(const uint8_t* bytes, size_t length);
// Drops every decode started from source bytes that no texture has taken over.
void TextureDecodeAhead_DropUnclaimed();
// The pixels decoded ahead for the texture (width x height RGBA, a std::malloc block the caller
// frees with std::free), waiting for its decode to end; null when none was started, the decode
// failed or the global texture scale applies to the texture. Either way the texture's decode is
// forgotten.
uint32_t* TextureDecodeAhead_Take(const Texture* t, int* width, int* height);
// Forgets the texture's decode (the texture is going away); a running decode frees its own pixels.
void TextureDecodeAhead_Drop(const Texture* t);
// The bytes of decoded pixels started and not yet taken or dropped.
size_t TextureDecodeAhead_HeldBytes();
