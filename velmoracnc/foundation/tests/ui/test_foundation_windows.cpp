// Windows of the foundation under the offscreen platform: message boxes answered by the test, the access-level
// dialog, the on-screen log memo, caption helpers and re-translation of open windows.
#include "FoundationUiTestApp.h"
#include "TestCommon.h"
#include "vxAccessLevelManager.h"
#include "vxAccessLevelView.h"
#include "vxFoundationUi.h"
#include "vxGNUGetTextUtils.h"
#include "vxLogManager.h"
#include "vxLogMemo.h"
#include "vxPasswordHash.h"
#include "vxTaskDialog.h"
#include "vxToolBarUtils.h"
#include "vxUnitsLabels.h"
#include "vxUnitsUtils.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// The font configuration library keeps its caches for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace {

QApplication& App() { return FoundationUiTestApp(); }

// Finds the box by its type among the visible top-level windows, because the functions that open
// one hand out no pointer to it. Gives nullptr when none is open.
TTaskDialog* OpenTaskDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<TTaskDialog*>(widget); dialog && dialog->isVisible()) return dialog;
  }
  return nullptr;
}

// Answers the next task dialog from inside its modal loop: answer(dialog) runs once the dialog is shown.
void AnswerNextTaskDialog(std::function<void(TTaskDialog*)> Answer) {
  // Lives on the heap because it has to outlast this function; it deletes itself once it has found
  // a box.
  auto* timer = new QTimer();
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, Answer] {
    if (TTaskDialog* dialog = OpenTaskDialog()) {
      // Stopped before the answer runs, so that events handled during the answer cannot trigger it
      // a second time.
      timer->stop();
      // Deletion is deferred, as the timer owns the running handler and its copy of Answer.
      timer->deleteLater();
      Answer(dialog);
    }
  });
  timer->start();
}

// A missing label gives an empty text, so the comparison in the test fails instead of a null
// pointer being used.
QString LabelText(QWidget* Dialog, const char* Name) {
  auto* label = Dialog->findChild<QLabel*>(QLatin1String(Name));
  return label ? label->text() : QString();
}

// The application has to exist before the windows are installed, hence the order in SetUp. Each
// test installs them anew and removes them at its end.
class FoundationWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    InstallFoundationUi();
  }
  void TearDown() override { UninstallFoundationUi(); }
};

}  // namespace

// The worker calls ShowErrorMessage while the main thread runs the event loop inside PumpUntil.
// The box is shown and answered there, and the worker may go on only after the click on OK.
TEST_F(FoundationWindows, ErrorBoxFromWorkerBlocksItUntilAnswered) {
  // Shared by both threads and therefore atomic. The other variables are touched by the main
  // thread alone, because the answer runs in its event loop.
  std::atomic<bool> done{false};
  bool blockedWhileShown = false;
  bool detailsToggled = false;
  QString title, instruction, content;
  // Set up before the worker starts, so that the box cannot open without someone to answer it.
  AnswerNextTaskDialog([&](TTaskDialog* dialog) {
    blockedWhileShown = !done.load();
    title = dialog->windowTitle();
    instruction = LabelText(dialog, "Instruction");
    content = LabelText(dialog, "Content");
    auto* toggle = dialog->findChild<QPushButton*>("DetailsToggle");
    EXPECT_EQ(toggle->text(), "Show Details");
    toggle->click();
    detailsToggled = dialog->DetailsExpanded() && toggle->text() == "Hide Details";
    // The worker still waits while the operator reads the box.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The second look after the pause catches a worker that was let go while the box was still
    // open.
    blockedWhileShown = blockedWhileShown && !done.load();
    dialog->findChild<QPushButton*>("OKButton")->click();
  });
  std::thread worker([&] {
    ShowErrorMessage("Board link", "Press OK button to continue", "The board did not answer.", "Timeout 5000 ms");
    done = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }));
  // Joined only after done is set: joining earlier would block the main thread, whose event loop
  // the worker needs to get its answer.
  worker.join();
  EXPECT_TRUE(blockedWhileShown);
  EXPECT_TRUE(detailsToggled);
  EXPECT_EQ(title, "Board link");
  EXPECT_EQ(instruction, "Press OK button to continue");
  EXPECT_EQ(content, "The board did not answer.");
}

