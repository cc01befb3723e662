#include "vxServicesLog.h"

Q_LOGGING_CATEGORY(lcAPIEngine, "vx.services.api.engine")
Q_LOGGING_CATEGORY(lcAPIServer, "vx.services.api.server")
