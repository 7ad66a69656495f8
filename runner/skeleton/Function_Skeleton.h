// The skeleton built-ins (44 names), registered in their place in the graphics family
// (sprite/Function_Graphics.h).
#pragma once

void InitSkeletonFunctions();
