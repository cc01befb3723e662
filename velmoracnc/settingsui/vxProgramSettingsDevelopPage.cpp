// The Develop Team Options page of the program settings frame (only with "/dt"): one check box per log switch of the
// command line. A click changes the running program's switch at once; the switches are not settings, so neither Save
// nor Cancel touches them.
#include "vxProgramSettingsFrame.h"

#include "vxModuleInfo.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

namespace {

// Must be the same string as kCaptionProperty in vxProgramSettingsFrame.cpp: ReTranslate reads the
// caption under that name, and with another one the controls here would stay without text.
constexpr const char* kDevelopCaptionProperty = "vxCaption";

// The member pointer lets one table serve both directions: writing a clicked switch and reading
// all of them back.
struct TDevelopLogOption {
  const char* Name;
  const char* Caption;  // untranslated
  TCmdLineFlag TCommandLineOptions::*Switch;
};

using O = TCommandLineOptions;

// Name is the check box's object name and also the key that leads from a clicked box to its
// switch, so it must be unique.
const TDevelopLogOption kDevelopLogOptions[] = {
    {"OptionLogCleanAtStartEdit", "Log Clean At Start", &O::LogCleanAtStart},
    {"OptionLogBlockTypeCTIEdit", "Log Block Type CTI", &O::LogBlockTypeCti},
    {"OptionLogBlockTypeGTPEdit", "Log Block Type GTP", &O::LogBlockTypeGtp},
    {"OptionLogCompileTimingEdit", "Log Compile Timing", &O::LogCompileTiming},
    {"OptionLogMachiningInfoEdit", "Log Machining Info", &O::LogMachiningInfo},
    {"OptionLogMeshDataEdit", "Log Mesh Data", &O::LogMeshData},
    {"OptionLogModelFunctionsEdit", "Log Model Functions", &O::LogModelFunctions},
    {"OptionLogProgramLoadEdit", "Log Program Load", &O::LogProgramLoad},
};

// Returns a pointer into the constant table, or null for a name that is not in it.
const TDevelopLogOption* DevelopLogOption(const QString& Name) {
  for (const TDevelopLogOption& option : kDevelopLogOptions)
    if (Name == QLatin1String(option.Name)) return &option;
  return nullptr;
}

}  // namespace

// The boxes get no row in FRows, and by that CheckBoxClick knows to pass their clicks on to
// DevelopTeamOptionClick.
void TProgramSettingsFrame::BuildDevelopTeamOptionsPage(QWidget* Panel) {
  auto* layout = new QVBoxLayout(Panel);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* box = new QGroupBox(Panel);
  box->setProperty(kDevelopCaptionProperty, QStringLiteral("  Log Options  "));
  auto* boxLayout = new QVBoxLayout(box);
  for (const TDevelopLogOption& option : kDevelopLogOptions) {
    auto* check = new QCheckBox(box);
    check->setObjectName(QLatin1String(option.Name));
    check->setProperty(kDevelopCaptionProperty, QString::fromUtf8(option.Caption));
    connect(check, &QCheckBox::clicked, this, [this, check](bool on) { CheckBoxClick(check, on); });
    Register(check);
    boxLayout->addWidget(check);
  }
  layout->addWidget(box);
  layout->addStretch(1);
}

void TProgramSettingsFrame::DevelopTeamOptionClick(const QObject* Sender, bool Checked) {
  if (const TDevelopLogOption* option = DevelopLogOption(Sender->objectName())) SetCmdLineFlag(option->Switch, Checked);
}

// When the page was not built there are no boxes to find and nothing happens. setChecked does not
// emit clicked, so the refresh is not taken for a user's change.
void TProgramSettingsFrame::UpdateDevelopTeamOptions() {
  for (const TDevelopLogOption& option : kDevelopLogOptions)
    if (auto* check = qobject_cast<QCheckBox*>(FindComponent(QLatin1String(option.Name))))
      check->setChecked(CmdLine().*option.Switch);
}
