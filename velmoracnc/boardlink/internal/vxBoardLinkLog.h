// Logging category of the board link's units ("vx.boardlink"); debug lines are off unless the logging rules enable
// them.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcBoardLink)
