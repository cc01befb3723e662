// The log line of a request the client sees refused only as false.
#include "vxAPIHandlerSupport.h"
#include "vxCNCLogManager.h"
#include "vxCNCManager.h"

void APILogRefusal(TCNCManager& Manager, const QString& Request, const QString& Reason) {
  const QString line = QStringLiteral("API %1 refused: %2").arg(Request, Reason);
  qCWarning(lcAPIEngine).noquote() << line;
  if (TCNCLogManager* log = Manager.CNCLogManager()) log->Add(EscapeLogText(line), etWarning);
}
