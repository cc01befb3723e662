#pragma once
// Visibility of the library's flat C interface: only functions declared with
// MK_EXPORT leave libmotionkernel.so.
#if defined(MK_BUILDING_LIBRARY)
#define MK_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define MK_EXPORT extern "C"
#endif
