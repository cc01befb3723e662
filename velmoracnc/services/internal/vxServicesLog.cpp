#include "vxServicesLog.h"

Q_LOGGING_CATEGORY(lcAPIEngine, "vx.services.api.engine")
Q_LOGGING_CATEGORY(lcAPIServer, "vx.services.api.server")
Q_LOGGING_CATEGORY(lcServiceServers, "vx.services.servers")
Q_LOGGING_CATEGORY(lcServiceModule, "vx.services.module")
// Sessions log their commands at debug level, which is off unless asked for.
Q_LOGGING_CATEGORY(lcFTPServer, "vx.services.ftp", QtInfoMsg)
