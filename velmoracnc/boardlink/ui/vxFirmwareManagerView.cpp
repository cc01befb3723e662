/*
 * Connects a package grid and a two-page side panel to a TFirmwareManager, which holds the package
 * list and carries out the download. Choosing a row sets FSelectedNodeIndex and FSelectedInfo, and
 * download and delete work on that selection. Progress comes back through two callbacks that feed
 * FLogLines and the animation, while a timer polls the manager and refreshes panels, buttons and
 * actions. IsIdle is the common gate for starting, deleting, rescanning and leaving. FillGrid has
 * to follow UpdateList, because a grid row and the manager's index must name the same package.
 */
#include "vxFirmwareManagerView.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "vxBoardLinkLog.h"
#include "vxBoardLinkUiUtils.h"
#include "vxDialogUtils.h"
#include "vxExceptionUtils.h"
#include "vxFormatArgs.h"
#include "vxGNUGetTextUtils.h"
#include "vxModuleInfo.h"
#include "vxTargetKyron.h"
#include "vxTargetKyronAccess.h"

namespace {

// One timer drives the animation, the blinking and the polling of the manager, so changing this
// value also changes the frame rate and the blink period (5 x 100 ms = 500 ms).
constexpr int kDownloadPhaseTimerMs = 100;
constexpr int kBlinkTicks = 5;  // the log's blinking parts change every 500 ms
const QColor kIdleSelection(0xB6, 0xCA, 0xEA);
const QColor kAlternateRows(0xE6, 0xE6, 0xE6);

}  // namespace

// Draws the current frame of the download animation.
class TFirmwareManagerView::TAnimationBox : public QWidget {
 public:
  explicit TAnimationBox(TFirmwareManagerView* View, QWidget* Parent) : QWidget(Parent), FView(View) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Step -1 means that no frame is due yet: nothing is drawn until the next timer tick raises it
    // to 0.
    if (FView->FAnimationStep >= 0) p.drawPixmap(0, 0, DownloadFrame(FView->FAnimationStep));
  }

 private:
  TFirmwareManagerView* FView;
};

