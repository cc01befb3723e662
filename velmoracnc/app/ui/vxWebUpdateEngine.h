// The web-update engine of the software update: fetches an update's control file from an HTTP(S) or FTP source,
// checks its detached Ed25519 signature against the verification key of the installation, compares versions,
// downloads the chosen files into a staging folder beside the program, checks each against the size and SHA-256 the
// signed control file gives, and only then moves them into place and restarts the program.
//
// Nothing downloaded is used before every check passed: a control file without a signature, whose signature does not
// verify (or no key configured) or that names a file outside the program folder is refused, and a file whose size or
// hash differs refuses the whole update with nothing replaced. The replacement itself is all or nothing: every file
// replaced is kept aside until the last one is in place, and put back when one of them cannot be.
//
// Configuration and the check for a newer version may be used from the update check thread, and the download and
// replacement from the engine's own threaded update; neither calls the progress and cancel handlers (they belong to
// the wizard's windows). Everything else runs on the main thread.
#pragma once

#include "vxUpdateManagerTypes.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <mutex>

// How reading a control file ended: read and verified, the source not read (no connection, no file there), or the
// file read and refused (no signature, one that does not verify, an entry the program may not take).
enum TControlFileResult : uint8_t { cfr_Read, cfr_NotReached, cfr_Refused };

class TWebUpdateEngine {
 public:
  TWebUpdateEngine();
  ~TWebUpdateEngine();
  TWebUpdateEngine(const TWebUpdateEngine&) = delete;
  TWebUpdateEngine& operator=(const TWebUpdateEngine&) = delete;

  // The source. HTTP: Address is the control file's full address. FTP: Address is the control file's name, fetched
  // from Directory on Host (backslashes of Directory become "/" in the address).
  void SetSource(TWebUpdateType Type, const QString& Address, const QString& Host = {}, int Port = 0,
                 const QString& UserID = {}, const QString& Password = {}, const QString& Directory = {});
  TWebUpdateType Type() const;
  QString Address() const;
  QString Host() const;
  int Port() const;
  QString UserID() const;
  QString Directory() const;
  // The address a file of the update is fetched from (the control file's folder on the source); never shows the
  // password.
  QString FileAddress(const QString& Name) const;

  // The folder whose files an update replaces, the program restarted and its arguments.
  void SetProgramFolder(const QString& Folder);
  QString ProgramFolder() const;
  void SetProgram(const QString& File, const QStringList& Arguments);
  // The raw 32-byte Ed25519 key that verifies control files (by default the installation setting "update/public_key",
  // base64).
  void SetPublicKey(const QByteArray& Key);
  // The running program's version text and date (by default the build's version and the program file's date).
  void SetCurrentVersion(const QString& Version, const QDate& Date);
  QString CurrentVersion() const;
  QDate CurrentDate() const;
  // Ends the program after a restart was started (default: the application's quit).
  void SetQuit(std::function<void()> Quit);

  // Progress of the download: the file's name, its position and size, and the whole download's. Called on the main
  // thread only.
  using TFileProgress =
      std::function<void(const QString& File, int64_t Position, int64_t Size, int64_t Completed, int64_t Total)>;
  TFileProgress OnFileProgress;
  // Asked during the download, on the main thread: true cancels.
  std::function<bool()> OnProgressCancel;

  bool Connect();
  void Disconnect();
  bool Connected() const { return FConnected; }

  // Fetches the control file and its signature and checks them; anything but cfr_Read comes with the reason (the
  // file is then empty).
  TControlFileResult GetControlFile(QString& Error);
  const TUpdateControlFile& ControlFile() const { return FControlFile; }
  std::vector<TUpdateFileEntry>& Files() { return FControlFile.Files; }
  // Compares the control file's version with the running one.
  TUpdateVersionCheck CheckVersion() const;
  // Fetches and checks a control file of its own and answers whether it is newer (the check thread's question);
  // throws std::runtime_error when the source cannot be read or the file does not verify.
  bool NewVersionAvailable() const;

  // Downloads the selected files into the staging folder and checks each; false with the reason, nothing kept.
  bool DownloadAndVerify(QString& Error);
  // Moves the verified files into place, all or none; false with the reason, every file as it was.
  bool Replace(QString& Error);
  void Cancel() { FCancelRequested = true; }
  bool NeedsRestart() const { return FReplaced > 0; }
  // Starts the program again with its arguments and ends this one; false when it cannot be started.
  bool Restart();
  // The folder of the engine's own files (texts saved for viewing, the staging folder).
  QString TempFolder() const;

  // The control file read from its bytes and the signature over them, checked with Key; false with the reason.
  static bool ParseControlFile(const QByteArray& Data, const QByteArray& Signature, const QByteArray& Key,
                               TUpdateControlFile& File, QString& Error);
  // -1, 0 or 1 as A is older, the same as or newer than B (dot-separated numbers, other parts compared as text).
  static int CompareVersions(const QString& A, const QString& B);
  static TUpdateVersionCheck CheckVersion(const TUpdateControlFile& File, const QString& CurrentVersion,
                                          const QDate& CurrentDate);

 private:
  struct TSource {
    TWebUpdateType Type = wutyNone;
    QString Address, Host, UserID, Password, Directory;
    int Port = 0;
  };
  // What a transfer reports to and asks of its caller; empty for the transfers of the check thread.
  struct TTransferHandlers {
    TFileProgress Progress;
    std::function<bool()> Cancel;
  };
  // How a transfer failed, beside its reason.
  enum class TFetchFailure : uint8_t { None, NotFound, Other };
  TSource Source() const;
  QByteArray Fetch(const TSource& Source, const QString& Name, int64_t Limit, int64_t Completed, int64_t Total,
                   const TTransferHandlers& Handlers, QString& Error, TFetchFailure& Failure) const;
  TControlFileResult FetchControlFile(const TSource& Source, TUpdateControlFile& File, QString& Error) const;
  QString StagingFolder() const;

  mutable std::mutex FLock;  // the source, the key and the versions
  TSource FSource;
  QByteArray FPublicKey;
  QString FCurrentVersion;
  QDate FCurrentDate;
  QString FProgramFolder, FProgramFile;
  QStringList FArguments;
  std::function<void()> FQuit;
  TUpdateControlFile FControlFile;
  bool FConnected = false;
  std::atomic<bool> FCancelRequested{false};
  int FReplaced = 0;
};

// The installation settings of the update (group "update" of the installation file beside the program): the built-in
// source's base address and the key that verifies control files.
QString UpdateBuiltInBaseAddress();
QByteArray UpdatePublicKey();
