/*
 * Reads the EtherCAT network state and the slave list from the board once, on a worker thread, and
 * shows them as a table or as a message. The phase, guarded by a lock, is the only signal between
 * the threads: the timer moves it from None to Acquiring and starts the worker, the worker ends it
 * with Acquired or Error, and the timer turns Acquired into Done after which the table is filled.
 * FData has no lock of its own; it belongs to the worker while acquiring and to the main thread
 * afterwards. UpdateObjects derives all that is visible from the phase, and the arrows move the
 * current row of the table.
 */
#include "vxEtherCATDiagnosticView.h"

#include "vxCNCManagerRoles.h"
#include "vxExceptionUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxHTMLStaticText.h"
#include "vxTThreadWrapper.h"
#include "vxTargetKyron.h"
#include "vxTargetKyronAccess.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace {

Q_LOGGING_CATEGORY(lcEtherCAT, "velmoracnc.settingsui.ethercat")

constexpr int kMonitorWidth = 1366, kMonitorHeight = 768;
constexpr int kHeaderPanelHeight = 116, kControlPanelWidth = 36, kImageSize = 36;
// The initial row count only holds until the number of slaves is known.
constexpr int kColumnCount = 9, kInitialRowCount = 100, kRowHeight = 40;
// Pictures of the scroll images: up disabled, up enabled, down disabled, down enabled.
enum TScrollPicture { spUpDisabled = 0, spUpEnabled = 1, spDownDisabled = 2, spDownEnabled = 3 };

// Opening and closing markup put around a translated message, which is itself inserted as markup.
constexpr const char* kMessageOpening = "<P align=\"center\"><FONT  size=\"22\"  face=\"Roboto Condensed\">";
constexpr const char* kErrorOpening =
    "<P align=\"center\"><FONT  color=\"#FF0000\" size=\"22\"  face=\"Roboto Condensed\">";
constexpr const char* kMessageClosing = "</FONT></P>";

// The board symbols, read in this order.
constexpr char kNetState[] = "EC_MAIN.NetState";
// Each symbol constant is used twice, to ask the board and to name the value in the log when its
// read fails.
constexpr char kLostFramesCnt[] = "EC_MAIN.LostFramesCnt";
constexpr char kActiveSlavesNum[] = "EC_MAIN.ActiveSlavesNum";
constexpr char kExpectedSlavesNum[] = "EC_MAIN.ExpectedSlavesNum";
// The status array is asked by its bare name, as the board firmware publishes it.
constexpr char kSlaveStatus[] = "aSlaveStatus";
constexpr char kSlaveVendorId[] = "EC_FUN.aSlaveVendorId";
constexpr char kSlaveProductCode[] = "EC_FUN.aSlaveProductCode";
constexpr char kSlaveSerialNumber[] = "EC_FUN.aSlaveSerialNumber";
constexpr char kSlavePortsStatus[] = "EC_FUN.aSlavePortsStatus";
constexpr char kSlavePhyAdd[] = "EC_FUN.aSlavePhyAdd";

// One text for two values of the low four bits; a state with a single value repeats it, as 8 does.
struct TNetStateName {
  std::array<int, 2> LowNibbles;
  const char* Text;
};
// The texts end in an open "(0x" because EtherCATNetStateText appends the byte in hex and the
// closing bracket.
constexpr TNetStateName kNetStateNames[] = {
    {{1, 3}, "Init (0x"}, {{2, 6}, "PreOp (0x"}, {{4, 12}, "SafeOp (0x"}, {{8, 8}, "Operational (0x"}};

struct TCodeText {
  int Code;
  const char* Text;
};
// Compared with the whole low byte of a slave's status word.
constexpr TCodeText kSlaveStates[] = {
    {1, "Init"}, {2, "Pre Operational"}, {3, "Boot"}, {4, "Safe Operational"}, {8, "Operational"}};
// The entries follow two bits per port, port 0 lowest, with 10 for connected and 01 for not: 0x66
// is 01 10 01 10, so ports 0 and 2. Every entry has port 0 connected; other codes get the fallback
// text.
constexpr TCodeText kPortTexts[] = {{0x56, "Only Port 0 connected"},   {0x5A, "Ports 0 and 1 connected"},
                                    {0x66, "Ports 0 and 2 connected"}, {0x6A, "Ports 0, 1, 2 connected"},
                                    {0x96, "Ports 0 and 3 connected"}, {0x9A, "Ports 0, 1, 3 connected"},
                                    {0xA6, "Ports 0, 2, 3 connected"}, {0xAA, "All ports connected"}};

