/*
 * Maps what a client types to a place on disk in two steps. FTPTreePath works on text alone and
 * gives a path as the client sees it, with "/" as the root. FTPLocalPath then asks the file
 * system, resolves links and accepts the place only at or below the root. CanonicalRoot must
 * already be resolved, because the comparison is made on text.
 */
#include "vxFTPPaths.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <sys/stat.h>

namespace {

QStringList TreeSegments(const QString& TreePath) { return TreePath.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

bool InsideRoot(const QString& root, const QString& path) {
  if (root == QLatin1String("/") || path == root) return true;
  // The separator test matters: with the root "/srv/ftp", the path "/srv/ftp2/a" has the same
  // beginning but is outside. The index is valid because an equal path has returned above.
  return path.startsWith(root) && path.at(root.size()) == QLatin1Char('/');
}

}  // namespace

QString FTPTreePath(const QString& Current, const QString& ClientPath) {
  QString client = ClientPath;
  client.replace(QLatin1Char('\\'), QLatin1Char('/'));
  QStringList segments;
  // From "/a/b", the client path "../c" gives "/a/c", while "/c" ignores the current folder.
  if (!client.startsWith(QLatin1Char('/'))) segments = TreeSegments(Current);
  for (const QString& segment : client.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (segment == QLatin1String(".")) continue;
    if (segment == QLatin1String("..")) {
      if (segments.isEmpty()) return QString();  // above the root: refused, not clamped
      segments.removeLast();
      continue;
    }
    segments << segment;
  }
  return QLatin1Char('/') + segments.join(QLatin1Char('/'));
}

QString FTPTreeParent(const QString& TreePath) {
  const QString parent = FTPTreePath(TreePath, QStringLiteral(".."));
  return parent.isEmpty() ? QStringLiteral("/") : parent;
}

bool FTPResolvesInsideRoot(const QString& CanonicalRoot, const QString& LocalPath) {
  char resolved[PATH_MAX];
  // A missing target, a link loop or a folder that may not be searched counts as outside.
  if (!::realpath(QFile::encodeName(LocalPath).constData(), resolved)) return false;
  return InsideRoot(CanonicalRoot, QFile::decodeName(resolved));
}

TFTPLocalPath FTPLocalPath(const QString& CanonicalRoot, const QString& TreePath) {
  TFTPLocalPath result;
  if (TreePath.isEmpty() || TreePath.contains(QChar(0))) return result;
  const QStringList segments = TreeSegments(FTPTreePath(QStringLiteral("/"), TreePath));
  // The longest leading part that exists decides: resolved, it must be the root or inside it. What follows it does
  // not exist, so no link can hide there.
  for (qsizetype existing = segments.size(); existing >= 0; --existing) {
    QString joined = CanonicalRoot;
    for (qsizetype i = 0; i < existing; ++i) joined += QLatin1Char('/') + segments.at(i);
    const QByteArray local = QFile::encodeName(joined);
    struct stat st {};
    // lstat sees a dangling link as existing, so realpath refuses it below. With stat it would
    // look like a missing name, and a file created there could land outside the root.
    if (::lstat(local.constData(), &st) != 0) {
      // For "/a/b/c" where only "a" exists, two rounds end here and the third resolves "a"; the
      // result is its real path plus "/b/c", marked Missing. ENOTDIR arises when a leading part is
      // a file.
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return result;  // unreadable: refuse rather than guess
    }
    char resolved[PATH_MAX];
    if (!::realpath(local.constData(), resolved)) return result;  // a dangling or looping link
    const QString canonical = QFile::decodeName(resolved);
    if (!InsideRoot(CanonicalRoot, canonical)) return result;
    QString path = canonical;
    for (qsizetype i = existing; i < segments.size(); ++i) {
      // A resolved path of "/" already ends in the separator.
      if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
      path += segments.at(i);
    }
    result.Path = path;
    if (existing < segments.size()) {
      result.Place = TFTPPlace::Missing;
    } else {
      struct stat target {};
      // The entry can vanish after realpath; a fresh result is returned because Path is already
      // filled in this one.
      if (::stat(local.constData(), &target) != 0) return TFTPLocalPath();
      result.Place = S_ISDIR(target.st_mode) ? TFTPPlace::Folder : TFTPPlace::File;
      // Compared after resolving, so a link inside the tree that leads back to the root counts as
      // the root.
      result.IsRoot = canonical == CanonicalRoot;
    }
    return result;
  }
  return result;  // not even the root exists any more
}
