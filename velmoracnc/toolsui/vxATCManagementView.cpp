/*
 * Edits the machine's tool library in place inside a frameless modal dialog. A copy is taken
 * before any page is built; OK keeps the edits, while Cancel, Esc or closing the window first ask
 * and then assign the copy back. FIsClosing marks that the outcome is decided, so the paths
 * through reject and closeEvent ask no second time. ShowATCManagement runs the dialog and saves
 * the library only after OK.
 */
#include "vxATCManagementView.h"

#include "vxATCManagementFrame.h"
#include "vxCNCManagerRoles.h"
#include "vxDialogUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxNGCTools.h"
#include "vxToolsLibraryFrame.h"
#include "vxToolsLibraryView.h"
#include "vxToolsSetupFrame.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int kSmallScreenHeight = 768;
constexpr int kTitleHeight = 21;
const QColor kWindowColor(74, 104, 161);

}  // namespace

TATCManagementView::TATCManagementView(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                       IMachineJobLink& MachineJob, IMachineAlarmsLink& MachineAlarms, QWidget* Parent)
    : QDialog(Parent),
      FMachineState(MachineState),
      FMachineSettings(MachineSettings),
      FMachineJob(MachineJob),
      FMachineAlarms(MachineAlarms),
      FNGCTools(std::make_unique<TNGCTools>()) {
  setObjectName(QStringLiteral("ATCManagementView"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setWindowTitle(_("ATC Management"));
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kWindowColor);
  setPalette(palette);
  // Dereferenced unchecked, so a library must exist; ShowATCManagement returns before building the
  // window when there is none.
  TNGCTools& tools = *FMachineSettings.NGCTools();
  FNGCTools->Assign(tools);

  const QScreen* screen = Parent ? Parent->screen() : QGuiApplication::primaryScreen();
  // A screen 768 pixels high gives 2, one 1080 high gives 7; with no screen known it is 7 too.
  FMargin = screen && screen->geometry().height() <= kSmallScreenHeight ? 2 : 7;

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  FFormTitle = new QLabel(_("ATC Management"), this);
  FFormTitle->setObjectName(QStringLiteral("FormTitle"));
  FFormTitle->setFixedHeight(kTitleHeight);
  FFormTitle->setStyleSheet(QStringLiteral("color: white; font-weight: bold; padding-left: 6px;"));
  FFormTitle->installEventFilter(this);
  outer->addWidget(FFormTitle);

  auto* formArea = new QWidget(this);
  formArea->setObjectName(QStringLiteral("FormArea"));
  formArea->setAutoFillBackground(true);
  QPalette areaPalette = formArea->palette();
  // Child widgets inherit the window's blue, so the form area gets the application's own window
  // colour back.
  areaPalette.setColor(QPalette::Window, QGuiApplication::palette().color(QPalette::Window));
  formArea->setPalette(areaPalette);
  auto* areaLayout = new QVBoxLayout(formArea);
  areaLayout->setContentsMargins(FMargin, FMargin, FMargin, FMargin);
  FATCManagementFrame =
      new TATCManagementFrame(FMachineState, FMachineSettings, FMachineJob, FMachineAlarms, tools, formArea);
  areaLayout->addWidget(FATCManagementFrame);
  outer->addWidget(formArea, 1);
  // Replaces the zero margins set above: 2 pixels of the window's colour stay visible at the left,
  // right and bottom as a border.
  outer->setContentsMargins(2, 0, 2, 2);

  // The buttons sit on the frame's bottom strip, left and right of the tabs.
  auto* strip = static_cast<QHBoxLayout*>(FATCManagementFrame->BottomStrip()->layout());
  FImportButton = new QPushButton(_("Import"), this);
  FImportButton->setObjectName(QStringLiteral("ImportButton"));
  FExportButton = new QPushButton(_("Export"), this);
  FExportButton->setObjectName(QStringLiteral("ExportButton"));
  FOKButton = new QPushButton(_("OK"), this);
  FOKButton->setObjectName(QStringLiteral("OKButton"));
  FCancelButton = new QPushButton(_("Cancel"), this);
  FCancelButton->setObjectName(QStringLiteral("CancelButton"));
  // The strip starts as stretch, tabs, stretch. Import takes index 0, the gap 1 and Export 2,
  // which pushes those three right; OK and Cancel are appended after the last stretch.
  strip->insertWidget(0, FImportButton);
  strip->insertSpacing(1, 6);
  strip->insertWidget(2, FExportButton);
  strip->addWidget(FOKButton);
  strip->addSpacing(6);
  strip->addWidget(FCancelButton);
  for (QPushButton* b : {FImportButton, FExportButton, FOKButton, FCancelButton}) {
    // Enter must not press a button, and without focus on the buttons the keys stay with the pages
    // and keyPressEvent.
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
  }

  connect(FImportButton, &QPushButton::clicked, this, [this]() {
    if (ImportToolsLibraryAsked(this, *FMachineSettings.NGCTools())) {
      FATCManagementFrame->LibraryPage().ReloadLibrary();
      FATCManagementFrame->UpdateObjects();
    }
  });
  connect(FExportButton, &QPushButton::clicked, this,
          [this]() { ExportToolsLibraryAsked(this, *FMachineSettings.NGCTools()); });
  connect(FOKButton, &QPushButton::clicked, this, [this]() {
    // Set before accept, so that a close or reject arriving afterwards neither asks nor restores
    // the old library.
    FIsClosing = true;
    accept();
  });
  connect(FCancelButton, &QPushButton::clicked, this, &TATCManagementView::reject);
  adjustSize();
  if (screen) move(screen->geometry().center() - rect().center());
}

TATCManagementView::~TATCManagementView() = default;

bool TATCManagementView::ConfirmCancel() {
  const QString select = _("Select desired option:");
  const int32_t answer = ShowCustomMessage(
      _("User Confirmation Request"), select,
      _("If you confirm the Cancel operation any Tools Setup & Tools Library changed data will be LOST!") +
          QStringLiteral("\n\n") + select + QStringLiteral("\n\n") + _("Continue: Exit loosing changed data.") +
          QStringLiteral("\n") + _("Abort: Abort Cancel operation."),
      QString(), {_("Continue"), _("Abort")}, tiQuestion);
  if (answer != CustomButtonBase) return false;
  // Assigns into the same object instead of replacing it, because the frame holds a reference to
  // it.
  FMachineSettings.NGCTools()->Assign(*FNGCTools);
  return true;
}

void TATCManagementView::reject() {
  if (FIsClosing) {
    QDialog::reject();
    return;
  }
  if (!ConfirmCancel()) return;
  FIsClosing = true;
  QDialog::reject();
}

void TATCManagementView::closeEvent(QCloseEvent* Event) {
  if (FIsClosing || ConfirmCancel()) {
    // A close confirmed here ends like Cancel.
    if (!FIsClosing) {
      FIsClosing = true;
      setResult(QDialog::Rejected);
    }
    // QDialog::closeEvent calls reject() on a visible dialog; with FIsClosing set, that call goes
    // straight through without a second question.
    QDialog::closeEvent(Event);
    return;
  }
  Event->ignore();
}

void TATCManagementView::keyPressEvent(QKeyEvent* Event) {
  // The active tab decides, not the sheet shown: after a requested tool was added, the setup keys
  // stay in force while the library is visible.
  if (FATCManagementFrame->Tabs()->currentIndex() == TATCManagementFrame::pgToolsSetup) {
    TToolsSetupFrame& setup = FATCManagementFrame->SetupPage();
    bool matched = false;
    for (const auto& [name, action] : setup.Actions()) {
      if (action->data().toInt() != Event->key()) continue;
      matched = true;
      // Refreshes the enabled state just before it is tested, as it may have changed since the
      // last update.
      setup.UpdateActions();
      if (action->isEnabled()) action->trigger();
    }
    // A matching key is used up even when its action was disabled, so it doesn't reach QDialog.
    if (matched) {
      Event->accept();
      return;
    }
  } else if (Event->key() == Qt::Key_F1) {
    FATCManagementFrame->LibraryPage().ToggleToolParametersPanel();
    Event->accept();
    return;
  }
  QDialog::keyPressEvent(Event);
}

void TATCManagementView::mousePressEvent(QMouseEvent* Event) {
  // Any free area of the window drags it, as a title bar would.
  if (Event->button() == Qt::LeftButton && windowHandle()) {
    windowHandle()->startSystemMove();
    Event->accept();
    return;
  }
  QDialog::mousePressEvent(Event);
}

bool TATCManagementView::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FFormTitle && Event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton && windowHandle()) {
    windowHandle()->startSystemMove();
    // Consumed, so the label's press doesn't also travel up to mousePressEvent and start a second
    // move.
    return true;
  }
  return QDialog::eventFilter(Watched, Event);
}

bool ShowATCManagement(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                       IMachineJobLink& MachineJob, IMachineProgramLink& MachineProgram,
                       IMachineAlarmsLink& MachineAlarms, QWidget* Parent) {
  if (!MachineSettings.NGCTools()) return false;
  TATCManagementView view(MachineState, MachineSettings, MachineJob, MachineAlarms, Parent);
  if (view.exec() != QDialog::Accepted) return false;
  // Reached only after OK; on Cancel the library already holds its old contents and nothing needs
  // saving.
  SaveToolsAndInvalidate(MachineSettings, MachineProgram);
  return true;
}
