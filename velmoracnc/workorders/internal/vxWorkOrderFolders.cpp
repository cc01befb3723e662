#include "vxWorkOrderFolders.h"

#include "vxWorkOrdersLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// The home trash where freedesktop.org desktops keep it: $XDG_DATA_HOME/Trash, else ~/.local/share/Trash.
QString HomeTrashFolder() {
  QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  if (dataHome.isEmpty() || QDir::isRelativePath(dataHome))
    dataHome = QDir::homePath() + QStringLiteral("/.local/share");
  return dataHome + QStringLiteral("/Trash");
}

// QFile::moveToTrash (Qt 6.4) goes on with the working directory as trash when it cannot set up the home trash, so
// the trash is made ready here first and the move is not tried when that fails.
bool HomeTrashReady() {
  const QString trash = HomeTrashFolder();
  QDir dir;
  for (const QString& sub : {QStringLiteral("/files"), QStringLiteral("/info")}) {
    if (!dir.mkpath(trash + sub)) return false;
    const QFileInfo info(trash + sub);
    if (!info.isDir() || !info.isWritable()) return false;
  }
  return true;
}

bool MoveToHomeTrash(const QString& Folder, QString& Where) {
  if (!HomeTrashReady()) return false;
  return QFile::moveToTrash(Folder, &Where);
}

// The fallback beside the orders' folder: "<parent>.trash/<name>-<yyyyMMddTHHmmsszzz>Z[-n]".
bool MoveBeside(const QString& Folder, QString& Where) {
  const QFileInfo info(Folder);
  const QString trash = QDir::cleanPath(info.absolutePath()) + QStringLiteral(".trash");
  if (!QDir().mkpath(trash)) return false;
  const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
  const QString base = trash + QLatin1Char('/') + info.fileName() + QLatin1Char('-') + stamp;
  for (int n = 1; n < 1000; ++n) {
    const QString target = n == 1 ? base : base + QStringLiteral("-%1").arg(n);
    if (QFileInfo::exists(target)) continue;
    if (!QDir().rename(info.absoluteFilePath(), target)) return false;
    Where = target;
    return true;
  }
  return false;
}

}  // namespace

bool MoveFolderToTrash(const QString& Folder, QString* Where) {
  QString where;
  bool moved = MoveToHomeTrash(Folder, where);
  if (!moved) {
    qCInfo(lcWorkOrders).noquote() << "The trash cannot take" << Folder << "- it is kept beside the work orders";
    moved = MoveBeside(Folder, where);
  }
  if (!moved) {
    qCWarning(lcWorkOrders).noquote() << "Folder" << Folder << "could not be moved to a trash";
    return false;
  }
  qCDebug(lcWorkOrders).noquote() << "Folder" << Folder << "moved to" << where;
  if (Where) *Where = where;
  return true;
}

bool IsSameFolder(const QString& A, const QString& B) {
  struct stat a {
  }, b{};
  if (::stat(QFile::encodeName(A).constData(), &a) != 0 || ::stat(QFile::encodeName(B).constData(), &b) != 0)
    return false;
  return S_ISDIR(a.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
