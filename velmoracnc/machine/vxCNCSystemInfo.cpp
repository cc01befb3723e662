/*
 * Fills the identity record of the connected board and of the running program. While connected,
 * UpdateFromBoard keeps a record whose HasData is set; otherwise ReadBoardPart waits for two
 * blocks of the refresh cache and turns their values into texts. HasData is set as the last step
 * of that read, so it stands for a complete board part. The software texts are filled afterwards
 * even when the board part failed, so they are there without a connection too.
 */
#include "vxCNCSystemInfo.h"

#include "vxKyronDataMonitor.h"
#include "vxTargetKyronAccess.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>

#include <chrono>
#include <exception>
#include <thread>

namespace {

Q_LOGGING_CATEGORY(lcSystemInfo, "vx.machine.systeminfo")

// Pause between two looks at the refresh cache while the identity blocks are not read yet.
constexpr int32_t kSystemInfoPollMs = 5;

// These states end the wait in ReadBoardPart at once; any other state that is not valid counts as
// still pending and is polled again.
bool IsBlockFailure(TSymbolValueState s) {
  return s == svstError || s == svstValueNotAvailable || s == svstSymbolNotAvailable || s == svstSymbolNotAddedInList ||
         s == svstInternalConversionError;
}

// Byte fields of the board's identity are unsigned.
QString ByteText(int8_t v) { return QString::number(static_cast<uint8_t>(v)); }

}  // namespace

// The words 0x12AB0000 and 0x3F000000 give "1 / 2 / A / B / 0 / 0 / 0 / 0 / 3 / F"; the low 24
// bits of FeatureInfo2 are not used.
QString TCNCSystemInfo::OrderCodeText(uint32_t FeatureInfo1, uint32_t FeatureInfo2) {
  QStringList digits;
  for (int shift = 28; shift >= 0; shift -= 4) digits << QString::number((FeatureInfo1 >> shift) & 0xFu, 16).toUpper();
  for (int shift = 28; shift >= 24; shift -= 4) digits << QString::number((FeatureInfo2 >> shift) & 0xFu, 16).toUpper();
  return digits.join(QStringLiteral(" / "));
}

// Works without a QCoreApplication too: the file name then comes from the link to the running
// executable.
QString TCNCSystemInfo::ControlSoftwareVersionText() {
  QString file;
  if (QCoreApplication::instance() != nullptr)
    file = QCoreApplication::applicationFilePath();
  else
    file = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  QString version = QCoreApplication::applicationVersion();
  if (version.isEmpty()) version = QStringLiteral(VX_PROGRAM_VERSION);
  return QFileInfo(file).fileName() + QLatin1Char(' ') + version + QStringLiteral(" [64 Bit]");
}

bool TCNCSystemInfo::ReadBoardPart(const TCNCSystemInfoSources& Sources) {
  TKyronDataMonitor* monitor = Sources.KyronDataMonitor;
  TTargetKyronAccess* access = Sources.TargetKyronAccess;
  if (Sources.ConnectionState != cncs_Connected || monitor == nullptr || access == nullptr) return false;

  // The identity blocks join the background refresh for the wait and go back to their former switch state after it.
  const bool enabledB = monitor->EnabledBlockB();
  const bool enabledD = monitor->EnabledBlockD();
  if (!enabledB) monitor->SetEnabledBlockB(true);
  if (!enabledD) monitor->SetEnabledBlockD(true);
  bool valid = false;
  // The wait is counted in pauses: 5000 ms gives 1000 pauses and up to 1001 looks, while a limit
  // of 0 or below still gives one look.
  const int32_t polls = std::max(0, Sources.WaitLimitMs) / kSystemInfoPollMs;
  for (int32_t poll = 0;; ++poll) {
    const TSymbolValueState b = monitor->UpdateBlockB();
    const TSymbolValueState d = monitor->UpdateBlockD();
    if (IsBlockFailure(b) || IsBlockFailure(d)) break;
    if (IsValidValueState(b) && IsValidValueState(d)) {
      valid = true;
      break;
    }
    if (poll >= polls) break;  // not read within the wait: the board part fails for this call
    std::this_thread::sleep_for(std::chrono::milliseconds(kSystemInfoPollMs));
  }
  // The switches go back before the result is tested, so a failed wait restores them as well; a
  // block that was already enabled stays enabled.
  if (!enabledB) monitor->SetEnabledBlockB(false);
  if (!enabledD) monitor->SetEnabledBlockD(false);
  if (!valid) return false;

  {
    TTargetKyronLock lock(*access);
    ApplicationInfo = lock.Target().ApplicationInfo();
  }
  FirmwareVersion = QStringLiteral("%1.%2").arg(monitor->CncApplicationVersion()).arg(monitor->CncApplicationRelease());
  FirmwareVersionTag = QString::fromStdString(ApplicationInfo.Options);
  FirmwareInterfaceLevel = QString::number(monitor->CncApplicationInterfaceLevel());
  OrderCode =
      OrderCodeText(static_cast<uint32_t>(monitor->FeatureInfo1()), static_cast<uint32_t>(monitor->FeatureInfo2()));
  CustomerID = QString::number(monitor->CustomerID());
  SerialNumber = QString::number(monitor->CncSerialNumber());
  PartNumber = QString::number(monitor->CncPartNumber());
  CustomizationNumber = QString::number(monitor->CncCustomizationNumber());
  HardwareVersion = monitor->CncHardwareVersion();
  OperativeSystem = monitor->CncFirmwareOSName() + QLatin1Char('-') + ByteText(monitor->CncFirmwareOSVersion()) +
                    QLatin1Char('.') + ByteText(monitor->CncFirmwareOSMajorRelease()) + QLatin1Char('.') +
                    ByteText(monitor->CncFirmwareOSMinorRelease());
  OperativeSystemCRC = monitor->CncFirmwareOSChecksum();
  PLDVersion = ByteText(monitor->CncPldVersion()) + QLatin1Char('.') + ByteText(monitor->CncPldMajorRelease());
  HasData = true;
  return true;
}

bool TCNCSystemInfo::UpdateFromBoard(const TCNCSystemInfoSources& Sources) {
  if (Sources.ConnectionState == cncs_Connected && HasData) return true;
  bool boardRead = false;
  try {
    boardRead = ReadBoardPart(Sources);
  } catch (...) {
    LogCaughtException(lcSystemInfo, Q_FUNC_INFO, "board part");
  }
  // A read that threw midway may have left some fields filled; Init drops them and leaves HasData
  // false.
  if (!boardRead) Init();
  try {
    MachineName = Sources.MachineName;
    ControlSoftwareVersion = ControlSoftwareVersionText();
    CoreVersion = Sources.CoreVersion ? Sources.CoreVersion() : QString();
  } catch (...) {
    LogCaughtException(lcSystemInfo, Q_FUNC_INFO, "software part");
    // This clears the board part too, so HasData is false and the next call reads the board again.
    Init();
  }
  return HasData;
}
