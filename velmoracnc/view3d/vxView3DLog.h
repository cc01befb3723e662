// Logging category of the 3D view's units ("vx.view3d"): developer diagnostics; what the operator must see goes to
// the CNC log.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcView3D)
