/*
 * Finds CNC boards by UDP broadcast through a chosen network adapter, lists those that answer and
 * sends edited addresses back to the selected one. Requests go out through Send; answers arrive in
 * UDPServerUDPRead and count only while the answer window is open, which each accepted answer
 * renews and the timer closes. FKyronList holds the data: leaving an edit changes it there, and
 * UpdateObjects redraws the controls from it. FInUpdate is set during such redraws so that the
 * handlers they trigger do nothing. A board's data is sent only by Write and Force, and both start
 * a new search afterwards.
 */
#include "vxConfiguratorView.h"

#include "vxBoardAddressChange.h"
#include "vxCNCLogManager.h"
#include "vxCNCManagerRoles.h"
#include "vxDialogUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxModuleInfo.h"
#include "vxTimeUtils.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkDatagram>
#include <QPushButton>
#include <QTreeWidget>
#include <QUdpSocket>
#include <QVBoxLayout>

namespace {

constexpr int kWindowWidth = 459, kWindowHeight = 505;
// The growth is 6 pixels more than the keypad's height, which covers the layout's spacing of 4
// above it.
constexpr int kTouchKeyboardGrowth = 236, kTouchKeyboardHeight = 230;
// The window is checked against the program clock this often.
constexpr int kSearchTimerPollMs = 50;
// Entry 0 and the entries above 4 have no edit, so they keep the values the board answered with.
constexpr int kSocketEditCount = 4;  // Socket 1..4: entries 1..4 of the board's socket ports

// The board that Force writes: the default address with the ports a new board has.
constexpr TKyronInfo::TAddress kForceIP{192, 168, 0, 253};
constexpr TKyronInfo::TAddress kForceNetmask{255, 255, 255, 0};
// Entry 0 is not shown, so 5001 and 5002 appear as Socket 1 and Socket 2.
constexpr std::array<int32_t, TKyronInfo::kSocketCount> kForceSockets{0, 5001, 5002, 0, 0, 0, 0, 0};

// Enabled edits and lists show the window colour, disabled ones the button face.
void Paint(QWidget* Widget, bool Enabled) {
  Widget->setEnabled(Enabled);
  QPalette palette = Widget->palette();
  // Without a colour group, setColor changes the role in all groups, so the colour set here also
  // holds while the widget is disabled.
  palette.setColor(QPalette::Base, Enabled ? QColor(Qt::white) : QApplication::palette().color(QPalette::Button));
  Widget->setPalette(palette);
}

// An IPv4 address the board may take: not 0, 127 or 255 first, not 0 or 255 last.
bool BoardAddressAllowed(const TKyronInfo::TAddress& A) {
  return A[0] != 0 && A[0] != 127 && A[0] != 255 && A[3] != 0 && A[3] != 255;
}

}  // namespace

