// The buffer built-ins (buffer_*), registered by InitBufferFunctions in their fixed order. Each
// handler reads its buffer number with QZGetInt32 and reports a bad number (negative, past the
// table or empty) as "Illegal Buffer Index %d" through QZError, except where its own text or
// silence is given. Handlers run on the main thread under the buffer mutex that the main loop holds.
#pragma once

// Creates the buffer mutex and registers the family.
void InitBufferFunctions();