// Builds the widgets first and the manager after them, since the manager's callbacks write into
// the log and the animation. FillGrid, UpdatePanels and UpdateActions query the manager and
// therefore have to come last.
TFirmwareManagerView::TFirmwareManagerView(IBoardConnectionHost& Host, QWidget* Parent) : QDialog(Parent), FHost(Host) {
  setWindowTitle(QStringLiteral(" ") + _("Board Firmware Manager"));
  setFixedSize(977, 574);

  // Tool bar.
  FToolBar = new QToolBar(this);
  FToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  FToolBar->setStyleSheet(
      QStringLiteral("QToolButton:hover { background: #B6BDD2; border: 1px solid #1E5AA0; }"
                     "QToolButton:pressed { border: 1px solid #1E5AA0; }"));
  // Every action ends in ActionExecute, which tells them apart by comparing pointers with the
  // members assigned below.
  auto addAction = [this](QStyle::StandardPixmap icon, const QString& caption) {
    QAction* a = FToolBar->addAction(style()->standardIcon(icon), caption);
    a->setToolTip(caption);
    connect(a, &QAction::triggered, this, [this, a] { ActionExecute(a); });
    return a;
  };
  FDownloadFirmwareAction = addAction(QStyle::SP_ArrowDown, _("Download Firmware"));
  FScanFirmwareFolderAction = addAction(QStyle::SP_BrowserReload, _("Scan Firmware Folder"));
  FUploadFirmwareAction = addAction(QStyle::SP_DriveNetIcon, _("Upload Firmware From Web"));
  FDeleteFirmwareAction = addAction(QStyle::SP_TrashIcon, _("Delete Selected Firmware"));

  // Package list.
  FFirmwaresGrid = new QTableWidget(0, 3, this);
  FFirmwaresGrid->setHorizontalHeaderLabels({_("Product ID"), _("Version"), _("Beta")});
  FFirmwaresGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FFirmwaresGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FFirmwaresGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FFirmwaresGrid->verticalHeader()->hide();
  // FillGrid writes the product name as HTML with a font colour, so this column needs a delegate
  // that renders markup instead of showing the tags.
  FFirmwaresGrid->setItemDelegateForColumn(0, new THtmlItemDelegate(FFirmwaresGrid));
  FFirmwaresGrid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  FFirmwaresGrid->setColumnWidth(1, 55);
  FFirmwaresGrid->setColumnWidth(2, 55);
  // Grid rows count from 0 and SelectRow from 1. When the current cell is cleared, row is -1,
  // which becomes 0 and is ignored there.
  connect(FFirmwaresGrid, &QTableWidget::currentCellChanged, this,
          [this](int row, int, int, int) { SelectRow(row + 1); });
  connect(FFirmwaresGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
    // FDownloadingFirmware stays true after a download has ended, so a double click does nothing
    // while the finished log is still on show; the tool bar action can start again.
    if (row >= 0 && FFirmwaresGrid->isEnabled() && !FDownloadingFirmware) {
      UpdateActions();
      if (FDownloadFirmwareAction->isEnabled()) ActionExecute(FDownloadFirmwareAction);
    }
  });
  FHaveBetaLabel = new QLabel(_("The blue colored firmwares in upon list are BETA (use them carefully)"), this);
  FHaveBetaLabel->setStyleSheet(QStringLiteral("color: #0000FF; font-weight: bold;"));

  auto* left = new QVBoxLayout;
  left->addWidget(FFirmwaresGrid, 1);
  left->addWidget(FHaveBetaLabel);

  // Changelog and download log share one place.
  FChangelogPanel = new QWidget(this);
  FChangelogLabel = new QLabel(_("Changelog"), FChangelogPanel);
  FChangelog = new QTextEdit(FChangelogPanel);
  FChangelog->setReadOnly(true);
  FChangelog->document()->setDocumentMargin(4);
  auto* changelogLayout = new QVBoxLayout(FChangelogPanel);
  changelogLayout->setContentsMargins(0, 0, 0, 0);
  changelogLayout->addWidget(FChangelogLabel);
  changelogLayout->addWidget(FChangelog, 1);

  FDownloadPanel = new QWidget(this);
  FDownloadFirmwareLabel = new QLabel(FDownloadPanel);
  FDownloadFirmwareLabel->setStyleSheet(QStringLiteral("font-weight: bold;"));
  FDownloadFirmwareLabel->setWordWrap(true);
  FDownloadLog = new QTextEdit(FDownloadPanel);
  FDownloadLog->setReadOnly(true);
  FDownloadLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FAnimationPanel = new QWidget(FDownloadPanel);
  FAnimationPanel->setFixedSize(68, 68);
  FAnimationBox = new TAnimationBox(this, FAnimationPanel);
  FAnimationBox->setGeometry(0, 0, 68, 68);
  // Created after the animation box with the same geometry, so it lies on top of it; the
  // transparent background lets the frame show behind the percentage.
  FAnimationCaption = new QLabel(FAnimationPanel);
  FAnimationCaption->setGeometry(0, 0, 68, 68);
  FAnimationCaption->setAlignment(Qt::AlignCenter);
  FAnimationCaption->setStyleSheet(QStringLiteral("font-weight: bold; background: transparent;"));
  FAnimationPanel->hide();
  auto* downloadHead = new QHBoxLayout;
  downloadHead->addWidget(FDownloadFirmwareLabel, 1);
  downloadHead->addWidget(FAnimationPanel);
  auto* downloadLayout = new QVBoxLayout(FDownloadPanel);
  downloadLayout->setContentsMargins(0, 0, 0, 0);
  downloadLayout->addLayout(downloadHead);
  downloadLayout->addWidget(FDownloadLog, 1);

  FPanels = new QStackedWidget(this);
  FPanels->addWidget(FChangelogPanel);
  FPanels->addWidget(FDownloadPanel);

  auto* middle = new QHBoxLayout;
  middle->addLayout(left, 0);
  middle->addWidget(FPanels, 1);
  FFirmwaresGrid->setMinimumWidth(300);

  FStop = new QPushButton(_("Stop"), this);
  connect(FStop, &QPushButton::clicked, this, [this] { StopClick(); });
  FExitButton = new QPushButton(_("Exit"), this);
  connect(FExitButton, &QPushButton::clicked, this, [this] {
    if (IsIdle()) done(QDialog::Accepted);
  });
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(FStop);
  bottom->addWidget(FExitButton);

  auto* layout = new QVBoxLayout(this);
  // Set as the layout's menu bar, the tool bar spans the top edge of the window outside the
  // content margins.
  layout->setMenuBar(FToolBar);
  layout->addLayout(middle, 1);
  layout->addLayout(bottom);

  // The manager.
  FFirmwareManager = std::make_unique<TFirmwareManager>();
  FFirmwareManager->UpdateList(FirmwareFolder());
  FFirmwareManager->OnDownloadAnimation = [this](void*, bool Visible, int32_t Percent) {
    DownloadAnimation(Visible, Percent);
  };
  FFirmwareManager->OnDownloadPhase = [this](void*, const QString& Text, bool SameLine) {
    DownloadPhase(Text, SameLine);
  };
  FFirmwareManager->SetSettingsBackupFileName(FHost.MachinePath() + QStringLiteral("settings-last-update.xml"));
  // Each call makes a new settings object through CreateNew, so the caller owns the result and the
  // panel's own settings remain untouched. Without board settings the answer is nullptr.
  FFirmwareManager->SetControllerSettingsFactory([this]() -> std::unique_ptr<IControllerSettingsLink> {
    IControllerSettingsLink* settings = FHost.ControllerSettings();
    return settings != nullptr ? settings->CreateNew() : nullptr;
  });

  FPhaseTimer = new QTimer(this);
  FPhaseTimer->setInterval(kDownloadPhaseTimerMs);
  connect(FPhaseTimer, &QTimer::timeout, this, [this] { PhaseTimerTimer(); });
  FPhaseTimer->start();

  FillGrid();
  UpdatePanels();
  UpdateActions();
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
}

