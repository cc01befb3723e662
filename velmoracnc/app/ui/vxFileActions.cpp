/*
 * Fills the File menu, makes the window's three file dialogs and carries out the commands behind
 * them. The commands that would replace or close the current program ask AskSaveChanges first and
 * stop when it returns true, which may lead through SaveProgram and its dialog to SaveProgramAs.
 * Build has to run before Update, because Update looks up the actions that Build registers and the
 * handlers use the dialogs it makes. Update then sets what is enabled from a snapshot of the
 * window and copies the recent-file list into its fixed set of menu items.
 */
#include "vxFileActions.h"

#include "vxActionStates.h"
#include "vxCNCManager.h"
#include "vxDesktopView.h"
#include "vxDialogUtils.h"
#include "vxGCodeFileExtensions.h"
#include "vxGNUGetTextUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxMRUManager.h"
#include "vxProgramSettings.h"
#include "vxSysUtils.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

namespace {

// The dialogs' filter: the G-code files, then every file.
QString GCodeFileFilter() {
  // The text keeps the "name|patterns" form that NameFilters takes apart, so a new entry needs
  // both parts, joined by a bar.
  return QStringLiteral("File g-code|") + GCodeFileMasks() + QStringLiteral("|All files|*.*");
}

// The recent-file items, in list order.
constexpr TActionId kRecentFileActions[] = {TActionId::MRU01Action, TActionId::MRU02Action, TActionId::MRU03Action,
                                            TActionId::MRU04Action, TActionId::MRU05Action, TActionId::MRU06Action,
                                            TActionId::MRU07Action, TActionId::MRU08Action};
// Update walks the items from 1 to kMRUMaxItems and indexes this array with n - 1, so a longer
// list without more actions would read past its end.
static_assert(std::size(kRecentFileActions) == kMRUMaxItems);

// The filter literal ("name|patterns|name|patterns") as Qt's name filters ("name (patterns)").
QStringList NameFilters(const QString& Filter) {
  const QStringList parts = Filter.split(QLatin1Char('|'));
  QStringList filters;
  // Parts are taken in pairs, and a last name without patterns is dropped. For example
  // "Text|*.a;*.b|All files|*.*" gives "Text (*.a *.b)" and "All files (*.*)": Qt separates
  // patterns with spaces, not semicolons.
  for (int i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                   QLatin1Char(')');
  return filters;
}

}  // namespace

TFileActions::TFileActions(TDesktopView& Window) : TActionModule(Window, "file") {}

void TFileActions::Build(QMenu& File) {
  using enum TActionId;
  // Registers the action with the module and puts it at the end of the given menu, so the order of
  // these calls is the order the operator sees.
  const auto add = [&](QMenu& Menu, TActionId Id, const QString& Caption, std::function<void()> Handler,
                       const QKeySequence& Shortcut = {}) {
    Menu.addAction(Add(Id, Caption, std::move(Handler), Shortcut));
  };
  const auto settings = [this]() -> const TProgramSettings& { return *Manager().ProgramSettings(); };
  add(File, NewAction, _("New"), [this]() {
    if (AskSaveChanges()) return;
    if (IProjectManagerLink* project = Manager().ProjectManager()) project->Clear();
  });
  add(
      File, OpenFileAction, _("Open File..."),
      [this, settings]() {
        // With the default folder setting on, KeepFolder is false and each opening starts in that
        // folder; with it off, the dialog stays where it was last used.
        OpenProgram(*FOpenDialog, settings().DefaultGCodeFilesFolder, !settings().EnableDefaultGCodeFilesFolder);
      },
      QKeySequence(Qt::Key_F12));
  QMenu* recent = File.addMenu(_("Recent Files"));
  recent->setObjectName(QStringLiteral("RecentFilesItem"));
  // The submenu's own item is the Recent Files action: disabling it disables the submenu.
  Adopt(RecentFilesAction, recent->menuAction());
  for (const TActionId id : kRecentFileActions) {
    // The path is read from the action's data when the item is chosen, not when it is built.
    // Update can therefore give the item another file without connecting it again.
    QAction* a = Add(id, QString(), [this, id]() { OpenRecentFile(Action(id)->data().toString()); });
    recent->addAction(a);
    // An item has neither text nor path yet, so it stays hidden until Update fills it.
    a->setVisible(false);
  }
  recent->addSeparator();
  add(*recent, MRUClearListAction, _("Clear Recent Files List"), [this]() {
    if (Manager().MRUManager()) Manager().MRUManager()->Clear();
  });
  File.addSeparator();
  add(File, OpenSampleAction, _("Open Sample..."), [this]() {
    OpenProgram(*FOpenSampleDialog, PathWithDelimiter(Manager().UserDataPath()) + QStringLiteral("samples"), false);
  });
  add(File, OpenMacrosFolderAction, _("Open Macros Folder"),
      [this]() { OpenInExplorer(Manager().MachineMacrosPath()); });
  add(File, OpenMediaFolderAction, _("Open Media Folder"), [this]() { OpenInExplorer(Manager().MachineMediaPath()); });
  add(File, OpenApplicationDataFolderAction, _("Open Application Data Folder"),
      [this]() { OpenInExplorer(Manager().UserDataPath()); });
  File.addSeparator();
  add(
      File, SaveAction, _("Save"), [this]() { SaveProgram(false); }, QKeySequence(Qt::CTRL | Qt::Key_S));
  add(File, SaveAsAction, _("Save As..."), [this]() { SaveProgram(true); });
  File.addSeparator();
  add(File, ExitAction, _("Exit"), [this]() { Exit(); });
  // Non-native file dialogs (tests drive them); each open dialog keeps its own last folder.
  const auto fileDialog = [this](const char* Name, QFileDialog::AcceptMode Mode) {
    // The window is the parent and so deletes the dialogs; this class only keeps pointers to them.
    auto* d = new QFileDialog(&Window());
    d->setObjectName(QLatin1String(Name));
    d->setOption(QFileDialog::DontUseNativeDialog);
    d->setAcceptMode(Mode);
    d->setFileMode(Mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    return d;
  };
  FOpenDialog = fileDialog("OpenDialog", QFileDialog::AcceptOpen);
  FOpenSampleDialog = fileDialog("OpenSampleDialog", QFileDialog::AcceptOpen);
  FSaveDialog = fileDialog("SaveDialog", QFileDialog::AcceptSave);
  // Hide read-only, the path must exist, sizing on; no overwrite prompt.
  FSaveDialog->setOption(QFileDialog::DontConfirmOverwrite);
  FSaveDialog->setOption(QFileDialog::ReadOnly, false);
}

// Without a data monitor there is no machine state to judge, and the board counts as not at work.
bool TFileActions::CheckCNCBoardAtWork() {
  const TKyronDataMonitor* monitor = Manager().KyronDataMonitor();
  if (!monitor || !IsBoardAtWork(monitor->StateMachine())) return false;
  ShowCustomMessage(_("CNC Board at work"), _("Press OK button to continue"),
                    _("The CNC Board is performing a machining operation.\\n\\nTo be able to exit from the program "
                      "you must first to stop current machining operation pressing STOP button."),
                    QString(), {_("OK")}, tiInformation);
  return true;
}

bool TFileActions::AskSaveChanges() {
  IDesktopProjectLink* project = Window().Project();
  if (!project || !project->Modified()) return false;
  const int32_t answer =
      ShowCustomMessage(_("The file has changed"), QString(), _("Saves changes to %1 ?").arg(project->FileNameFormal()),
                        QString(), {_("Yes"), _("No"), _("Cancel")}, tiQuestion);
  // The answers are numbered from CustomButtonBase in the order of the button list: +0 is Yes, +1
  // is No, +2 is Cancel. Reordering the buttons means changing these cases too.
  switch (answer) {
    case CustomButtonBase:
      // SaveProgram only ever sets this flag. Left over from an earlier cancelled save, it would
      // stop the caller even after a successful one.
      FCancelInDialog = false;
      // A save that failed stops the caller as a cancelled save dialog does: the text stays.
      return !SaveProgram(false) || FCancelInDialog;
    case CustomButtonBase + 1: return false;
    default: return true;  // "Cancel", or the question closed without a button
  }
}

bool TFileActions::SaveProgramAs(const QString& FileName) {
  // repaint() draws at once instead of waiting for the event loop, so the area a closed dialog
  // covered is redrawn before the save starts.
  Window().repaint();
  if (Manager().ProjectFileSave(FileName)) return true;
  ShowErrorMessage(_("Control Software"), _("Press OK button to continue"),
                   _("Impossible to save %1").arg(QDir::toNativeSeparators(FileName)), QString());
  return false;
}

bool TFileActions::SaveProgram(bool AlwaysAsk) {
  const QString current = Window().Project() ? Window().Project()->FileName() : QString();
  // A plain save with a known name needs no dialog; Save As, or a program without a name, goes on
  // to it.
  if (!AlwaysAsk && !current.isEmpty()) return SaveProgramAs(current);
  FSaveDialog->setNameFilters(NameFilters(GCodeFileFilter()));
  const QString name = Window().ExecFileDialog(*FSaveDialog);
  if (name.isEmpty()) {
    if (!AlwaysAsk) FCancelInDialog = true;
    return false;
  }
  return SaveProgramAs(name);
}

void TFileActions::OpenProgram(QFileDialog& Dialog, const QString& StartFolder, bool KeepFolder) {
  // The question comes before the file dialog, so a cancel here leaves both the program and the
  // dialog's folder as they were.
  if (AskSaveChanges()) return;
  if (!KeepFolder) {
    Dialog.setDirectory(StartFolder);
    Dialog.selectFile(QString());
  }
  Dialog.setNameFilters(NameFilters(GCodeFileFilter()));
  const QString name = Window().ExecFileDialog(Dialog);
  if (!name.isEmpty()) Window().ProjectFileLoad(name, true);
}

void TFileActions::OpenRecentFile(const QString& FileName) {
  if (AskSaveChanges()) return;
  // An empty path, a folder or a missing file all fail this test and end in the message below.
  if (QFileInfo(FileName).isFile()) {
    Window().ProjectFileLoad(FileName, false);
    return;
  }
  // The entry stays: the file may come back (a network folder, a removable disk).
  ShowErrorMessage(_("Control Software"), _("Press OK button to continue"),
                   _("Impossible to find %1").arg(QFileInfo(FileName).fileName()), QString());
}

void TFileActions::Exit() {
  // The board is checked first: while it works, the operator gets that message alone and is not
  // asked about saving.
  if (CheckCNCBoardAtWork() || AskSaveChanges()) return;
  Window().CloseConfirmed();
}

void TFileActions::Update(const TDesktopSnapshot& S) {
  using enum TActionId;
  // New and Save also need CanEdit, while Open and Save As below depend only on no program
  // running.
  SetActionEnabled(Action(NewAction), S.CanEdit && !S.InRun);
  SetActionEnabled(Action(SaveAction), S.CanEdit && !S.InRun);
  SetActionEnabled(Action(OpenFileAction), !S.InRun);
  SetActionEnabled(Action(OpenSampleAction), !S.InRun);
  SetActionEnabled(Action(SaveAsAction), !S.InRun);
  const TMRUManager* mru = Manager().MRUManager();
  const int32_t count = mru ? mru->Count() : 0;
  const bool recent = count > 0 && !S.InRun;
  SetActionEnabled(Action(RecentFilesAction), recent);
  // When the list is empty or a program runs, the items keep their old texts and paths; the
  // disabled submenu makes them unreachable.
  if (recent) {
    // The items follow the list on every pass; those beyond its end are hidden.
    for (int n = 1; n <= kMRUMaxItems; ++n) {
      QAction* a = Action(kRecentFileActions[n - 1]);
      const bool visible = n <= count;
      if (visible) {
        const QString name = mru->Items(n - 1);
        // The data holds the plain path and serves as the key for changes, so an unchanged entry
        // is not rewritten on each pass.
        if (a->data().toString() != name) {
          a->setData(name);
          // Qt reads a single "&" in a menu text as the mark of a shortcut letter. "a&b.nc" is
          // therefore set as "a&&b.nc" and shown as "a&b.nc".
          a->setText(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        }
      }
      SetActionVisible(a, visible);
    }
  }
  for (const TActionId id :
       {OpenMacrosFolderAction, OpenMediaFolderAction, OpenApplicationDataFolderAction, ExitAction})
    SetActionEnabled(Action(id), true);
}
