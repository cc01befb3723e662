// "Define Tool In Spindle" against the board emulator: the texts it sends, the entries it refuses, and the tool the
// board reports after "Set".
#include "ToolsMachine.h"

#include "vxDefineToolInSpindleView.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace toolstest {
namespace {

// For tool 0 the text ends in G49 whatever the flag says, as there is no tool length to apply. For
// another tool the flag chooses between G43 with the tool's own H number and G49.
TEST(DefineToolText, ByCase) {
  EXPECT_EQ(TDefineToolInSpindleView::MDIText(12, true), "M61 Q12\r\nG43 H12");
  EXPECT_EQ(TDefineToolInSpindleView::MDIText(12, false), "M61 Q12\r\nG49");
  EXPECT_EQ(TDefineToolInSpindleView::MDIText(0, true), "M61 Q0\r\nG49");
  EXPECT_EQ(TDefineToolInSpindleView::MDIText(0, false), "M61 Q0\r\nG49");
}

class DefineTool : public ToolsMachine {
 protected:
  void SetUp() override {
    ToolsMachine::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so it is checked here
    // before the machine is used.
    if (HasFatalFailure()) return;
    AddTool(12, 3);
  }
  // Opens the dialog as the main window does and lets Act work on it once it is up.
  int Run(bool G43, const std::function<void(TDefineToolInSpindleView&)>& Act) {
    TDefineToolInSpindleView view(M(), M(), M());
    view.SetEnableG43Compensation(G43);
    // exec() blocks, so the action is queued beforehand and runs in the dialog's own event loop.
    // Act has to end the dialog unless the dialog closes by itself, or exec() never returns.
    QTimer::singleShot(0, &view, [&]() { Act(view); });
    return view.exec();
  }
};

// One machine per case: the first job's end is still being taken in when the board is already idle again.
class DefineToolSet : public DefineTool, public ::testing::WithParamInterface<bool> {};

TEST_P(DefineToolSet, PutsTheToolIntoTheSpindle) {
  const bool g43 = GetParam();
  // Tool 0 at the start makes the later 12 a real change, and MDIReady makes sure that no earlier
  // job is still being compiled or run.
  ASSERT_TRUE(Until([&]() { return Monitor().ToolIDInUse() == 0 && MDIReady(); }));
  // Taken before the dialog opens, so that the records read later leave out the earlier ones.
  const int64_t since = LastSeq();
  const int result = Run(g43, [](TDefineToolInSpindleView& v) {
    EXPECT_EQ(v.LoadedToolEdit()->text(), "0") << "opens with the spindle's tool";
    EXPECT_EQ(v.EnableG43CompensationEdit()->isChecked(), v.EnableG43Compensation());
    v.LoadedToolEdit()->setText(QStringLiteral("12"));
    // Setting the text in code does not make the edit lose focus, so the exit handler is called by
    // hand.
    v.EditExit();
    v.SetButton()->click();
  });
  EXPECT_EQ(result, QDialog::Accepted) << "compiler code " << Monitor().CompilerErrorCode();
  ASSERT_TRUE(Until([&]() { return Monitor().ToolIDInUse() == 12; })) << "the board reports tool 12 in the spindle";
  bool lengthOffset = false;
  for (const QJsonValue& r : Records("program", since))
    lengthOffset = lengthOffset || r.toObject().value("command").toString().contains("TOOL_LENGTH_OFFSET");
  EXPECT_TRUE(lengthOffset) << "G43 H12 and G49 both set the length offset";
}

INSTANTIATE_TEST_SUITE_P(G43, DefineToolSet, ::testing::Bool());

TEST_F(DefineTool, RefusedEntriesKeepThePreviousId) {
  ASSERT_TRUE(Machine({{"tool_id", 12}}));
  ASSERT_TRUE(Until([&]() { return Monitor().ToolIDInUse() == 12; }));
  TDefineToolInSpindleView view(M(), M(), M());
  view.show();
  EXPECT_EQ(view.LoadedToolEdit()->text(), "12");
  struct Case {
    const char* typed;
    const char* title;  // the error box, nullptr when none
    int tool;           // the id taken afterwards
  } cases[] = {
      {"77", "Entered an invalid tool ID", 12},
      {"abc", "Invalid data format", 12},
      {"0", nullptr, 0},
      {"", nullptr, 0},
      {" 12 ", nullptr, 12},
  };
  // The cases share one dialog, so their order counts: 77 and abc keep 12, 0 and the empty text
  // give 0, and " 12 " then has to bring 12 back from 0, which shows that the blanks are ignored.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Env.Boxes.Errors.clear();
    view.LoadedToolEdit()->setText(QString::fromLatin1(c.typed));
    view.EditExit();
    if (c.title) {
      ASSERT_EQ(Env.Boxes.Errors.size(), 1u);
      EXPECT_EQ(Env.Boxes.Errors.front().Title, QLatin1String(c.title));
      EXPECT_EQ(Env.Boxes.Errors.front().Instruction, QStringLiteral("Press OK button to continue"));
    } else {
      EXPECT_TRUE(Env.Boxes.Errors.empty());
    }
    EXPECT_EQ(view.LoadedTool(), c.tool);
    EXPECT_EQ(view.LoadedToolEdit()->text(), QString::number(c.tool));
  }
  view.LoadedToolEdit()->setText(QStringLiteral("77"));
  view.EditExit();
  EXPECT_EQ(Env.Boxes.Errors.back().Content, "The entered tool ID ' 77 ' is not available in tools library !");
}

TEST_F(DefineTool, ARunningMachineClosesWithCancelAndNothingIsSent) {
  ASSERT_TRUE(BoardState("run"));
  // The emulator holds the run state, but the dialog is opened only when the monitor has seen it
  // too.
  ASSERT_TRUE(Until([&]() { return Monitor().StateMachine() == smRun; }));
  const int64_t since = LastSeq();
  const int result = Run(true, [](TDefineToolInSpindleView& v) {
    v.LoadedToolEdit()->setText(QStringLiteral("12"));
    v.EditExit();
    v.SetButton()->click();
  });
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_TRUE(Records("transfer", since).isEmpty());
  for (const TErrorMessageRequest& box : Env.Boxes.Errors)
    ADD_FAILURE() << "no message expected: " << box.Title.toStdString() << " / " << box.Content.toStdString();
  for (const TCustomMessageRequest& box : Env.Boxes.Custom)
    ADD_FAILURE() << "no message expected: " << box.Title.toStdString() << " / " << box.Content.toStdString();
}

TEST_F(DefineTool, WithoutAToolChangeMethodTheDialogClosesByItself) {
  SetSetting("ToolChangeType", 0);
  TDefineToolInSpindleView view(M(), M(), M());
  // No action is queued, so a dialog that stayed open would block exec() and hang the test.
  EXPECT_EQ(view.exec(), QDialog::Rejected);
}

}  // namespace
}  // namespace toolstest
