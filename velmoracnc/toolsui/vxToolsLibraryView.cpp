/*
 * Lets the operator edit a private copy of the machine's tools library and hand it back in one
 * step. The dialog fills FNGCTools from the machine, the frame edits it in place, and Save assigns
 * it back, so Cancel leaves the machine's library as it was. Import replaces the content of the
 * copy and export writes it out, both through one replaceable file chooser. ShowToolsLibrary runs
 * the dialog and, once it is accepted, has the machine's library written to the project's tools
 * file and the compilation invalidated.
 */
#include "vxToolsLibraryView.h"

#include "vxCNCManagerRoles.h"
#include "vxProjectManagerRoles.h"
#include "vxDialogUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxNGCTools.h"
#include "vxToolsLibraryFrame.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

Q_LOGGING_CATEGORY(lcToolsLibrary, "velmoracnc.toolsui.toolslibrary")

constexpr int kUpdateIntervalMs = 100;

// Being created on first use, the chooser can be set at any point of start-up. An empty function
// means that the file dialog is shown.
TToolsFileChooser& Chooser() {
  static TToolsFileChooser chooser;
  return chooser;
}

QString AskFile(QWidget* Parent, bool Export) {
  const QString filter =
      _("CNC Tools Library File") + QStringLiteral(" (*.ctf);;") + _("All files") + QStringLiteral(" (*)");
  QFileDialog dialog(Parent, Export ? _("Export Tools Library") : _("Import Tools Library"), QString(), filter);
  // A name typed without an extension gets this one: mill becomes mill.ctf.
  dialog.setDefaultSuffix(QStringLiteral("ctf"));
  dialog.setAcceptMode(Export ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(Export ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::ReadOnly, false);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

}  // namespace

void SetToolsFileChooser(TToolsFileChooser Value) { Chooser() = std::move(Value); }

QString ChooseToolsFile(QWidget* Parent, bool Export) {
  return Chooser() ? Chooser()(Parent, Export) : AskFile(Parent, Export);
}

bool ImportToolsLibrary(const QString& FileName, TNGCTools& Target) {
  // Loading goes into a local library first, so a refused file cannot leave Target half filled.
  TNGCTools loaded;
  if (!loaded.LoadFromFile(FileName)) {
    qCInfo(lcToolsLibrary) << "import of" << FileName << "refused: the file does not load";
    return false;
  }
  // A value the machine cannot hold would fail the compiles that hand it to the board: nothing is imported.
  if (const QStringList unholdable = loaded.UnholdableValues(); !unholdable.isEmpty()) {
    qCWarning(lcToolsLibrary).noquote() << "import of" << FileName << "refused: beyond what the machine can hold:"
                                        << unholdable.join(QStringLiteral("; "));
    return false;
  }
  // The target keeps its own backup folder.
  const QString backup = Target.BackupPath();
  Target.Assign(loaded);
  Target.SetBackupPath(backup);
  return true;
}

bool ExportToolsLibrary(const TNGCTools& Source, const QString& FileName, QString* Error) {
  // A library without a backup folder writes the chosen file only.
  TNGCTools copy;
  copy.Assign(Source);
  copy.SetBackupPath(QString());
  // Compared before the write, so a copy that lost tools does not replace the content of the
  // chosen file.
  if (copy.Count() != Source.Count()) {
    if (Error) *Error = QStringLiteral("the library could not be copied");
    return false;
  }
  if (!copy.SaveToFile(FileName)) {
    if (Error) *Error = QStringLiteral("the file could not be written");
    qCWarning(lcToolsLibrary) << "export to" << FileName << "failed";
    return false;
  }
  return true;
}

// False stands for a cancelled choice as well as for a refused file; in both cases Target is
// unchanged and no reload is needed.
bool ImportToolsLibraryAsked(QWidget* Parent, TNGCTools& Target) {
  const QString file = ChooseToolsFile(Parent, false);
  return !file.isEmpty() && ImportToolsLibrary(file, Target);
}

void ExportToolsLibraryAsked(QWidget* Parent, const TNGCTools& Source) {
  const QString file = ChooseToolsFile(Parent, true);
  if (file.isEmpty()) return;
  QString error;
  if (!ExportToolsLibrary(Source, file, &error))
    ShowErrorMessage(
        _("Export Tools Library"), _("Press OK button to continue"),
        _("The tools library could not be written to the file:") + QStringLiteral(" ") + QDir::toNativeSeparators(file),
        error);
}

TToolsLibraryView::TToolsLibraryView(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                     QWidget* Parent)
    : QDialog(Parent),
      FMachineState(MachineState),
      FMachineSettings(MachineSettings),
      FNGCTools(std::make_unique<TNGCTools>()) {
  setObjectName(QStringLiteral("ToolsLibraryView"));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral(" ") + _("Tools Library"));
  // The copy has to be filled before the frame is created, which gets it by reference. Without a
  // machine library the editor begins with a newly made one.
  if (TNGCTools* machine = FMachineSettings.NGCTools()) FNGCTools->Assign(*machine);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(9, 7, 9, 7);
  FToolsLibraryFrame = new TToolsLibraryFrame(*FNGCTools, FMachineSettings.ControllerSettings(), this);
  layout->addWidget(FToolsLibraryFrame, 1);
  auto* buttons = new QHBoxLayout;
  FImportButton = new QPushButton(_("Import"), this);
  FImportButton->setObjectName(QStringLiteral("ImportButton"));
  FExportButton = new QPushButton(_("Export"), this);
  FExportButton->setObjectName(QStringLiteral("ExportButton"));
  FSaveButton = new QPushButton(_("Save"), this);
  FSaveButton->setObjectName(QStringLiteral("SaveButton"));
  FCancelButton = new QPushButton(_("Cancel"), this);
  FCancelButton->setObjectName(QStringLiteral("CancelButton"));
  buttons->addWidget(FImportButton);
  buttons->addWidget(FExportButton);
  buttons->addStretch();
  buttons->addWidget(FSaveButton);
  buttons->addWidget(FCancelButton);
  layout->addLayout(buttons);
  // Push buttons in a dialog are auto-default, so Enter meant for a cell or a parameter edit could
  // press one of them.
  for (QPushButton* b : {FImportButton, FExportButton, FSaveButton, FCancelButton}) b->setAutoDefault(false);
  resize(842, 461);

  connect(FSaveButton, &QPushButton::clicked, this, &TToolsLibraryView::Save);
  connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(FImportButton, &QPushButton::clicked, this, [this]() {
    if (ImportToolsLibraryAsked(this, *FNGCTools)) FToolsLibraryFrame->ReloadLibrary();
  });
  connect(FExportButton, &QPushButton::clicked, this, [this]() { ExportToolsLibraryAsked(this, *FNGCTools); });

  // Sets the button before the window is first shown; from then on the timer asks the board every
  // 100 ms.
  RefreshSaveButton();
  FUpdateTimer = new QTimer(this);
  FUpdateTimer->setInterval(kUpdateIntervalMs);
  connect(FUpdateTimer, &QTimer::timeout, this, &TToolsLibraryView::RefreshSaveButton);
  FUpdateTimer->start();
}

