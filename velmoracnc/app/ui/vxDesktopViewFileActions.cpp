// The File menu of the main window: new, open (two dialogs, each keeping its own folder), the recent files, the
// machine's folders, save, save as and exit, with the two checks that the close of the window uses too. A save reports
// whether it wrote the file: a failed or cancelled save stops New, Open, a recent file and Exit, so that no text is
// lost, and the failure is shown. The question "The file has changed" closed without a button counts as Cancel.
#include "vxDesktopView.h"

#include "vxCNCManager.h"
#include "vxDialogUtils.h"
#include "vxGCodeFileExtensions.h"
#include "vxGNUGetTextUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxMRUManager.h"
#include "vxProgramSettings.h"
#include "vxSysUtils.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>

namespace {

// The dialogs' filter: the G-code files, then every file.
QString GCodeFileFilter() {
  return QStringLiteral("File g-code|") + GCodeFileMasks() + QStringLiteral("|All files|*.*");
}

// The filter literal ("name|patterns|name|patterns") as Qt's name filters ("name (patterns)").
QStringList NameFilters(const QString& Filter) {
  const QStringList parts = Filter.split(QLatin1Char('|'));
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                   QLatin1Char(')');
  return filters;
}

}  // namespace

bool TDesktopView::CheckCNCBoardAtWork() {
  const TKyronDataMonitor* monitor = FManager.KyronDataMonitor();
  if (!monitor || !IsBoardAtWork(monitor->StateMachine())) return false;
  ShowCustomMessage(_("CNC Board at work"), _("Press OK button to continue"),
                    _("The CNC Board is performing a machining operation.\\n\\nTo be able to exit from the program "
                      "you must first to stop current machining operation pressing STOP button."),
                    QString(), {_("OK")}, tiInformation);
  return true;
}

bool TDesktopView::AskSaveChanges() {
  if (!FProject || !FProject->Modified()) return false;
  const int32_t answer = ShowCustomMessage(_("The file has changed"), QString(),
                                           _("Saves changes to %1 ?").arg(FProject->FileNameFormal()), QString(),
                                           {_("Yes"), _("No"), _("Cancel")}, tiQuestion);
  switch (answer) {
    case CustomButtonBase:
      FCancelInDialog = false;
      // A save that failed stops the caller as a cancelled save dialog does: the text stays.
      return !SaveProgram(false) || FCancelInDialog;
    case CustomButtonBase + 1: return false;
    default: return true;  // "Cancel", or the question closed without a button
  }
}

QString TDesktopView::ExecFileDialog(QFileDialog& Dialog) {
  if (OnExecFileDialog) return OnExecFileDialog(Dialog);
  if (Dialog.exec() != QDialog::Accepted) return QString();
  return Dialog.selectedFiles().value(0);
}

bool TDesktopView::SaveProgramAs(const QString& FileName) {
  repaint();
  if (FManager.ProjectFileSave(FileName)) return true;
  ShowErrorMessage(_("Control Software"), _("Press OK button to continue"),
                   _("Impossible to save %1").arg(QDir::toNativeSeparators(FileName)), QString());
  return false;
}

bool TDesktopView::SaveProgram(bool AlwaysAsk) {
  const QString current = FProject ? FProject->FileName() : QString();
  if (!AlwaysAsk && !current.isEmpty()) return SaveProgramAs(current);
  FSaveDialog->setNameFilters(NameFilters(GCodeFileFilter()));
  const QString name = ExecFileDialog(*FSaveDialog);
  if (name.isEmpty()) {
    if (!AlwaysAsk) FCancelInDialog = true;
    return false;
  }
  return SaveProgramAs(name);
}

void TDesktopView::OpenProgram(QFileDialog& Dialog, const QString& StartFolder, bool KeepFolder) {
  if (AskSaveChanges()) return;
  if (!KeepFolder) {
    Dialog.setDirectory(StartFolder);
    Dialog.selectFile(QString());
  }
  Dialog.setNameFilters(NameFilters(GCodeFileFilter()));
  const QString name = ExecFileDialog(Dialog);
  if (!name.isEmpty()) ProjectFileLoad(name, true);
}

void TDesktopView::OpenRecentFile(const QString& FileName) {
  if (AskSaveChanges()) return;
  if (QFileInfo(FileName).isFile()) {
    ProjectFileLoad(FileName, false);
    return;
  }
  // The entry stays: the file may come back (a network folder, a removable disk).
  ShowErrorMessage(_("Control Software"), _("Press OK button to continue"),
                   _("Impossible to find %1").arg(QFileInfo(FileName).fileName()), QString());
}

void TDesktopView::FileActionExecute(QAction* Sender) {
  const auto is = [this, Sender](const char* Name) { return Sender == Action(QLatin1String(Name)); };
  const TProgramSettings& s = *FManager.ProgramSettings();
  if (is("NewAction") && !AskSaveChanges())
    if (IProjectManagerLink* project = FManager.ProjectManager()) project->Clear();
  if (is("OpenFileAction")) OpenProgram(*FOpenDialog, s.DefaultGCodeFilesFolder, !s.EnableDefaultGCodeFilesFolder);
  for (int n = 1; n <= kMRUMaxItems; ++n)
    if (Sender == Action(QStringLiteral("MRU%1Action").arg(n, 2, 10, QLatin1Char('0'))))
      OpenRecentFile(Sender->data().toString());
  if (is("MRUClearListAction") && FManager.MRUManager()) FManager.MRUManager()->Clear();
  if (is("OpenSampleAction"))
    OpenProgram(*FOpenSampleDialog, PathWithDelimiter(FManager.UserDataPath()) + QStringLiteral("samples"), false);
  if (is("OpenMacrosFolderAction")) OpenInExplorer(FManager.MachineMacrosPath());
  if (is("OpenMediaFolderAction")) OpenInExplorer(FManager.MachineMediaPath());
  if (is("OpenApplicationDataFolderAction")) OpenInExplorer(FManager.UserDataPath());
  if (is("SaveAction")) SaveProgram(false);
  if (is("SaveAsAction")) SaveProgram(true);
  if (is("ExitAction") && !CheckCNCBoardAtWork() && !AskSaveChanges()) {
    FExitConfirmed = true;
    close();
  }
}

void TDesktopView::FileActionUpdate() {
  const auto set = [this](const char* Name, bool Enabled) {
    QAction* a = Action(QLatin1String(Name));
    if (a->isEnabled() != Enabled) a->setEnabled(Enabled);
  };
  set("NewAction", FCanEdit && !FInRun);
  set("SaveAction", FCanEdit && !FInRun);
  set("OpenFileAction", !FInRun);
  set("OpenSampleAction", !FInRun);
  set("SaveAsAction", !FInRun);
  const TMRUManager* mru = FManager.MRUManager();
  const int32_t count = mru ? mru->Count() : 0;
  const bool recent = count > 0 && !FInRun;
  set("RecentFilesAction", recent);
  if (recent) {
    // The items follow the list on every pass; those beyond its end are hidden.
    for (int n = 1; n <= kMRUMaxItems; ++n) {
      QAction* a = Action(QStringLiteral("MRU%1Action").arg(n, 2, 10, QLatin1Char('0')));
      const bool visible = n <= count;
      if (visible) {
        const QString name = mru->Items(n - 1);
        if (a->data().toString() != name) {
          a->setData(name);
          a->setText(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        }
      }
      if (a->isVisible() != visible) a->setVisible(visible);
    }
  }
  for (const char* name :
       {"OpenMacrosFolderAction", "OpenMediaFolderAction", "OpenApplicationDataFolderAction", "ExitAction"})
    set(name, true);
}