// The order matters: the timer goes first because its tick queries the manager, and the callbacks
// are cleared only after the stop. The manager is then destroyed while the child widgets still
// exist, as Qt deletes those later in the base destructor.
TFirmwareManagerView::~TFirmwareManagerView() {
  FPhaseTimer->stop();
  // The download's last reports still reach this window while it ends.
  FFirmwareManager->StopDownloadFirmware();
  FFirmwareManager->OnDownloadAnimation = nullptr;
  FFirmwareManager->OnDownloadPhase = nullptr;
  FFirmwareManager.reset();
}

QString TFirmwareManagerView::FirmwareFolder() const { return FHost.UserDataPath() + QStringLiteral("firmware"); }

// Both conditions are needed: the manager must not be downloading, and its phase must also count
// as idle.
bool TFirmwareManagerView::IsIdle() const {
  return !FFirmwareManager->Downloading() && IsIdleDownloadPhase(FFirmwareManager->Phase());
}

QString TFirmwareManagerView::AnimationCaption() const { return FAnimationCaption->text(); }

bool TFirmwareManagerView::AnimationVisible() const { return !FAnimationPanel->isHidden(); }

void TFirmwareManagerView::reject() {
  // Escape closes the window only while no download runs; Stop is the way to end a download.
  if (!IsIdle()) return;
  QDialog::reject();
}

// Covers the window's close button, which arrives here and not first in reject().
void TFirmwareManagerView::closeEvent(QCloseEvent* Event) {
  if (!IsIdle()) {
    Event->ignore();
    return;
  }
  QDialog::closeEvent(Event);
}

