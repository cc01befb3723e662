/*
 * Lets the operator name the tool in the spindle and sends that choice to the machine as MDI text.
 * The chosen tool and the G43 choice live in two fields, and the controls only mirror them: a
 * handler checks the input, changes the field and has FillControls write both back. Set looks the
 * tool up again, asks whether MDI can run and only then sends the text. The opener hands in the
 * G43 choice before the dialog is shown and takes it back only when the text was accepted.
 */
#include "vxDefineToolInSpindleView.h"

#include "vxCNCManagerRoles.h"
#include "vxControllerSettings.h"
#include "vxDialogUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxKyronDataMonitor.h"
#include "vxNGCTools.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
Q_LOGGING_CATEGORY(lcDefineTool, "velmoracnc.toolsui.definetool")
}  // namespace

TDefineToolInSpindleView::TDefineToolInSpindleView(IMachineStateLink& MachineState,
                                                   IMachineSettingsLink& MachineSettings, IMachineJobLink& MachineJob,
                                                   QWidget* Parent)
    : QDialog(Parent), FMachineState(MachineState), FMachineSettings(MachineSettings), FMachineJob(MachineJob) {
  setObjectName(QStringLiteral("DefineToolInSpindleView"));
  setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // Read once, here; without a monitor the tool stays 0, which stands for an empty spindle.
  if (TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor()) FLoadedTool = monitor->ToolIDInUse();
  setWindowTitle(QStringLiteral(" ") + _("Define Tool In Spindle"));
  // Without settings the type stays 0, and showEvent then closes the dialog.
  if (TControllerSettings* settings = FMachineSettings.ControllerSettings())
    FToolChangeType = settings->GetValueByName(QStringLiteral("ToolChangeType"));

  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(_("Loaded Tool"), this), 0, 0);
  FLoadedToolEdit = new QLineEdit(this);
  FLoadedToolEdit->setObjectName(QStringLiteral("LoadedTool"));
  grid->addWidget(FLoadedToolEdit, 0, 1);
  FEnableG43CompensationEdit = new QCheckBox(_("Enable G43 Compensation"), this);
  FEnableG43CompensationEdit->setObjectName(QStringLiteral("EnableG43CompensationEdit"));
  grid->addWidget(FEnableG43CompensationEdit, 1, 1);
  layout->addLayout(grid);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  FSetButton = new QPushButton(_("Set"), this);
  FSetButton->setObjectName(QStringLiteral("SetButton"));
  FCancelButton = new QPushButton(_("Cancel"), this);
  FCancelButton->setObjectName(QStringLiteral("CancelButton"));
  buttons->addWidget(FSetButton);
  buttons->addWidget(FCancelButton);
  layout->addLayout(buttons);
  resize(291, 131);

  // Enter in the edit takes the value without pressing a button.
  FSetButton->setAutoDefault(false);
  FCancelButton->setAutoDefault(false);
  connect(FLoadedToolEdit, &QLineEdit::editingFinished, this, &TDefineToolInSpindleView::EditExit);
  connect(FEnableG43CompensationEdit, &QCheckBox::clicked, this, [this](bool Checked) {
    if (FInUpdate) return;
    FEnableG43Compensation = Checked;
    FillControls();
  });
  // The dialog closes either way, so for the opener a tool that could not be set ends like Cancel.
  connect(FSetButton, &QPushButton::clicked, this, [this]() {
    if (SetTool())
      accept();
    else
      reject();
  });
  connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

QString TDefineToolInSpindleView::MDIText(int32_t ToolID, bool EnableG43Compensation) {
  // With no tool there is no length to compensate, so the G43 choice is ignored.
  if (ToolID == 0) return QStringLiteral("M61 Q0\r\nG49");
  // One arg() fills both %1 places, so the H number matches the tool: 5 gives "M61 Q5" and "G43
  // H5" on two lines.
  return EnableG43Compensation ? QStringLiteral("M61 Q%1\r\nG43 H%1").arg(ToolID)
                               : QStringLiteral("M61 Q%1\r\nG49").arg(ToolID);
}

void TDefineToolInSpindleView::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  FillControls();
  // Without a tool-change method there is no tool to define: the dialog closes as soon as it is up.
  if (FToolChangeType == 0) QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}

void TDefineToolInSpindleView::FillControls() {
  // Marks the writes below as the dialog's own; both edit handlers return at once while it is set.
  FInUpdate = true;
  FLoadedToolEdit->setText(QString::number(FLoadedTool));
  FEnableG43CompensationEdit->setChecked(FEnableG43Compensation);
  FInUpdate = false;
}

void TDefineToolInSpindleView::EditExit() {
  if (FInUpdate) return;
  const QString text = FLoadedToolEdit->text().trimmed();
  bool ok = true;
  // An empty edit counts as 0, no tool; "12" gives 12, and "1x" clears ok and leads to the format
  // message.
  const int value = text.isEmpty() ? 0 : text.toInt(&ok);
  if (!ok) {
    ShowErrorMessage(_("Invalid data format"), _("Press OK button to continue"),
                     _("The entered value ' %s ' is not in a valid data format !").replace(QStringLiteral("%s"), text),
                     QString());
  } else if (value == 0) {
    // 0 is taken without a library lookup, since it names no tool.
    FLoadedTool = 0;
  } else if (FMachineSettings.NGCTools() && FMachineSettings.NGCTools()->GetToolIndex(value) >= 0) {
    FLoadedTool = static_cast<int16_t>(value);
  } else {
    ShowErrorMessage(
        _("Entered an invalid tool ID"), _("Press OK button to continue"),
        _("The entered tool ID ' %s ' is not available in tools library !").replace(QStringLiteral("%s"), text),
        QString());
  }
  // Runs after a refusal too: the field is unchanged then, so the edit goes back to the previous
  // tool. An accepted "007" is shown as 7.
  FillControls();
  FLoadedToolEdit->selectAll();
}

bool TDefineToolInSpindleView::SetTool() {
  try {
    int32_t id = 0;
    // The library is asked again because the tool read from the monitor at construction never went
    // through EditExit, and the library may have changed since an entry was checked.
    if (FLoadedTool != 0) {
      const TNGCTools* tools = FMachineSettings.NGCTools();
      const int32_t index = tools ? tools->GetToolIndex(FLoadedTool) : -1;
      if (index < 0) {
        qCWarning(lcDefineTool) << "tool" << FLoadedTool << "is no longer in the library";
        return false;
      }
      // An index of 0 or more also proves that tools is not null.
      id = tools->GetToolID(index);
    }
    if (!FMachineJob.CanExecuteMDI()) {
      qCInfo(lcDefineTool) << "the machine cannot run MDI now; tool" << id << "not defined";
      return false;
    }
    // The result is passed on, so the dialog is accepted only if the MDI call reports success.
    return FMachineJob.ExecuteMDI(MDIText(id, FEnableG43Compensation));
  } catch (const std::exception& e) {
    qCWarning(lcDefineTool) << "defining the tool failed:" << e.what();
    return false;
  }
}

bool ShowDefineToolInSpindle(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings,
                             IMachineJobLink& MachineJob, bool& EnableG43Compensation, QWidget* Parent) {
  TDefineToolInSpindleView view(MachineState, MachineSettings, MachineJob, Parent);
  // Must come before exec(), because showEvent fills the check box from this value.
  view.SetEnableG43Compensation(EnableG43Compensation);
  if (view.exec() != QDialog::Accepted) return false;
  // Reached only after a successful Set; after Cancel or a failure the caller's choice stays as it
  // was.
  EnableG43Compensation = view.EnableG43Compensation();
  return true;
}
