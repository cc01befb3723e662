// Read-only access to a zip archive whose entries may be protected with a traditional zip password (firmware update
// packages).
#pragma once

#include <cstdint>
#include <memory>

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QStringList>

struct zip;

class TZipFileSystem {
 public:
  // Largest entry that is extracted; a bigger one counts as unreadable.
  static constexpr int64_t kMaxEntrySize = 256LL * 1024 * 1024;

  // Opens the archive read-only with the password; raises Exception when the file is not a readable zip archive.
  // With RequireEncrypted only entries protected by a password extract.
  TZipFileSystem(const QString& FileName, const QString& Password, bool RequireEncrypted = false);
  ~TZipFileSystem();
  TZipFileSystem(const TZipFileSystem&) = delete;
  TZipFileSystem& operator=(const TZipFileSystem&) = delete;

  // The file opens as a zip archive; any error gives false.
  static bool IsZFSFile(const QString& FileName);
  // The archive has at least one entry and its first entry, protected by a password, extracts with this password to
  // a non-empty content.
  static bool IsPasswordValid(const QString& FileName, const QString& Password);

  // The archive holds an entry of exactly that name.
  bool FileExists(const QString& FileName) const;
  // Names of the entries whose name contains Path, in archive order.
  QStringList GetFileList(const QString& Path) const;
  int64_t Count() const;
  // The extracted entry (its checksum verified); false when it is missing or cannot be extracted.
  bool ExtractFile(const QString& FileName, QByteArray& Data) const;
  bool ExtractIndex(int64_t Index, QByteArray& Data) const;
  // The extracted entry as a stream positioned at 0, or nullptr when the extraction fails.
  std::unique_ptr<QBuffer> CreateMemoryStreamFromFile(const QString& FileName) const;

 private:
  zip* FZip = nullptr;
  bool FRequireEncrypted = false;
};
