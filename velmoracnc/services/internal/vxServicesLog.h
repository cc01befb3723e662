// Logging categories of the remote API, the FTP server and the service servers (developer diagnostics; what the
// operator must see goes to the CNC log).
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAPIEngine)
Q_DECLARE_LOGGING_CATEGORY(lcAPIServer)
Q_DECLARE_LOGGING_CATEGORY(lcServiceServers)
Q_DECLARE_LOGGING_CATEGORY(lcServiceModule)
Q_DECLARE_LOGGING_CATEGORY(lcFTPServer)
