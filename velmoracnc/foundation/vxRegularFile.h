// The one reader of the files the program keeps for itself (machine files, program settings, work orders, the
// installation file, catalogues, certificates): only a regular file (or a symbolic link to one) of a bounded size is
// read. Anything else (a FIFO, a device such as /dev/zero, a socket, a folder) is refused at once, without waiting on
// it or reading it without end, with a reason that the caller reports with the file's name, as for a damaged file.
//
// The file is opened without blocking and its kind and size are taken from the open descriptor, so that a file
// swapped for a FIFO between a check and the open cannot hang the reader.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <limits>
#include <optional>

// Why a file was not read.
enum TRegularFileRefusal : uint8_t {
  rfr_None,        // read (or open and checked)
  rfr_Missing,     // no file of that name
  rfr_NotRegular,  // a FIFO, a device, a socket or a folder
  rfr_TooLarge,    // larger than the bound given
  rfr_Unreadable   // no access, a read error, or a file that changed its length while read
};

// Bound of the settings, libraries, desktop and work-order files: far above what a machine holds (a library of
// thousands of tools is a few megabytes), far below what would exhaust the memory of the PC.
inline constexpr qint64 kMachineFileMaxSize = 64LL * 1024 * 1024;
// Bound of the model files (meshes of the virtual machine) and point clouds, which grow with the detail they hold.
inline constexpr qint64 kModelFileMaxSize = 1024LL * 1024 * 1024;
// No bound: only the kind is checked. For G-code programs and macros, which may be as large as the disk holds (the
// editor takes a program a piece at a time).
inline constexpr qint64 kAnyFileSize = std::numeric_limits<qint64>::max();

class TRegularFileReader {
 public:
  // Opens and checks FileName; Refusal() tells the outcome.
  explicit TRegularFileReader(const QString& FileName, qint64 MaxSize = kMachineFileMaxSize);
  ~TRegularFileReader();
  TRegularFileReader(const TRegularFileReader&) = delete;
  TRegularFileReader& operator=(const TRegularFileReader&) = delete;

  TRegularFileRefusal Refusal() const { return FRefusal; }
  bool IsOpen() const { return FRefusal == rfr_None; }
  // The reason of a refusal, without the file's name ("not a regular file but a FIFO"); empty when open.
  const QString& Error() const { return FError; }
  // The length of the open file when it was opened.
  qint64 Size() const { return FSize; }

  // Reads the whole file, Size() bytes, into Buffer; false (Refusal() then rfr_Unreadable) on a read error or when
  // the file's length is no longer Size().
  bool ReadExactly(char* Buffer, qint64 Count);
  // The whole file, up to the bound; nullopt with the reason in Error() otherwise.
  std::optional<QByteArray> ReadAll();
  // Hands the open file over to File (which closes it), for a reader that maps or streams it; false when not open.
  bool HandOver(QFile& File);

 private:
  void Refuse(TRegularFileRefusal Refusal, const QString& Error);

  int FFd = -1;
  qint64 FMaxSize = 0;
  qint64 FSize = 0;
  TRegularFileRefusal FRefusal = rfr_None;
  QString FError;
};

// Opens FileName into File, read only, when it is a regular file of at most MaxSize bytes (File then maps or reads it
// as any file); otherwise false, with the reason (without the file's name) in Error and its kind in Refusal.
bool OpenRegularFile(const QString& FileName, QFile& File, QString* Error = nullptr,
                     qint64 MaxSize = kMachineFileMaxSize, TRegularFileRefusal* Refusal = nullptr);

// Why a file of the given st_mode is no regular file ("not a regular file but a FIFO"); empty for a regular file.
QString NotRegularFileReason(uint32_t Mode);

// The whole of FileName when it is a regular file of at most MaxSize bytes; otherwise nullopt, with the reason (without
// the file's name) in Error and its kind in Refusal when they are given. Logs nothing: the caller reports.
std::optional<QByteArray> ReadRegularFile(const QString& FileName, QString* Error = nullptr,
                                          qint64 MaxSize = kMachineFileMaxSize, TRegularFileRefusal* Refusal = nullptr);