// A custom button answers with 100 plus its index: "Continue" is 100, "Abort" is 101.
TEST_F(FoundationWindows, CustomBoxAnswersTheChosenButton) {
  // From a worker: "Abort" is the second button.
  std::atomic<int32_t> result{-1};
  AnswerNextTaskDialog([](TTaskDialog* dialog) {
    EXPECT_EQ(dialog->findChild<QPushButton*>("CustomButton0")->text(), "Continue");
    EXPECT_TRUE(dialog->findChild<QPushButton*>("DetailsToggle")->isHidden());  // no details given
    dialog->findChild<QPushButton*>("CustomButton1")->click();
  });
  std::thread worker([&] {
    result = ShowCustomMessage("Files Check", "Some files are missing", "settings.xml", "", {"Continue", "Abort"},
                               tiWarning);
  });
  // -1 is no possible answer here, so it marks that the worker has not returned yet.
  EXPECT_TRUE(PumpUntil([&] { return result.load() != -1; }));
  worker.join();
  EXPECT_EQ(result.load(), 101);

  // On the main thread the box runs at once; Escape does not close a box without a cancel choice.
  AnswerNextTaskDialog([](TTaskDialog* dialog) {
    // Escape reaches a dialog as reject(), which this box has to ignore.
    dialog->reject();
    EXPECT_TRUE(dialog->isVisible());
    // The box still needs a real choice, or its modal loop would not end.
    dialog->findChild<QPushButton*>("CustomButton0")->click();
  });
  EXPECT_EQ(ShowCustomMessage("t", "i", "c", "d", {"Yes", "No"}, tiQuestion), 100);

  // The error box closes on Escape.
  AnswerNextTaskDialog([](TTaskDialog* dialog) { dialog->reject(); });
  ShowErrorMessage("t", "i", "c", "", true);
  // The call has returned, so no box may be left on the screen.
  EXPECT_EQ(OpenTaskDialog(), nullptr);
}