// N is deduced from the table, so entries can be added without keeping a count. Other is returned
// when no code matches.
template <size_t N>
const char* TextOf(const TCodeText (&Table)[N], int Code, const char* Other) {
  for (const TCodeText& t : Table)
    if (t.Code == Code) return t.Text;
  return Other;
}

// Digits is a minimum width, not a limit: 10 with 4 digits gives "000A", while a longer value is
// not cut. Callers add "0x" themselves, as the upper-casing would turn the x into X.
QString Hex(uint32_t Value, int Digits) {
  return QStringLiteral("%1").arg(Value, Digits, 16, QLatin1Char('0')).toUpper();
}

// The scroll arrows and the exit mark, drawn rather than shipped as files.
QPixmap ScrollPicture(int Index) {
  QPixmap pixmap(kImageSize, kImageSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // One index carries both direction and state, so a single number tells whether the picture has
  // to change.
  const bool enabled = Index == spUpEnabled || Index == spDownEnabled;
  const bool up = Index == spUpDisabled || Index == spUpEnabled;
  p.setBrush(enabled ? QColor(0x30, 0x30, 0x30) : QColor(0xC8, 0xC8, 0xC8));
  p.setPen(Qt::NoPen);
  QPainterPath arrow;
  if (up) {
    arrow.moveTo(18, 8);
    arrow.lineTo(31, 26);
    arrow.lineTo(5, 26);
  } else {
    // The up arrow mirrored in the 36 pixel square: each y becomes 36 - y, so 8 turns into 28 and
    // 26 into 10.
    arrow.moveTo(18, 28);
    arrow.lineTo(31, 10);
    arrow.lineTo(5, 10);
  }
  arrow.closeSubpath();
  p.drawPath(arrow);
  return pixmap;
}

QPixmap ExitPicture() {
  QPixmap pixmap(kImageSize, kImageSize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0xC0, 0x20, 0x20));
  p.setPen(Qt::NoPen);
  // The disc is painted first, as the white cross has to lie on top of it.
  p.drawEllipse(2, 2, 32, 32);
  p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(12, 12, 24, 24);
  p.drawLine(24, 12, 12, 24);
  return pixmap;
}

}  // namespace

// Only the low four bits choose the text, but the whole byte is shown: 0x18 has nibble 8 and gives
// "Operational (0x18)". The cast to uint8_t stops sign extension, so -1 shows as FF and not as
// eight digits. Known may be null; it turns false when the nibble is in no entry.
QString EtherCATNetStateText(int8_t NetState, bool* Known) {
  const int nibble = NetState & 0x0F;
  const char* text = nullptr;
  for (const TNetStateName& n : kNetStateNames)
    if (n.LowNibbles[0] == nibble || n.LowNibbles[1] == nibble) text = n.Text;
  if (Known) *Known = text != nullptr;
  return _(text ? text : "Unknown (0x") + Hex(uint8_t(NetState), 2) + QLatin1Char(')');
}

// The upper bits are masked off, so 0x00110004 gives "Safe Operational"; ShowEtherCATData shows
// the upper half as the error code.
QString EtherCATSlaveStateText(int32_t Status) { return _(TextOf(kSlaveStates, Status & 0xFF, "Unknown")); }

// The code must match exactly; a combination outside the table is reported as a wrong connection.
QString EtherCATPortsText(uint8_t Ports) { return _(TextOf(kPortTexts, Ports, "Ports not connected properly")); }

