// Board firmware: the update packages of the firmware folder and their download to a board.
//
// A package is a zip archive whose entries are protected with the package password: update.xml (the description,
// format version 3), a changelog in rich text and the images for one or more board hardware variants.
//
// The download runs on a worker thread with its own board object on the board's programming port: it checks board and
// package, saves the board's settings, resets the board, programs the operating-system, PLD and application images
// (each image verified by its MD5 where the board can tell it), optionally the two EtherCAT files, restarts the board,
// writes the settings back and clears the board's alarms. Each step is reported as an HTML line and an animation on
// the main thread. A stop request takes effect between steps and while the board is awaited: an image transfer or
// programming that has begun is always finished, so the board is never left half-written by a stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>

#include "vxBoardConnectionHost.h"
#include "vxSysUtils.h"
#include "vxTThreadWrapper.h"

class TTargetKyron;

// The password of the update packages: the installation file's [firmware] package_password when set, else the
// build's default (CMake cache variable VX_FIRMWARE_PACKAGE_PASSWORD).
QString FirmwarePackagePassword();
// The same, read from the given installation file.
QString FirmwarePackagePassword(const QString& InstallationFile);

struct TFirmwareHardwareInfo {
  int32_t ID = 0;     // board hardware id this entry applies to
  QString UpdateBIN;  // board application image
  QString UpdateFRW;  // board operating-system image
  QString UpdatePLD;  // programmable-logic image
  QString UpdateEBK;  // EtherCAT EBK file; may be empty
  QString UpdateENI;  // EtherCAT ENI file; may be empty

  void Init() { *this = TFirmwareHardwareInfo{}; }
};

struct TFirmwareInfo {
  QString FileName;   // full path of the package
  QString Changelog;  // rich text
  int32_t InterfaceLevel = 0;
  int32_t Version = 0;
  int32_t Release = 0;
  int32_t Beta = 0;   // 0 for a release package
  int32_t CPUID = 0;  // board type
  QString ProjectID;
  QString ProductName;
  QString UpdateRTF;
  std::vector<TFirmwareHardwareInfo> HardwareInfos;

  void Init() { *this = TFirmwareInfo{}; }
};
using PFirmwareInfo = const TFirmwareInfo*;

// Steps of a download, in order (the names are those the program stores).
enum TDownloadPhase : uint8_t {
  dwlp_None = 0,
  dwlp_Connecting = 1,
  dwlp_Checkings = 2,
  dwlp_SaveSettings = 3,
  gwlp_ResetCPU = 4,
  gwlp_DownloadFirmware = 5,
  gwlp_DownloadPLD = 6,
  gwlp_DownloadKyron = 7,
  gwlp_DownloadDATASTORE = 8,
  dwlp_RestartCPU = 9,
  dwlp_WriteData = 10,
  dwlp_ValidateData = 11,
  dwlp_Finished = 12,
  dwlp_Error = 13,
};

// No download runs in dwlp_None, dwlp_Finished and dwlp_Error.
inline bool IsIdleDownloadPhase(TDownloadPhase Phase) { return ((0x3001u >> Phase) & 1u) != 0; }

using TDownloadAnimationEvent = std::function<void(void* Sender, bool Visible, int32_t Percent)>;
using TDownloadPhaseEvent = std::function<void(void* Sender, const QString& Text, bool SameLine)>;
using TControllerSettingsFactory = std::function<std::unique_ptr<IControllerSettingsLink>()>;

class TFirmwareManager {
 public:
  TFirmwareManager();
  // Stops a running download and waits for it before anything else goes.
  ~TFirmwareManager();
  TFirmwareManager(const TFirmwareManager&) = delete;
  TFirmwareManager& operator=(const TFirmwareManager&) = delete;

  // ---- Packages (main thread) ----
  // Rebuilds the list from the *.zip files of Path; unusable packages are left out silently.
  void UpdateList(const QString& Path);
  // The package at Index, nullptr outside 0..Count-1.
  PFirmwareInfo GetInfos(int32_t Index) const;
  int32_t Count() const;
  // Highest Release of the release packages (Beta 0) of Path for that board type and version; 0 when none or on
  // any error.
  static int32_t GetLatestFirmware(const QString& Path, int32_t CPUID, int32_t Version);
  // One entry of a package extracted with the package password; false on any error.
  bool ExtractPackageFile(const TFirmwareInfo& Info, const QString& Entry, QByteArray& Data) const;

  const QString& PackagePassword() const { return FPackagePassword; }
  void SetPackagePassword(const QString& Value) { FPackagePassword = Value; }

  // ---- Download ----
  // Starts the download of the package at Index to the board at ResourceIP ("a.b.c.d[:port]"; the programming port
  // kKyronProgPort is always used). Ignored while a download runs.
  void StartDownloadFirmware(int32_t Index, const QString& ResourceIP);
  // Asks a running download to stop and waits for it; on the main thread the download's synchronised calls are
  // served meanwhile.
  void StopDownloadFirmware();
  // Asks a running download to stop without waiting.
  void RequestStopDownloadFirmware();
  TDownloadPhase Phase() const;
  // A download worker exists and has not ended (also in the moment before it sets its first phase).
  bool Downloading() const { return FDownloadThread && !FDownloadThread->Finished(); }

  // Called on the main thread, synchronised with the worker.
  TDownloadAnimationEvent OnDownloadAnimation;
  TDownloadPhaseEvent OnDownloadPhase;

  // File that receives the board settings saved before the update; empty: no file.
  const QString& SettingsBackupFileName() const { return FSettingsBackupFileName; }
  void SetSettingsBackupFileName(const QString& Value) { FSettingsBackupFileName = Value; }
  // Creates the board settings objects of a download (a new set of the newest version with defaults).
  void SetControllerSettingsFactory(TControllerSettingsFactory Value) { FSettingsFactory = std::move(Value); }

  // The least time a successful step lasts, and the restart step (pacing for the operator).
  void SetMinimumStepTime(int32_t Ms) { FMinimumStepTime = Ms < 0 ? 0 : Ms; }
  void SetMinimumRestartTime(int32_t Ms) { FMinimumRestartTime = Ms < 0 ? 0 : Ms; }

  // The manager's own board object (its symbol cache folder may be set before a download).
  TTargetKyron& TargetKyron() { return *FTargetKyron; }

 private:
  class TDownload;
  friend class TDownload;

  void ClearList();
  void SetPhase(TDownloadPhase Value);
  void DownloadSequence(TThreadWrapper* Thread);

  int32_t FDownloadInfoIndex = -1;
  QString FDownloadResourceIP;
  std::unique_ptr<TThreadWrapper> FDownloadThread;
  std::vector<std::unique_ptr<TFirmwareInfo>> FList;
  mutable TSmartCriticalSection FLock;  // guards FPhase
  TDownloadPhase FPhase = dwlp_None;
  QString FPackagePassword;
  QString FSettingsBackupFileName;
  TControllerSettingsFactory FSettingsFactory;
  int32_t FMinimumStepTime = 3000;
  int32_t FMinimumRestartTime = 5000;
  std::unique_ptr<TTargetKyron> FTargetKyron;
};
