// The modal " Change Board IP" window: finds the motion boards that answer on one local network adapter over the
// board configuration protocol (UDP), shows a board's identity and network settings, and writes its address, netmask,
// gateway and socket ports back; with /cfbdi it can force a board known by its serial number to the default address.
// It speaks to the boards only through its own UDP socket, never the TCP board link. Main thread only; the socket's
// reads arrive as queued events on the main thread, so the fields need no lock.
#pragma once

#include "vxKyronDiscoveryProtocol.h"
#include "vxNetUtils.h"

#include <QDialog>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QUdpSocket;
class QWidget;
class IMachineConnectionLink;
class IMachineSettingsLink;
class IMachineStateLink;

class TConfiguratorView final : public QDialog {
  Q_OBJECT
 public:
  // The answer window: it closes this long after the search began or the last answer was accepted.
  static constexpr int64_t kAnswerWindowMs = 5000;

  explicit TConfiguratorView(IMachineSettingsLink& MachineSettings, QWidget* Parent = nullptr);
  ~TConfiguratorView() override;

  bool TouchKeyboardVisible() const { return FTouchKeyboardVisible; }
  void SetTouchKeyboardVisible(bool Value) { FTouchKeyboardVisible = Value; }

  // The handlers, as the buttons, lists and timer call them. SearchClick(false) is the search that Write and Force
  // start, without the hint.
  void SearchClick(bool ByButton = true);
  void WriteClick();
  void ForceClick();
  // Force with the serial number already asked (steps after the input box).
  void ForceSerialNumber(int32_t SerialNumber);
  void NetworkAdaptersClick();
  void KyronListClick();
  // Checks the answer window against the program clock; closes it when its time is up.
  void SearchTimerTimer();

  // State for the opener and tests.
  bool Searching() const { return FUDPReadEnabled; }
  const std::vector<TKyronInfo>& Boards() const { return FKyronList; }
  const TKyronInfo* GetSelectedKyronInfo() const;
  QString BindingIP() const { return FBindingIP; }
  int32_t SerialNumber() const { return FSerialNumber; }
  int64_t AnswerWindowEndMs() const { return FWindowEndMs; }

 protected:
  void showEvent(QShowEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  void UDPServerUDPRead();
  void TakeDatagram(const QByteArray& Datagram);
  // The address of the adapter chosen in the list; 0.0.0.0 when none is listed or chosen.
  QString SelectedAdapterIP() const;
  bool Bind(const QString& Address);
  void Send(const QByteArray& Request);
  void WriteKyronInfo(const TKyronInfo& Info);
  void OpenAnswerWindow();
  void ClearKyronList();
  void UpdateNetworkAdapters();
  void UpdateObjects();
  void EditExit(QLineEdit* Edit);
  void LogSearchMessage(const QString& Text);
  TKyronInfo* SelectedKyronInfo();
  void BuildTouchKeyboard();

  IMachineSettingsLink& FMachineSettings;
  QString FBindingIP;
  bool FInUpdate = false;
  TNetworkAdapterArray FNetworkAdapters;
  std::vector<TKyronInfo> FKyronList;
  int32_t FSerialNumber = 0;
  int32_t FSerialNumberSelected = 0;
  bool FTouchKeyboardVisible = false;
  bool FUDPReadEnabled = false;
  int64_t FWindowEndMs = 0;
  std::unique_ptr<QUdpSocket> FUDPServer;
  QTimer FSearchTimer;

  QTreeWidget* NetworkAdapters = nullptr;
  QLabel* KyronListLabel = nullptr;
  QListWidget* KyronList = nullptr;
  QLabel* DeviceDataLabel = nullptr;
  QWidget* DeviceDataPanel = nullptr;
  QLabel* MACValue = nullptr;
  QLabel* SerialNumberValue = nullptr;
  QLabel* FirmwareValue = nullptr;
  QLineEdit* IPAddressEdit = nullptr;
  QLineEdit* NetmaskEdit = nullptr;
  QLineEdit* GatewayEdit = nullptr;
  std::vector<QLineEdit*> SocketEdits;
  QLabel* DirectSerialNumberSearchLabel = nullptr;
  QLineEdit* DirectSerialNumberSearch = nullptr;
  QPushButton* ForceButton = nullptr;
  QPushButton* Search = nullptr;
  QPushButton* Write = nullptr;
  QWidget* TouchKeyboardArea = nullptr;
};

// The opener of the main window's Change Board IP action and of the program settings' Change IP button: refused while
// the board runs a job, a jog or a homing; an open connection is closed after the operator agrees; then the window
// is shown modally. True when the window was shown.
bool OpenChangeBoardIP(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                       IMachineConnectionLink& MachineConnection, QWidget* Parent = nullptr);