// Row 3 selects package index 2. Calls with row 0 or below, or with a disabled grid, change
// nothing; the latter covers the placeholder row of an empty list.
void TFirmwareManagerView::SelectRow(int Row) {
  if (Row <= 0 || !FFirmwaresGrid->isEnabled()) return;
  FSelectedNodeIndex = Row - 1;
  PFirmwareInfo info = FFirmwareManager->GetInfos(FSelectedNodeIndex);
  // Choosing the same package again keeps the current page, so a finished download's log stays
  // readable.
  if (info != FSelectedInfo) {
    FSelectedInfo = info;
    FChangelog->setHtml(info != nullptr ? RtfToRichText(info->Changelog) : QString());
    // A different package brings the changelog page back when idle; during a download the log page
    // stays in front.
    FDownloadingFirmware = !IsIdle();
    UpdatePanels();
  }
  // Moves the grid's cursor when the call did not come from the grid. The signal this raises calls
  // SelectRow again, but the row and the package then match and the recursion ends.
  if (FFirmwaresGrid->currentRow() != Row - 1) FFirmwaresGrid->setCurrentCell(Row - 1, 0);
  UpdateActions();
}

void TFirmwareManagerView::UpdateActions() {
  const bool idle = IsIdle();
  // FillGrid clears FSelectedInfo, so an emptied list turns download and delete off.
  const bool valid = FFirmwareManager->Count() > 0 && FSelectedInfo != nullptr;
  FDownloadFirmwareAction->setEnabled(valid && idle);
  FDeleteFirmwareAction->setEnabled(valid && idle);
  FScanFirmwareFolderAction->setEnabled(idle);
  FUploadFirmwareAction->setEnabled(false);
}

// Dropping the selection first makes SelectRow(1) at the end see a changed package, so its
// changelog is loaded even when the first entry is the same as before.
void TFirmwareManagerView::FillGrid() {
  FSelectedInfo = nullptr;
  FSelectedNodeIndex = -1;
  // Holds until the function returns: neither rebuilding the rows nor the cursor move inside
  // SelectRow(1) can call SelectRow through the signal.
  const QSignalBlocker block(FFirmwaresGrid);
  FFirmwaresGrid->clearContents();
  const int count = FFirmwareManager->Count();
  bool haveBeta = false;
  if (count == 0) {
    // An empty list shows one blank, disabled row.
    FFirmwaresGrid->setRowCount(1);
    FFirmwaresGrid->setEnabled(false);
    FFirmwaresGrid->setCurrentCell(-1, -1);
    FChangelogLabel->setEnabled(false);
    FChangelog->setEnabled(false);
    FChangelog->clear();
    QPalette pal = FChangelog->palette();
    // A disabled text edit would keep its own background, so the base colour is set to the button
    // colour here and reset in the other branch.
    pal.setColor(QPalette::Base, palette().color(QPalette::Button));
    FChangelog->setPalette(pal);
  } else {
    FFirmwaresGrid->setRowCount(count);
    FFirmwaresGrid->setEnabled(true);
    bool grey = false;
    for (int i = 0; i < count; ++i) {
      PFirmwareInfo p = FFirmwareManager->GetInfos(i);
      // The shade changes when Release differs from the row above, which groups neighbours:
      // releases 5, 5, 4, 4, 3 give white, white, grey, grey, white.
      if (i > 0 && p->Release != FFirmwareManager->GetInfos(i - 1)->Release) grey = !grey;
      const bool beta = p->Beta != 0;
      haveBeta = haveBeta || beta;
      // The name is escaped so that characters such as < or & are not read as markup. It is
      // appended after arg() has run, so a % in it is not taken for a placeholder.
      const QString name = QStringLiteral(" <P align=\"left\"><FONT color=\"%1\">").arg(beta ? "#0000FF" : "#000000") +
                           p->ProductName.toHtmlEscaped() + QStringLiteral("</FONT><P>");
      auto* c0 = new QTableWidgetItem(name);
      auto* c1 = new QTableWidgetItem(QStringLiteral("%1.%2").arg(p->Version).arg(p->Release));
      // A beta package shows its beta number, and a package with Beta 0 shows a check mark.
      auto* c2 = new QTableWidgetItem(beta ? QString::number(p->Beta) : QStringLiteral("\u2714"));
      c1->setTextAlignment(Qt::AlignCenter);
      c2->setTextAlignment(Qt::AlignCenter);
      for (QTableWidgetItem* item : {c0, c1, c2}) {
        item->setBackground(grey ? kAlternateRows : QColor(Qt::white));
        if (beta) item->setToolTip(FHaveBetaLabel->text());
      }
      // setItem hands the item over to the table, which deletes it in clearContents or at its own
      // end.
      FFirmwaresGrid->setItem(i, 0, c0);
      FFirmwaresGrid->setItem(i, 1, c1);
      FFirmwaresGrid->setItem(i, 2, c2);
    }
    FChangelogLabel->setEnabled(true);
    FChangelog->setEnabled(true);
    FChangelog->setPalette(QPalette());
  }
  FHaveBetaLabel->setVisible(haveBeta);
  if (count > 0) SelectRow(1);
  UpdateActions();
}

