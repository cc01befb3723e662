/*
 * Puts the settings frame into a dialog that edits copies, so the live settings stay untouched
 * until Save. The constructor clones the settings and the messages, gives the frame references to
 * the clones and places the two buttons under it by hand. accept passes the clones to the desktop
 * manager, reject restores the language noted at construction, and the destructor removes the
 * frame before the clones it refers to.
 */
#include "vxProgramSettingsView.h"

#include "vxCNCManagerRoles.h"
#include "vxGNUGetTextUtils.h"
#include "vxIDesktopManager.h"
#include "vxMessagesManager.h"
#include "vxProgramSettings.h"
#include "vxProgramSettingsFrame.h"

#include <QPushButton>

namespace {
constexpr int kButtonMargin = 6;
// Of these 16 pixels, kButtonMargin takes 6 above the buttons, which leaves 10 below them.
constexpr int kButtonAreaExtra = 16;
}  // namespace

TProgramSettingsView::TProgramSettingsView(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                                           IMachineConnectionLink& MachineConnection, TServiceServersManager* Servers,
                                           QWidget* Parent)
    : QDialog(Parent),
      FCurrentLanguage(GNURetranslateManager().CurrentLocaleName()),
      FProgramSettings(MachineSettings.ProgramSettings()->Clone()),
      FMessagesManager(MachineSettings.MessagesManager()->Clone()) {
  setObjectName(QStringLiteral("ProgramSettingsView"));
  setWindowTitle(QStringLiteral(" ") + _("Program Settings"));
  FProgramSettingsFrame = new TProgramSettingsFrame(MachineState, MachineSettings, MachineConnection, *FProgramSettings,
                                                    *FMessagesManager, Servers, this);
  FProgramSettingsFrame->move(0, 0);
  FSaveButton = new QPushButton(_("Save"), this);
  FSaveButton->setObjectName(QStringLiteral("SaveButton"));
  FCancelButton = new QPushButton(_("Cancel"), this);
  FCancelButton->setObjectName(QStringLiteral("CancelButton"));
  // Push buttons in a QDialog are auto-default, so Enter in an edit could otherwise press Save and
  // close the window.
  FSaveButton->setAutoDefault(false);
  FCancelButton->setAutoDefault(false);
  const int width = FProgramSettingsFrame->width();
  const int top = FProgramSettingsFrame->height() + kButtonMargin;
  setFixedSize(width, FProgramSettingsFrame->height() + FCancelButton->sizeHint().height() + kButtonAreaExtra);
  // Placed from the right edge: with a frame 800 wide and buttons 80 wide, Cancel starts at 800 -
  // 6 - 80 = 714 and Save at 714 - 6 - 80 = 628.
  FCancelButton->move(width - kButtonMargin - FCancelButton->sizeHint().width(), top);
  FSaveButton->move(FCancelButton->x() - kButtonMargin - FSaveButton->sizeHint().width(), top);
  connect(FSaveButton, &QPushButton::clicked, this, &TProgramSettingsView::accept);
  connect(FCancelButton, &QPushButton::clicked, this, &TProgramSettingsView::reject);
}

TProgramSettingsView::~TProgramSettingsView() {
  // Left to Qt, the frame would be deleted in the base class destructor, after the unique_ptr
  // members are gone, and would for a time refer to freed clones.
  delete FProgramSettingsFrame;
  FProgramSettingsFrame = nullptr;
}

void TProgramSettingsView::accept() {
  // A value typed but not yet committed is committed as leaving its edit does.
  if (QWidget* focus = focusWidget()) focus->clearFocus();
  // The pointers are only lent: this window still owns both clones and frees them when it is
  // destroyed.
  if (IDesktopManager* desktop = DesktopManager())
    desktop->ProgramSettingsChanged(FProgramSettings.get(), FMessagesManager.get());
  QDialog::accept();
}

void TProgramSettingsView::reject() {
  if (IDesktopManager* desktop = DesktopManager())
    desktop->ChangeLanguage(FCurrentLanguage);
  else
    GNURetranslateManager().ChangeCurrentLanguage(FCurrentLanguage);
  QDialog::reject();
}

bool ShowProgramSettingsDialog(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                               IMachineConnectionLink& MachineConnection, TServiceServersManager* Servers,
                               QWidget* Parent) {
  TProgramSettingsView view(MachineState, MachineSettings, MachineConnection, Servers, Parent);
  return view.exec() == QDialog::Accepted;
}
