/*
 * Defines the category whose name, "vx.process", Qt's logging filter rules match.
 */
#include "vxProcessLog.h"

Q_LOGGING_CATEGORY(lcProcess, "vx.process")
