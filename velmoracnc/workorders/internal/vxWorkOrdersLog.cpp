/*
 * Defines the logging category that the header only declares, once for the program.
 */
#include "vxWorkOrdersLog.h"

Q_LOGGING_CATEGORY(lcWorkOrders, "vx.workorders")