// Builds the window and lists the adapters but sends nothing and opens no port; that waits for a
// search or for Force.
TConfiguratorView::TConfiguratorView(IMachineSettingsLink& MachineSettings, QWidget* Parent)
    : QDialog(Parent), FMachineSettings(MachineSettings) {
  setObjectName(QStringLiteral("ConfiguratorView"));
  setWindowTitle(QLatin1Char(' ') + _("Change Board IP"));
  setFixedSize(kWindowWidth, kWindowHeight);

  auto label = [](const char* Name, const QString& Caption, QWidget* Parent) {
    auto* l = new QLabel(Caption, Parent);
    l->setObjectName(QLatin1String(Name));
    return l;
  };
  auto edit = [this](const char* Name, QWidget* Parent) {
    auto* e = new QLineEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    // All edits share one handler, and the captured pointer tells EditExit which value to store.
    connect(e, &QLineEdit::editingFinished, this, [this, e]() { EditExit(e); });
    return e;
  };
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(4);

  layout->addWidget(label("Label1", _("Network Adapters [ IPv4 ]"), this));
  NetworkAdapters = new QTreeWidget(this);
  NetworkAdapters->setObjectName(QStringLiteral("NetworkAdapters"));
  NetworkAdapters->setColumnCount(3);
  NetworkAdapters->setHeaderHidden(true);
  NetworkAdapters->setRootIsDecorated(false);
  NetworkAdapters->setColumnWidth(0, 85);
  NetworkAdapters->setColumnWidth(1, 85);
  NetworkAdapters->setColumnWidth(2, 400);
  NetworkAdapters->setFixedHeight(72);
  connect(NetworkAdapters, &QTreeWidget::itemSelectionChanged, this, &TConfiguratorView::NetworkAdaptersClick);
  layout->addWidget(NetworkAdapters);

  KyronListLabel = label("KyronListLabel", _("CNC Board List"), this);
  layout->addWidget(KyronListLabel);
  KyronList = new QListWidget(this);
  KyronList->setObjectName(QStringLiteral("KyronList"));
  KyronList->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  KyronList->setFixedHeight(84);
  connect(KyronList, &QListWidget::itemSelectionChanged, this, &TConfiguratorView::KyronListClick);
  layout->addWidget(KyronList);

  DeviceDataLabel = label("DeviceDataLabel", _("CNC Board Data"), this);
  layout->addWidget(DeviceDataLabel);
  DeviceDataPanel = new QWidget(this);
  DeviceDataPanel->setObjectName(QStringLiteral("DeviceDataPanel"));
  auto* grid = new QGridLayout(DeviceDataPanel);
  grid->setContentsMargins(8, 4, 8, 4);
  grid->setVerticalSpacing(3);
  QFont bold = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  bold.setBold(true);
  int row = 0;
  // Adds a row that is only displayed; the label and its value share the row, and row++ then moves
  // on to the next.
  auto value = [&](const char* LabelName, const char* Caption, const char* ValueName) {
    grid->addWidget(label(LabelName, _(Caption), DeviceDataPanel), row, 0);
    auto* v = label(ValueName, QString(), DeviceDataPanel);
    grid->addWidget(v, row++, 1, 1, 3);
    return v;
  };
  MACValue = value("MACLabel", "MAC Address", "MACValue");
  MACValue->setFont(bold);
  SerialNumberValue = value("SerialNumberLabel", "Serial Number", "SerialNumberValue");
  FirmwareValue = value("FirmwareLabel", "RTOS Version", "FirmwareValue");
  // Does not advance the row, since an address and a socket stand side by side. The caller steps
  // to the next row after placing both.
  auto editRow = [&](const char* LabelName, const char* Caption, const char* EditName, int Column) {
    grid->addWidget(label(LabelName, _(Caption), DeviceDataPanel), row, Column);
    QLineEdit* e = edit(EditName, DeviceDataPanel);
    grid->addWidget(e, row, Column + 1);
    return e;
  };
  IPAddressEdit = editRow("IPAddressLabel", "IP Address", "IPAddressEdit", 0);
  // The order of these calls is the socket number: position i in SocketEdits stands for entry i +
  // 1 of the board's ports, in EditExit as in UpdateObjects.
  SocketEdits.push_back(editRow("Socket1Label", "Socket 1", "Socket1Edit", 2));
  ++row;
  NetmaskEdit = editRow("NetmaskLabel", "Netmask", "NetmaskEdit", 0);
  SocketEdits.push_back(editRow("Socket2Label", "Socket 2", "Socket2Edit", 2));
  ++row;
  GatewayEdit = editRow("GatewayLabel", "Gateway", "GatewayEdit", 0);
  SocketEdits.push_back(editRow("Socket3Label", "Socket 3", "Socket3Edit", 2));
  ++row;
  SocketEdits.push_back(editRow("Socket4Label", "Socket 4", "Socket4Edit", 2));
  ++row;
  grid->setColumnStretch(1, 3);
  grid->setColumnStretch(3, 2);
  layout->addWidget(DeviceDataPanel);

  DirectSerialNumberSearchLabel =
      label("DirectSerialNumberSearchLabel", _("Direct CNC Board Serial Number Search"), this);
  layout->addWidget(DirectSerialNumberSearchLabel);
  DirectSerialNumberSearch = edit("DirectSerialNumberSearch", this);
  DirectSerialNumberSearch->setToolTip(_("For Direct Search Enter a Serial Number"));
  layout->addWidget(DirectSerialNumberSearch);
  layout->addStretch(1);

  auto* buttons = new QHBoxLayout();
  auto button = [this](const char* Name, const char* Caption) {
    auto* b = new QPushButton(_(Caption), this);
    b->setObjectName(QLatin1String(Name));
    // In a QDialog, buttons are auto-default unless told otherwise, and Enter in an edit could
    // then press one.
    b->setAutoDefault(false);
    return b;
  };
  ForceButton = button("ForceButton", "Force");
  Search = button("Search", "Search");
  Write = button("Write", "Write");
  ForceButton->setVisible(CmdLine().CanForceBoardDefaultIp);
  buttons->addWidget(ForceButton);
  buttons->addStretch(1);
  buttons->addWidget(Search);
  buttons->addWidget(Write);
  layout->addLayout(buttons);
  connect(ForceButton, &QPushButton::clicked, this, &TConfiguratorView::ForceClick);
  // True marks a press by the user, which brings up the message about adapters; the searches after
  // Write and Force pass false and skip it.
  connect(Search, &QPushButton::clicked, this, [this]() { SearchClick(true); });
  connect(Write, &QPushButton::clicked, this, &TConfiguratorView::WriteClick);

  TouchKeyboardArea = new QWidget(this);
  TouchKeyboardArea->setObjectName(QStringLiteral("TouchKeyboardArea"));
  TouchKeyboardArea->hide();
  layout->addWidget(TouchKeyboardArea);

  // The socket stays inactive until the first search.
  FUDPServer = std::make_unique<QUdpSocket>();
  // One socket serves the whole life of the window. Bind aborts and rebinds it, so this connection
  // is made once.
  connect(FUDPServer.get(), &QUdpSocket::readyRead, this, &TConfiguratorView::UDPServerUDPRead);
  FSearchTimer.setInterval(kSearchTimerPollMs);
  connect(&FSearchTimer, &QTimer::timeout, this, &TConfiguratorView::SearchTimerTimer);

  // Selecting the first adapter would otherwise run NetworkAdaptersClick while the window is still
  // being set up.
  FInUpdate = true;
  UpdateNetworkAdapters();
  UpdateObjects();
  FInUpdate = false;
}

