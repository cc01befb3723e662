#pragma once
/* Interpolator handles of libmotionkernel: creation, parameters by name, commit and the
 * controller settings file. Handles are opaque; every function runs on the caller's thread.
 * Results: a VelmoraCncInterpolatorResult (mk_interpolator_results.h). */
#include "mk_export.h"
#include "mk_interpolator_results.h"

MK_EXPORT void* VelmoraCncGetHandle(void);
MK_EXPORT int VelmoraCncFreeHandle(void* handle);
MK_EXPORT int VelmoraCncSetParam(void* handle, const char* name, double value);
/* Writes one double. */
MK_EXPORT int VelmoraCncGetParam(void* handle, const char* name, double* value);
MK_EXPORT int VelmoraCncAllParametersSet(void* handle, int sample_time, int buffer_size);
MK_EXPORT int VelmoraCncLoadSettingsFile(void* handle, const char* path);

/* Kinematic transforms of a committed handle: joints and tip are 6 doubles each (read from one, written to
 * the other). The tool vector (three values, millimetres x 1000) may be null for the device's current one. -1 before the commit; the inverse also -1 for the
 * independent-axes model, which has no inverse. */
MK_EXPORT int VelmoraCncForwardKinematics(void* handle, const double* joints, const double* tool, double* tip);
MK_EXPORT int VelmoraCncInverseKinematics(void* handle, const double* tip, const double* tool, double* joints);

#include "mk_interpolator_run.h"
