/*
 * Lists firmware packages from a folder and installs a chosen one on the board. UpdateList passes
 * zip files to ReadPackage, which throws on an unusable one, and sorts the rest.
 * StartDownloadFirmware starts a worker on which a TDownload object goes through the steps in
 * fixed order: connect, check, save settings, reset, write the images, restart, write the settings
 * back. A failing step raises, and Run turns that into the final text. Phase is shared with other
 * threads under FLock; texts and progress go out through synchronised handlers.
 */
#include "vxFirmwareManager.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "vxAccessLevelManager.h"
#include "vxBoardLinkLog.h"
#include "vxConnectionManagerTypes.h"
#include "vxDialogUtils.h"
#include "vxExceptionUtils.h"
#include "vxFirmwarePackageDefaults.h"
#include "vxGNUGetTextUtils.h"
#include "vxIMemento.h"
#include "vxInstallationFile.h"
#include "vxKyronPC.h"
#include "vxNetUtils.h"
#include "vxTargetKyron.h"
#include "vxTimeUtils.h"
#include "vxXMLMemento.h"
#include "vxZipFileSystem.h"

QString FirmwarePackagePassword() { return FirmwarePackagePassword(AccessLevelInstallationFile()); }

// A value in the installation file wins; a missing or empty one falls back to the built-in
// default.
QString FirmwarePackagePassword(const QString& InstallationFile) {
  const QString& file = InstallationFile;
  if (!file.isEmpty()) {
    const QString value = ReadInstallationFile(file).value(QStringLiteral("firmware/package_password"));
    if (!value.isEmpty()) return value;
  }
  return QString::fromUtf8(VX_FIRMWARE_PACKAGE_PASSWORD_DEFAULT);
}