// Defined here, where QUdpSocket is a complete type, as deleting the socket requires.
TConfiguratorView::~TConfiguratorView() = default;

void TConfiguratorView::showEvent(QShowEvent* Event) {
  // The hidden test makes this happen on the first show only; the window has a fixed size, so it
  // must be enlarged before the keypad can fit.
  if (FTouchKeyboardVisible && TouchKeyboardArea->isHidden()) {
    setFixedSize(kWindowWidth, kWindowHeight + kTouchKeyboardGrowth);
    TouchKeyboardArea->setFixedHeight(kTouchKeyboardHeight);
    BuildTouchKeyboard();
    TouchKeyboardArea->show();
  }
  QDialog::showEvent(Event);
}

void TConfiguratorView::keyPressEvent(QKeyEvent* Event) {
  // Enter leaves an edit as Tab does (the value is taken); it never presses a button.
  if (Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) {
    // The signal leads to EditExit, which stores the value; the focus stays in the edit.
    if (auto* e = qobject_cast<QLineEdit*>(focusWidget())) emit e->editingFinished();
    return;
  }
  QDialog::keyPressEvent(Event);  // Esc closes with the cancel result
}

// A numeric keypad for touch panels: it types into the edit that has the focus.
void TConfiguratorView::BuildTouchKeyboard() {
  // The keys are created once; a second layout on the same area would be refused by Qt.
  if (!TouchKeyboardArea->children().isEmpty()) return;
  TouchKeyboardArea->setStyleSheet(
      QStringLiteral("#TouchKeyboardArea { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #808080, "
                     "stop:1 #C0C0C0); } QPushButton { font-size: 18px; min-height: 40px; }"));
  TouchKeyboardArea->setAttribute(Qt::WA_StyledBackground);
  auto* keys = new QGridLayout(TouchKeyboardArea);
  const char* const layout[4][4] = {
      {"7", "8", "9", "\u2190"}, {"4", "5", "6", ""}, {"1", "2", "3", ""}, {"0", ".", "", "\u21B5"}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      const QString key = QString::fromUtf8(layout[r][c]);
      // Empty texts are gaps in the grid and get no button.
      if (key.isEmpty()) continue;
      auto* b = new QPushButton(key, TouchKeyboardArea);
      // A key that took the focus would be the focus widget itself when clicked, and there would
      // be no edit left to type into.
      b->setFocusPolicy(Qt::NoFocus);
      keys->addWidget(b, r, c);
      // The edit is looked up at each press, so one keypad serves every edit. With the focus
      // elsewhere, or in a disabled edit, the key does nothing.
      connect(b, &QPushButton::clicked, this, [this, key]() {
        auto* e = qobject_cast<QLineEdit*>(focusWidget());
        if (!e || !e->isEnabled()) return;
        if (key == QStringLiteral("\u2190"))
          e->backspace();
        else if (key == QStringLiteral("\u21B5"))
          emit e->editingFinished();
        else
          e->insert(key);
      });
    }
}

