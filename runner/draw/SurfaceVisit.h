// A walk over the surface table, for the debugger link's surface list (kept out of Surface.h,
// which much of the runner includes). Main thread.
#pragma once

struct RSurface;

// Calls visit(surface, context) for every surface, in the table's order.
void GR_Surface_Visit(void (*visit)(const RSurface& surface, void* context), void* context);
template <typename F>
void GR_Surface_ForEach(F& f) {
  GR_Surface_Visit([](const RSurface& s, void* c) { (*static_cast<F*>(c))(s); }, &f);
}