// Builds the widgets by hand, then draws the first state and starts the phase timer. The message
// panel and the table share the same area, and one of them is hidden while the other shows.
TEtherCATDiagnosticView::TEtherCATDiagnosticView(IMachineStateLink& MachineState, QWidget* Parent)
    : QDialog(Parent, Qt::FramelessWindowHint | Qt::Dialog), FMachineState(MachineState) {
  setObjectName(QStringLiteral("EtherCATDiagnosticView"));
  setWindowTitle(QLatin1Char(' ') + _("EtherCAT Monitor"));
  setFixedSize(kMonitorWidth, kMonitorHeight);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - QPoint(kMonitorWidth / 2, kMonitorHeight / 2));

  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* main = new QVBoxLayout();
  main->setSpacing(0);
  outer->addLayout(main, 1);

  // Header: four captions with their values, the field bus mark on the right.
  auto* header = new QWidget(this);
  header->setObjectName(QStringLiteral("HeaderPanel"));
  header->setFixedHeight(kHeaderPanelHeight);
  auto* headerGrid = new QGridLayout(header);
  headerGrid->setContentsMargins(24, 12, 24, 12);
  QFont condensed(QStringLiteral("Roboto Condensed"));
  condensed.setPixelSize(24);
  condensed.setStretch(QFont::Condensed);
  // Puts the value label one column right of its caption and returns it, as only the value changes
  // later. The pairs take columns 0 to 3, which leaves column 4 for the mark.
  auto pair = [&](const char* Name, const char* Caption, const char* ValueName, const QString& Initial, int Row,
                  int Column) {
    auto* caption = new QLabel(_(Caption), header);
    caption->setObjectName(QLatin1String(Name));
    caption->setFont(condensed);
    auto* value = new QLabel(Initial, header);
    value->setObjectName(QLatin1String(ValueName));
    QFont bold = condensed;
    bold.setBold(true);
    value->setFont(bold);
    headerGrid->addWidget(caption, Row, Column);
    headerGrid->addWidget(value, Row, Column + 1);
    return value;
  };
  NetworkState = pair("Label1", "Network State", "NetworkState", _("None"), 0, 0);
  ActiveSlaves = pair("Label2", "Active Slaves", "ActiveSlaves", QStringLiteral("0"), 1, 0);
  LostFrames = pair("Label3", "Lost Frames", "LostFrames", QStringLiteral("0"), 0, 2);
  ExpectedSlaves = pair("Label4", "Expected Slaves", "ExpectedSlaves", QStringLiteral("0"), 1, 2);
  // Only the value columns take up spare width, so the captions stay beside their values.
  headerGrid->setColumnStretch(1, 1);
  headerGrid->setColumnStretch(3, 1);
  auto* logo = new QLabel(QStringLiteral("EtherCAT"), header);
  logo->setObjectName(QStringLiteral("EtherCATImage"));
  QFont logoFont(QStringLiteral("Roboto Condensed"));
  logoFont.setPixelSize(40);
  logoFont.setBold(true);
  logoFont.setItalic(true);
  logo->setFont(logoFont);
  logo->setStyleSheet(QStringLiteral("color: #E2231A;"));
  headerGrid->addWidget(logo, 0, 4, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
  main->addWidget(header);

  InfoMessagePanel = new QWidget(this);
  InfoMessagePanel->setObjectName(QStringLiteral("InfoMessagePanel"));
  auto* messageLayout = new QVBoxLayout(InfoMessagePanel);
  InfoMessage = new THTMLStaticText(InfoMessagePanel);
  InfoMessage->setObjectName(QStringLiteral("InfoMessage"));
  InfoMessage->setAlignment(Qt::AlignCenter);
  messageLayout->addWidget(InfoMessage);
  main->addWidget(InfoMessagePanel, 1);

  // The built-in headers are hidden because they cannot merge cells; the first rows of the table
  // serve as the header instead.
  InfoGrid = new QTableWidget(kInitialRowCount, kColumnCount, this);
  InfoGrid->setObjectName(QStringLiteral("InfoGrid"));
  InfoGrid->horizontalHeader()->hide();
  InfoGrid->verticalHeader()->hide();
  InfoGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  InfoGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  InfoGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  InfoGrid->verticalHeader()->setDefaultSectionSize(kRowHeight);
  // (1366 - 36 - 2) / 9 gives 147 pixels for each column.
  const int columnWidth = (kMonitorWidth - kControlPanelWidth - 2) / kColumnCount;
  for (int c = 0; c < kColumnCount; ++c) InfoGrid->setColumnWidth(c, columnWidth);
  // Two header rows with merged cells.
  const struct {
    // Position and spans of each header cell: "Status" at row 0, column 2 covers two columns,
    // above "Error Code" and "State" in row 1.
    int Row, Column, RowSpan, ColumnSpan;
    const char* Text;
  } headerCells[] = {{0, 0, 2, 1, "Position"},       {0, 1, 2, 1, "Physical Address"},
                     {0, 2, 1, 2, "Status"},         {1, 2, 1, 1, "Error Code"},
                     {1, 3, 1, 1, "State"},          {0, 4, 1, 2, "Ports"},
                     {1, 4, 1, 1, "Code"},           {1, 5, 1, 1, "Analysis"},
                     {0, 6, 1, 3, "Slave Identity"}, {1, 6, 1, 1, "Vendor ID"},
                     {1, 7, 1, 1, "Product Code"},   {1, 8, 1, 1, "Serial Number"}};
  for (const auto& cell : headerCells) {
    if (cell.RowSpan > 1 || cell.ColumnSpan > 1)
      InfoGrid->setSpan(cell.Row, cell.Column, cell.RowSpan, cell.ColumnSpan);
    auto* item = new QTableWidgetItem(_(cell.Text));
    item->setTextAlignment(Qt::AlignCenter);
    item->setBackground(palette().color(QPalette::Button));
    QFont f = item->font();
    f.setBold(true);
    item->setFont(f);
    // Enabled but not selectable, so a header cell cannot be highlighted like a slave.
    item->setFlags(Qt::ItemIsEnabled);
    InfoGrid->setItem(cell.Row, cell.Column, item);
  }
  InfoGrid->hide();
  main->addWidget(InfoGrid, 1);

  // Right-hand strip: scroll up, scroll down, exit.
  auto* control = new QWidget(this);
  control->setObjectName(QStringLiteral("ControlPanel"));
  control->setFixedWidth(kControlPanelWidth);
  auto* controlLayout = new QVBoxLayout(control);
  controlLayout->setContentsMargins(0, 0, 0, 0);
  auto image = [&](const char* Name) {
    auto* l = new QLabel(control);
    l->setObjectName(QLatin1String(Name));
    l->setFixedSize(kImageSize, kImageSize);
    // A QLabel has no click signal; eventFilter catches the mouse presses instead.
    l->installEventFilter(this);
    return l;
  };
  ScrollToUp = image("ScrollToUp");
  ScrollToDown = image("ScrollToDown");
  ExitImage = image("ExitImage");
  ExitImage->setPixmap(ExitPicture());
  controlLayout->addWidget(ScrollToUp);
  controlLayout->addWidget(ScrollToDown);
  controlLayout->addStretch(1);
  controlLayout->addWidget(ExitImage);
  outer->addWidget(control);

  FPhaseTimer.setInterval(kPhaseTimerMs);
  connect(&FPhaseTimer, &QTimer::timeout, this, &TEtherCATDiagnosticView::PhaseTimerTimer);
  UpdateObjects();
  FPhaseTimer.start();
  // A direct call starts the acquisition at once instead of after the first interval.
  PhaseTimerTimer();
}