// ---- Adapters and board list ----

void TConfiguratorView::UpdateNetworkAdapters() {
  FNetworkAdapters = GetNetworkAdapters();
  // Taken before clear() destroys the items. The selection is kept by row, not by address, so
  // after adapters come or go the same row may be another adapter.
  const int selected =
      NetworkAdapters->currentItem() ? NetworkAdapters->indexOfTopLevelItem(NetworkAdapters->currentItem()) : -1;
  NetworkAdapters->clear();
  for (const TNetworkAdapter& adapter : FNetworkAdapters)
    NetworkAdapters->addTopLevelItem(new QTreeWidgetItem(QStringList{adapter.IP, adapter.Mask, adapter.Name}));
  const int rows = NetworkAdapters->topLevelItemCount();
  if (rows == 0) return;
  // With row 3 selected and two adapters left, row 1 is chosen; with no earlier selection, the
  // first.
  const int row = selected < 0 ? 0 : std::min(selected, rows - 1);
  NetworkAdapters->setCurrentItem(NetworkAdapters->topLevelItem(row));
}

void TConfiguratorView::NetworkAdaptersClick() {
  if (FInUpdate) return;
  // The listed boards were found through the previous adapter. The socket is not rebound here: the
  // next search compares the addresses and does it.
  ClearKyronList();
  UpdateObjects();
}

void TConfiguratorView::KyronListClick() {
  if (FInUpdate) return;
  UpdateObjects();
}

void TConfiguratorView::ClearKyronList() {
  FKyronList.clear();
  // The previous value is put back rather than false, so a caller that had already set the guard
  // stays guarded.
  const bool inUpdate = std::exchange(FInUpdate, true);
  KyronList->clear();
  FInUpdate = inUpdate;
}

// Rows of the list match positions in FKyronList. During a search the widget is kept empty while
// FKyronList fills, so the row is -1 and the result is null. The pointer is valid only until
// FKyronList changes.
const TKyronInfo* TConfiguratorView::GetSelectedKyronInfo() const {
  const int row = KyronList->currentRow();
  return row >= 0 && size_t(row) < FKyronList.size() ? &FKyronList[size_t(row)] : nullptr;
}

TKyronInfo* TConfiguratorView::SelectedKyronInfo() { return const_cast<TKyronInfo*>(GetSelectedKyronInfo()); }

// ---- Search, answers, write ----

bool TConfiguratorView::Bind(const QString& Address) {
  // A bound socket must be released before it can be bound to another address.
  FUDPServer->abort();
  // The port is the window's alone: answers meant for it are never shared with another program.
  if (!FUDPServer->bind(QHostAddress(Address), kyroneth::kLocalPort, QAbstractSocket::DontShareAddress)) {
    // Read before abort(), which closes the socket and may discard the text.
    const QString error = FUDPServer->errorString();
    FUDPServer->abort();
    // Left unbound: the next search tries again.
    FBindingIP.clear();
    ShowErrorMessage(_("Error"), _("Unable to open the network port for the CNC Board search"),
                     QStringLiteral("%1:%2 - %3").arg(Address).arg(kyroneth::kLocalPort).arg(error), QString());
    return false;
  }
  // Set only after success, because SearchClick takes a matching address as proof that the socket
  // is ready.
  FBindingIP = Address;
  return true;
}

