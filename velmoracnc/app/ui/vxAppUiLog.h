// Logging category of the windowed program (main window, splash, status bar).
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAppUi)
