// The folder listing from which the pages and the remote API pick G-code files. Masks are matched by fnmatch
// (with case folding and without escapes, as file masks read); entries come in the order the file system returns
// them, with the times statx reports.
#include "vxWorkOrderManager.h"

#include "vxWorkOrdersLog.h"

#include <QDir>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <memory>

namespace {

// File times count 100 ns from 1601-01-01 UTC; the Unix epoch is this many of them later.
constexpr int64_t UnixEpochAsFileTime = 116444736000000000LL;

int64_t FileTimeOf(const struct statx_timestamp& T) {
  return static_cast<int64_t>(T.tv_sec) * 10000000 + T.tv_nsec / 100 + UnixEpochAsFileTime;
}

// Trimmed, backslashes read as "/", without one trailing "/" (the root "/" stays itself).
QString NormalisedPath(const QString& Path) {
  QString p = Path.trimmed();
  p.replace(QLatin1Char('\\'), QLatin1Char('/'));
  if (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
  return p;
}

struct TDirCloser {
  void operator()(DIR* Dir) const { closedir(Dir); }
};

}  // namespace

TWorkOrderFileInfoArray TWorkOrderManager::GetFileList(const QString& APath, const QString& AArgPath,
                                                       const QString& ArgFileFilter) {
  const QString base = NormalisedPath(APath);
  const QString arg = NormalisedPath(AArgPath);
  const bool network = base.size() > 2 && base.startsWith(QLatin1String("//"));
  QString folder = base;
  if (!arg.isEmpty()) {
    if (QDir::isAbsolutePath(arg))
      folder = arg;
    else if (!base.isEmpty())
      folder = base + QLatin1Char('/') + arg;
    else
      return {};  // a relative path with no folder to be relative to
  }
  if (folder.isEmpty()) return {};
  while (folder.contains(QLatin1String("//"))) folder.replace(QLatin1String("//"), QLatin1String("/"));
  if (network) folder.prepend(QLatin1Char('/'));  // its two leading slashes survive

  std::vector<QByteArray> masks;
  if (!ArgFileFilter.isEmpty())
    for (const QString& mask : ArgFileFilter.split(QLatin1Char(';'))) masks.push_back(QFile::encodeName(mask));

  TWorkOrderFileInfoArray result;
  try {
    const std::unique_ptr<DIR, TDirCloser> dir(opendir(QFile::encodeName(folder).constData()));
    if (!dir) return {};
    while (const dirent* entry = readdir(dir.get())) {
      const char* name = entry->d_name;
      if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0) continue;
      struct statx st {};
      // Links are followed; an entry that cannot be described (a dangling link) is not listed.
      if (statx(dirfd(dir.get()), name, AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) continue;
      TWorkOrderFileInfo info;
      if (S_ISDIR(st.stx_mode)) {
        info.FileType = woft_Directory;
      } else if (S_ISREG(st.stx_mode)) {
        const bool matches = masks.empty() || std::any_of(masks.begin(), masks.end(), [name](const QByteArray& m) {
                               return fnmatch(m.constData(), name, FNM_CASEFOLD | FNM_NOESCAPE) == 0;
                             });
        if (!matches) continue;
        info.FileType = woft_File;
        info.FileSize = static_cast<int64_t>(st.stx_size);
      } else {
        continue;  // devices, sockets and pipes are no G-code files
      }
      info.FileName = QFile::decodeName(name);
      // The creation time is the birth time where the file system keeps one, else the last change of the node.
      info.FileCreationTime = FileTimeOf((st.stx_mask & STATX_BTIME) ? st.stx_btime : st.stx_ctime);
      info.FileLastAccessTime = FileTimeOf(st.stx_atime);
      info.FileLastWriteTime = FileTimeOf(st.stx_mtime);
      result.push_back(std::move(info));
    }
  } catch (...) {
    LogCaughtException(lcWorkOrders, Q_FUNC_INFO);
    return {};
  }
  return result;
}