// The worker writes to FData and the phase of this object, so it has to end before the members are
// destroyed.
TEtherCATDiagnosticView::~TEtherCATDiagnosticView() {
  FPhaseTimer.stop();
  StopAcquiring();
}

// Called from the main thread while the worker may be setting the phase, so the value is copied
// out under the lock.
TEtherCATDiagnosticPhase TEtherCATDiagnosticView::GetPhase() const {
  TCriticalSectionLocker lock(FPhaseLock);
  return FPhase;
}

// Passing through the same lock also makes the data written before this call visible to the thread
// that then reads the new phase.
void TEtherCATDiagnosticView::SetPhase(TEtherCATDiagnosticPhase Phase) {
  TCriticalSectionLocker lock(FPhaseLock);
  FPhase = Phase;
}

void TEtherCATDiagnosticView::PhaseTimerTimer() {
  switch (GetPhase()) {
    case ecdp_None:
      // Set before the thread starts: a fast worker could otherwise publish its result first and
      // have it overwritten by Acquiring, and the window would wait for ever.
      SetPhase(ecdp_Acquiring);
      StartAcquiring();
      UpdateObjects();
      break;
    // Nothing to do here; the worker itself leaves this phase.
    case ecdp_Acquiring: break;
    case ecdp_Acquired:
      // The worker has ended its writes before it published this phase.
      SetPhase(ecdp_Done);
      // Fills the table before UpdateObjects shows it and reads its current row for the arrows.
      ShowEtherCATData();
      UpdateObjects();
      break;
    // Repeated on each tick because the current row can also change by mouse or keyboard in the
    // table, and the arrows must follow.
    case ecdp_Done: UpdateObjects(); break;
    case ecdp_Error:
      // An error is final for this window: without the timer there is no further attempt and the
      // message stays.
      FPhaseTimer.stop();
      UpdateObjects();
      break;
  }
}

