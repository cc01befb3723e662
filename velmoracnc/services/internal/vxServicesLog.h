// Logging categories of the remote API (developer diagnostics; what the operator must see goes to the CNC log).
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAPIEngine)
Q_DECLARE_LOGGING_CATEGORY(lcAPIServer)
