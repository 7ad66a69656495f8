// The skeleton built-ins (44 names), registered in the graphics family's place through
// g_pInitSkeletonFunctions (sprite/Function_Graphics.h), which run points here at start-up.
#pragma once

void InitSkeletonFunctions();
