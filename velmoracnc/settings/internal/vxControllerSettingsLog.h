// Logging category of the board settings' units ("vx.settings.board"); debug lines are off unless the logging rules
// enable them.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcControllerSettings)