// The page follows FDownloadingFirmware, but the buttons follow IsIdle. After a download has ended
// the log therefore stays visible while Stop disappears and Exit works again.
void TFirmwareManagerView::UpdatePanels() {
  FPanels->setCurrentWidget(FDownloadingFirmware ? FDownloadPanel : FChangelogPanel);
  const bool idle = IsIdle();
  FStop->setVisible(!idle);
  FExitButton->setEnabled(idle);
  QPalette pal = FFirmwaresGrid->palette();
  pal.setColor(QPalette::Highlight, idle ? kIdleSelection : palette().color(QPalette::Button));
  pal.setColor(QPalette::HighlightedText, Qt::black);
  FFirmwaresGrid->setPalette(pal);
}

// Rebuilds the whole document from FLogLines with the blinking parts shown or hidden, then scrolls
// to the end so the newest line is in view.
void TFirmwareManagerView::UpdateLog() {
  QString html;
  for (const QString& line : FLogLines) html += line + QStringLiteral("<BR>");
  FDownloadLog->setHtml(BlinkHtmlToRichText(html, FBlinkVisible));
  QScrollBar* bar = FDownloadLog->verticalScrollBar();
  bar->setValue(bar->maximum());
}

// The end of a download is noticed here by polling, so Exit and the actions come back within about
// one tick.
void TFirmwareManagerView::PhaseTimerTimer() {
  if (!FAnimationPanel->isHidden()) {
    // Runs from -1 to 0 on the first tick and from the last frame back to 0.
    FAnimationStep = (FAnimationStep + 1) % kDownloadFrameCount;
    FAnimationBox->update();
  } else {
    FAnimationStep = -1;
  }
  if (++FBlinkTicks >= kBlinkTicks) {
    FBlinkTicks = 0;
    FBlinkVisible = !FBlinkVisible;
    bool blinking = false;
    // The log is rebuilt only when a line blinks; otherwise each half second would pull a reader
    // who scrolled up back to the end.
    for (const QString& line : FLogLines) blinking = blinking || HasBlink(line);
    if (blinking) UpdateLog();
  }
  UpdatePanels();
  UpdateActions();
}

void TFirmwareManagerView::StopClick() {
  FFirmwareManager->StopDownloadFirmware();
  UpdatePanels();
  UpdateActions();
}

// With SameLine the text replaces the last entry: "A", then "B" on the same line, then "C" on a
// new one leaves "B", "C". The first text is appended in either case, and an unchanged one is
// skipped to spare the rebuild. It touches widgets, so it has to run on the main thread.
void TFirmwareManagerView::DownloadPhase(const QString& Text, bool SameLine) {
  if (SameLine && !FLogLines.isEmpty()) {
    if (FLogLines.last() == Text) return;
    FLogLines.last() = Text;
  } else {
    FLogLines << Text;
  }
  UpdateLog();
}

void TFirmwareManagerView::DownloadAnimation(bool Visible, int32_t Percent) {
  if (Visible) {
    // The reset happens only when the panel appears; later reports change just the number, so the
    // animation runs on without jumping back.
    if (FAnimationPanel->isHidden()) {
      FAnimationPanel->show();
      FAnimationBox->show();
      FAnimationStep = -1;
      FAnimationCaption->clear();
    }
    // A value outside 0 to 100 leaves the caption blank, so -1 shows the animation without a
    // number while 42 shows "42".
    FAnimationCaption->setText(Percent >= 0 && Percent <= 100 ? QString::number(Percent) : QString());
  } else {
    FAnimationPanel->hide();
    FAnimationCaption->clear();
    FAnimationStep = -1;
  }
}

