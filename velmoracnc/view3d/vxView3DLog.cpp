/*
 * Defines the logging category shared by the 3D view's units.
 */
#include "vxView3DLog.h"

Q_LOGGING_CATEGORY(lcView3D, "vx.view3d")
