// Which parts of a texture are opaque (every texel alpha 255), found from the RGBA pixels when
// they are uploaded, so that a draw can leave blending out where it cannot change a pixel.
// A texture opaque throughout carries kTexFlag_Opaque; one that is not keeps a bit per texel, so a
// rectangle of it (a page entry's image) can still be found opaque. Main thread only.
#pragma once

#include <cstdint>

struct Texture;

// Notes the opacity of `pixels` (width x height RGBA of the texture, null when not known).
void TextureOpacity_Note(Texture* texture, const uint8_t* pixels);
// Forgets it: the texture counts as not opaque anywhere until the next note.
void TextureOpacity_Forget(Texture* texture);
// Whether every texel of the rectangle (x, y, w, h) is opaque: always for a texture opaque
// throughout; otherwise a rectangle reaching outside the texture, or empty, is not. The answer for the last rectangle asked about is kept.
bool TextureOpacity_Region(Texture* texture, int x, int y, int w, int h);
