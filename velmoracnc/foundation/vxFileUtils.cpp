// Our own atomic writer rather than QSaveFile: it also syncs the folder after the rename, replaces the target of a
// symbolic link instead of the link, and keeps the replaced file's permissions.
#include "vxFileUtils.h"

#include "vxExceptionUtils.h"
#include "vxFoundationLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------------------------------------------------
// Safe file writer

namespace {

// Err is passed in rather than read here, because building the text could itself change errno.
QString SysError(const QString& What, const QString& Path, int Err) {
  return QStringLiteral("%1 \"%2\": %3").arg(What, Path, QString::fromLocal8Bit(std::strerror(Err)));
}

// One write may take only part of the data: if 4096 of 10000 bytes go out, the loop goes on at
// byte 4096 with 5904 left. A length of 0 succeeds at once, and after false errno still tells the
// reason.
bool WriteAll(int Fd, const char* Data, qint64 Len) {
  while (Len > 0) {
    const ssize_t n = ::write(Fd, Data, static_cast<size_t>(Len));
    if (n < 0) {
      // A signal arrived before anything was written, so the same piece is tried again.
      if (errno == EINTR) continue;
      return false;
    }
    Data += n;
    Len -= n;
  }
  return true;
}

// A rename changes the folder, not the file, so the folder needs its own fsync for the new entry
// to survive a power loss. Failures are ignored, since the rename has already happened by then.
void SyncFolder(const QByteArray& Folder) {
  const int dfd = ::open(Folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

// Creates the temporary file next to target; answers its descriptor and path.
int CreateTempBeside(const QString& Target, QByteArray& TempPath, mode_t Mode) {
  // The temporary file must share the target's folder because rename cannot cross file systems.
  const QFileInfo fi(Target);
  const QString folder = fi.absolutePath();
  for (int attempt = 0; attempt < 100; ++attempt) {
    // For /data/job.nc this gives a name such as /data/.job.nc.0a1b2c3d.tmp. The lower-case
    // digits, padded to eight, must keep matching the pattern in RemoveLeftTemporaryFiles.
    const QString name = QStringLiteral("%1/.%2.%3.tmp")
                             .arg(folder, fi.fileName())
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    TempPath = QFile::encodeName(name);
    // O_EXCL refuses a name that exists already, even as a link, so no other file is opened or
    // truncated. O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int fd = ::open(TempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
    // Only a taken name is worth another random number; other errors go back with errno intact for
    // the caller's message.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Borrows the caller's buffer without owning it, so the buffer must outlive the call. Data may be
// null when Size is 0.
struct TRawData {
  const char* Data;
  qint64 Size;
};

// Common body of the three WriteFileAtomic overloads, which pass either Data or Writer and null
// for the other. The target stays untouched until the rename; the later steps run only while ok
// holds, so an earlier error text is not overwritten.
bool WriteAtomicImpl(const QString& FileName, const TRawData* Data, const std::function<bool(QIODevice&)>* Writer,
                     QString* Error) {
  auto fail = [&](const QString& text) {
    if (Error) *Error = text;
    return false;
  };
  if (FileName.isEmpty()) return fail(QStringLiteral("No file name"));

  // Replace the target of a link, not the link; but a link to anything other than a regular file (a device, a FIFO)
  // is itself replaced: what it points at is no file of ours.
  QString target = FileName;
  const QFileInfo linkInfo(FileName);
  if (linkInfo.isSymLink()) {
    const QString resolved = linkInfo.symLinkTarget();
    struct stat linked {};
    // stat follows the link, so the mode is that of the file at its end; for a dangling link stat
    // fails and regular is false.
    const bool regular = ::stat(QFile::encodeName(FileName).constData(), &linked) == 0 && S_ISREG(linked.st_mode);
    // A link to /dev/null is not regular but its target exists, so target stays the link's own
    // name. A dangling link passes through the second condition, and the file it names gets
    // created.
    if (!resolved.isEmpty() && (regular || !QFileInfo::exists(resolved))) target = resolved;
  }
  const QFileInfo targetInfo(target);
  if (targetInfo.isDir()) return fail(QStringLiteral("\"%1\" is a folder").arg(target));

  // Keep the permissions of the file replaced; a new file gets the usual ones.
  mode_t mode = 0666;
  struct stat st {};
  const QByteArray targetPath = QFile::encodeName(targetInfo.absoluteFilePath());
  const bool existed = ::stat(targetPath.constData(), &st) == 0;
  // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes
  // 0644.
  if (existed) mode = st.st_mode & 07777;

  QByteArray tempPath;
  // From here to the cleanup below there must be no early return, or the descriptor and the
  // temporary file would be left behind.
  const int fd = CreateTempBeside(targetInfo.absoluteFilePath(), tempPath, mode);
  if (fd < 0) return fail(SysError(QStringLiteral("Cannot create a temporary file for"), target, errno));

  bool ok = true;
  QString error;
  if (Data) {
    if (!WriteAll(fd, Data->Data, Data->Size)) {
      ok = false;
      error = SysError(QStringLiteral("Cannot write"), target, errno);
    }
  } else {
    QFile file;
    // DontCloseHandle leaves fd open after file.close(), because it is still needed for fchmod,
    // fsync and close.
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) {
      ok = false;
      error = QStringLiteral("Cannot write \"%1\"").arg(target);
    } else {
      // An exception from Writer counts as a failed write, so the cleanup still runs and the
      // caller gets false.
      try {
        ok = (*Writer)(file);
      } catch (...) {
        LogCaughtException(lcFoundation, Q_FUNC_INFO);
        ok = false;
      }
      // QFile buffers its output; without this flush the fsync below would miss the buffered
      // bytes, and a full disk might go unnoticed.
      if (!file.flush()) ok = false;
      // Catches a failed write that Writer did not notice or report, even when it returned true.
      if (file.error() != QFileDevice::NoError) {
        ok = false;
        error = QStringLiteral("Cannot write \"%1\": %2").arg(target, file.errorString());
      }
      file.close();
      // Covers a Writer that returned false or threw without any device error.
      if (!ok && error.isEmpty()) error = QStringLiteral("Cannot write \"%1\"").arg(target);
    }
  }
  // A new file skips this and keeps what the umask left: 0666 under a umask of 022 stays 0644.
  if (ok && existed) ::fchmod(fd, mode);  // the umask may have narrowed the mode at creation
  // The content must reach the disk before the rename; otherwise a power loss could leave the
  // final name on an empty or partial file.
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    error = SysError(QStringLiteral("Cannot flush"), target, errno);
  }
  // Closes on failure too, and comes first in the condition for that reason. A close can still
  // report a delayed write error, which must stop the rename.
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = SysError(QStringLiteral("Cannot write"), target, errno);
  }
  // rename swaps the entry in one step, so a reader opening the name finds either the whole old
  // file or the whole new one.
  if (ok && ::rename(tempPath.constData(), targetPath.constData()) != 0) {
    ok = false;
    error = SysError(QStringLiteral("Cannot replace"), target, errno);
  }
  if (!ok) {
    ::unlink(tempPath.constData());
    return fail(error);
  }
  SyncFolder(QFile::encodeName(targetInfo.absolutePath()));
  return true;
}

}  // namespace

bool WriteFileAtomic(const QString& FileName, const QByteArray& Data, QString* Error) {
  const TRawData raw{Data.constData(), Data.size()};
  return WriteAtomicImpl(FileName, &raw, nullptr, Error);
}

bool WriteFileAtomic(const QString& FileName, const char* Data, qint64 Size, QString* Error) {
  // Null with a size of 0 is allowed and writes an empty file.
  if (!Data && Size > 0) {
    if (Error) *Error = QStringLiteral("No content");
    return false;
  }
  const TRawData raw{Data, Size};
  return WriteAtomicImpl(FileName, &raw, nullptr, Error);
}

bool WriteFileAtomic(const QString& FileName, const std::function<bool(QIODevice&)>& Writer, QString* Error) {
  // An empty function is refused before any temporary file is created.
  if (!Writer) {
    if (Error) *Error = QStringLiteral("No content");
    return false;
  }
  return WriteAtomicImpl(FileName, nullptr, &Writer, Error);
}

// Must not run while a write into Folder is under way, since it would delete that write's
// temporary file and make its rename fail.
int RemoveLeftTemporaryFiles(const QString& Folder) {
  // The name CreateTempBeside gives: a dot, the target's name, a dot, eight hexadecimal digits, ".tmp".
  static const QRegularExpression kTemporaryName(QStringLiteral("^\\..+\\.[0-9a-f]{8}\\.tmp$"));
  int removed = 0;
  // The names start with a dot, so they are listed only with QDir::Hidden. The wildcard is a
  // coarse filter: .notes.tmp passes it and is then refused by the expression.
  const QFileInfoList entries =
      QDir(Folder).entryInfoList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
  for (const QFileInfo& entry : entries) {
    if (entry.isSymLink() || !kTemporaryName.match(entry.fileName()).hasMatch()) continue;
    if (QFile::remove(entry.absoluteFilePath())) ++removed;
  }
  return removed;
}

QString MoveFileAside(const QString& FileName, const QString& Tag, QString* Error) {
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  const QByteArray from = QFile::encodeName(FileName);
  // The stamp is taken once, so files moved within the same second differ only by the suffix:
  // none, then -1, up to -99.
  for (int n = 0; n < 100; ++n) {
    const QString aside =
        QStringLiteral("%1.%2-%3%4").arg(FileName, Tag, stamp, n == 0 ? QString() : QStringLiteral("-%1").arg(n));
    const QByteArray to = QFile::encodeName(aside);
    struct stat st {};
    // lstat does not follow links, so a dangling link also counts as a taken name.
    if (::lstat(to.constData(), &st) == 0) continue;  // never over another kept file
    if (::rename(from.constData(), to.constData()) != 0) {
      if (Error) *Error = SysError(QStringLiteral("Cannot rename"), FileName, errno);
      return QString();
    }
    SyncFolder(QFile::encodeName(QFileInfo(FileName).absolutePath()));
    return aside;
  }
  if (Error) *Error = QStringLiteral("No free name to keep \"%1\" under").arg(FileName);
  return QString();
}

// Only the name part is kept: /backup and /jobs/a.nc give /backup/a.nc, and so does an a.nc from
// another folder.
QString GetBackupFileName(const QString& BackupPath, const QString& FileName) {
  if (BackupPath.isEmpty() || !QFileInfo(BackupPath).isDir()) return QString();
  QString folder = BackupPath;
  if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
  return folder + QFileInfo(FileName).fileName();
}

// ---------------------------------------------------------------------------------------------------------------------
// File information

namespace vxFileUtils {

void TFileInfo::Init() {
  // The name is copied first because the assignment below clears it too.
  const QString name = FileName;
  *this = TFileInfo();
  FileName = name;
}

// Packed so that a later date is a larger number: year 2000, month 3, day 15 gives 0x07D0030F.
uint32_t TFileInfo::GetDate() const {
  return (static_cast<uint32_t>(DecodedTimeWrite.Year) << 16) | (static_cast<uint32_t>(DecodedTimeWrite.Month) << 8) |
         DecodedTimeWrite.Day;
}

// Hundredths are used because milliseconds would not fit in the low byte: 13:45:30.250 gives
// 0x0D2D1E19.
uint32_t TFileInfo::GetTime() const {
  return (static_cast<uint32_t>(DecodedTimeWrite.Hour) << 24) | (static_cast<uint32_t>(DecodedTimeWrite.Min) << 16) |
         (static_cast<uint32_t>(DecodedTimeWrite.Sec) << 8) | (DecodedTimeWrite.MSec / 10u);
}

TDateTime FileTimeToLocalDateTime(int64_t FileTime) {
  if (FileTime == 0) return 0;
  const QDateTime utc = FileTimeToQDateTime(FileTime);
  // A file time that cannot be converted becomes the current time, unlike 0, which stays 0.
  if (!utc.isValid()) return DateTimeNow();
  return QDateTimeToDateTime(utc.toLocalTime());
}

// High is widened before the shift, since shifting a 32-bit value by 32 is undefined. High 1 and
// Low 0 give 4294967296.
int64_t FileTimeToInt64(uint32_t Low, uint32_t High) {
  return static_cast<int64_t>((static_cast<uint64_t>(High) << 32) | Low);
}

namespace {

TDecodedDateTime Decode(TDateTime Dt) {
  TDecodedDateTime d;
  // No time gives all-zero fields instead of the calendar date that 0 would convert to.
  if (Dt == 0) return d;
  const QDateTime q = DateTimeToQDateTime(Dt);
  d.Year = static_cast<uint16_t>(q.date().year());
  d.Month = static_cast<uint16_t>(q.date().month());
  d.Day = static_cast<uint16_t>(q.date().day());
  d.Hour = static_cast<uint16_t>(q.time().hour());
  d.Min = static_cast<uint16_t>(q.time().minute());
  d.Sec = static_cast<uint16_t>(q.time().second());
  d.MSec = static_cast<uint16_t>(q.time().msec());
  return d;
}

}  // namespace

TFileInfo GetFileInfo(const QString& FileName) {
  TFileInfo info;
  info.FileName = FileName;
  info.Init();
  const QFileInfo fi(FileName);
  // A missing file, or a link whose target is missing, returns with Exist false and the other
  // fields at zero.
  if (FileName.isEmpty() || !fi.exists()) return info;
  info.Exist = true;
  const uint64_t size = fi.isDir() ? 0 : static_cast<uint64_t>(fi.size());
  // A file of 5368709120 bytes is split into SizeHigh 1 and SizeLow 1073741824; Size() joins them
  // again.
  info.SizeLow = static_cast<uint32_t>(size & 0xFFFFFFFFu);
  info.SizeHigh = static_cast<uint32_t>(size >> 32);
  uint32_t attr = 0;
  if (fi.isDir())
    attr |= FILE_ATTRIBUTE_DIRECTORY;
  else
    attr |= FILE_ATTRIBUTE_ARCHIVE;
  // Read-only means that the current user may not write the file. A writable .job file ends up as
  // 0x22, archive plus hidden.
  if (!fi.isWritable()) attr |= FILE_ATTRIBUTE_READONLY;
  if (fi.fileName().startsWith(QLatin1Char('.'))) attr |= FILE_ATTRIBUTE_HIDDEN;
  info.Attributes = attr;

  QDateTime created = fi.birthTime();
  // Not every file system records a birth time; the time of the last metadata change stands in for
  // it.
  if (!created.isValid()) created = fi.metadataChangeTime();
  info.FileTimeWrite = QDateTimeToFileTime(fi.lastModified());
  info.FileTimeCreate = QDateTimeToFileTime(created);
  info.FileTimeAccess = QDateTimeToFileTime(fi.lastRead());
  info.DateTimeWrite = FileTimeToLocalDateTime(info.FileTimeWrite);
  info.DateTimeCreate = FileTimeToLocalDateTime(info.FileTimeCreate);
  info.DateTimeAccess = FileTimeToLocalDateTime(info.FileTimeAccess);
  info.DecodedTimeWrite = Decode(info.DateTimeWrite);
  info.DecodedTimeAccess = Decode(info.DateTimeAccess);
  info.DecodedTimeCreate = Decode(info.DateTimeCreate);
  return info;
}

namespace {

bool IsInvalidPathChar(QChar C) {
  return C.unicode() < 32 || C == QLatin1Char('"') || C == QLatin1Char('<') || C == QLatin1Char('>') ||
         C == QLatin1Char('|');
}

bool IsInvalidNameChar(QChar C) {
  return IsInvalidPathChar(C) || C == QLatin1Char(':') || C == QLatin1Char('\\') || C == QLatin1Char('/') ||
         C == QLatin1Char('*') || C == QLatin1Char('?');
}

}  // namespace

bool IsValidFileName(const QString& FileName, bool AllowWildcards) {
  Q_UNUSED(AllowWildcards);  // the whole name is refused for a wildcard anyway
  const QString name = FileName.trimmed();
  if (name.isEmpty()) return false;
  // Checks the untrimmed name, so a trailing line break is refused although trimming would have
  // removed it.
  for (QChar c : FileName) {
    if (IsInvalidPathChar(c) || c == QLatin1Char('*') || c == QLatin1Char('?')) return false;
  }
  const int slash = name.lastIndexOf(QLatin1Char('/'));
  // The stricter set applies only after the last slash: a:b/c passes, a/b:c does not.
  const QString part = name.mid(slash + 1);
  for (QChar c : part)
    if (IsInvalidNameChar(c)) return false;
  return true;
}

}  // namespace vxFileUtils