// An earlier worker is ended first, so that two never write FData together. The entry point is set
// before the start, as the thread runs it.
void TEtherCATDiagnosticView::StartAcquiring() {
  StopAcquiring();
  FAcquiringThread = std::make_unique<TThreadWrapper>(true);
  FAcquiringThread->MainEntryPoint = [this](TThreadWrapper*) { AcquireEtherCATData(); };
  FAcquiringThread->Start();
}

// May be called with no worker, as on the first start.
void TEtherCATDiagnosticView::StopAcquiring() {
  if (!FAcquiringThread) return;
  FAcquiringThread->TerminateAndWait();
  FAcquiringThread.reset();
}

// Worker thread: one locked read sequence; the result is published by the phase.
void TEtherCATDiagnosticView::AcquireEtherCATData() {
  // Starts from empty data, so that arrays not read below have no entries.
  FData.Init();
  bool ok = false;
  try {
    TTargetKyronAccess* access = FMachineState.TargetKyronAccess();
    // Caught below like a failed read, so it ends in the Error phase as well.
    if (!access) throw std::runtime_error("no board access");
    // Held over the whole sequence, so the counts and the arrays come from one uninterrupted run
    // of reads; released at the end of the try block, before the result is published.
    TTargetKyronLock lock(*access);
    TTargetKyron& t = lock.Target();
    TEtherCATDiagnisticData& d = FData;
    // Logs a failed read and turns its code into a bool, so that the && chains below stop at the
    // first failure.
    auto read = [&](const char* What, int32_t Code) {
      if (Code != kTkOk) qCInfo(lcEtherCAT) << "reading" << What << "failed with code" << Code;
      return Code == kTkOk;
    };
    ok = read(kNetState, t.GetValue(ksyt_Simple, d.NetState, {std::string(kNetState)})) &&
         read(kLostFramesCnt, t.GetValue(ksyt_Simple, d.LostFramesCnt, {std::string(kLostFramesCnt)})) &&
         read(kActiveSlavesNum, t.GetValue(ksyt_Simple, d.ActiveSlavesNum, {std::string(kActiveSlavesNum)})) &&
         read(kExpectedSlavesNum, t.GetValue(ksyt_Simple, d.ExpectedSlavesNum, {std::string(kExpectedSlavesNum)}));
    if (ok) {
      // The larger count gives the number of rows: 3 active and 5 expected slaves give 5.
      d.AcquiredSlaves = std::max<int32_t>(d.ActiveSlavesNum, d.ExpectedSlavesNum);
      // True only when both counts are negative. With 2 active and -1 expected the result is 2, no
      // array is read, and both rows stay blank.
      if (d.AcquiredSlaves < 0) {
        qCInfo(lcEtherCAT) << "negative slave counts" << d.ActiveSlavesNum << d.ExpectedSlavesNum;
        ok = false;
      }
    }
    // The arrays hold the expected slaves only: they are read with that many entries, and not at all when none
    // is expected, so that no range beyond them is ever asked.
    const int32_t entries = d.ExpectedSlavesNum;
    if (ok && d.AcquiredSlaves > 0 && entries > 0) {
      // All six arrays are asked with the same bounds, so one index means the same slave in each
      // of them.
      auto range = [entries](const char* Symbol) { return TKyronArgs{std::string(Symbol), 1, entries}; };
      ok = read(kSlaveStatus, t.GetValues(ksyt_ArrayRange, d.aSlaveStatus, range(kSlaveStatus))) &&
           read(kSlaveVendorId, t.GetValues(ksyt_ArrayRange, d.aSlaveVendorId, range(kSlaveVendorId))) &&
           read(kSlaveProductCode, t.GetValues(ksyt_ArrayRange, d.aSlaveProductCode, range(kSlaveProductCode))) &&
           read(kSlaveSerialNumber, t.GetValues(ksyt_ArrayRange, d.aSlaveSerialNumber, range(kSlaveSerialNumber))) &&
           read(kSlavePortsStatus, t.GetValues(ksyt_ArrayRange, d.aSlavePortsStatus, range(kSlavePortsStatus))) &&
           read(kSlavePhyAdd, t.GetValues(ksyt_ArrayRange, d.aSlavePhyAdd, range(kSlavePhyAdd)));
    }
  } catch (...) {
    // Any exception must end in a published phase, or the window would stay in Acquiring.
    LogCaughtException(lcEtherCAT, Q_FUNC_INFO);
    ok = false;
  }
  // The phase is the worker's last act: from then on the main thread may read FData, so nothing
  // may be written after it.
  if (ok) {
    SetPhase(ecdp_Acquired);
  } else {
    // Drops what was read before the failure, while the data still belongs to the worker.
    FData.Init();
    SetPhase(ecdp_Error);
  }
}

