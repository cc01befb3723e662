// Lets the compiler use the kinematics of an interpolator handle (nullptr unlinks).
#pragma once

#include <cstdint>

int32_t LinkCompilerAndInterpolator(void* Handle);
