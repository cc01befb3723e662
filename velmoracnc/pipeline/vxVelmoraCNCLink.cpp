/*
 * Forwards the handle to the library and returns its result unchanged.
 */
#include "vxVelmoraCNCLink.h"

#include "mk_compiler.h"

int32_t LinkCompilerAndInterpolator(void* Handle) { return VelmoraCncLinkCompilerAndInterpolator(Handle); }
