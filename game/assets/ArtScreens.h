// Painters of the interface and the screens (ArtScreens.cpp): the heads-up display, skill icons,
// cursors and widgets, panels with their lettering, pictures of the front end and transitions.
#pragma once

#include "Canvas.h"

namespace game_assets {

void PaintHeart(Canvas& c, int frame);
void PaintSkillIcons(Canvas& c, int frame, int slot);
void PaintEnergyBarFrame(Canvas& c, int frame);
void PaintEnergyFill(Canvas& c, int frame);
void PaintSegment(Canvas& c, int frame, int hue);
void PaintArrowCursor(Canvas& c, int frame, int hue);
void PaintBracketCursor(Canvas& c, int frame, int hue);
void PaintButton(Canvas& c, int frame);
// A panel the size of the canvas with optional lettering centred near its top; its fill is a little
// translucent unless an alpha is given.
void PaintLabelledPanel(Canvas& c, const char* title, int titleSize, int fill, int border, uint8_t alpha = 235);
// A yes/no prompt: an opaque panel, so nothing behind it shows through, with its title, and "YES"
// and "NO" each beginning just right of the tip of the prompt's cursor (tips at x yesTip and noTip
// on row y `row`, in the box's own coordinates), so the cursor points at the word, not over it.
void PaintPromptBox(Canvas& c, const char* title, int fill, int border, int yesTip, int noTip, int row);
// Lines of lettering, centred, one under the other, on a clear canvas.
void PaintLettering(Canvas& c, const char* const* lines, int count, int size, int colour);
// Menu labels, left-aligned at x 0, each centred on its row's y, so that a picture placed at the
// menu's top-left lines its labels up with the rows a menu cursor stands on.
void PaintMenuRows(Canvas& c, const char* const* labels, const int* rows, int count, int size);
void PaintLogo(Canvas& c, int frame);
void PaintTitleBackground(Canvas& c, int frame);
void PaintMenuBackground(Canvas& c, int frame);
void PaintSplash(Canvas& c, int frame);
void PaintGameOverScene(Canvas& c, int cause);
void PaintCutscene(Canvas& c, int frame);
// A transition: frames cover the screen from clear to black (closing) or uncover it (opening).
void PaintTransition(Canvas& c, int frame, int frames, bool closing, int style);
void PaintFade(Canvas& c, int frame, int frames, bool toBlack);
void PaintSmallStar(Canvas& c, int frame, float radius);
void PaintNebula(Canvas& c, int frame, int hue);
void PaintIcon(Canvas& c, int frame, int which);

}  // namespace game_assets