void TEtherCATDiagnosticView::ShowEtherCATData() {
  bool known = false;
  NetworkState->setText(EtherCATNetStateText(FData.NetState, &known));
  LostFrames->setText(QString::number(FData.LostFramesCnt));
  ActiveSlaves->setText(QString::number(FData.ActiveSlavesNum));
  ExpectedSlaves->setText(QString::number(FData.ExpectedSlavesNum));
  if (!known) return;
  // Changing the row count keeps the cells of the remaining rows, so the header built in the
  // constructor survives.
  InfoGrid->setRowCount(FData.AcquiredSlaves + kHeaderRows);
  // The table takes ownership of the item and deletes the one it replaces.
  auto cell = [this](int Row, int Column, const QString& Text) {
    auto* item = new QTableWidgetItem(Text);
    item->setTextAlignment(Qt::AlignCenter);
    InfoGrid->setItem(Row, Column, item);
  };
  for (int i = 0; i < FData.AcquiredSlaves; ++i) {
    const int row = i + kHeaderRows;
    const size_t k = size_t(i);
    // Rows beyond the arrays (more active slaves than expected) stay blank.
    if (k >= FData.aSlaveStatus.size() || k >= FData.aSlaveVendorId.size() || k >= FData.aSlaveProductCode.size() ||
        k >= FData.aSlaveSerialNumber.size() || k >= FData.aSlavePortsStatus.size() || k >= FData.aSlavePhyAdd.size()) {
      // The position stays empty too, since no data was read for this slave.
      for (int c = 0; c < kColumnCount; ++c) cell(row, c, QString());
      continue;
    }
    // Unsigned, so that the shift below brings in zeros: 0x80010004 gives error code 8001, where a
    // signed value would give FFFF8001.
    const uint32_t status = uint32_t(FData.aSlaveStatus[k]);
    const uint8_t ports = uint8_t(FData.aSlavePortsStatus[k]);
    // Positions count from 1, the arrays from 0.
    cell(row, 0, QString::number(i + 1));
    cell(row, 1, QString::number(FData.aSlavePhyAdd[k]));
    cell(row, 2, QStringLiteral("0x") + Hex(status >> 16, 4));
    cell(row, 3, EtherCATSlaveStateText(int32_t(status)));
    cell(row, 4, QStringLiteral("0x") + Hex(ports, 2));
    cell(row, 5, EtherCATPortsText(ports));
    cell(row, 6, QString::number(FData.aSlaveVendorId[k]));
    cell(row, 7, QString::number(FData.aSlaveProductCode[k]));
    cell(row, 8, QString::number(FData.aSlaveSerialNumber[k]));
  }
  // Selects the first slave, from which the arrows move on.
  if (FData.AcquiredSlaves > 0) InfoGrid->setCurrentCell(kHeaderRows, 0);
}

