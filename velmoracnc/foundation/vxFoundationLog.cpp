/*
 * Defines the foundation's logging category, with debug messages off by default.
 */
#include "vxFoundationLog.h"

Q_LOGGING_CATEGORY(lcFoundation, "vx.foundation", QtInfoMsg)
