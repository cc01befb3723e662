/*
 * Lets the user edit clones of the live settings and messages, so nothing live changes until Save
 * and Cancel only has to drop the clones. A timer ticks slowly while the frame builds its pages,
 * then fast, and each tick refreshes the buttons and, once the frame is ready, the frame itself.
 * Save runs in a fixed order: board write, read-back, macro file, live settings, messages,
 * settings file. The frame holds references to the clones, so they must exist before it and
 * outlive it.
 */
#include "vxControllerSettingsView.h"

#include "vxCNCManagerRoles.h"
#include "vxProjectManagerRoles.h"
#include "vxControllerSettings.h"
#include "vxControllerSettingsFrame.h"
#include "vxDialogUtils.h"
#include "vxGCodeEditor.h"
#include "vxGNUGetTextUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxMessagesManager.h"
#include "vxSysUtils.h"
#include "vxTargetKyronAccess.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The slow tick leaves time to the frame while it builds; the fast one keeps its controls current
// afterwards.
constexpr int kUpdateIntervalInitMs = 500;
constexpr int kUpdateIntervalReadyMs = 1;
constexpr const char* kToolChangeMacroFileName = "tool_change.ngc";

// The macro as stored: without leading and trailing blanks and control characters, in the system code page.
QByteArray MacroBytes(const QString& Text) {
  // For " G1 \r\n" first stops at 1 and last at 2, which gives "G1". Empty or all-blank text ends
  // with last = first - 1, so the length is 0 and the file becomes empty.
  int first = 0;
  int last = int(Text.size()) - 1;
  while (first <= last && Text.at(first).unicode() <= ' ') ++first;
  while (last >= first && Text.at(last).unicode() <= ' ') --last;
  return StringToWindows1252(Text.mid(first, last - first + 1));
}

// Scoped wait cursor: the destructor restores the old one on each way out of Save, early returns
// included.
class TBusyCursor {
 public:
  TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

TControllerSettingsView::TControllerSettingsView(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                                 IMachineProgramLink& MachineProgram, QWidget* Parent)
    : QDialog(Parent), FMachineState(MachineState), FMachineSettings(MachineSettings), FMachineProgram(MachineProgram) {
  setWindowTitle(QLatin1Char(' ') + _("Board Settings"));
  setObjectName(QStringLiteral("ControllerSettingsView"));
  // Without live settings or messages a default object takes the place of the clone, so the
  // references given to the frame always have a target.
  FControllerSettings = MachineSettings.ControllerSettings() ? MachineSettings.ControllerSettings()->Clone()
                                                             : std::make_unique<TControllerSettings>();
  FMessagesManager = MachineSettings.MessagesManager() ? MachineSettings.MessagesManager()->Clone()
                                                       : std::make_unique<TMessagesManager>();
  FControllerSettingsFrame =
      new TControllerSettingsFrame(MachineState, MachineSettings, *FControllerSettings, *FMessagesManager, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 6);
  layout->addWidget(FControllerSettingsFrame, 1);
  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(8, 0, 6, 0);
  auto button = [this](const char* Name, const char* Caption) {
    auto* b = new QPushButton(_(Caption), this);
    b->setObjectName(QLatin1String(Name));
    // Push buttons in a QDialog are auto-default, so Enter in an edit field could otherwise
    // trigger one of them.
    b->setAutoDefault(false);
    return b;
  };
  FImportButton = button("ImportButton", "Import");
  FExportButton = button("ExportButton", "Export");
  FOkButton = button("OkButton", "Save");
  FCancelButton = button("CancelButton", "Cancel");
  buttons->addWidget(FImportButton);
  buttons->addWidget(FExportButton);
  buttons->addStretch(1);
  buttons->addWidget(FOkButton);
  buttons->addWidget(FCancelButton);
  layout->addLayout(buttons);
  resize(832, 533 + FCancelButton->sizeHint().height() + 16);

  // The enabled state is refreshed only on ticks and may lag behind the frame, so the click
  // handlers ask InInit themselves.
  connect(FImportButton, &QPushButton::clicked, this, [this]() {
    if (!FControllerSettingsFrame->InInit()) FControllerSettingsFrame->SettingsImportDialogExecute();
  });
  connect(FExportButton, &QPushButton::clicked, this, [this]() {
    if (!FControllerSettingsFrame->InInit()) FControllerSettingsFrame->SettingsExportDialogExecute();
  });
  connect(FOkButton, &QPushButton::clicked, this, [this]() {
    if (!FControllerSettingsFrame->InInit()) Save();
  });
  connect(FCancelButton, &QPushButton::clicked, this, &TControllerSettingsView::reject);
  connect(FControllerSettingsFrame, &TControllerSettingsFrame::Ready, this,
          &TControllerSettingsView::PutButtonsLastInTabOrder);
  // Sets the button states before the first tick, which comes half a second later.
  ActionMainUpdate();
  FUpdateTimer.setInterval(kUpdateIntervalInitMs);
  connect(&FUpdateTimer, &QTimer::timeout, this, &TControllerSettingsView::UpdateTimerTimer);
  FUpdateTimer.start();
}

// As a child widget the frame would be deleted by the QWidget base destructor, after the
// unique_ptr members are gone and its references dangle; hence the explicit delete here.
TControllerSettingsView::~TControllerSettingsView() {
  FUpdateTimer.stop();
  delete FControllerSettingsFrame;  // before the copies it edits
  FControllerSettingsFrame = nullptr;
}

void TControllerSettingsView::ActionMainUpdate() {
  const bool ready = !FControllerSettingsFrame->InInit();
  FImportButton->setEnabled(ready);
  FExportButton->setEnabled(ready);
  FCancelButton->setEnabled(ready);
  const TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor();
  // A missing monitor counts as not allowed.
  FOkButton->setEnabled(ready && monitor && monitor->ParametersUpdateAllowed());
}

void TControllerSettingsView::PutButtonsLastInTabOrder() {
  // After the last widget of the frame in the window's chain that can take the focus (the tab order ignores others).
  QWidget* last = nullptr;
  // The focus chain is a ring, so the walk ends on coming back to this window; each match
  // overwrites last, which leaves the final one.
  for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain())
    if (FControllerSettingsFrame->isAncestorOf(w) && w->focusPolicy() != Qt::NoFocus) last = w;
  if (!last) return;
  // Each button becomes the anchor of the next, giving frame, Import, Export, Save, Cancel.
  for (QWidget* button : {FImportButton, FExportButton, FOkButton, FCancelButton}) {
    setTabOrder(last, button);
    last = button;
  }
}