void TEtherCATDiagnosticView::ShowMessage(const QString& Message, bool Error) {
  InfoGrid->hide();
  InfoMessagePanel->show();
  const QString text =
      QLatin1String(Error ? kErrorOpening : kMessageOpening) + Message + QLatin1String(kMessageClosing);
  // Set only when it differs, because without slaves the finished phase comes here on every tick
  // with the same text.
  if (InfoMessage->text() != text) InfoMessage->setText(text);
}

void TEtherCATDiagnosticView::UpdateObjects() {
  // While this is set, ScrollUp and ScrollDown return at once, so an update cannot be re-entered
  // through them.
  FInUpdate = true;
  const TEtherCATDiagnosticPhase phase = GetPhase();
  // The phase is tested first: before Done the worker may still be writing FData, so it must not
  // be read.
  const bool withSlaves = phase == ecdp_Done && FData.AcquiredSlaves != 0;
  switch (phase) {
    case ecdp_None:
    case ecdp_Acquiring: ShowMessage(_("Wait for Info Recovering..."), false); break;
    case ecdp_Acquired: ShowMessage(_("Wait for Info Analyzing..."), false); break;
    case ecdp_Done:
      if (withSlaves) {
        InfoMessagePanel->hide();
        InfoGrid->show();
      } else {
        ShowMessage(_("No Slaves in Network"), false);
      }
      break;
    case ecdp_Error: ShowMessage(_("Error in EtherCAT Info Recovering !"), true); break;
  }
  if (!withSlaves) {
    SetScrollImage(ScrollToUp, spUpDisabled);
    SetScrollImage(ScrollToDown, spDownDisabled);
  } else {
    // With three slaves the rows run from kHeaderRows to kHeaderRows + 2; on the last one up is
    // possible and down is not.
    const int row = InfoGrid->currentRow();
    const bool up = row > kHeaderRows;
    const bool down = row < InfoGrid->rowCount() - 1;
    ScrollToUp->setEnabled(up);
    ScrollToDown->setEnabled(down);
    SetScrollImage(ScrollToUp, up ? spUpEnabled : spUpDisabled);
    SetScrollImage(ScrollToDown, down ? spDownEnabled : spDownDisabled);
  }
  FInUpdate = false;
}

// Remembers the index shown for each arrow and draws a new picture only on a change, since this
// runs on each tick. Any label other than ScrollToUp is taken as the down arrow.
void TEtherCATDiagnosticView::SetScrollImage(QLabel* Image, int Index) {
  int& shown = Image == ScrollToUp ? FScrollIndexUp : FScrollIndexDown;
  if (shown == Index) return;
  shown = Index;
  Image->setPixmap(ScrollPicture(Index));
}

// Moves the current row up by one, stopping at the first slave so that the header is never
// reached. The table scrolls to keep the new row in view.
void TEtherCATDiagnosticView::ScrollUp() {
  if (FInUpdate || GetPhase() != ecdp_Done) return;
  const int row = InfoGrid->currentRow();
  if (row - 1 >= kHeaderRows) InfoGrid->setCurrentCell(row - 1, 0);
  // Refreshes the arrows now instead of on the next tick.
  UpdateObjects();
}

void TEtherCATDiagnosticView::ScrollDown() {
  if (FInUpdate || GetPhase() != ecdp_Done) return;
  const int row = InfoGrid->currentRow();
  // The first test also covers -1, the row when nothing is current.
  if (row >= kHeaderRows && row + 1 < InfoGrid->rowCount()) InfoGrid->setCurrentCell(row + 1, 0);
  UpdateObjects();
}

// Sees the events of the three pictures on the right-hand strip. A press is acted on but not
// consumed; it still goes to the base class.
bool TEtherCATDiagnosticView::eventFilter(QObject* Object, QEvent* Event) {
  if (Event->type() == QEvent::MouseButtonPress) {
    if (Object == ScrollToUp) ScrollUp();
    if (Object == ScrollToDown) ScrollDown();
    if (Object == ExitImage) accept();
  }
  return QDialog::eventFilter(Object, Event);
}

QString TEtherCATDiagnosticView::NetworkStateText() const { return NetworkState->text(); }

QString TEtherCATDiagnosticView::InfoMessageText() const { return InfoMessage->text(); }

// isHidden gives the table's own state, so the answer does not depend on the window being on
// screen.
bool TEtherCATDiagnosticView::GridShown() const { return !InfoGrid->isHidden(); }
