// A running program's requests to the operator with windows, against the board emulator: a host of modal windows
// (on the offscreen platform) that the test answers, the values that reach the compilation, Stop before the
// acknowledgement, Continue of a paused job, and the wait for the board to drop its request flag.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTimer>

#include <functional>
#include <vector>

#include "OperatorRequestSupport.h"
#include "vxNGCParameters.h"
#include "vxUserRequestViews.h"

namespace {

// Shows every request as a modal window that the operator (the test's answer) closes a moment later.
class TAnsweringViews : public IUserRequestViews {
 public:
  TUserRequestAnswer Next;
  std::vector<TUserRequestView> Shown;

  TUserRequestAnswer ShowUserRequestView(const TUserRequestView& View) override {
    Shown.push_back(View);
    QDialog window;
    QTimer::singleShot(20, &window, [&window]() { window.done(QDialog::Accepted); });
    window.exec();
    return Next;
  }
};

class OperatorWindowTest : public OperatorRequestFixture {
 protected:
  void SetUp() override {
    OperatorRequestFixture::SetUp();
    SetUserRequestViews(&FViews);
  }
  void TearDown() override {
    SetUserRequestViews(nullptr);
    OperatorRequestFixture::TearDown();
  }
  bool WaitForStopReason(size_t Before) {
    return PumpUntil([&] { return H->Manager.StopReasons().size() > Before; });
  }

  TAnsweringViews FViews;
};

}  // namespace

TEST_F(OperatorWindowTest, EveryWindowTypeIsAnsweredInItsWindow) {
  WriteMedia();
  const QString picture = QFileInfo(MediaFile("pic.png")).canonicalFilePath();
  struct TCase {
    const char* Name;
    QByteArray Request, Tail;
    bool Media;
    int32_t WindowType;
    std::vector<double> Initial;  // the input fields' values
    TUserRequestAnswer Answer;    // its values land in #4001 ...
    TCNCProgramStopReason Reason;
  };
  const TCase cases[] = {
      {"continue", "M109 P\"Go on\" Q0", "", false, urwt_Continue, {}, {false, {}}, cnsr_Finished},
      {"stop", "M109 P\"Halt\" Q1", "", false, urwt_Stop, {}, {true, {}}, cnsr_Aborted},
      {"stop or continue", "M109 P\"Either\" Q2", "", false, urwt_StopContinue, {}, {false, {}}, cnsr_Finished},
      {"one value",
       "M109 P\"Depth\" Q3 D2.5",
       "#4001=#5721\n",
       false,
       urwt_ValueOrStop,
       {2.5},
       {false, {7.5}},
       cnsr_Finished},
      {"three values",
       "M109 P\"Three\" Q100 R3",
       "#4001=#5730\n#4002=#5731\n#4003=#5732\n",
       false,
       urwt_ValuesOrStop,
       {0, 0, 0},
       {false, {1, 2, 3}},
       cnsr_Finished},
      {"value stopped", "M120 P\"pic.png\" Q3", "#4001=#5721\n", true, urwt_ValueOrStop, {0}, {true, {}}, cnsr_Aborted},
      {"media", "M120 P\"pic.png\" Q0", "", true, urwt_Continue, {}, {false, {}}, cnsr_Finished},
      {"media out of its folder",
       "M120 P\"../secret.png\" Q2",
       "",
       true,
       urwt_StopContinue,
       {},
       {false, {}},
       cnsr_Finished},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (int32_t n : {4001, 4002, 4003, 5721, 5730, 5731, 5732}) H->Parameters.SetValue(n, 0);
    FViews.Shown.clear();
    FViews.Next = c.Answer;
    const size_t before = H->Manager.StopReasons().size();
    const int continues = H->Manager.JobContinues;
    const qint64 since = LastRecord();
    ASSERT_TRUE(RunProgram(ProgramWith(c.Request, c.Tail)));
    ASSERT_TRUE(WaitForStopReason(before));
    EXPECT_EQ(H->Manager.StopReasons().back(), c.Reason);

    ASSERT_EQ(FViews.Shown.size(), 1u);
    const TUserRequestView& view = FViews.Shown.front();
    EXPECT_EQ(view.Media, c.Media);
    EXPECT_EQ(view.WindowType, c.WindowType);
    EXPECT_EQ(view.Values, c.Initial);
    if (!c.Media) {
      EXPECT_FALSE(view.Text.isEmpty());
    } else {
      EXPECT_EQ(view.MediaFileName, QString(c.Request.contains("..") ? QString() : picture));
    }
    for (size_t i = 0; i < c.Answer.Values.size(); ++i)
      EXPECT_EQ(H->Parameters.GetValue(4001 + static_cast<int32_t>(i)), c.Answer.Values[i]) << i;

    // The board paused for the request: Continue continues it; Stop stops the job before the acknowledgement.
    const char* answered = c.Media ? "INTFMON.UserMediaRequest" : "INTFMON.UserMessageRequest";
    const TWrite answer = FirstWrite(answered, since);
    ASSERT_NE(answer.Seq, 0);
    EXPECT_GT(FirstWrite(c.Media ? "INTFMON.UserMediaDone" : "INTFMON.UserMessageDone", since).Seq, answer.Seq);
    if (c.Answer.Stop) {
      const TWrite stop = FirstWrite("INTFMON.StopJob", since);
      ASSERT_NE(stop.Seq, 0);
      EXPECT_LT(stop.Seq, answer.Seq);
    } else {
      EXPECT_GT(H->Manager.JobContinues.load(), continues);
      EXPECT_GT(FirstWrite("INTFMON.ResumeJob", since).Seq, answer.Seq);
    }
  }
}

