#include "vxWorkOrderGCodeFile.h"

#include <QFileInfo>

QString WorkOrderGCodeFilePath(const QString& Folder, const QString& FileName) {
  if (Folder.isEmpty() || FileName.trimmed().isEmpty()) return QString();
  const QString folder = QFileInfo(Folder).canonicalFilePath();
  if (folder.isEmpty()) return QString();
  QString name = FileName;
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // An absolute name is joined like any other: it names a file below the folder.
  const QFileInfo file(folder + QLatin1Char('/') + name);
  const QString canonical = file.canonicalFilePath();
  if (canonical.isEmpty() || !QFileInfo(canonical).isFile()) return QString();
  const QString inside = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
  return canonical.startsWith(inside) ? canonical : QString();
}
