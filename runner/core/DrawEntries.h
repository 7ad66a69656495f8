// The drawing layers' direct entries that compiled game code calls without going through the
// built-in table: core declares them, the layers that own them (sprite, draw) fill them when the
// program starts; until then they do nothing. Main thread only.
#pragma once

class CInstance;

struct QZDrawEntries {
  // draw_sprite_ext: frame `subimg` of `sprite` at (x, y), scaled, rotated (degrees), blended with
  // the low 24 bits of `colour`, at `alpha`; a negative frame is the instance's own image_index.
  // A sprite that does not exist draws nothing and is reported on the console.
  void (*drawSpriteExt)(CInstance* self, int sprite, int subimg, float x, float y, float xscale, float yscale,
                        float rot, int colour, float alpha);
  void (*drawSetColour)(int colour);  // draw_set_colour
  void (*drawSetFont)(int font);      // draw_set_font
};
extern QZDrawEntries g_QZDrawEntries;