// Takes one manager through the modes of the dialog, and the steps build on each other: "Boss" is
// set, checked and removed, then "Chief" is set. Moving a step would break the ones after it.
TEST_F(FoundationWindows, AccessLevelViewModes) {
  // The hash iterations and the default passwords are shared by the whole process, so the old
  // values are kept here and put back at the end.
  const int oldIterations = PasswordHashIterations();
  const TAccessLevelDefaults oldDefaults = GetAccessLevelDefaults();
  // Few iterations keep the many password checks of this test fast.
  SetPasswordHashIterations(16);
  // The second password, "3333", is the one that leads to the Installer level further down.
  SetAccessLevelDefaults({MakePasswordHash("2222"), MakePasswordHash("3333"), MakePasswordHash("44444444")});
  TAccessLevelManager manager;

  // Without a manager the dialog closes with Cancel.
  {
    TAccessLevelView view;
    QTimer::singleShot(0, &view, [] {});
    // Nothing in the test closes this dialog, so exec has to return by itself.
    EXPECT_EQ(view.exec(), QDialog::Rejected);
  }
  // Builds a fresh dialog for one mode, lets act operate it and returns the result of exec. The
  // action must end by closing the dialog, or exec does not come back.
  auto run = [&](TAccessLevelEditMode mode, bool touch, const std::function<void(TAccessLevelView&)>& act) {
    TAccessLevelView view;
    view.SetAccessLevelManager(&manager);
    view.SetAccessLevelEditMode(mode);
    view.SetTouchKeyboardVisible(touch);
    int result = -1;
    // With a delay of zero the action is queued and runs only when exec handles events, at which
    // point the dialog is open.
    QTimer::singleShot(0, &view, [&] { act(view); });
    result = view.exec();
    return result;
  };
  // Searches inside the named panel, because names such as "PasswordEdit" and "OKButton" occur in
  // more than one panel.
  auto edit = [](TAccessLevelView& view, const char* panel, const char* name) {
    return view.findChild<QWidget*>(panel)->findChild<QLineEdit*>(name);
  };
  auto ok = [](TAccessLevelView& view, const char* panel) {
    return view.findChild<QWidget*>(panel)->findChild<QPushButton*>("OKButton");
  };

  // Set the master password: OK only when both texts agree.
  EXPECT_EQ(run(alem_SetMasterPassword, true,
                [&](TAccessLevelView& view) {
                  EXPECT_TRUE(view.findChild<QWidget*>("SetMasterPasswordPanel")->isVisible());
                  EXPECT_FALSE(view.findChild<QWidget*>("ChangeAccessLevelPanel")->isVisible());
                  EXPECT_TRUE(view.findChild<QWidget*>("TouchKeyboard")->isVisible());
                  EXPECT_EQ(view.width(), 346);
                  EXPECT_EQ(edit(view, "SetMasterPasswordPanel", "NewPasswordEdit")->placeholderText(),
                            "Enter Password");
                  // Both texts are empty and therefore equal, yet OK stays off: an empty master
                  // password cannot be set in this mode.
                  EXPECT_FALSE(ok(view, "SetMasterPasswordPanel")->isEnabled());
                  edit(view, "SetMasterPasswordPanel", "NewPasswordEdit")->setText("Boss ");
                  edit(view, "SetMasterPasswordPanel", "ConfirmPasswordEdit")->setText("Bos");
                  EXPECT_FALSE(ok(view, "SetMasterPasswordPanel")->isEnabled());
                  // Blanks at the ends do not count, so "Boss " and " Boss" agree and the password
                  // is "Boss".
                  edit(view, "SetMasterPasswordPanel", "ConfirmPasswordEdit")->setText(" Boss");
                  EXPECT_TRUE(ok(view, "SetMasterPasswordPanel")->isEnabled());
                  ok(view, "SetMasterPasswordPanel")->click();
                }),
            QDialog::Accepted);
  EXPECT_TRUE(manager.IsMasterPassword("Boss"));

  // Enter the master password: OK only for the right one.
  EXPECT_EQ(run(alem_EnterMasterPassword, false,
                [&](TAccessLevelView& view) {
                  // Setting the text is enough: the password is checked as it changes, and the
                  // button follows without a click.
                  edit(view, "EnterMasterPasswordPanel", "PasswordEdit")->setText("nope");
                  EXPECT_FALSE(ok(view, "EnterMasterPasswordPanel")->isEnabled());
                  edit(view, "EnterMasterPasswordPanel", "PasswordEdit")->setText("Boss");
                  EXPECT_TRUE(ok(view, "EnterMasterPasswordPanel")->isEnabled());
                  ok(view, "EnterMasterPasswordPanel")->click();
                }),
            QDialog::Accepted);

  // Change the level, then change (here: remove) the master password.
  run(alem_ChangeAccessLevel, false, [&](TAccessLevelView& view) {
    // The blanks around the level password are ignored as well.
    edit(view, "ChangeAccessLevelPanel", "PasswordEdit")->setText(" 3333 ");
    ok(view, "ChangeAccessLevelPanel")->click();
  });
  EXPECT_EQ(manager.Level(), alvl_Installer);
  EXPECT_EQ(run(alem_ChangeMasterPassword, false,
                [&](TAccessLevelView& view) {
                  // The right current password with both new fields empty is a valid entry;
                  // confirming it removes the master password.
                  edit(view, "ChangeMasterPasswordPanel", "CurrentPasswordEdit")->setText("Boss");
                  EXPECT_TRUE(ok(view, "ChangeMasterPasswordPanel")->isEnabled());  // new may be empty
                  // "x" differs from the empty confirmation, so OK goes off until the field is
                  // cleared again.
                  edit(view, "ChangeMasterPasswordPanel", "NewPasswordEdit")->setText("x");
                  EXPECT_FALSE(ok(view, "ChangeMasterPasswordPanel")->isEnabled());
                  edit(view, "ChangeMasterPasswordPanel", "NewPasswordEdit")->clear();
                  ok(view, "ChangeMasterPasswordPanel")->click();
                }),
            QDialog::Accepted);
  EXPECT_FALSE(manager.HasMasterPassword());
  // Without a master password the current one is the empty text.
  EXPECT_EQ(run(alem_ChangeMasterPassword, false,
                [&](TAccessLevelView& view) {
                  EXPECT_TRUE(ok(view, "ChangeMasterPasswordPanel")->isEnabled());
                  // Even the former password is wrong once none is set.
                  edit(view, "ChangeMasterPasswordPanel", "CurrentPasswordEdit")->setText("Boss");
                  EXPECT_FALSE(ok(view, "ChangeMasterPasswordPanel")->isEnabled());
                  edit(view, "ChangeMasterPasswordPanel", "CurrentPasswordEdit")->clear();
                  edit(view, "ChangeMasterPasswordPanel", "NewPasswordEdit")->setText("Chief");
                  edit(view, "ChangeMasterPasswordPanel", "ConfirmPasswordEdit")->setText("Chief");
                  ok(view, "ChangeMasterPasswordPanel")->click();
                }),
            QDialog::Accepted);
  // Set as "Chief" and found as "chief": letter case makes no difference to the master password.
  EXPECT_TRUE(manager.IsMasterPassword("chief"));
  EXPECT_EQ(run(alem_ChangeAccessLevel, false,
                [&](TAccessLevelView& view) {
                  // Cancel must close the dialog with Rejected, the same result as in the case
                  // without a manager.
                  view.findChild<QWidget*>("ChangeAccessLevelPanel")->findChild<QPushButton*>("CancelButton")->click();
                }),
            QDialog::Rejected);
  // Put back so that later tests in this process meet the settings they expect.
  SetAccessLevelDefaults(oldDefaults);
  SetPasswordHashIterations(oldIterations);
}