QString TConfiguratorView::SelectedAdapterIP() const {
  QTreeWidgetItem* adapter = NetworkAdapters->currentItem();
  const int row = adapter ? NetworkAdapters->indexOfTopLevelItem(adapter) : -1;
  return row >= 0 && row < FNetworkAdapters.size() ? FNetworkAdapters[row].IP : QStringLiteral("0.0.0.0");
}

// Every request is broadcast, writes included, rather than sent to the board's own address. On an
// unbound socket the request is dropped without a message.
void TConfiguratorView::Send(const QByteArray& Request) {
  if (FUDPServer->state() != QAbstractSocket::BoundState) return;
  FUDPServer->writeDatagram(Request, QHostAddress(QString::fromLatin1(kyroneth::kBroadcastAddress)),
                            kyroneth::kBoardPort);
}

// Calling this again while the window is open moves its end to a full kAnswerWindowMs from now;
// the times do not add up.
void TConfiguratorView::OpenAnswerWindow() {
  FUDPReadEnabled = true;
  FWindowEndMs = Clock().NowMs() + kAnswerWindowMs;
  FSearchTimer.start();
}

void TConfiguratorView::SearchClick(bool ByButton) {
  if (ByButton && !CmdLine().Dt) {
    const int32_t answer = ShowCustomMessage(
        _("Info About Search"), _("Select desired option:"),
        _("Search Message must be routed to the right Network Adapter that CNC Boards are connected to find them, "
          "so if, after a Search, you don't find any CNC Board you must check the power supply of the CNC Boards and "
          "the LAN cable connections or retry selecting the correct Network Adapter from the list.\n\n"
          "PS: If you are in a Virtual Machine the Network Adapter must be in BRIDGED MODE."),
        QString(), {_("Continue"), _("Abort")}, tiInformation);
    if (answer != CustomButtonBase) return;
  }
  const TKyronInfo* selected = GetSelectedKyronInfo();
  // Copied before ClearKyronList, because selected points into the list that call empties.
  // SearchTimerTimer uses the number to select the same board again; 0 means none was selected.
  FSerialNumberSelected = selected ? selected->SerialNumber : 0;
  ClearKyronList();
  const QString binding = SelectedAdapterIP();
  // The port is reopened only when the adapter's address has changed. On failure Bind has shown
  // the error, and the search ends with the list already empty.
  if (binding != FBindingIP && !Bind(binding)) {
    UpdateObjects();
    return;
  }
  OpenAnswerWindow();
  LogSearchMessage(QStringLiteral("Begin NC Boards, in the selected NET, discovering:"));
  if (FSerialNumber != 0) {
    Send(KyronTargetedFindRequest(FSerialNumber));
    // A direct search counts once: the number is reset, UpdateObjects then blanks its edit, and
    // the next search asks for all boards again.
    FSerialNumber = 0;
  } else {
    Send(KyronFindRequest());
  }
  UpdateObjects();
}

void TConfiguratorView::UDPServerUDPRead() {
  // Qt does not signal readyRead again while a datagram is left unread, so all are taken out, also
  // those that arrive after the window has closed and are dropped.
  while (FUDPServer->hasPendingDatagrams()) {
    const QNetworkDatagram datagram = FUDPServer->receiveDatagram();
    if (FUDPReadEnabled) TakeDatagram(datagram.data());
  }
}

