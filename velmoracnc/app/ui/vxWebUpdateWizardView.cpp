/*
 * Leads the user through a program update on seven pages of one dialog: start, version found,
 * what's new, licence, components, download and done. The button handlers read the engine's
 * control file to pick the next page, skip pages with nothing to show and never go back to an
 * earlier one. The download runs on the main thread inside Download; the engine's progress calls
 * process pending events there, which is how a click on Cancel or a closed window reaches
 * FCancelled during the transfer. SetWebUpdate must come before the first click, and accept and
 * reject both end in done, which disconnects the engine.
 */
#include "vxWebUpdateWizardView.h"

#include "vxAppUiLog.h"
#include "vxDialogUtils.h"
#include "vxGNUGetTextUtils.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScreen>
#include <QStackedWidget>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The dialog cannot be resized, so every page has to fit this size beside the 180 pixel picture.
constexpr QSize kClientSize(660, 350);
constexpr int kVersionInfoWidth = 300;
// These texts stay untranslated here and pass through _() at each use, so they follow the language
// in force when they are shown.
const char* const kTitle = "Check for Updates";
const char* const kWriteFilterMessage =
    "A program update is available but not applicable as the Windows OS has the UMF disk protection ENABLED.\r\n\r\n"
    "To proceed with the update it is necessary to follow the manufacturer's instructions on how to unprotect, update "
    "program and protect the Windows OS.";
// An item of the component list remembers its entry by index.
constexpr int kEntryRole = Qt::UserRole;

// Only the first five characters count, in either case: "{\rtf1 ..." answers true, while the same
// text after a leading blank or line break answers false and goes to the plain memo.
bool IsRichText(const QString& Text) { return Text.toUpper().startsWith(QLatin1String("{\\RTF")); }

// The left picture: the program's colours, drawn.
QPixmap BillboardPicture(const QSize& Size) {
  QPixmap picture(Size);
  QPainter painter(&picture);
  QLinearGradient gradient(0, 0, 0, Size.height());
  gradient.setColorAt(0, QColor(0x1c, 0x6d, 0xd0));
  gradient.setColorAt(1, QColor(0x0b, 0x2e, 0x59));
  // A new pixmap starts with undefined contents, so the gradient has to cover the whole rectangle
  // before the text is drawn.
  painter.fillRect(picture.rect(), gradient);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setPointSize(14);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(picture.rect().adjusted(8, 0, -8, -24), Qt::AlignHCenter | Qt::AlignBottom | Qt::TextWordWrap,
                   QStringLiteral("VelmoraCNC"));
  return picture;
}

