/*
 * Checks file names for the remote API and answers with the reason for a refusal, or an empty
 * string. Saving is judged on extension, links along the path and the kind of an existing target;
 * loading just on what the name finally leads to.
 */
#include "vxProgramFileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// lstat of a path; false when it does not exist or cannot be examined.
bool LinkStatus(const QString& Path, struct stat& Info) {
  const QByteArray native = QFile::encodeName(Path);
  return ::lstat(native.constData(), &Info) == 0;
}

// The first component of the absolute path that is a symbolic link, or empty.
QString FirstLinkOnPath(const QString& Path) {
  // Made absolute without resolving links, which would hide what is searched for.
  const QString absolute = QDir::cleanPath(QFileInfo(Path).absoluteFilePath());
  qsizetype from = 1;  // after the root's slash
  while (from <= absolute.size()) {
    qsizetype slash = absolute.indexOf(QLatin1Char('/'), from);
    if (slash < 0) slash = absolute.size();
    // For "/a/b.ngc" the prefixes tried are "/a" and "/a/b.ngc"; one that does not exist is passed
    // over.
    const QString prefix = absolute.left(slash);
    struct stat info {};
    if (LinkStatus(prefix, info) && S_ISLNK(info.st_mode)) return prefix;
    from = slash + 1;
  }
  return QString();
}

}  // namespace

bool HasGCodeFileExtension(const QString& FileName) {
  const QByteArray suffix = QFileInfo(FileName).suffix().toLower().toUtf8();
  // Points into suffix, which must outlive it.
  const std::string_view text(suffix.constData(), static_cast<size_t>(suffix.size()));
  for (std::string_view extension : kGCodeFileExtensions)
    if (extension == text) return true;
  return false;
}

QString ProgramSaveTargetProblem(const QString& FileName) {
  QString name = FileName;
  if (QFileInfo(name).suffix().isEmpty()) name += QStringLiteral(".ngc");
  if (!HasGCodeFileExtension(name)) return QStringLiteral("'%1' has no G-code file extension").arg(name);
  const QString link = FirstLinkOnPath(name);
  if (!link.isEmpty()) return QStringLiteral("'%1' is reached through the symbolic link '%2'").arg(name, link);
  struct stat info {};
  // A target that does not exist yet is accepted.
  if (LinkStatus(name, info) && !S_ISREG(info.st_mode)) return QStringLiteral("'%1' is not a regular file").arg(name);
  return QString();
}

QString ProgramLoadSourceProblem(const QString& FileName) {
  struct stat info {};
  const QByteArray native = QFile::encodeName(FileName);
  // stat follows links, unlike the lstat used for saving, so a link to a regular file may be
  // loaded.
  if (::stat(native.constData(), &info) != 0) return QStringLiteral("'%1' does not exist").arg(FileName);
  if (!S_ISREG(info.st_mode)) return QStringLiteral("'%1' is not a regular file").arg(FileName);
  return QString();
}
