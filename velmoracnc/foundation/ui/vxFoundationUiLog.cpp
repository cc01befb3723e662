/*
 * Defines the logging category under the name used in logging filter rules.
 */
#include "vxFoundationUiLog.h"

Q_LOGGING_CATEGORY(lcFoundationUi, "vx.foundation.ui")