QLabel* WrappedLabel(const QString& Text, QWidget* Parent) {
  auto* label = new QLabel(Text, Parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

// Judges from the file system and the user's rights whether the program folder can be written,
// without writing anything. Status 1 stands for a read-only mount or refused write access, 2 for a
// folder that could not be examined for lack of rights, 3 for a writable one and 4 for another
// failure, such as a folder that does not exist. LicenceOrComponents acts on CurrentEnabled, not
// on Status.
TUWFFilterState QueryUWFFilterState(const QString& ProgramFolder) {
  TUWFFilterState state;
  struct statvfs fs {};
  const QByteArray folder = QFile::encodeName(ProgramFolder);
  if (statvfs(folder.constData(), &fs) != 0) {
    // errno still belongs to statvfs here; another system call placed before this test could
    // overwrite it.
    if (errno == EACCES || errno == EPERM) return {2, true, false};
    return {4, false, false};
  }
  if ((fs.f_flag & ST_RDONLY) != 0) return {1, true, true};
  // The mount flag says nothing about the user's own rights, so they are asked for separately.
  // access tests with the real user ID of the process, not the effective one.
  if (access(folder.constData(), W_OK) != 0) {
    if (errno == EROFS || errno == EACCES || errno == EPERM) return {1, true, true};
    return {4, false, false};
  }
  state.Status = 3;  // nothing protects the folder
  return state;
}

TWebUpdateWizardView::TWebUpdateWizardView(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("WebUpdateWizardView"));
  setWindowTitle(QStringLiteral(" ") + _(kTitle));
  setFixedSize(kClientSize);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  // The engine is looked up when the query runs, not now: it is still unset during construction
  // and arrives through SetWebUpdate. Without one the current folder is examined.
  QueryWriteFilter = [this]() {
    return QueryUWFFilterState(FWebUpdate ? FWebUpdate->ProgramFolder() : QDir::currentPath());
  };

  auto* layout = new QHBoxLayout(this);
  FBillboard = new QLabel(this);
  FBillboard->setObjectName(QStringLiteral("Billboard"));
  FBillboard->setFixedWidth(180);
  FBillboard->setPixmap(BillboardPicture(QSize(180, kClientSize.height() - 22)));
  layout->addWidget(FBillboard);
  FPageControl = new QStackedWidget(this);
  FPageControl->setObjectName(QStringLiteral("PageControl1"));
  layout->addWidget(FPageControl, 1);

  // Pages must be created in ascending order without gaps: the stacked widget numbers them from 0
  // as they are added, and ShowPage and Page convert by one, so page 4 is index 3.
  auto page = [this](int N) {
    auto* sheet = new QWidget(FPageControl);
    sheet->setObjectName(QStringLiteral("TabSheet%1").arg(N));
    FPageControl->addWidget(sheet);
    return new QVBoxLayout(sheet);
  };
  // The stretch ahead of the button pushes it to the right edge. Adding the row to the page's
  // layout also moves the button from the dialog to that page, so it is shown and hidden with it.
  auto button = [this](const char* Name, const QString& Caption, QVBoxLayout* Layout) {
    auto* b = new QPushButton(Caption, this);
    b->setObjectName(QLatin1String(Name));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(b);
    Layout->addLayout(row);
    return b;
  };
  // Welcome.
  QVBoxLayout* p1 = page(1);
  auto* welcome = WrappedLabel(_("Press start to start checking for available application updates ..."), this);
  welcome->setObjectName(QStringLiteral("WelcomeLabel"));
  p1->addWidget(welcome);
  p1->addStretch(1);
  FStartButton = button("StartButton", _("Start"), p1);
  // Version information.
  QVBoxLayout* p2 = page(2);
  FVersionInfoLabel = WrappedLabel(QString(), this);
  FVersionInfoLabel->setObjectName(QStringLiteral("VersionInfoLabel"));
  FVersionInfoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  p2->addWidget(FVersionInfoLabel, 1);
  FControlButton = button("ControlButton", _("Get Update"), p2);
  // What's new.
  QVBoxLayout* p3 = page(3);
  p3->addWidget(new QLabel(_("What's new"), this));
  FWhatsNewMemo = new QPlainTextEdit(this);
  FWhatsNewMemo->setObjectName(QStringLiteral("WhatsNewMemo"));
  FWhatsNewMemo->setReadOnly(true);
  FWhatsNewRichEdit = new QTextEdit(this);
  FWhatsNewRichEdit->setObjectName(QStringLiteral("WhatsNewRichEdit"));
  FWhatsNewRichEdit->setReadOnly(true);
  p3->addWidget(FWhatsNewMemo, 1);
  p3->addWidget(FWhatsNewRichEdit, 1);
  FNewButton = button("NewButton", _("Next"), p3);
  // Licence.
  QVBoxLayout* p4 = page(4);
  p4->addWidget(new QLabel(_("License agreement"), this));
  FEULAMemo = new QPlainTextEdit(this);
  FEULAMemo->setObjectName(QStringLiteral("EULAMemo"));
  FEULAMemo->setReadOnly(true);
  FEULARichEdit = new QTextEdit(this);
  FEULARichEdit->setObjectName(QStringLiteral("EULARichEdit"));
  FEULARichEdit->setReadOnly(true);
  p4->addWidget(FEULAMemo, 1);
  p4->addWidget(FEULARichEdit, 1);
  FRAccept = new QRadioButton(_("I accept"), this);
  FRAccept->setObjectName(QStringLiteral("RAccept"));
  FRNoAccept = new QRadioButton(_("I do not accept"), this);
  FRNoAccept->setObjectName(QStringLiteral("RNoAccept"));
  p4->addWidget(FRAccept);
  p4->addWidget(FRNoAccept);
  FEULAButton = button("EULAButton", _("Next"), p4);
  // Stays disabled until one of the two radio buttons is chosen; SetEULAButtonCaption then enables
  // it, for a refusal as well, where it leaves the dialog.
  FEULAButton->setEnabled(false);
  // Components.
  QVBoxLayout* p5 = page(5);
  p5->addWidget(new QLabel(_("Available application components"), this));
  FCheckListBox = new QListWidget(this);
  FCheckListBox->setObjectName(QStringLiteral("CheckListBox1"));
  p5->addWidget(FCheckListBox, 1);
  FFilesButton = button("FilesButton", _("Next"), p5);
  // Download.
  QVBoxLayout* p6 = page(6);
  p6->addWidget(new QLabel(_("Downloading files"), this));
  FFileLabel = new QLabel(this);
  FFileLabel->setObjectName(QStringLiteral("FileLabel"));
  p6->addWidget(FFileLabel);
  p6->addWidget(new QLabel(_("Current file progress"), this));
  FFileProgress = new QProgressBar(this);
  FFileProgress->setObjectName(QStringLiteral("FileProgress"));
  p6->addWidget(FFileProgress);
  p6->addWidget(new QLabel(_("Total file progress"), this));
  FTotalProgress = new QProgressBar(this);
  FTotalProgress->setObjectName(QStringLiteral("TotalProgress"));
  p6->addWidget(FTotalProgress);
  p6->addStretch(1);
  FCancelButton = button("CancelButton", _("Cancel"), p6);
  // Done.
  QVBoxLayout* p7 = page(7);
  p7->addWidget(WrappedLabel(_("Update completed ..."), this));
  FLabel8 = WrappedLabel(_("Press restart to start the updated application."), this);
  FLabel8->setObjectName(QStringLiteral("Label8"));
  p7->addWidget(FLabel8);
  p7->addStretch(1);
  FRestartButton = button("RestartButton", _("Restart"), p7);

  for (auto [memo, file] : {std::pair{FWhatsNewMemo, "whatsnew.txt"}, std::pair{FEULAMemo, "eula.txt"}}) {
    memo->setContextMenuPolicy(Qt::CustomContextMenu);
    // The inner captures copy the pointers out of the structured binding, so the handler does not
    // depend on the loop variables, which are gone by the time the menu is asked for.
    connect(memo, &QWidget::customContextMenuRequested, this, [this, memo = memo, file = file](const QPoint& At) {
      QMenu menu;
      menu.addAction(_("View in Notepad"), this, [this, memo, file]() { ViewInNotepad(memo, QLatin1String(file)); });
      menu.exec(memo->mapToGlobal(At));
    });
  }
  connect(FStartButton, &QPushButton::clicked, this, &TWebUpdateWizardView::StartButtonClick);
  connect(FControlButton, &QPushButton::clicked, this, &TWebUpdateWizardView::ControlButtonClick);
  connect(FNewButton, &QPushButton::clicked, this, &TWebUpdateWizardView::NewButtonClick);
  connect(FEULAButton, &QPushButton::clicked, this, &TWebUpdateWizardView::EULAButtonClick);
  connect(FFilesButton, &QPushButton::clicked, this, &TWebUpdateWizardView::FilesButtonClick);
  connect(FCancelButton, &QPushButton::clicked, this, &TWebUpdateWizardView::CancelButtonClick);
  connect(FRestartButton, &QPushButton::clicked, this, &TWebUpdateWizardView::RestartButtonClick);
  // Choosing one radio button also toggles the other off, so both handlers react to On only;
  // otherwise the caption would depend on which signal came last.
  connect(FRAccept, &QRadioButton::toggled, this, [this](bool On) {
    if (On) SetEULAButtonCaption(_("Next"));
  });
  connect(FRNoAccept, &QRadioButton::toggled, this, [this](bool On) {
    if (On) SetEULAButtonCaption(_("Exit"));
  });
  // Centres the dialog on the primary screen. With 1920 x 1080 available from 0,0 the centres are
  // 959,539 and 329,174, which puts the corner at 630,365.
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
  ShowPage(1);
}

TWebUpdateWizardView::~TWebUpdateWizardView() = default;

// Takes over the engine's two handlers and clears an earlier cancel. Both handlers capture this
// dialog, so they must not be called once it is destroyed; TWebUpdateWizard::Execute puts the
// previous ones back after the dialog has gone.
void TWebUpdateWizardView::SetWebUpdate(TWebUpdateEngine* Engine) {
  FWebUpdate = Engine;
  FCancelled = false;
  if (!FWebUpdate) return;
  FWebUpdate->OnFileProgress = [this](const QString& File, int64_t Position, int64_t Size, int64_t Completed,
                                      int64_t Total) { FileProgress(File, Position, Size, Completed, Total); };
  // Reads the flag anew at each question, so a cancel that arrives between two progress calls is
  // seen at the next one.
  FWebUpdate->OnProgressCancel = [this]() { return FCancelled; };
}

int TWebUpdateWizardView::Page() const { return FPageControl->currentIndex() + 1; }

// Page counts from 1. The button array follows the page order, so a new page needs its button at
// the matching place. A disabled button does not take the focus, so callers enable it before they
// come here.
void TWebUpdateWizardView::ShowPage(int Page) {
  FPageControl->setCurrentIndex(Page - 1);
  QPushButton* const buttons[] = {FStartButton, FControlButton, FNewButton,    FEULAButton,
                                  FFilesButton, FCancelButton,  FRestartButton};
  if (Page >= 1 && Page <= 7) buttons[Page - 1]->setFocus();
}

// Reads the control file and sets out the result on page 2. When connecting fails the dialog stays
// on page 1 with Start enabled again, so the user can retry; a control file that cannot be read or
// is refused leads to page 2 with Exit as the only way on.
void TWebUpdateWizardView::StartButtonClick() {
  if (!FWebUpdate) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Restores the cursor on each return path. Override cursors are stacked, so one missed restore
  // would leave the wait cursor over the whole application.
  struct TRestore {
    ~TRestore() { QApplication::restoreOverrideCursor(); }
  } restore;
  FStartButton->setEnabled(false);
  FControlButton->setEnabled(false);
  if (!FWebUpdate->Connect()) {
    FWebUpdate->Disconnect();
    FStartButton->setEnabled(true);
    return;
  }
  QString error;
  const TControlFileResult read = FWebUpdate->GetControlFile(error);
  if (read != cfr_Read) {
    QString text = _("Could not connect to update server or\nno update found on server ...");
    // An update that was read and does not pass its checks is named as such: it is refused, not missing.
    if (read == cfr_Refused) {
      text = _("The update is refused:") + QLatin1Char('\n') + error;
      qCWarning(lcAppUi).noquote() << "software update refused:" << error;
    } else {
      qCWarning(lcAppUi).noquote() << "software update: the source cannot be read:" << error;
    }
    FVersionInfoLabel->setText(text);
    // The caption is more than a label: ControlButtonClick compares it with the translated "Exit"
    // to decide whether to leave or go on, so both places must use the same text.
    FControlButton->setText(_("Exit"));
    FControlButton->setEnabled(true);
    ShowPage(2);
    return;
  }
  const TUpdateControlFile& file = FWebUpdate->ControlFile();
  const TUpdateVersionCheck result = FWebUpdate->CheckVersion();
  QString text;
  switch (result) {
    case uvc_NewerByDate:
      text = _("New version found") + QStringLiteral(" :") + QLatin1Char('\r');
      // A current date of 1 January 1980 is not shown; the text then gives the new version's date
      // alone.
      if (FWebUpdate->CurrentDate() != QDate(1980, 1, 1))
        text += _("Current version") + QStringLiteral(" : ") + QLocale().toString(FWebUpdate->CurrentDate()) +
                QLatin1Char('\r');
      text += _("New version") + QStringLiteral(" : ") + QLocale().toString(file.Date);
      if (file.Time.isValid()) text += QLatin1Char(' ') + QLocale().toString(file.Time);
      text += QStringLiteral("\r\r") + file.Description;
      break;
    case uvc_NotNewer: text = _("No new version available."); break;
    case uvc_NewerByVersion:
      text = _("New version found") + QStringLiteral(" :") + QLatin1Char('\r') + _("Current version") +
             QStringLiteral(" : ") + FWebUpdate->CurrentVersion() + QLatin1Char('\r') + _("New version") +
             QStringLiteral(" : ") + file.Version + QStringLiteral("\r\r") + file.Description;
      break;
  }
  // The lines are joined with carriage returns above, and the description may bring its own; the
  // label breaks lines at line feeds, so all are converted at once.
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  FVersionInfoLabel->setFixedWidth(kVersionInfoWidth);
  FVersionInfoLabel->setText(text);
  FControlButton->setText(result == uvc_NotNewer ? _("Exit") : _("Get update"));
  FStartButton->setEnabled(true);
  FControlButton->setEnabled(true);
  ShowPage(2);
}

// Disabled first, so a second click cannot start the same step again; there is no need to enable
// it later, as no path returns to page 2.
void TWebUpdateWizardView::ControlButtonClick() {
  FControlButton->setEnabled(false);
  if (FControlButton->text() == _("Exit") || !FWebUpdate) {
    reject();
    return;
  }
  const TUpdateControlFile& file = FWebUpdate->ControlFile();
  if (!file.WhatsNew.isEmpty()) {
    const bool rich = IsRichText(file.WhatsNew);
    FWhatsNewMemo->setVisible(!rich);
    FWhatsNewRichEdit->setVisible(rich);
    if (rich)
      FWhatsNewRichEdit->setPlainText(file.WhatsNew);
    else
      FWhatsNewMemo->setPlainText(file.WhatsNew);
    // ShowComponents uses this only to give an entry without a description the caption
    // "Application".
    FFromWhatsNew = true;
    ShowPage(3);
    return;
  }
  LicenceOrComponents(false);
}

void TWebUpdateWizardView::NewButtonClick() { LicenceOrComponents(true); }

// Chooses between the licence page and the component list. Without a licence text the components
// are built with LicencePath false, which ticks all the listed ones.
void TWebUpdateWizardView::LicenceOrComponents(bool WriteFilterGate) {
  if (WriteFilterGate) {
    const TUWFFilterState state = QueryWriteFilter();
    if (state.CurrentEnabled) {
      // Hidden first, so the message stands alone on the screen; reject then ends the dialog. The
      // hide also sets FCancelled, which has no effect on a transfer, as none has begun.
      hide();
      ShowErrorMessage(_(kTitle), _("Press OK button to exit"), _(kWriteFilterMessage), QString());
      reject();
      return;
    }
  }
  if (!FWebUpdate->ControlFile().License.isEmpty()) {
    ShowLicence();
    return;
  }
  ShowComponents(false);
}

void TWebUpdateWizardView::ShowLicence() {
  const QString& licence = FWebUpdate->ControlFile().License;
  const bool rich = IsRichText(licence);
  FEULAMemo->setVisible(!rich);
  FEULARichEdit->setVisible(rich);
  if (rich)
    FEULARichEdit->setPlainText(licence);
  else
    FEULAMemo->setPlainText(licence);
  ShowPage(4);
}

// Widens the button when a caption needs more room and never narrows it: a caption 90 pixels wide
// asks for at least 106.
void TWebUpdateWizardView::SetEULAButtonCaption(const QString& Caption) {
  FEULAButton->setText(Caption);
  FEULAButton->setEnabled(true);
  const int width = FEULAButton->fontMetrics().horizontalAdvance(Caption) + 16;
  if (FEULAButton->width() < width) FEULAButton->setMinimumWidth(width);
}

// The radio button decides, not the caption: anything but an accepted licence ends the dialog.
void TWebUpdateWizardView::EULAButtonClick() {
  if (!FRAccept->isChecked()) {
    reject();
    return;
  }
  ShowComponents(true);
}

// Lists the entries that are not hidden. LicencePath is true after an accepted licence, and then
// only preselected and mandatory entries start ticked; otherwise all do.
void TWebUpdateWizardView::ShowComponents(bool LicencePath) {
  std::vector<TUpdateFileEntry>& files = FWebUpdate->Files();
  if (files.empty()) {
    ShowErrorMessage(_(kTitle), QString(), _("No files found for update"), QString());
    reject();
    return;
  }
  FCheckListBox->clear();
  for (size_t i = 0; i < files.size(); ++i) {
    const TUpdateFileEntry& entry = files[i];
    if (entry.Hidden) continue;
    QString caption = entry.Description;
    if (caption.isEmpty() && FFromWhatsNew) caption = _("Application");
    auto* item = new QListWidgetItem(caption, FCheckListBox);
    // Hidden entries have no row, so rows and entries can differ: with entry 0 hidden, row 0
    // carries index 1.
    item->setData(kEntryRole, int(i));
    Qt::ItemFlags flags = Qt::ItemIsUserCheckable | Qt::ItemIsSelectable;
    // A mandatory entry is left without the enabled flag, so the user cannot clear its tick.
    if (!entry.Mandatory) flags |= Qt::ItemIsEnabled;
    item->setFlags(flags);
    item->setCheckState(!LicencePath || entry.Preselect || entry.Mandatory ? Qt::Checked : Qt::Unchecked);
  }
  // With every entry hidden there is nothing to choose, so the download starts at once.
  if (FCheckListBox->count() == 0) {
    Download();
    return;
  }
  ShowPage(5);
}

// Reduces the engine's list to the chosen files. All entries start as selected and only unticked
// rows are taken out, so hidden entries, which have no row, stay in the update.
void TWebUpdateWizardView::FilesButtonClick() {
  std::vector<TUpdateFileEntry>& files = FWebUpdate->Files();
  for (TUpdateFileEntry& entry : files) entry.Selected = true;
  for (int row = 0; row < FCheckListBox->count(); ++row) {
    const QListWidgetItem* item = FCheckListBox->item(row);
    if (item->checkState() != Qt::Checked) files[size_t(item->data(kEntryRole).toInt())].Selected = false;
  }
  // The erase must follow the loop above: it shifts the entries, after which the indexes stored in
  // the rows no longer match.
  files.erase(std::remove_if(files.begin(), files.end(), [](const TUpdateFileEntry& E) { return !E.Selected; }),
              files.end());
  if (files.empty()) {
    ShowErrorMessage(_(kTitle), QString(), _("No files found for update"), QString());
    reject();
    return;
  }
  Download();
}

// Does the whole transfer and replacement before it returns. When the window is closed meanwhile,
// done and hideEvent run from within the progress call, and this method then carries on to its
// failure branch; the dialog object still exists, because Execute destroys it only after exec has
// returned.
void TWebUpdateWizardView::Download() {
  ShowPage(6);
  FFileProgress->setValue(0);
  FTotalProgress->setValue(0);
  FCancelButton->setEnabled(true);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QString error;
  // The order matters: Replace runs only after every file was checked and no cancel came in. The
  // extra look at FCancelled catches a cancel that arrived after the engine last asked, in which
  // case error may be empty and the log says "cancelled".
  const bool ok = FWebUpdate->DownloadAndVerify(error) && !FCancelled && FWebUpdate->Replace(error);
  QApplication::restoreOverrideCursor();
  if (!ok) {
    qCWarning(lcAppUi).noquote() << "software update: nothing installed:" << (error.isEmpty() ? "cancelled" : error);
    FWebUpdate->Cancel();
    ShowErrorMessage(_(kTitle), _("Press OK button to continue"),
                     _("Failed to download updates or procedure aborted by user !"), error);
    reject();
    return;
  }
  FWebUpdate->Disconnect();
  // The hint to press restart makes sense only when files were replaced; otherwise it is hidden
  // and the button becomes Exit.
  FLabel8->setVisible(FWebUpdate->NeedsRestart());
  FRestartButton->setText(FWebUpdate->NeedsRestart() ? _("Restart") : _("Exit"));
  ShowPage(7);
}

// Only raises the flag; the engine learns of it when it next calls OnProgressCancel, and Download
// then closes the dialog.
void TWebUpdateWizardView::CancelButtonClick() { FCancelled = true; }

// The button serves as Exit too: when no file was replaced, Restart is not called and the dialog
// simply closes.
void TWebUpdateWizardView::RestartButtonClick() {
  if (FWebUpdate && FWebUpdate->NeedsRestart() && FWebUpdate->Restart()) {
    accept();
    return;
  }
  accept();
}

void TWebUpdateWizardView::FileProgress(const QString& File, int64_t Position, int64_t Size, int64_t Completed,
                                        int64_t Total) {
  FFileLabel->setText(File);
  // Progress is counted in units of 1024 bytes, because the bar takes int values and sizes are
  // 64-bit. The added 1 keeps the maximum above 0, as a range of 0 to 0 would show a busy bar:
  // size 0 gives a maximum of 1, and 10240 bytes give 11.
  FFileProgress->setRange(0, int(std::max<int64_t>(Size, 1) / 1024 + 1));
  FFileProgress->setValue(int(Position / 1024));
  FTotalProgress->setRange(0, int(std::max<int64_t>(Total, 1) / 1024 + 1));
  FTotalProgress->setValue(int(Completed / 1024));
  // Keeps the window painted and delivers clicks during the blocking download. Any handler may run
  // here, including those that close the dialog, so nothing after this call should rely on the
  // dialog still being visible.
  QApplication::processEvents();
}

// Saves the memo's text as UTF-8 and opens it with the desktop's program for text files. The name
// is fixed for each memo, so a later view overwrites the earlier copy.
void TWebUpdateWizardView::ViewInNotepad(QPlainTextEdit* Memo, const QString& FileName) {
  const QString folder = FWebUpdate ? FWebUpdate->TempFolder() : QDir::tempPath();
  // QSaveFile does not create folders, so the folder has to exist before open.
  QDir().mkpath(folder);
  QSaveFile file(QDir(folder).filePath(FileName));
  // The text reaches its final name only with commit; if opening, writing or committing fails,
  // nothing is opened.
  if (!file.open(QIODevice::WriteOnly) || file.write(Memo->toPlainText().toUtf8()) < 0 || !file.commit()) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(file.fileName()));
}

void TWebUpdateWizardView::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(Event);
}

void TWebUpdateWizardView::hideEvent(QHideEvent* Event) {
  // Escape, the close button or the main window closing during a download: the transfer stops and nothing is
  // replaced. (A hide the window system makes alone, such as a minimised desktop, cancels nothing.)
  if (!Event->spontaneous()) FCancelled = true;
  QDialog::hideEvent(Event);
}

// Reached from the buttons, Escape and the window's close button alike. After a successful
// download the engine has already been disconnected once, so Disconnect is called a second time
// here.
void TWebUpdateWizardView::done(int Result) {
  if (FWebUpdate) FWebUpdate->Disconnect();
  QDialog::done(Result);
}