// Lines may be added from another thread, but a widget may only be changed on the main thread. The
// worker's lines therefore appear once the event loop has run, while UpdateMemo brings them in at
// once.
TEST_F(FoundationWindows, OnScreenLogMemo) {
  QPlainTextEdit edit;
  TPlainTextLogMemo memo(&edit);
  TLogManager log;
  log.Add("before any memo");  // dropped
  log.SetMemo(&memo);
  log.SetMemo(nullptr);  // keeps the memo
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) log.Add(QStringLiteral("worker %1").arg(i));
  });
  worker.join();
  // Three lines are joined by two newlines, so a count of two means that the last line has
  // arrived.
  EXPECT_TRUE(PumpUntil([&] { return edit.toPlainText().count('\n') == 2; }));
  // The lines keep the order in which they were added, and the one from before the memo was set is
  // missing.
  EXPECT_EQ(edit.toPlainText(), "worker 0\nworker 1\nworker 2");
  log.Clear();
  log.Add("after clear");
  // Called on the main thread, so the new line can be checked without pumping events first.
  log.UpdateMemo();
  EXPECT_EQ(edit.toPlainText(), "after clear");
  // This is what really detaches the memo, unlike SetMemo(nullptr) above.
  log.ResetMemo();
  log.Add("detached");
  log.UpdateMemo();
  EXPECT_EQ(edit.toPlainText(), "after clear");
}

