/*
 * Opens a file once, checks its kind and size on that same descriptor, and then reads it or passes
 * the descriptor on. TRegularFileReader owns the descriptor until Refuse closes it, HandOver gives
 * it to a QFile, or the destructor runs. Refuse also records the reason, after which IsOpen() is
 * false and the reading methods give up at once. OpenRegularFile and ReadRegularFile wrap one
 * reader each and copy its outcome to the caller.
 */
#include "vxRegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString KindOf(mode_t Mode) {
  if (S_ISDIR(Mode)) return QStringLiteral("a folder");
  if (S_ISFIFO(Mode)) return QStringLiteral("a FIFO");
  if (S_ISCHR(Mode)) return QStringLiteral("a character device");
  if (S_ISBLK(Mode)) return QStringLiteral("a block device");
  if (S_ISSOCK(Mode)) return QStringLiteral("a socket");
  return QStringLiteral("of an unknown kind");
}

QString ErrnoText(int Error) { return QString::fromLocal8Bit(std::strerror(Error)); }

}  // namespace

// The order matters: the kind is checked before the size, because st_size is a content length only
// for a regular file, and blocking mode is restored last. O_NOCTTY keeps a terminal device from
// becoming the controlling terminal, and O_CLOEXEC keeps the descriptor out of programs started
// later.
TRegularFileReader::TRegularFileReader(const QString& FileName, qint64 MaxSize) : FMaxSize(MaxSize) {
  if (FileName.isEmpty()) {
    Refuse(rfr_Missing, QStringLiteral("no file name"));
    return;
  }
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer; it changes nothing for a regular file.
  FFd = ::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (FFd < 0) {
    // Saved first, because building the message below may change errno.
    const int error = errno;
    // ENOTDIR means that a part of the path is not a folder, so no such file can exist and it
    // counts as missing.
    Refuse(error == ENOENT || error == ENOTDIR ? rfr_Missing : rfr_Unreadable,
           error == ENOENT || error == ENOTDIR ? QStringLiteral("the file does not exist")
                                               : QStringLiteral("cannot be opened: %1").arg(ErrnoText(error)));
    return;
  }
  struct stat st {};
  if (::fstat(FFd, &st) != 0) {
    Refuse(rfr_Unreadable, QStringLiteral("cannot be examined: %1").arg(ErrnoText(errno)));
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    Refuse(rfr_NotRegular, NotRegularFileReason(st.st_mode));
    return;
  }
  FSize = static_cast<qint64>(st.st_size);
  if (FSize > FMaxSize) {
    Refuse(rfr_TooLarge, QStringLiteral("%1 bytes, more than the %2 bytes allowed").arg(FSize).arg(FMaxSize));
    return;
  }
  // Reads wait as for any regular file.
  ::fcntl(FFd, F_SETFL, ::fcntl(FFd, F_GETFL) & ~O_NONBLOCK);
}

TRegularFileReader::~TRegularFileReader() {
  if (FFd >= 0) ::close(FFd);
}

// Setting FFd to -1 after the close keeps the destructor from closing the same number again, which
// might by then belong to another file.
void TRegularFileReader::Refuse(TRegularFileRefusal Refusal, const QString& Error) {
  FRefusal = Refusal;
  FError = Error;
  if (FFd >= 0) {
    ::close(FFd);
    FFd = -1;
  }
}

// Buffer must have room for Count bytes. Reading moves the descriptor's position, so one reader
// serves for one pass over the file.
bool TRegularFileReader::ReadExactly(char* Buffer, qint64 Count) {
  if (!IsOpen()) return false;
  qint64 done = 0;
  while (done < Count) {
    const ssize_t n = ::read(FFd, Buffer + done, static_cast<size_t>(Count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Refuse(rfr_Unreadable, QStringLiteral("cannot be read: %1").arg(ErrnoText(errno)));
      return false;
    }
    if (n == 0) break;
    done += n;
  }
  // One more byte is tried to notice growth. With Count 100, a file cut to 80 ends the loop at
  // done = 80, and one grown to 120 gives extra = 1; both are refused.
  char more = 0;
  ssize_t extra = 0;
  do {
    extra = ::read(FFd, &more, 1);
  } while (extra < 0 && errno == EINTR);
  if (done != Count || extra != 0) {
    Refuse(rfr_Unreadable, QStringLiteral("changed its length while it was read"));
    return false;
  }
  return true;
}

std::optional<QByteArray> TRegularFileReader::ReadAll() {
  if (!IsOpen()) return std::nullopt;
  // The length at the open is only a hint: a file that grows meanwhile is read to its end, up to the bound.
  QByteArray data;
  data.reserve(FSize);
  constexpr qint64 kPiece = 64 * 1024;
  for (;;) {
    const qint64 room = FMaxSize + 1 - data.size();  // one byte past the bound tells a file that grew beyond it
    if (room <= 0) {
      Refuse(rfr_TooLarge, QStringLiteral("grew to more than the %1 bytes allowed").arg(FMaxSize));
      return std::nullopt;
    }
    const qint64 old = data.size();
    // For a file of 1000000 bytes this asks for 1000001, and the next read returns 0 and ends the
    // loop. A smaller remainder asks for a 64 KiB piece, unless room is less.
    const qint64 want = std::min(room, std::max(kPiece, FSize + 1 - old));  // the whole file in one read, usually
    data.resize(old + want);
    const ssize_t n = ::read(FFd, data.data() + old, static_cast<size_t>(want));
    if (n < 0 && errno == EINTR) {
      // Takes back the space added for this read, so that the retry starts at the same offset.
      data.resize(old);
      continue;
    }
    if (n < 0) {
      Refuse(rfr_Unreadable, QStringLiteral("cannot be read: %1").arg(ErrnoText(errno)));
      return std::nullopt;
    }
    // A read may bring less than was asked for; cutting to the bytes received keeps stray ones out
    // of the result.
    data.resize(old + n);
    if (n == 0) break;
  }
  if (data.size() > FMaxSize) {
    Refuse(rfr_TooLarge, QStringLiteral("grew to more than the %1 bytes allowed").arg(FMaxSize));
    return std::nullopt;
  }
  return data;
}

QString NotRegularFileReason(uint32_t Mode) {
  return S_ISREG(Mode) ? QString() : QStringLiteral("not a regular file but %1").arg(KindOf(Mode));
}

bool TRegularFileReader::HandOver(QFile& File) {
  if (!IsOpen()) return false;
  // AutoCloseHandle makes File the owner. If the open fails, the descriptor is still the reader's
  // and Refuse closes it.
  if (!File.open(FFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    Refuse(rfr_Unreadable, QStringLiteral("cannot be opened: %1").arg(File.errorString()));
    return false;
  }
  // Refusal() stays rfr_None, but the reader has no descriptor any more, so read through File from
  // here on.
  FFd = -1;  // File closes it
  return true;
}

bool OpenRegularFile(const QString& FileName, QFile& File, QString* Error, qint64 MaxSize,
                     TRegularFileRefusal* Refusal) {
  TRegularFileReader reader(FileName, MaxSize);
  const bool open = reader.HandOver(File);
  if (Error) *Error = reader.Error();
  if (Refusal) *Refusal = reader.Refusal();
  return open;
}

std::optional<QByteArray> ReadRegularFile(const QString& FileName, QString* Error, qint64 MaxSize,
                                          TRegularFileRefusal* Refusal) {
  TRegularFileReader reader(FileName, MaxSize);
  std::optional<QByteArray> data = reader.ReadAll();
  if (Error) *Error = reader.Error();
  if (Refusal) *Refusal = reader.Refusal();
  return data;
}