// Only an answer that parses enters the list and renews the window. Other traffic is ignored
// silently, and a refused answer leaves just a line in the log.
void TConfiguratorView::TakeDatagram(const QByteArray& Datagram) {
  TKyronInfo info;
  QString why;
  const TKyronAnswerResult result = ParseKyronAnswer(Datagram, info, &why);
  if (result == kar_NoFrame) return;
  if (result == kar_Refused) {
    LogSearchMessage(QStringLiteral(" \u00B7 Internal Exception"));
    return;
  }
  LogSearchMessage(QStringLiteral(" \u00B7 Found NC Board:"));
  LogSearchMessage(QStringLiteral("     Serial Number    : %1").arg(info.SerialNumber));
  LogSearchMessage(QStringLiteral("     Firmware Name    : %1").arg(info.FirmwareName));
  LogSearchMessage(QStringLiteral("     Firmware Version : %1.%2.%3")
                       .arg(info.FirmwareVersion, info.FirmwareMajorRelease, info.FirmwareMinorRelease));
  LogSearchMessage(QStringLiteral("     Hardware ID      : %1").arg(info.HardwareID));
  LogSearchMessage(QStringLiteral("     IP               : %1").arg(KyronAddressText(info.IP)));
  LogSearchMessage(QStringLiteral("     Netmask          : %1").arg(KyronAddressText(info.Netmask)));
  LogSearchMessage(QStringLiteral("     Gateway          : %1").arg(KyronAddressText(info.Gateway)));
  for (int i = 0; i < TKyronInfo::kSocketCount; ++i)
    LogSearchMessage(QStringLiteral("     Socket %1         : %2").arg(i + 1).arg(info.Sockets[size_t(i)]));
  // One line a board: a later answer of the same board takes the place of the first.
  auto same = std::find_if(FKyronList.begin(), FKyronList.end(),
                           [&](const TKyronInfo& k) { return k.SerialNumber == info.SerialNumber; });
  if (same != FKyronList.end())
    *same = std::move(info);
  else
    FKyronList.push_back(std::move(info));
  // The window is still open here, so the controls stay blank; the boards found appear when
  // SearchTimerTimer closes it.
  UpdateObjects();
  // Each board found grants a full window again, so the search ends once no valid answer has come
  // for kAnswerWindowMs.
  OpenAnswerWindow();
}

void TConfiguratorView::SearchTimerTimer() {
  if (!FUDPReadEnabled || Clock().NowMs() < FWindowEndMs) return;
  FSearchTimer.stop();
  // Must come before UpdateObjects, which reads this flag to choose between the searching view and
  // the list of boards.
  FUDPReadEnabled = false;
  LogSearchMessage(QStringLiteral("End NC Boards, in the selected NET, discovering\r\n"));
  // Fills the rows that setCurrentRow needs below and selects the first one.
  UpdateObjects();
  if (FSerialNumberSelected == 0) return;
  const auto it = std::find_if(FKyronList.begin(), FKyronList.end(),
                               [&](const TKyronInfo& k) { return k.SerialNumber == FSerialNumberSelected; });
  // The board selected before did not answer this time, so the first row stays selected.
  if (it == FKyronList.end()) return;
  // Answers may arrive in another order, so the board is found by its serial number: one that was
  // in row 0 may now be in row 2. The guard holds back KyronListClick, and the single
  // UpdateObjects below fills in the data.
  const bool inUpdate = std::exchange(FInUpdate, true);
  KyronList->setCurrentRow(int(it - FKyronList.begin()));
  FInUpdate = inUpdate;
  UpdateObjects();
}

void TConfiguratorView::WriteKyronInfo(const TKyronInfo& Info) {
  OpenAnswerWindow();
  Send(KyronWriteRequest(Info));
}

// Sends the selected board's data as edited in FKyronList, without asking for confirmation.
void TConfiguratorView::WriteClick() {
  const TKyronInfo* selected = GetSelectedKyronInfo();
  if (!selected) return;
  // The write must precede the search: SearchClick empties FKyronList, and selected points into
  // it.
  WriteKyronInfo(*selected);
  // Searching again replaces the edited values with what the boards now report, and selects the
  // same board if it answers.
  SearchClick(false);
}

void TConfiguratorView::ForceClick() {
  bool ok = false;
  const QString text = QInputDialog::getText(this, _("Enter NC Board Serial Number"), _("Serial Number"),
                                             QLineEdit::Normal, QStringLiteral("0"), &ok);
  if (!ok) return;
  // Text that is no number, or one beyond 32 bits, fails here. The proposed 0 is refused below, so
  // confirming the box unchanged sends nothing.
  const int32_t serial = text.trimmed().toInt(&ok);
  if (!ok || serial <= 0) return;
  ForceSerialNumber(serial);
}