// The acknowledgement waits for the board to drop its request flag, and no longer.
TEST_F(OperatorWindowTest, TheAcknowledgementWaitsForTheFlagToDrop) {
  FViews.Next = {false, {}};
  const size_t before = H->Manager.StopReasons().size();
  const qint64 since = LastRecord();
  ASSERT_TRUE(Fault({{"name", "request_flag_delay"}, {"ms", 300}, {"count", 1}}));
  ASSERT_TRUE(RunProgram(ProgramWith("M109 P\"Go on\" Q0")));
  ASSERT_TRUE(WaitForStopReason(before));
  const qint64 waited =
      FirstWrite("INTFMON.UserMessageDone", since).WallMs - FirstWrite("INTFMON.UserMessageRequest", since).WallMs;
  EXPECT_GE(waited, 280);
  EXPECT_LT(waited, 900) << "the flag dropped after 300 ms; the wait must not run to its second";
}

// A value count no window can hold stops the job without a window.
TEST_F(OperatorWindowTest, TwentyOneValuesStopTheJob) {
  ASSERT_TRUE(Fault({{"name", "request_bad"}, {"what", "values"}, {"count", 1}}));
  FViews.Next = {false, {}};
  const size_t before = H->Manager.StopReasons().size();
  H->Manager.SkipLog();
  ASSERT_TRUE(RunProgram(ProgramWith("M109 P\"Values\" Q100 R2", "#4001=#5730\n")));
  ASSERT_TRUE(WaitForStopReason(before));
  EXPECT_EQ(H->Manager.StopReasons().back(), cnsr_Aborted);
  EXPECT_TRUE(FViews.Shown.empty());
}

// Window type 4 shows no window: a "$" text is a log line with its control characters escaped, any other the head-up
// message.
TEST_F(OperatorWindowTest, AHeadUpMessageOrLogLineShowsNoWindow) {
  H->Manager.SkipLog();
  const size_t before = H->Manager.StopReasons().size();
  ASSERT_TRUE(RunProgram(ProgramWith("M109 P\"$Spindle\twarm\" Q4\nM109 P\"Check coolant\" Q4")));
  ASSERT_TRUE(WaitForStopReason(before));
  EXPECT_EQ(H->Manager.StopReasons().back(), cnsr_Finished);
  EXPECT_TRUE(FViews.Shown.empty());
  const QStringList log = H->Manager.TakeLogLines();
  EXPECT_TRUE(log.contains(QStringLiteral("M109: Spindle\\twarm"))) << log.join('\n').toStdString();
  EXPECT_EQ(P().HUDUserMessage(), QStringLiteral("Check coolant"));
}
