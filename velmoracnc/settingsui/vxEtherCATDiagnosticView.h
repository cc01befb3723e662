// The EtherCAT monitor window: the state of the field bus that the motion board drives (network state, lost frames,
// active and expected slaves) and one row per slave. A worker reads the board's EC_MAIN and EC_FUN symbols once,
// holding the board lock for the whole sequence; the main thread shows the result once the worker has published it.
// Laid out for a touch panel: no border, 1366 x 768, closed by a large exit image. It writes nothing.
#pragma once

#include "vxKyronSymbolsTypes.h"
#include "vxSysUtils.h"

#include <QDialog>
#include <QTimer>

#include <cstdint>
#include <memory>

class QLabel;
class QTableWidget;
class QWidget;
class IMachineStateLink;
class THTMLStaticText;
class TThreadWrapper;

// The field bus as read from the board. Entry i (from 0) of an array belongs to slave position i + 1.
struct TEtherCATDiagnisticData {
  int8_t NetState = 0;
  int32_t LostFramesCnt = 0;
  int16_t ActiveSlavesNum = 0;
  int16_t ExpectedSlavesNum = 0;
  int32_t AcquiredSlaves = 0;  // the larger of the two counts: the rows shown
  Kyrel_LONG_DynArray aSlaveStatus;
  Kyrel_LONG_DynArray aSlaveVendorId;
  Kyrel_LONG_DynArray aSlaveProductCode;
  Kyrel_LONG_DynArray aSlaveSerialNumber;
  Kyrel_BYTE_DynArray aSlavePortsStatus;
  Kyrel_LONG_DynArray aSlavePhyAdd;

  void Init() { *this = TEtherCATDiagnisticData(); }
};

enum TEtherCATDiagnosticPhase { ecdp_None, ecdp_Acquiring, ecdp_Acquired, ecdp_Done, ecdp_Error };

// "Operational (0x08)": the text of the network state's low four bits and the state in two hexadecimal digits;
// Known is false for a state outside the table ("Unknown (0x..)").
QString EtherCATNetStateText(int8_t NetState, bool* Known = nullptr);
// The state text of a slave status word's low byte ("Operational", "Safe Operational", ... "Unknown").
QString EtherCATSlaveStateText(int32_t Status);
// The port text of a port status byte ("Ports 0 and 1 connected", ... "Ports not connected properly").
QString EtherCATPortsText(uint8_t Ports);

class TEtherCATDiagnosticView final : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kPhaseTimerMs = 100;
  // Grid rows: two header rows, then one row per slave.
  static constexpr int kHeaderRows = 2;

  explicit TEtherCATDiagnosticView(IMachineStateLink& MachineState, QWidget* Parent = nullptr);
  // Waits for a worker that still reads.
  ~TEtherCATDiagnosticView() override;

  TEtherCATDiagnosticPhase GetPhase() const;
  // The data, for the main thread once the phase has reached ecdp_Done.
  const TEtherCATDiagnisticData& Data() const { return FData; }
  bool PhaseTimerActive() const { return FPhaseTimer.isActive(); }
  QTableWidget* Grid() const { return InfoGrid; }
  QString NetworkStateText() const;
  // The message shown instead of the grid (its text as written).
  QString InfoMessageText() const;
  bool GridShown() const;
  void ScrollUp();
  void ScrollDown();

 private:
  void PhaseTimerTimer();
  void SetPhase(TEtherCATDiagnosticPhase Phase);
  void StartAcquiring();
  void StopAcquiring();
  void AcquireEtherCATData();
  void ShowEtherCATData();
  void UpdateObjects();
  void SetScrollImage(QLabel* Image, int Index);
  void ShowMessage(const QString& Message, bool Error);
  bool eventFilter(QObject* Object, QEvent* Event) override;

  IMachineStateLink& FMachineState;
  std::unique_ptr<TThreadWrapper> FAcquiringThread;
  TEtherCATDiagnisticData FData;
  bool FInUpdate = false;
  TEtherCATDiagnosticPhase FPhase = ecdp_None;
  mutable TSmartCriticalSection FPhaseLock;
  QTimer FPhaseTimer;

  QLabel* NetworkState = nullptr;
  QLabel* ActiveSlaves = nullptr;
  QLabel* LostFrames = nullptr;
  QLabel* ExpectedSlaves = nullptr;
  QWidget* InfoMessagePanel = nullptr;
  THTMLStaticText* InfoMessage = nullptr;
  QTableWidget* InfoGrid = nullptr;
  QLabel* ScrollToUp = nullptr;
  QLabel* ScrollToDown = nullptr;
  QLabel* ExitImage = nullptr;
  int FScrollIndexUp = -1;
  int FScrollIndexDown = -1;
};
