/*
 * Defines the board settings log category; debug output is off by default.
 */
#include "vxControllerSettingsLog.h"

Q_LOGGING_CATEGORY(lcControllerSettings, "vx.settings.board", QtInfoMsg)
