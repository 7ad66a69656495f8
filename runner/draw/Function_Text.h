// The text built-ins (font and alignment, measuring, the draw_text family) and the compiled-code
// entries that call the same operations directly. They convert arguments and hand over to the
// text layer (GraphicsText.h). Main thread only.
#pragma once

#include "core/RValue.h"

// A new memory-manager text (the caller frees it) holding the text of any value: strings as they
// are, integral reals as integers, other reals with two decimals, other kinds as printed.
void GetTextFromArg(const RValue* value, int size, char** out);

// Registers the text rows of the graphics family, in their order.
void InitTextFunctions();

void QZKQL_draw_text(float x, float y, const char* text);
void QZKQL_draw_text_transformed(float x, float y, const char* text, float xscale, float yscale, float angle);
void QZKQL_draw_text_color(float x, float y, const char* text, int c1, int c2, int c3, int c4, float alpha);
void QZKQL_draw_text_transformed_color(float x, float y, const char* text, float xscale, float yscale, float angle,
                                       int c1, int c2, int c3, int c4, float alpha);
void QZKQL_draw_text_ext_color(float x, float y, const char* text, int sep, int w, int c1, int c2, int c3, int c4,
                               float alpha);
void QZKQL_draw_text_ext_transformed_color(float x, float y, const char* text, int sep, int w, float xscale,
                                          float yscale, float angle, int c1, int c2, int c3, int c4, float alpha);
void QZKQL_draw_set_font(int font);
void QZKQL_draw_set_halign(int halign);
void QZKQL_draw_set_valign(int valign);
