// File description record, file-name check, and the safe file writer used for every file the program writes.
#pragma once

#include "vxTimeUtils.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

class QIODevice;

// Writes a file so that a crash or a full disk never leaves it half-written: the content goes to a new temporary
// file in the same folder, is flushed to the disk, and the temporary file is renamed over FileName. On any failure the
// old file stays as it was and the temporary file is removed. A symbolic link to a regular file (or to nothing) is
// followed: its target is replaced; a link to anything else (a device, a FIFO) is itself replaced.
// Error (optional) receives a text telling what failed.
bool WriteFileAtomic(const QString& FileName, const QByteArray& Data, QString* Error = nullptr);
bool WriteFileAtomic(const QString& FileName, const char* Data, qint64 Size, QString* Error = nullptr);
// The same with the content produced by Writer into the temporary file; false from Writer fails the write.
bool WriteFileAtomic(const QString& FileName, const std::function<bool(QIODevice&)>& Writer, QString* Error = nullptr);

// Keeps a file that cannot be used (damaged, or no regular file) by renaming it, in its own folder, to
// "<FileName>.<Tag>-<yyyyMMdd-HHmmss>" (with "-1", "-2" ... when that name is taken); answers the new name, or an empty
// text with the reason in Error when it could not be renamed. Whatever the entry is (a FIFO, a link), it is moved as it
// stands, never opened.
QString MoveFileAside(const QString& FileName, const QString& Tag, QString* Error = nullptr);

// Name of the backup copy of FileName: BackupPath followed by FileName's name part when BackupPath is not empty and
// that folder exists; otherwise empty (no backup).
QString GetBackupFileName(const QString& BackupPath, const QString& FileName);
// Removes from Folder (not below it) the temporary files that WriteFileAtomic leaves behind when the program is killed
// before the rename: regular files named ".<name>.<eight hexadecimal digits>.tmp", nothing else. Answers how many.
int RemoveLeftTemporaryFiles(const QString& Folder);

namespace vxFileUtils {

// Attribute bits of TFileInfo.Attributes.
constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;

struct TDecodedDateTime {
  uint16_t Year = 0;
  uint16_t Month = 0;
  uint16_t Day = 0;
  uint16_t Hour = 0;
  uint16_t Min = 0;
  uint16_t Sec = 0;
  uint16_t MSec = 0;

  void Init() { *this = TDecodedDateTime(); }
};

struct TFileInfo {
  QString FileName;
  bool Exist = false;
  uint32_t SizeLow = 0;
  uint32_t SizeHigh = 0;
  uint32_t Attributes = 0;
  TDateTime DateTimeWrite = 0;  // local time
  TDateTime DateTimeCreate = 0;
  TDateTime DateTimeAccess = 0;
  int64_t FileTimeWrite = 0;  // UTC, 100 ns since 1601-01-01
  int64_t FileTimeCreate = 0;
  int64_t FileTimeAccess = 0;
  TDecodedDateTime DecodedTimeWrite;
  TDecodedDateTime DecodedTimeAccess;
  TDecodedDateTime DecodedTimeCreate;

  // Clears every field except FileName.
  void Init();
  // (Year shl 16) or (Month shl 8) or Day of the last write.
  uint32_t GetDate() const;
  // (Hour shl 24) or (Min shl 16) or (Sec shl 8) or (MSec div 10) of the last write.
  uint32_t GetTime() const;
  uint64_t Size() const { return (static_cast<uint64_t>(SizeHigh) << 32) | SizeLow; }
};

// 0 for a file time of 0; otherwise the file time as a local date-time.
TDateTime FileTimeToLocalDateTime(int64_t FileTime);
int64_t FileTimeToInt64(uint32_t Low, uint32_t High);
TFileInfo GetFileInfo(const QString& FileName);
// True when the name, trimmed, is not empty, has no wildcard and only valid path and file-name characters.
bool IsValidFileName(const QString& FileName, bool AllowWildcards = false);

}  // namespace vxFileUtils
