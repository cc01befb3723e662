// Logging category of the foundation's windows and controls (picture repositories, rich-text labels).
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcFoundationUi)
