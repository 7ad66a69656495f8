// The test game with no compiled code at all, for start-up tests.
#include "support/FakeGame.h"

namespace {
FakeGame g_emptyGame("empty");
}  // namespace