// Builds the board's data from the serial number alone, without needing an answer from it. Fields
// not assigned here, such as the gateway, keep the defaults of TKyronInfo.
void TConfiguratorView::ForceSerialNumber(int32_t SerialNumber) {
  if (SerialNumber <= 0) return;
  TKyronInfo info;
  info.ProtocolVersion = kyroneth::kProtocolVersion;
  info.MAC = KyronMACOfSerial(SerialNumber);
  info.SerialNumber = SerialNumber;
  info.IP = kForceIP;
  info.Netmask = kForceNetmask;
  info.Sockets = kForceSockets;
  // Force may come before any search: the socket is bound first, as a search does.
  if (FBindingIP.isEmpty() && !Bind(SelectedAdapterIP())) return;
  // Sent before the search below, so the search already asks for boards after the forced address
  // has gone out.
  WriteKyronInfo(info);
  SearchClick(false);
}

// ---- Editing ----

void TConfiguratorView::EditExit(QLineEdit* Edit) {
  // Disabling an edit that has the focus moves the focus away, which can emit editingFinished in
  // the middle of a redraw; that must not store anything.
  if (FInUpdate) return;
  FInUpdate = true;
  const QString text = Edit->text().trimmed();
  if (Edit == DirectSerialNumberSearch) {
    bool ok = false;
    const int32_t serial = text.toInt(&ok);
    // Empty text does not parse, so the earlier number stays and is shown again; typing 0 clears
    // it.
    if (ok) FSerialNumber = serial;
  } else if (TKyronInfo* info = SelectedKyronInfo()) {
    // Parsed into a local first, so a text that is no address leaves the board's value as it was.
    TKyronInfo::TAddress address{};
    if (Edit == IPAddressEdit) {
      if (ParseKyronAddress(text, address) && BoardAddressAllowed(address)) info->IP = address;
    } else if (Edit == NetmaskEdit) {
      if (ParseKyronAddress(text, address)) info->Netmask = address;
    } else if (Edit == GatewayEdit) {
      if (ParseKyronAddress(text, address)) info->Gateway = address;
    } else {
      const auto socket = std::find(SocketEdits.begin(), SocketEdits.end(), Edit);
      bool ok = false;
      const int port = text.toInt(&ok);
      // 0 is accepted as a port. The edit's position plus one is the entry: Socket 2 is at
      // position 1 and sets Sockets[2].
      if (socket != SocketEdits.end() && ok && port >= 0 && port <= 65535)
        info->Sockets[size_t(socket - SocketEdits.begin()) + 1] = port;
    }
  }
  FInUpdate = false;
  UpdateObjects();  // every edit shows the stored value again
}

// ---- View ----