void TFirmwareManagerView::ActionExecute(QAction* Action) {
  if (Action == FDownloadFirmwareAction) {
    // The enabled state may be up to one timer tick old, so it is computed again before it
    // decides.
    UpdateActions();
    if (FDownloadFirmwareAction->isEnabled()) DownloadFirmware();
  } else if (Action == FScanFirmwareFolderAction) {
    if (!IsIdle()) return;
    FFirmwareManager->UpdateList(FirmwareFolder());
    FillGrid();
  } else if (Action == FDeleteFirmwareAction) {
    if (!IsIdle() || FSelectedInfo == nullptr) return;
    const int32_t answer =
        ShowCustomMessage(_("Delete Firmware"), _("Select desired option:"), _("Delete selected firmware from list."),
                          QString(), QStringList{_("Delete"), _("Exit")}, tiQuestion);
    // Any other answer, including Exit, leaves the file and the list as they are.
    if (answer != CustomButtonBase) return;
    QFile::remove(FSelectedInfo->FileName);
    // The list is read from the folder again instead of being edited, and FillGrid then selects
    // the first package.
    FFirmwareManager->UpdateList(FirmwareFolder());
    FillGrid();
  }
  UpdatePanels();
  UpdateActions();
}

// Asks first, then disconnects, prepares the log page and starts. Declining leaves the connection
// and the previous log untouched.
void TFirmwareManagerView::DownloadFirmware() {
  if (FSelectedInfo == nullptr) return;
  // Any state other than disconnected asks, so a connection still being set up counts as active
  // too.
  if (FHost.ConnectionState() != cncs_Disconnected) {
    const int32_t answer = ShowCustomMessage(
        _("Connection already active"), _("Select desired option:"),
        _("Found an already active connection with a CNC Board which need to be closed."),
        _("To update the CNC Board firmware is necessary to close the active connection and open a new "
          "one\\n\\nContinue: Closes active connection to opens a new one.\\nAbort: Stop download firmware "
          "procedure."),
        QStringList{_("Continue"), _("Abort")}, tiQuestion);
    if (answer != CustomButtonBase) return;
  }
  // Disconnect is called whatever the recorded state was. The lock ends with this block, before
  // the download starts, and an exception is logged without stopping the procedure.
  if (TTargetKyronAccess* access = FHost.TargetKyronAccess()) {
    TTargetKyronLock lock(*access);
    try {
      lock.Target().Disconnect();
    } catch (...) {
      LogCaughtException(lcBoardLink, Q_FUNC_INFO);
    }
  }
  QString label =
      _("Download Firmware") + QStringLiteral(" : ") +
      Format(_("%s Version %d.%d"), {FSelectedInfo->ProductName, FSelectedInfo->Version, FSelectedInfo->Release});
  // A package "X" with version 2, release 7 and beta 3 gives "Download Firmware : X Version 2.7 -
  // Beta 3".
  if (FSelectedInfo->Beta != 0) label = Format(_("%s - Beta %d"), {label, FSelectedInfo->Beta});
  FDownloadFirmwareLabel->setText(label);
  // The flag and the emptied log have to be in place before the start, so that the first reports
  // land on a visible, fresh page.
  FDownloadingFirmware = true;
  FLogLines.clear();
  UpdateLog();
  UpdatePanels();

  // An address given on the command line takes precedence; the one from the program settings is
  // used when it is empty or blank.
  QString address = CmdLine().Cip.Value.trimmed();
  if (address.isEmpty()) address = FHost.ResourceIP();
  FFirmwareManager->StartDownloadFirmware(FSelectedNodeIndex, address);
  // Refreshed at once after the start, so Stop appears and Exit is blocked without waiting for the
  // next tick.
  UpdatePanels();
  UpdateActions();
}