TEST_F(FoundationWindows, CaptionHelpersAndToolbarButtons) {
  // The sources use different factors, 25.4 for the program position and 2 for the machine
  // position, so the caption reveals which one was read.
  struct TSource : IAxisDataSource {
    double GetTCPProgramPosition(int axis) const override { return axis * 25.4; }
    double GetTCPMachinePosition(int axis) const override { return axis * 2.0; }
    double GetTCPTargetPosition(int) const override { return 5.0; }
    double GetAxisVelocity(int index) const override { return index == 0 ? 254.0 : 0.0; }
    TStateMachine GetStateMachine() const override { return smSimulator; }
  } source;
  // Registers the address of a local object, so it has to be taken back before the test ends.
  SetAxisDataSource(&source);
  SetUnitsModeProvider([] { return unmdINCH; });
  QLabel value;
  QLabel unit;
  // 0 as the last argument selects the program position: axis 2 is at 50.8 mm, which is 2.0000
  // inches.
  ShowAxisPosition(2, &value, 0);
  EXPECT_EQ(value.text(), "2.0000");
  // 1 selects the machine position: 4 * 2.0 = 8. Axis 4 is an angle, so inch mode adds decimals
  // but does not convert.
  ShowAxisPosition(4, &value, 1);
  EXPECT_EQ(value.text(), "8.0000");
  // The source answers 5.0, which would read 0.1969 in inches; in the simulator state the caption
  // shows zero instead.
  ShowAxisTargetPosition(1, &value);
  EXPECT_EQ(value.text(), "0.0000");  // simulator
  // Axes count from 1 but the source counts from 0, so axis 1 reads index 0: 254 / 25.4 = 10.0.
  ShowAxisVelocity(1, &value);
  EXPECT_EQ(value.text(), "10.0");
  ShowFeedValue(254.0, &value, &unit);
  EXPECT_EQ(unit.text(), "in/min");
  // 6000 mm/min at 500 mm/s2 needs 10 mm to stop, and 10 / 25.4 is 0.3937 inches.
  ShowBrakingDistance(6000, 500, &value, &unit);
  EXPECT_EQ(value.text(), "0.3937");
  // Without a provider the captions fall back to millimetres, as the length below shows.
  SetUnitsModeProvider(nullptr);
  SetAxisDataSource(nullptr);
  ShowLengthValue(1.5, &value);
  EXPECT_EQ(value.text(), "1.500 mm");

  QLineEdit edit;
  // The 1 aligns the text to the right; 3 and 4 are the left and right margins.
  SetEditAlignment(&edit, 1, 3, 4);
  EXPECT_TRUE(edit.alignment() & Qt::AlignRight);
  EXPECT_EQ(edit.textMargins().left(), 3);
  SetEditAlignment(&edit, 0, 5, 6);  // 0 adds no alignment: the right alignment stays
  EXPECT_TRUE(edit.alignment() & Qt::AlignRight);
  EXPECT_EQ(edit.textMargins().right(), 6);

  QToolButton button;
  button.setCheckable(true);
  int toggles = 0;
  QObject::connect(&button, &QToolButton::toggled, [&] { ++toggles; });
  SetToolBarButtonDown(&button, true);
  // The button is already down, so this call must not emit toggled again; the count stays at one.
  SetToolBarButtonDown(&button, true);
  EXPECT_TRUE(button.isChecked());
  EXPECT_EQ(toggles, 1);
}

TEST_F(FoundationWindows, LanguageChangeRetranslatesOpenWindows) {
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath("it/LC_MESSAGES"));
  // Gettext looks for a catalogue under folder/language/LC_MESSAGES/domain.mo, so the Italian one
  // is copied into that layout. If the copy fails, the test stops before it has changed the shared
  // instance.
  ASSERT_TRUE(QFile::copy(QStringLiteral(VX_TEST_CATALOGUES) + "/it.mo", dir.filePath("it/LC_MESSAGES/default.mo")));
  const QString oldFolder = DefaultInstance().DomainDirectory();
  const QString oldLocale = DefaultInstance().GetCurrentLocaleName();
  DefaultInstance().SetDomainDirectory(dir.path());

  QLabel window("Show Details");
  window.setToolTip("Velocity");
  // A child of the window, so the re-translation comes across it too. Its text is a word the
  // catalogue does translate, which proves that the field is skipped on purpose.
  QLineEdit input(&window);
  input.setText("Velocity");  // the operator's text stays as typed
  window.show();
  ChangeApplicationLanguage("it");
  EXPECT_EQ(window.text(), "Mostra dettagli");
  EXPECT_EQ(window.toolTip(), QString::fromUtf8("Velocità"));
  EXPECT_EQ(input.text(), "Velocity");
  // The label holds Italian text by now, so the way back only works if its source text can be
  // found again.
  ChangeApplicationLanguage("en");
  EXPECT_EQ(window.text(), "Show Details");

  // A task dialog created in Italian shows the translated toggle.
  DefaultInstance().UseLanguage("it");
  TTaskDialog dialog;
  dialog.SetExpandedText("x");
  EXPECT_EQ(dialog.findChild<QPushButton*>("DetailsToggle")->text(), "Mostra dettagli");
  // The shared instance outlives this test but the temporary folder does not, so both folder and
  // language are restored.
  DefaultInstance().SetDomainDirectory(oldFolder);
  DefaultInstance().UseLanguage(oldLocale);
}
