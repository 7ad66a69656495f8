// Stencil clips of sequence drawing: a clip-mask track shows its subject only where its mask drew
// pixels (alpha above 0), and wrapped text that overflows its frame is cut at the frame.
//
// Open marks the stencil with the mask's pixels (colour writes off); SwitchToSubject draws where
// the stencil is marked; Clean draws the mask again to clear its marks; Close pops the newest
// clip and, when none is left, restores the nine render states saved when the first opened.
// Clips nest. Main thread only, inside a frame.
#pragma once

void SequenceClip_Open();
void SequenceClip_SwitchToSubject();
void SequenceClip_Clean();
void SequenceClip_Close();
// Number of clips open.
int SequenceClip_Depth();

// Draws the box (0, 0)-(w + 1, h + 1) as the mask and draw() as its subject.
template <typename Draw>
void SequenceClip_TextBox(float w, float h, Draw draw);

void SequenceClip_DrawBox(float w, float h);

template <typename Draw>
void SequenceClip_TextBox(float w, float h, Draw draw) {
  SequenceClip_Open();
  SequenceClip_DrawBox(w, h);
  SequenceClip_SwitchToSubject();
  draw();
  SequenceClip_Clean();
  SequenceClip_DrawBox(w, h);
  SequenceClip_Close();
}
