// The alarms and warnings window on the fake of the alarms role: RESET resets the list of the page shown, and nothing
// else.
#include <gtest/gtest.h>

#include "CNCManagerRoleFakes.h"
#include "ToolsUiTestSupport.h"
#include "vxAlarmsWarningsView.h"

#include <QPushButton>
#include <QToolButton>

namespace {

TEST(AlarmsWindow, ResetClearsThePageShown) {
  ToolsUiApp();
  const std::pair<TAlarmsWarningsMode, QString> cases[] = {
      {awmd_AlarmsCurrent, "ResetAlarms"},
      {awmd_AlarmsHistory, "ResetAlarmsHistory"},
      {awmd_WarningsCurrent, "ResetWarnings"},
      {awmd_WarningsHistory, "ResetWarningsHistory"},
  };
  for (const auto& [mode, reset] : cases) {
    SCOPED_TRACE(reset.toStdString());
    mmtest::FakeMachineAlarms alarms;
    TAlarmsWarningsView view(alarms);
    view.ModeButton(mode)->click();
    view.ResetButton()->click();
    EXPECT_EQ(alarms.Calls, std::vector<QString>{reset});
  }
}

}  // namespace
