/*
 * Reads entries of a zip archive into memory through libzip, with the archive opened read-only.
 * The constructor opens the file and sets the password or throws, so the other methods work on an
 * open FZip until the destructor releases it. Extraction by name ends in ExtractIndex, where an
 * entry is read and checked, and CreateMemoryStreamFromFile wraps the result in a buffer.
 */
#include "vxZipFileSystem.h"

#include <zip.h>

#include "vxBoardLinkLog.h"
#include "vxExceptionUtils.h"

TZipFileSystem::TZipFileSystem(const QString& FileName, const QString& Password, bool RequireEncrypted)
    : FRequireEncrypted(RequireEncrypted) {
  int error = 0;
  const QByteArray name = FileName.toLocal8Bit();
  FZip = zip_open(name.constData(), ZIP_RDONLY, &error);
  if (FZip == nullptr) throw Exception(QStringLiteral("not a readable zip archive: %1").arg(FileName));
  if (!Password.isEmpty()) {
    const QByteArray password = Password.toUtf8();
    if (zip_set_default_password(FZip, password.constData()) != 0) {
      // The destructor does not run for an object whose constructor throws, so the handle has to
      // be released here.
      zip_discard(FZip);
      FZip = nullptr;
      throw Exception(QStringLiteral("cannot set the archive password: %1").arg(FileName));
    }
  }
}

TZipFileSystem::~TZipFileSystem() {
  if (FZip != nullptr) zip_discard(FZip);
}

bool TZipFileSystem::IsZFSFile(const QString& FileName) {
  return CallProtected(lcBoardLink, Q_FUNC_INFO, [&] {
    TZipFileSystem zfs(FileName, QString());
    return true;
  });
}

bool TZipFileSystem::IsPasswordValid(const QString& FileName, const QString& Password) {
  return CallProtected(lcBoardLink, Q_FUNC_INFO, [&] {
    // Encryption is required because an entry stored in the clear extracts under whatever password
    // is set and would make a wrong one look valid. Only entry 0 is tried, so an empty first entry
    // gives false.
    TZipFileSystem zfs(FileName, Password, true);
    if (zfs.Count() < 1) return false;
    QByteArray data;
    return zfs.ExtractIndex(0, data) && !data.isEmpty();
  });
}

int64_t TZipFileSystem::Count() const {
  const zip_int64_t n = zip_get_num_entries(FZip, 0);
  return n < 0 ? 0 : n;
}

bool TZipFileSystem::FileExists(const QString& FileName) const {
  if (FileName.isEmpty()) return false;
  const QByteArray name = FileName.toUtf8();
  return zip_name_locate(FZip, name.constData(), ZIP_FL_ENC_GUESS) >= 0;
}

QStringList TZipFileSystem::GetFileList(const QString& Path) const {
  QStringList list;
  const int64_t n = Count();
  for (int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(FZip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (name == nullptr) continue;
    const QString entry = QString::fromUtf8(name);
    // Path may match anywhere in the name, case-sensitively; an empty Path matches every name.
    if (entry.contains(Path)) list << entry;
  }
  return list;
}

bool TZipFileSystem::ExtractIndex(int64_t Index, QByteArray& Data) const {
  Data.clear();
  if (Index < 0 || Index >= Count()) return false;
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(FZip, static_cast<zip_uint64_t>(Index), 0, &st) != 0) return false;
  // The size comes from the archive and sets the allocation below, so it must be known and within
  // kMaxEntrySize first.
  if ((st.valid & ZIP_STAT_SIZE) == 0 || st.size > static_cast<zip_uint64_t>(kMaxEntrySize)) return false;
  if (FRequireEncrypted && ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) == 0 || st.encryption_method == ZIP_EM_NONE))
    return false;
  zip_file_t* file = zip_fopen_index(FZip, static_cast<zip_uint64_t>(Index), 0);
  if (file == nullptr) return false;
  QByteArray buffer;
  buffer.resize(static_cast<qsizetype>(st.size));
  zip_int64_t total = 0;
  bool ok = true;
  while (total < static_cast<zip_int64_t>(st.size)) {
    const zip_int64_t n = zip_fread(file, buffer.data() + total, st.size - static_cast<zip_uint64_t>(total));
    if (n <= 0) {
      ok = false;
      break;
    }
    total += n;
  }
  if (ok) {
    // Reading past the end lets the library check the entry's checksum (a wrong password shows up here at the latest).
    char probe;
    if (zip_fread(file, &probe, 1) != 0) ok = false;
  }
  if (zip_fclose(file) != 0) ok = false;
  if (!ok) return false;
  // Data gets the bytes only after all checks have passed; on failure it stays empty, not half
  // filled.
  Data = std::move(buffer);
  return true;
}

bool TZipFileSystem::ExtractFile(const QString& FileName, QByteArray& Data) const {
  Data.clear();
  if (FileName.isEmpty()) return false;
  const QByteArray name = FileName.toUtf8();
  const zip_int64_t index = zip_name_locate(FZip, name.constData(), ZIP_FL_ENC_GUESS);
  if (index < 0) return false;
  return ExtractIndex(index, Data);
}

std::unique_ptr<QBuffer> TZipFileSystem::CreateMemoryStreamFromFile(const QString& FileName) const {
  QByteArray data;
  // An empty entry is a success and gives an open stream of 0 bytes, while nullptr means failure.
  if (!ExtractFile(FileName, data)) return nullptr;
  auto stream = std::make_unique<QBuffer>();
  stream->setData(data);
  if (!stream->open(QIODevice::ReadOnly)) return nullptr;
  return stream;
}
