// Identity of the connected board and of the software: firmware and interface versions, order code, customer, serial
// and part numbers, hardware, operating system and PLD versions, plus the machine name and the versions of the
// program, the G-code library and the remote API.
//
// The CNC manager keeps one record: it clears it on every connection-state change and refreshes it on every tick of
// the user interface; the board part is read once per connection. Main thread.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

#include "vxTargetKyronTypes.h"

class TKyronDataMonitor;
class TTargetKyronAccess;

// Version of the remote API that the program serves.
inline constexpr const char* kAPIServerVersion = "1.5.3";
// Longest wait of UpdateFromBoard for the board blocks to be read for the first time.
constexpr int32_t kSystemInfoWaitLimitMs = 5000;

// What UpdateFromBoard reads.
struct TCNCSystemInfoSources {
  TConnectionState ConnectionState = cncs_Disconnected;
  TKyronDataMonitor* KyronDataMonitor = nullptr;
  TTargetKyronAccess* TargetKyronAccess = nullptr;
  QString MachineName;
  // Version text of the G-code library; empty when unknown.
  std::function<QString()> CoreVersion;
  int32_t WaitLimitMs = kSystemInfoWaitLimitMs;
};

class TCNCSystemInfo {
 public:
  bool HasData = false;  // the board part was read since the last clearing
  TApplicationInfo ApplicationInfo;
  QString MachineName;
  QString ControlSoftwareVersion;  // program file name, its version and " [64 Bit]"
  QString CoreVersion;
  QString APIServerVersion = QString::fromLatin1(kAPIServerVersion);
  QString FirmwareVersion;  // "%d.%d" of the board application's version and release
  QString FirmwareVersionTag;
  QString FirmwareInterfaceLevel;
  QString OrderCode;  // ten hexadecimal digits joined by " / "
  QString CustomerID;
  QString SerialNumber;
  QString PartNumber;
  QString CustomizationNumber;
  QString HardwareVersion;
  QString OperativeSystem;  // name "-" version "." major "." minor
  QString OperativeSystemCRC;
  QString PLDVersion;  // "%d.%d" of the PLD version and major release

  // Board part empty, every text empty except the remote API's version.
  void Init() { *this = TCNCSystemInfo(); }
  void Assign(const TCNCSystemInfo& Source) { *this = Source; }

  // Reads the board part once per connection (not again while HasData), waiting at most Sources.WaitLimitMs for the
  // board's identity blocks, then the software part. A board part that cannot be read clears the whole record. Answers
  // HasData.
  bool UpdateFromBoard(const TCNCSystemInfoSources& Sources);

  // The order code of the board's two feature words: the eight hexadecimal digits of FeatureInfo1 from the highest,
  // then the two highest of FeatureInfo2, joined by " / ".
  static QString OrderCodeText(uint32_t FeatureInfo1, uint32_t FeatureInfo2);
  // Program file name, a blank, its version, then " [64 Bit]".
  static QString ControlSoftwareVersionText();

 private:
  bool ReadBoardPart(const TCNCSystemInfoSources& Sources);
};
