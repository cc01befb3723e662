// Logging category of the work orders ("vx.workorders"): developer diagnostics such as a skipped order folder or a
// failed write; the operator sees failures through the operations' results.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWorkOrders)
