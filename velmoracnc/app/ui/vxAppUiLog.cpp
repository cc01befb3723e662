/*
 * Defines the logging category lcAppUi under the name vx.app.ui.
 */
#include "vxAppUiLog.h"

Q_LOGGING_CATEGORY(lcAppUi, "vx.app.ui")