// Defined here because the header only forward-declares TNGCTools, and unique_ptr needs the
// complete type to delete it.
TToolsLibraryView::~TToolsLibraryView() = default;

void TToolsLibraryView::RefreshSaveButton() {
  const TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor();
  FSaveButton->setEnabled(monitor && monitor->ParametersUpdateAllowed());
}

void TToolsLibraryView::Save() {
  // The board's state may have changed since the last timer tick, so the permission is asked again
  // before the machine's library is touched.
  RefreshSaveButton();
  if (!FSaveButton->isEnabled()) return;
  if (TNGCTools* machine = FMachineSettings.NGCTools()) {
    // The machine's backup folder is read before Assign and put back after it, so the working
    // copy's folder cannot take its place.
    const QString backup = machine->BackupPath();
    machine->Assign(*FNGCTools);
    machine->SetBackupPath(backup);
  }
  accept();
}

void TToolsLibraryView::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_F1) {
    FToolsLibraryFrame->ToggleToolParametersPanel();
    Event->accept();
    return;
  }
  QDialog::keyPressEvent(Event);
}

void SaveToolsAndInvalidate(IMachineSettingsLink& MachineSettings, IMachineProgramLink& MachineProgram) {
  IProjectManagerLink* project = MachineProgram.ProjectManager();
  if (!project || !MachineSettings.NGCTools()) return;
  if (!MachineSettings.NGCTools()->SaveToFile(project->GCodeToolsFileName()))
    qCWarning(lcToolsLibrary) << "the tools file" << project->GCodeToolsFileName() << "could not be written";
  // Runs even after a failed write: the machine's library in memory has changed, so the earlier
  // compilation no longer matches it.
  project->InvalidateCompilation();
}

bool ShowToolsLibrary(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                      IMachineProgramLink& MachineProgram, QWidget* Parent) {
  TToolsLibraryView view(MachineState, MachineSettings, Parent);
  if (view.exec() != QDialog::Accepted) return false;
  SaveToolsAndInvalidate(MachineSettings, MachineProgram);
  return true;
}