void TConfiguratorView::UpdateObjects() {
  // clear(), addItems() and setCurrentRow() below emit selection changes, which would call this
  // method again through KyronListClick.
  const bool inUpdate = std::exchange(FInUpdate, true);
  const bool searching = FUDPReadEnabled;
  std::vector<QLineEdit*> boardEdits{IPAddressEdit, NetmaskEdit, GatewayEdit};
  boardEdits.insert(boardEdits.end(), SocketEdits.begin(), SocketEdits.end());
  const auto dataLabels = DeviceDataPanel->findChildren<QLabel*>();
  // Boards already found are hidden while the search runs. Only the widgets are emptied;
  // FKyronList keeps its entries.
  if (FKyronList.empty() || searching) {
    KyronList->clear();
    Paint(KyronList, false);
    KyronListLabel->setEnabled(false);
    DeviceDataLabel->setEnabled(false);
    DeviceDataPanel->setEnabled(false);
    for (QLabel* l : dataLabels) l->setEnabled(false);
    MACValue->clear();
    SerialNumberValue->clear();
    FirmwareValue->clear();
    for (QLineEdit* e : boardEdits) {
      e->clear();
      Paint(e, false);
    }
    Write->setEnabled(false);
  } else {
    // Read before the list may be refilled, which loses the current row.
    const int selected = KyronList->currentRow();
    QStringList lines;
    for (const TKyronInfo& info : FKyronList) lines << KyronListLine(info);
    QStringList shown;
    for (int i = 0; i < KyronList->count(); ++i) shown << KyronList->item(i)->text();
    // The rows are rebuilt only when a text has changed, for instance after an address was edited,
    // so other redraws leave the list alone.
    if (shown != lines) {
      KyronList->clear();
      KyronList->addItems(lines);
    }
    // Without a usable earlier row the first is taken. FKyronList is not empty in this branch, so
    // the row is a valid index just below.
    KyronList->setCurrentRow(selected >= 0 && selected < KyronList->count() ? selected : 0);
    Paint(KyronList, true);
    KyronListLabel->setEnabled(true);
    DeviceDataLabel->setEnabled(true);
    DeviceDataPanel->setEnabled(true);
    // A child disabled explicitly stays disabled when its parent is enabled again, so each label
    // has to be switched back on.
    for (QLabel* l : dataLabels) l->setEnabled(true);
    const TKyronInfo& info = FKyronList[size_t(KyronList->currentRow())];
    MACValue->setText(KyronMACText(info));
    SerialNumberValue->setText(QString::number(info.SerialNumber));
    FirmwareValue->setText(info.FirmwareName + QLatin1Char('-') + info.FirmwareVersion + QLatin1Char('.') +
                           info.FirmwareMajorRelease + QLatin1Char('.') + info.FirmwareMinorRelease);
    IPAddressEdit->setText(KyronAddressText(info.IP));
    NetmaskEdit->setText(KyronAddressText(info.Netmask));
    Paint(IPAddressEdit, true);
    Paint(NetmaskEdit, true);
    // Gateway and sockets are shown to everyone but changed only with the development-team options.
    GatewayEdit->setText(KyronAddressText(info.Gateway));
    Paint(GatewayEdit, CmdLine().Dt);
    for (int i = 0; i < kSocketEditCount; ++i) {
      SocketEdits[size_t(i)]->setText(QString::number(info.Sockets[size_t(i) + 1]));
      Paint(SocketEdits[size_t(i)], CmdLine().Dt);
    }
    Write->setEnabled(true);
  }
  // Comes after the branches above and overrides them for the length of a search, so no second
  // search or write can be started from the buttons. The adapter list stays enabled.
  if (searching) {
    Paint(KyronList, false);
    DeviceDataPanel->setEnabled(false);
    DirectSerialNumberSearchLabel->setEnabled(false);
    Paint(DirectSerialNumberSearch, false);
    Search->setEnabled(false);
    Write->setEnabled(false);
    setCursor(Qt::WaitCursor);
  } else {
    DirectSerialNumberSearchLabel->setEnabled(true);
    Paint(DirectSerialNumberSearch, true);
    // Search does not depend on the list, since it is the way to fill it.
    Search->setEnabled(true);
    unsetCursor();
  }
  DirectSerialNumberSearch->setText(FSerialNumber == 0 ? QString() : QString::number(FSerialNumber));
  // Restores the caller's value: the constructor calls this with the guard set and needs it to
  // stay set.
  FInUpdate = inUpdate;
}

void TConfiguratorView::LogSearchMessage(const QString& Text) {
  // Search lines are written only when the command line asks for them, and only if the link
  // provides a log manager.
  if (!CmdLine().LogBoardSearch) return;
  if (TCNCLogManager* log = FMachineSettings.CNCLogManager()) log->Add(Text);
}

// True means that the dialog was shown, not that an address was changed, since the result of
// exec() is not used. False means that the preparation did not report bacs_Ready and no dialog
// appeared.
bool OpenChangeBoardIP(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                       IMachineConnectionLink& MachineConnection, QWidget* Parent) {
  if (PrepareBoardAddressChange(MachineState, MachineConnection) != bacs_Ready) return false;
  TConfiguratorView view(MachineSettings, Parent);
  view.exec();
  return true;
}
