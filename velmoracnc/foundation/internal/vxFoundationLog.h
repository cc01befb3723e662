// Logging category of the foundation's units ("vx.foundation"); debug lines are off unless the logging rules enable
// them.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcFoundation)