namespace {

const char* const kUpdateXml = "update.xml";
constexpr int32_t kPackageFormatVersion = 3;
const char* const kPackageProjectID = "VelmoraCNC-1";

// Hexadecimal digits without prefix (1 to 8 of them).
bool ParseHexId(const QString& Text, int32_t& Value) {
  uint64_t v = 0;
  // Eight digits fill 32 bits, so the length limit keeps the cast from dropping digits. "52" gives
  // 82, and "FFFFFFFF" becomes -1 in the signed result.
  if (Text.size() > 8 || !TryHexToUInt64(Text.toStdString(), v)) return false;
  Value = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

// Size of the payload that follows, most significant byte first.
void AppendBigEndianSize(QByteArray& Out, qsizetype Size) {
  const auto size = static_cast<uint32_t>(Size);
  // A size of 70000 is 0x00011170 and is appended as the bytes 00 01 11 70.
  for (int shift : {24, 16, 8, 0}) Out.append(static_cast<char>((size >> shift) & 0xFF));
}

// A package that cannot be used, with the reason: it is dropped from the list.
class EPackageInvalid : public Exception {
 public:
  using Exception::Exception;
};

[[noreturn]] void PackageInvalid(const char* Reason, const QString& Name = QString()) {
  throw EPackageInvalid(Name.isEmpty() ? QString::fromLatin1(Reason) : QString::fromLatin1(Reason).arg(Name));
}

// Throws instead of returning a flag, so ReadPackage can read its attributes one after another
// without testing each result.
QString RequiredString(const IMementoPtr& M, const char* Name) {
  QString v;
  if (!M->GetString(QString::fromLatin1(Name), v)) PackageInvalid("attribute \"%1\" missing", QLatin1String(Name));
  return v;
}

int32_t RequiredInteger(const IMementoPtr& M, const char* Name) {
  int32_t v = 0;
  if (!M->GetInteger(QString::fromLatin1(Name), v))
    PackageInvalid("attribute \"%1\" missing or not a number", QLatin1String(Name));
  return v;
}

int32_t RequiredHex(const IMementoPtr& M, const char* Name) {
  int32_t v = 0;
  if (!ParseHexId(RequiredString(M, Name), v))
    PackageInvalid("attribute \"%1\" is not a hexadecimal number", QLatin1String(Name));
  return v;
}

// Used for the two EtherCAT entries, which a package may lack; StepDownloadDatastore skips an
// entry whose name is empty.
QString OptionalString(const IMementoPtr& M, const char* Name) {
  QString v;
  M->GetString(QString::fromLatin1(Name), v);
  return v;
}

// Reads one package; throws when it is unusable.
std::unique_ptr<TFirmwareInfo> ReadPackage(const QString& FileName, const QString& Password) {
  // Format and password are tested before the archive is opened, so that the log can tell the two
  // reasons apart.
  if (!TZipFileSystem::IsZFSFile(FileName)) PackageInvalid("not a zip file");
  if (!TZipFileSystem::IsPasswordValid(FileName, Password)) PackageInvalid("wrong password");
  TZipFileSystem zfs(FileName, Password, true);
  if (!zfs.FileExists(QString::fromLatin1(kUpdateXml))) PackageInvalid("no %1", QLatin1String(kUpdateXml));

  auto info = std::make_unique<TFirmwareInfo>();
  info->FileName = FileName;
  QByteArray xml;
  if (!zfs.ExtractFile(QString::fromLatin1(kUpdateXml), xml))
    PackageInvalid("%1 unreadable", QLatin1String(kUpdateXml));
  IMementoPtr root = CreateXMLMemento(QStringLiteral("update"));
  auto* doc = dynamic_cast<TXMLMemento*>(root.get());
  if (doc == nullptr || !doc->LoadFromBytes(xml)) PackageInvalid("%1 is no XML document", QLatin1String(kUpdateXml));

  // Just the format number 3 is accepted; both older and newer packages are dropped from the list.
  if (RequiredInteger(root, "version") != kPackageFormatVersion) PackageInvalid("unknown package version");
  const IMementoPtr node = root->GetChild(QStringLiteral("info"));
  if (!node) PackageInvalid("element \"info\" missing");
  info->InterfaceLevel = RequiredInteger(node, "interface_level");
  info->Version = RequiredInteger(node, "version");
  info->Release = RequiredInteger(node, "release");
  info->Beta = RequiredInteger(node, "beta");
  info->CPUID = RequiredHex(node, "cpu_id");
  info->ProjectID = RequiredString(node, "project_id");
  info->ProductName = RequiredString(node, "product_name");
  info->UpdateRTF = RequiredString(node, "update_rtf");

  // An empty name means that the package has no such entry, and it passes; a name that is given
  // must exist in the archive.
  auto entryOk = [&zfs](const QString& Name) { return Name.isEmpty() || zfs.FileExists(Name); };
  // One package can serve several hardware variants. StepCheckings later picks the variant whose
  // ID equals the one the board reports.
  for (const IMementoPtr& hw : node->GetChildren(QStringLiteral("hardware"))) {
    TFirmwareHardwareInfo h;
    h.ID = RequiredHex(hw, "id");
    h.UpdateBIN = RequiredString(hw, "update_bin");
    h.UpdateFRW = RequiredString(hw, "update_frw");
    h.UpdatePLD = RequiredString(hw, "update_pld");
    h.UpdateEBK = OptionalString(hw, "update_ebk");
    h.UpdateENI = OptionalString(hw, "update_eni");
    for (const QString* name : {&h.UpdateBIN, &h.UpdateFRW, &h.UpdatePLD, &h.UpdateEBK, &h.UpdateENI}) {
      if (!entryOk(*name)) PackageInvalid("entry \"%1\" missing", *name);
    }
    info->HardwareInfos.push_back(h);
  }
  if (info->HardwareInfos.empty()) PackageInvalid("element \"hardware\" missing");

  // After these tests a listed package has the expected project, the interface level that the
  // connect sequence demands and a supported board type. StepCheckings relies on that and compares
  // just the type and the hardware ID with the board.
  if (info->ProjectID != QString::fromLatin1(kPackageProjectID)) PackageInvalid("project \"%1\"", info->ProjectID);
  if (info->InterfaceLevel != kConnectInterfaceLevel) PackageInvalid("another interface level");
  if (!IsSupportedBoardType(info->CPUID)) PackageInvalid("unsupported board type");
  if (!zfs.FileExists(info->UpdateRTF)) PackageInvalid("entry \"%1\" missing", info->UpdateRTF);

  QByteArray rtf;
  if (!zfs.ExtractFile(info->UpdateRTF, rtf)) PackageInvalid("entry \"%1\" unreadable", info->UpdateRTF);
  // The text is stored as single-byte Windows-1252 and is converted once here, so the list can
  // show it without opening the archive again.
  info->Changelog = Windows1252ToString(rtf);
  return info;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Package list

TFirmwareManager::TFirmwareManager()
    : FPackagePassword(FirmwarePackagePassword()), FTargetKyron(std::make_unique<TTargetKyron>()) {}

// The worker reads the list and uses the board object, so it is stopped and waited for before
// either is released.
TFirmwareManager::~TFirmwareManager() {
  StopDownloadFirmware();
  ClearList();
  FTargetKyron.reset();
}

void TFirmwareManager::ClearList() { FList.clear(); }

int32_t TFirmwareManager::Count() const { return static_cast<int32_t>(FList.size()); }

// The list keeps ownership: the pointer is valid until ClearList or UpdateList runs. An index
// outside the list gives nullptr.
PFirmwareInfo TFirmwareManager::GetInfos(int32_t Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return FList[static_cast<size_t>(Index)].get();
}

void TFirmwareManager::UpdateList(const QString& Path) {
  ClearList();
  try {
    const QDir dir(PathWithDelimiter(Path));
    // QDir treats an empty path as the current folder, so an empty path is refused explicitly.
    if (Path.isEmpty() || !dir.exists()) return;
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.zip")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& f : files) {
      // Has its own try block, so one unreadable package costs its own entry and not the whole
      // list.
      try {
        FList.push_back(ReadPackage(f.absoluteFilePath(), FPackagePassword));
      } catch (const EPackageInvalid& e) {
        // An unusable package is not listed; the log says which and why.
        qCInfo(lcBoardLink).noquote() << "firmware package" << f.fileName() << "not listed:" << e.Message();
      } catch (...) {
        LogCaughtException(lcBoardLink, Q_FUNC_INFO, qUtf8Printable(f.fileName()));
      }
    }
    // Highest release first, then product name without regard to case, then the lower beta number.
    // For example, release 7 beta 0 comes before release 7 beta 2 of the same product, and both
    // before release 6. Packages equal in all three keep the file-name order of the scan.
    std::stable_sort(FList.begin(), FList.end(), [](const auto& a, const auto& b) {
      if (a->Release != b->Release) return a->Release > b->Release;
      const int byName = QString::compare(a->ProductName, b->ProductName, Qt::CaseInsensitive);
      if (byName != 0) return byName < 0;
      return a->Beta < b->Beta;
    });
  } catch (...) {
    // Only the folder scan or the sort can get here: a half-built list is not kept.
    LogCaughtException(lcBoardLink, Q_FUNC_INFO, "scanning the folder");
    ClearList();
  }
}

// Builds a temporary manager, so it needs no existing list and disturbs none. Betas do not count:
// with releases 5 and 7 and a beta of release 9 the answer is 7. Without a matching package it is
// 0, which a caller comparing releases sees as nothing newer.
int32_t TFirmwareManager::GetLatestFirmware(const QString& Path, int32_t CPUID, int32_t Version) {
  return CallProtected(lcBoardLink, Q_FUNC_INFO, [&] {
    TFirmwareManager manager;
    manager.UpdateList(Path);
    int32_t latest = 0;
    for (int32_t i = 0; i < manager.Count(); ++i) {
      PFirmwareInfo p = manager.GetInfos(i);
      if (p->CPUID == CPUID && p->Version == Version && p->Beta == 0) latest = std::max(latest, p->Release);
    }
    return latest;
  });
}

// Opens the archive anew on each call, so no package file stays open between steps. Data is
// emptied first and does not keep an earlier entry's bytes.
bool TFirmwareManager::ExtractPackageFile(const TFirmwareInfo& Info, const QString& Entry, QByteArray& Data) const {
  Data.clear();
  try {
    TZipFileSystem zfs(Info.FileName, FPackagePassword, true);
    return zfs.ExtractFile(Entry, Data);
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Download

TDownloadPhase TFirmwareManager::Phase() const { return LockedValue(FLock, FPhase); }

void TFirmwareManager::SetPhase(TDownloadPhase Value) { SetLocked(FLock, FPhase, Value); }

// A call during a running download is ignored. Index and address are stored before Start because
// the worker reads them without a lock, and the phase is reset so that a poller does not see the
// finished state of the previous run.
void TFirmwareManager::StartDownloadFirmware(int32_t Index, const QString& ResourceIP) {
  if (FDownloadThread && !FDownloadThread->Finished()) return;
  FDownloadThread.reset();
  FDownloadInfoIndex = Index;
  FDownloadResourceIP = ResourceIP;
  SetPhase(dwlp_None);
  FDownloadThread = std::make_unique<TThreadWrapper>(true);
  FDownloadThread->MainEntryPoint = [this](TThreadWrapper* Thread) { DownloadSequence(Thread); };
  FDownloadThread->Start();
}

// Blocks until the worker has ended. During a file transfer that means until the transfer is over,
// because Transfer does not look at the stop request.
void TFirmwareManager::StopDownloadFirmware() {
  if (!FDownloadThread) return;
  FDownloadThread->TerminateAndWait();
  FDownloadThread.reset();
}

// Returns at once; the worker notices the request at its next StopCheck or during a pause. The
// thread object stays until the next start or stop.
void TFirmwareManager::RequestStopDownloadFirmware() {
  if (FDownloadThread) FDownloadThread->Terminate();
}

// One download on the worker thread.
class TFirmwareManager::TDownload {
 public:
  TDownload(TFirmwareManager& Manager, TThreadWrapper& Thread) : M(Manager), T(Thread), Target(*Manager.FTargetKyron) {}

  void Run();
  // Ends a download whose step raised, with the reason or the operator's stop as the final text.
  void Failed(const QString& Reason) noexcept;

 private:
  // Derives from no exception class, so it passes the typed handlers in Run and lands in the last
  // one, where Failed chooses the stop text.
  struct EStopped {};

  // ---- Reporting ----
  void Phase(const QString& Text, bool SameLine) {
    T.SynchronizeMethod([this, &Text, SameLine] {
      if (M.OnDownloadPhase) M.OnDownloadPhase(&M, Text, SameLine);
    });
  }
  // Percent is -1 when there is no percentage to show, as between transfers.
  void Animation(bool Visible, int32_t Percent) {
    T.SynchronizeMethod([this, Visible, Percent] {
      if (M.OnDownloadAnimation) M.OnDownloadAnimation(&M, Visible, Percent);
    });
  }
  static QString Word(const QString& Text, const char* Color) {
    return QStringLiteral("<FONT color=\"#%1\">").arg(QLatin1String(Color)) + Text + QStringLiteral("</FONT>");
  }
  // Remembers the prefix, because later states of the step resend the whole line: the same prefix
  // with another word. The tick recorded here is what Pace measures from.
  void Open(const char* Prefix, const char* WorkWord) {
    FPrefix = _(Prefix);
    FStepTick = Clock().NowMs();
    Phase(FPrefix + Word(_(WorkWord), "FF8040"), false);
  }
  // Starts a step; a pending stop request ends the download here.
  void Begin(TDownloadPhase Step, const char* Prefix, const char* WorkWord) {
    StopCheck();
    M.SetPhase(Step);
    Open(Prefix, WorkWord);
  }
  void Working(const char* WorkWord) { Phase(FPrefix + Word(_(WorkWord), "FF8040"), true); }
  // Restarts the clock, so the second half of a step gets its own minimum display time.
  void SubStep(const char* WorkWord) {
    FStepTick = Clock().NowMs();
    Working(WorkWord);
  }
  void CloseOk(int32_t MinimumMs) {
    Pace(MinimumMs);
    Phase(FPrefix + Word(_("OK"), "0000FF"), true);
  }
  // Marks the line red but does not end the download; StepSaveSettings uses it and may carry on
  // without saved settings.
  void CloseFailed(const char* FailWord) {
    Pace(M.FMinimumStepTime);
    Phase(FPrefix + Word(_(FailWord), "FF0000"), true);
  }
  // Sleeps until Ms have passed since the step's last recorded tick; a stop request ends the pause early.
  void Pace(int32_t Ms) {
    const int64_t until = FStepTick + Ms;
    while (!T.Terminated()) {
      const int64_t left = until - Clock().NowMs();
      if (left <= 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(left, 20)));
    }
  }
  // Counts from now, unlike Pace, which counts from the start of the step.
  void SleepMs(int32_t Ms) {
    const int64_t until = Clock().NowMs() + Ms;
    while (!T.Terminated() && Clock().NowMs() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  void StopCheck() {
    if (T.Terminated()) throw EStopped{};
  }
  // Leaves the step by a raise; the translated text becomes the final line through Run and Failed.
  [[noreturn]] static void Fail(const char* Text) { RaiseAbortMessage(_(Text)); }
  // The closing tags are fixed, so OpenTags must open FONT, B and BLINK in that order. An empty
  // line is sent first to set the final text apart.
  void Finished(const QString& OpenTags, const QString& Text) {
    Phase(Word(QString(), "FF8040"), false);
    Phase(OpenTags + Text + QStringLiteral("</BLINK></B></FONT>") + Word(QString(), "FF8040"), false);
  }

  // ---- Board ----
  bool Command(const char* Cmd, const char* Data) {
    return CallProtected(lcBoardLink, Q_FUNC_INFO, [&] {
      TTCPBin01& device = Target.KyronPC().Device();
      if (device.SendString(Cmd, Data) != kTcpOk) return false;
      return device.TargetAnswer() != "?f";
    });
  }
  const std::string& Answer() { return Target.KyronPC().Device().TargetAnswer(); }
  // Waits until the board answers "TC" again, reconnecting in between; only a stop ends it otherwise.
  void WaitForBoard() {
    // There is no time limit here: a board that stays silent keeps the loop going until the
    // operator stops it, which StopCheck turns into a raise.
    for (;;) {
      StopCheck();
      if (Target.ConnectionCheck() == kTkOk) return;
      Target.Disconnect();
      SleepMs(100);
      StopCheck();
      Target.Connect();
    }
  }
  // Sends one payload through the board's file transfer. It is never broken off by a stop request.
  bool Transfer(const QByteArray& Payload);
  // Transfers an operating-system or PLD image, checks its digest, programs it and waits for the board.
  void ProgramImage(const QByteArray& Image, const char* Header, const char* Verify, const char* Program,
                    const char* DownloadError, const char* UpdateError);

  void StepConnecting();
  void StepCheckings();
  void StepSaveSettings();
  void StepDownloadDatastore();
  void StepWriteData();

  TFirmwareManager& M;
  TThreadWrapper& T;
  TTargetKyron& Target;
  TFirmwareInfo FInfo;
  bool FHasInfo = false;
  TFirmwareHardwareInfo FHardware;
  QByteArray FImageBIN, FImageFRW, FImagePLD;
  std::unique_ptr<IControllerSettingsLink> FSettings;
  bool FSettingsSaved = false;
  QString FPrefix;
  int64_t FStepTick = 0;
};

// The device sends from a file, so the payload goes through a temporary one, which is removed on
// success and failure alike. The result comes from the device's error code after the loop, not
// from the last step's return value.
bool TFirmwareManager::TDownload::Transfer(const QByteArray& Payload) {
  const QString tmp = NewTempFileName(QStringLiteral(".rsf"));
  bool ok = false;
  try {
    QFile file(tmp);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(Payload) == Payload.size() &&
        file.flush()) {
      // Closed before the device opens it by name, so the complete content is on hand and no
      // handle is in the way.
      file.close();
      TTCPBin01& device = Target.KyronPC().Device();
      // Starts at -1 so that 0 percent is reported too. After that the handler is called when the
      // number changes, not on each step.
      int32_t last = -1;
      uint8_t rc;
      do {
        rc = device.SendFileProgress(tmp);
        const int32_t percent = device.FileProgress();
        if (rc == kTcpMoreSteps && percent != last) {
          last = percent;
          Animation(true, percent);
        }
      } while (rc == kTcpMoreSteps);
      ok = device.ErrorCode() == kTcpOk;
      if (ok) Animation(true, 100);
      Animation(true, -1);
    }
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
    ok = false;
  }
  QFile::remove(tmp);
  return ok;
}

// Shared by the operating-system and PLD steps, which differ in the header and the two command
// data strings. Whatever goes wrong before programming is reported with DownloadError, later
// failures with UpdateError.
void TFirmwareManager::TDownload::ProgramImage(const QByteArray& Image, const char* Header, const char* Verify,
                                               const char* Program, const char* DownloadError,
                                               const char* UpdateError) {
  QByteArray payload(Header);
  // The size covers the image alone, not the header. A 300-byte image gives the header, the bytes
  // 00 00 01 2C and then the image.
  AppendBigEndianSize(payload, Image.size());
  payload.append(Image);
  if (!Transfer(payload)) Fail(DownloadError);
  const std::string digest = QCryptographicHash::hash(Image, QCryptographicHash::Md5).toHex().toUpper().toStdString();
  // The digest is 32 uppercase hexadecimal digits from index 6 of the answer, hence the minimum
  // length of 38. The comparison is case sensitive, so toUpper above is needed. The program
  // command is not sent unless the digests match.
  if (!Command("MF", Verify) || Answer().size() < 38 || Answer().compare(6, 32, digest) != 0) Fail(DownloadError);

  Working("updating");
  if (!Command("TC", "") || Target.KyronPC().Device().ErrorCode() != kTcpOk) Fail(UpdateError);
  if (!Command("MF", Program)) Fail(UpdateError);
  if (!Command("TC", "")) Fail(UpdateError);

  Working("wait for restarting");
  // The next image can be sent once the board answers again, so the step stays open until then.
  WaitForBoard();
  CloseOk(M.FMinimumStepTime);
}

void TFirmwareManager::TDownload::StepConnecting() {
  Begin(dwlp_Connecting, "Get connection with CNC Board: ", "connecting");
  TNetURI uri;
  if (!uri.InitFromString(M.FDownloadResourceIP.trimmed())) Fail("Invalid IP address.");
  // Drops an existing link first, so that the new host and port apply to the connection made
  // below.
  Target.Disconnect();
  // The programming port, whatever port the address names.
  Target.KyronPC().Device().SetTCPHost(uri.Host.toStdString());
  Target.KyronPC().Device().SetTCPPort(kKyronProgPort);
  Target.Connect();
  if (Target.ErrorCode() != kTkOk) Fail("Error during CNC Board connection !");
  CloseOk(M.FMinimumStepTime);
}

// Makes its tests and unpacks the three main images before anything is written, so an unsuitable
// package or board leaves the firmware untouched. The later steps rely on FHardware and the images
// filled here.
void TFirmwareManager::TDownload::StepCheckings() {
  Begin(dwlp_Checkings, "Check requirements: ", "checking connected board");
  if (!FHasInfo) Fail("Update package not compatible !");
  const int32_t hardwareId = Target.ApplicationInfo().HardwareID;
  bool found = false;
  // If two entries carry the same ID, the first one is taken.
  for (const TFirmwareHardwareInfo& h : FInfo.HardwareInfos) {
    if (h.ID == hardwareId) {
      FHardware = h;
      found = true;
      break;
    }
  }
  if (!found) Fail("Update package not compatible !");
  if (!M.ExtractPackageFile(FInfo, FHardware.UpdateBIN, FImageBIN) ||
      !M.ExtractPackageFile(FInfo, FHardware.UpdateFRW, FImageFRW) ||
      !M.ExtractPackageFile(FInfo, FHardware.UpdatePLD, FImagePLD)) {
    Fail("Update package not compatible !");
  }

  // Bootloader: the third byte of the "MF 3030" answer must be '1'.
  bool bootloader = Command("TC", "") && Command("MF", "3030");
  if (bootloader) {
    const std::string answer = Answer();
    QByteArray bytes;
    // Skips two leading characters and decodes the rest, so byte 2 comes from indexes 6 and 7 of
    // the answer. The digits "31" there are the character '1' and pass.
    if (answer.size() > 2) bytes = QByteArray::fromHex(QByteArray::fromStdString(answer.substr(2)));
    bootloader = bytes.size() >= 3 && bytes[2] == '1';
  }
  bootloader = bootloader && Command("TC", "");
  if (!bootloader) Fail("Board bootloader not compatible !");

  if (!Command("IB", "")) Fail("Board info recovering error !");
  // A short or unreadable answer leaves -1, which cannot equal the package's type because
  // ReadPackage admits supported types only.
  int32_t boardType = -1;
  if (Answer().size() >= 4) ParseHexId(QString::fromStdString(Answer().substr(2, 2)), boardType);
  if (boardType != FInfo.CPUID) Fail("Connected board is not a valid CNC Board !");

  // StepConnecting sets the programming port, but the type that the device reports decides.
  if (Target.KyronPC().Device().ConnectionType() != kyct_Prog)
    Fail("Firmware update needs of a resource configured with PROG port (IP:5001) !");
  CloseOk(M.FMinimumStepTime);
}

// Ends in one of three ways: settings saved, not saved with the operator's consent, or a raise.
// Without a save FSettingsSaved stays false, and StepWriteData then writes default values.
void TFirmwareManager::TDownload::StepSaveSettings() {
  Begin(dwlp_SaveSettings, "Save CNC Board data settings: ", "saving");
  const TApplicationInfo app = Target.ApplicationInfo();
  // FSettings is tested first, so the version test below, which also begins with savable, does not
  // use a null object.
  const bool savable =
      FSettings && Target.GetKyronMode() == kConnectRequiredMode && IsAcceptedApplicationName(app.ProjectID);
  auto ask = [](const char* Title, const char* Content, const char* Details) {
    // True for Continue alone; Abort and a box closed without a choice both count as no.
    return ShowCustomMessage(_(Title), _("Select Desired Option:"), _(Content), _(Details),
                             QStringList{_("Continue"), _("Abort")}, tiQuestion) == CustomButtonBase;
  };
  // A settings object of version 13 cannot hold the data of a level 14 board; an equal or higher
  // version goes on to the save.
  if (savable && FSettings->Version() < app.InterfaceLevel) {
    CloseFailed("Interface Level not compatible");
    if (!ask("Inteface Level not Compatible",
             "The CNC Board has an Interface Level greater than what supported by this software so data settings "
             "will not saved.",
             "You can continue, but after download settings are to base value, or Abort download firmware "
             "procedure.\\n\\nContinue: Download without save/restore data settings.\\nAbort: Stop download firmware "
             "procedure.")) {
      Fail("Download firmware aborted by user !");
    }
    return;
  }
  if (!savable) {
    CloseFailed("data settings not saved");
    if (!ask("Unable to Get Data Settings",
             "The CNC Board is empty or not in running state so data settings are not available.",
             "To get data settings CNC Board must be in running state. You can continue, but after download settings "
             "are to base value, or Abort and try to reboot board.\\n\\nContinue: Download without save/restore data "
             "settings.\\nAbort: Stop download firmware procedure.")) {
      Fail("Download firmware aborted by user !");
    }
    return;
  }
  Working("uploading symbols");
  // Loaded before the settings are read, and loaded again after the new firmware is in, because
  // the replaced program may lay out its symbols differently.
  if (Target.LoadSymbols(QString(), true) != kTkOk) Fail("Error during CNC Board symbols uploading !");
  Pace(M.FMinimumStepTime);
  SubStep("save data settings");
  // Here the question comes before the line is closed: a refusal raises, and consent marks the
  // line red and goes on without saved settings.
  if (!FSettings->LoadFromTarget(&Target, true)) {
    if (!ask("Error during save data settings",
             "Unable to access to CNC Board data settings.\\n\\nThis could happens for two main reasons:\\n\\n- CNC is "
             "in oddy state and need to be rebooted.\\n\\n- CNC has a beta firmware and this error must be ignored.",
             "Continue: Continue without saving board data settings.\\nAbort: Stop download firmware "
             "procedure.\\n\\nPS: if problem persists try to restart the CNC Board and repeat then procedure.")) {
      Fail("Error during CNC Board data settings saving !");
    }
    CloseFailed("data settings not saved");
    return;
  }
  FSettingsSaved = true;
  const QString backup = M.FSettingsBackupFileName.trimmed();
  // The copy on disk is an extra; StepWriteData restores from the object in memory.
  if (!backup.isEmpty()) FSettings->SaveToFile(backup);
  FPrefix = _("Save CNC Board settings: ");
  CloseOk(M.FMinimumStepTime);
}

// Does not use Begin, because that would open a line even for a package with neither EtherCAT
// file. It therefore checks for a stop and sets the phase itself, and leaves opening the line to
// send.
void TFirmwareManager::TDownload::StepDownloadDatastore() {
  StopCheck();
  M.SetPhase(gwlp_DownloadDATASTORE);
  if (!FHasInfo) Fail("Update package not compatible !");
  bool shown = false;
  auto send = [&](const QString& Entry, const char* Prefix, const char* Error) {
    if (Entry.isEmpty()) return;
    shown = true;
    Open(Prefix, "downloading");
    QByteArray data;
    if (!M.ExtractPackageFile(FInfo, Entry, data)) Fail(Error);
    QByteArray payload("MS12");
    // Counts the file data alone, without the name and the separator. An entry "a.eni" of 300
    // bytes is sent as MS12, the bytes 00 00 01 2C, "a.eni", '|' and then the 300 bytes.
    AppendBigEndianSize(payload, data.size());
    payload.append(StringToWindows1252(Entry));
    payload.append('|');
    payload.append(data);
    if (!Transfer(payload)) Fail(Error);
    Phase(FPrefix + Word(_("OK"), "0000FF"), true);
  };
  const int64_t start = Clock().NowMs();
  send(FHardware.UpdateEBK, "Update EtherCAT EBK file: ", "Error during EtherCAT EBK file downloading !");
  send(FHardware.UpdateENI, "Update EtherCAT ENI file: ", "Error during EtherCAT ENI file downloading !");
  if (shown) {
    // Takes the tick from before the first file, so the minimum time applies once to both files
    // together and not to each.
    FStepTick = start;
    Pace(M.FMinimumStepTime);
  }
}

// Runs after the restart, so the settings go to the new firmware. The settings object is required
// even when nothing was saved, since the defaults are written through it too.
void TFirmwareManager::TDownload::StepWriteData() {
  Begin(dwlp_WriteData,
        FSettingsSaved ? "Write CNC Board data settings: " : "Write CNC Board default data settings: ", "writing");
  Target.UpdateApplicationInfo();
  if (!FSettings) Fail("Error during CNC Board settings writting !");
  if (!FSettingsSaved) FSettings->LoadDefaults();
  if (!FSettings->SaveToTarget(&Target)) Fail("Error during CNC Board settings writting !");
  CloseOk(M.FMinimumStepTime);
}

// Catches what the steps raise and does the clearing up after success and failure alike. The order
// of the steps matters: settings are read before the reset and written back after the restart,
// when the new program and its symbols are in place.
void TFirmwareManager::TDownload::Run() {
  M.SetPhase(dwlp_None);
  if (M.FSettingsFactory) {
    // A factory that raises is treated like one that is not set: FSettings stays null and
    // StepSaveSettings asks the operator whether to continue.
    try {
      FSettings = M.FSettingsFactory();
    } catch (...) {
      LogCaughtException(lcBoardLink, Q_FUNC_INFO);
      FSettings.reset();
    }
  }
  if (PFirmwareInfo info = M.GetInfos(M.FDownloadInfoIndex)) {
    // Works on a copy, so the steps no longer depend on the list entry. An index without an entry
    // leaves FHasInfo false, and StepCheckings reports it.
    FInfo = *info;
    FHasInfo = true;
  }
  Animation(true, -1);
  try {
    StepConnecting();
    StepCheckings();
    StepSaveSettings();

    Begin(gwlp_ResetCPU, "Reset CNC Board: ", "resetting");
    if (Target.KyronPC().Reset() != kPcOk) Fail("Error during CNC Board resetting !");
    WaitForBoard();
    CloseOk(M.FMinimumStepTime);

    Begin(gwlp_DownloadFirmware, "Update operative system: ", "downloading");
    ProgramImage(FImageFRW, "MF21", "3431", "3531", "Error during operative system downloading !",
                 "Error during operative system updating !");

    Begin(gwlp_DownloadPLD, "Update PLD: ", "downloading");
    ProgramImage(FImagePLD, "MF22", "3432", "3532", "Error during PLD downloading !", "Error during PLD updating !");

    Begin(gwlp_DownloadKyron, "Update firmware: ", "downloading");
    // Sent as it lies in the package, without the header and size that ProgramImage puts in front.
    if (!Transfer(FImageBIN)) Fail("Error during firmware downloading !");
    WaitForBoard();
    Working("uploading symbols");
    if (Target.LoadSymbols(QString(), true) != kTkOk) Fail("Error during firmware symbols uploading !");
    CloseOk(M.FMinimumStepTime);

    StepDownloadDatastore();

    Begin(dwlp_RestartCPU, "CNC Board restart: ", "restarting");
    if (Target.KyronPC().Run() != kPcOk) Fail("Error during CNC Board restarting !");
    // Uses the separate restart minimum, so the pause before the settings are written can be set
    // apart from that of the other steps.
    CloseOk(M.FMinimumRestartTime);

    StepWriteData();

    Begin(dwlp_ValidateData, "CNC Board final operations: ", "status certification");
    if (Target.SetValue(ksyt_Simple, true, TKyronArgs{TKyronArg("INTFMON.ResetAlarms")}) != kTkOk)
      Fail("Error during CNC Board status certification !");
    CloseOk(M.FMinimumStepTime);

    // A stop requested during the last step is still reported as a stop and not as a success.
    StopCheck();
    Finished(QStringLiteral("<FONT color=\"#0000FF\"><B><BLINK>"), _("Update firmware accomplished !"));
  } catch (const Exception& e) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO, "download step");
    Failed(e.Message());
  } catch (const std::exception& e) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO, "download step");
    Failed(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO, "download step");
    Failed(QString());
  }
  // Set after failures and stops as well, so this phase says that the run is over and not that it
  // succeeded. The link is still open at this point.
  M.SetPhase(dwlp_Finished);
  FImageBIN.clear();
  FImageFRW.clear();
  FImagePLD.clear();
  FSettings.reset();
  // Disconnecting and hiding the animation are guarded separately, so a raise in the first does
  // not leave the animation running.
  try {
    Target.Disconnect();
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO, "disconnecting");
  }
  try {
    Animation(false, -1);
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO, "stopping the animation");
  }
}

void TFirmwareManager::TDownload::Failed(const QString& Reason) noexcept {
  // A stop of the operator ends the steps with a raise too; its text wins over the reason.
  try {
    // An EStopped arrives with an empty reason, but the thread is marked as terminated then, so
    // the stop text is shown.
    const QString text = T.Terminated() ? _("Download firmware stopped by user !") : Reason;
    Finished(QStringLiteral("<FONT color=\"#FF0000\"><B><BLINK>"), text);
  } catch (...) {
    LogCaughtException(lcBoardLink, Q_FUNC_INFO);
  }
}

void TFirmwareManager::DownloadSequence(TThreadWrapper* Thread) {
  // A fresh object for each run, so saved settings, images and flags of an earlier download cannot
  // carry over.
  TDownload download(*this, *Thread);
  download.Run();
}
