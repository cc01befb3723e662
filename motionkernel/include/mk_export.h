#pragma once
// Visibility of the library's flat C interface: only functions declared with
// MK_EXPORT leave libmotionkernel.so.
#ifdef __cplusplus
#define MK_EXTERN_C extern "C"
#else
#define MK_EXTERN_C extern
#endif
#if defined(MK_BUILDING_LIBRARY)
#define MK_EXPORT MK_EXTERN_C __attribute__((visibility("default")))
#else
#define MK_EXPORT MK_EXTERN_C
#endif
