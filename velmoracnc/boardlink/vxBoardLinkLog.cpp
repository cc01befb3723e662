/*
 * Defines the board-link logging category, with info as its lowest level.
 */
#include "vxBoardLinkLog.h"

Q_LOGGING_CATEGORY(lcBoardLink, "vx.boardlink", QtInfoMsg)