// The Cancel button is connected here too, so this one test covers all the ways to cancel.
void TControllerSettingsView::reject() {
  if (!FControllerSettingsFrame->InInit()) QDialog::reject();
}

void TControllerSettingsView::UpdateTimerTimer() {
  ActionMainUpdate();
  // The slow interval is set again here, so a frame that goes back to building also gets it.
  if (FControllerSettingsFrame->InInit()) {
    FUpdateTimer.setInterval(kUpdateIntervalInitMs);
    return;
  }
  FUpdateTimer.setInterval(kUpdateIntervalReadyMs);
  FControllerSettingsFrame->UpdateObjects();
}

bool TControllerSettingsView::Save() {
  TBusyCursor busy;
  TControllerSettings* live = FMachineSettings.ControllerSettings();
  if (!live) return false;
  // Must be compared before the live settings take the copy, since afterwards both checksums would
  // agree.
  FSettingsAreChanged = live->CRC32() != FControllerSettings->CRC32();
  TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor();
  // When this does not hold, the board is left alone and the copy is still stored on this
  // computer.
  if (FMachineState.ConnectionState() == cncs_Connected && monitor && monitor->ParametersUpdateAllowed()) {
    // A separate object receives the board's values, so a failed or partial read cannot spoil the
    // copy being saved.
    auto readBack = std::make_unique<TControllerSettings>();
    bool readBackDone = false;
    {
      // The refresh thread neither reads nor writes the board between the write and the read-back.
      TTargetKyronLock lock(*FMachineState.TargetKyronAccess());
      // Leaving here keeps the live settings and all files as they were.
      if (!FControllerSettings->SaveToTarget(&lock.Target())) return false;  // the write showed its box
      readBackDone = readBack->LoadFromTarget(&lock.Target(), false);
    }
    // A failed read-back showed its box; the save goes on without the comparison.
    if (readBackDone && readBack->CRC32() != FControllerSettings->CRC32()) {
      ShowCustomMessage(_("Info about settings check"), _("Press OK button to continue"),
                        _("CNC Board has changed some settings !"),
                        _("Some data has been arbitrarily changed from the CNC Board data checkings engine. This is "
                          "not an issue but a right behaviour. Settings has been reloaded to match working CNC Board "
                          "settings."),
                        {_("OK")}, tiInformation);
      // The board may alter a value even when the copy equalled the live settings, so the earlier
      // comparison is overruled. The copy takes the board's values and carries them into the live
      // settings below.
      FSettingsAreChanged = true;
      FControllerSettings->Assign(*readBack);
    }
  }
  const QString macroFile = FMachineSettings.MachineMacrosPath() + QLatin1String(kToolChangeMacroFileName);
  const bool macroSaved =
      SaveRawStringToFile(MacroBytes(FControllerSettingsFrame->CustomMacroEditor()->text()), macroFile);
  // The board already holds the copy: whatever happens to the macro, the copy becomes the live settings, so that
  // the program and the board agree. Only the window stays open after a failed macro write.
  live->Assign(*FControllerSettings);
  // The messages are stored on every save that gets this far, as the change flag covers the
  // settings only.
  if (TMessagesManager* messages = FMachineSettings.MessagesManager()) {
    messages->Assign(*FMessagesManager);
    messages->SaveToFile(FMachineSettings.MachinePath() + QLatin1String(kMessagesFileName));
  }
  if (FSettingsAreChanged) {
    live->SaveToFile(FMachineSettings.MachinePath() + QLatin1String(kControllerSettingsFileName));
    // The compiled program was built with the old settings, so it is dropped when they change.
    if (ICompileStateLink* project = FMachineProgram.ProjectManager()) project->ClearData();
  }
  // Reported last, so that a failed macro write does not keep the settings and messages from being
  // stored.
  if (!macroSaved) {
    ShowErrorMessage(_("Error during settings save"), _("Press OK button to continue"),
                     _("The tool change macro could not be written."), macroFile);
    return false;
  }
  accept();
  return true;
}

bool ShowBoardSettingsDialog(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                             IMachineProgramLink& MachineProgram, QWidget* Parent) {
  TControllerSettingsView view(MachineState, MachineSettings, MachineProgram, Parent);
  // Save sets the flag before the board write, so a refused write followed by Cancel can leave it
  // set; the Accepted test keeps that from counting as a change.
  return view.exec() == QDialog::Accepted && view.SettingsAreChanged();
}
