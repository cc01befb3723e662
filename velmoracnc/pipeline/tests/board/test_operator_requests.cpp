// A running program's requests to the operator in the API-server mode, against the board emulator: the request the
// CNC manager holds for the remote clients, the client's answer through the project manager (values into the
// compilation, Stop or Continue, the acknowledgement on the board), the answers refused, and the forced clear once the
// board has left its run.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "OperatorRequestSupport.h"
#include "vxNGCParameters.h"

namespace {

class OperatorApiTest : public OperatorRequestFixture {
 protected:
  void SetUp() override {
    FSwitches = std::make_unique<TScopedSwitches>(QStringList{QStringLiteral("/run_as_api_server=")});
    OperatorRequestFixture::SetUp();
  }
  void TearDown() override {
    OperatorRequestFixture::TearDown();
    FSwitches.reset();
  }

  // The request the CNC manager holds once the project manager has published it.
  TOperatorRequestInfo WaitForRequest() {
    EXPECT_TRUE(PumpUntil([this] { return H->Manager.OperatorRequestInfo().RequestType != orqtNone; }));
    return H->Manager.OperatorRequestInfo();
  }
  // The client's answer to Request, as "operator.response" hands it over on the main thread.
  bool Answer(const TOperatorRequestInfo& Request, TOperatorResponseType Type, const std::vector<double>& Values = {},
              const QString& ID = QString()) {
    TOperatorResponseInfo response;
    response.Init();
    response.ResponseID = ID.isEmpty() ? Request.RequestID : ID;
    response.ResponseType = Type;
    response.ResponseData.UserMediaMessageElements = static_cast<uint32_t>(Values.size());
    for (size_t i = 0; i < Values.size(); ++i) response.ResponseData.Data[i] = Values[i];
    return P().DoOperatorResponseSet(Request, response);
  }
  bool WaitForStopReason(size_t Before) {
    return PumpUntil([&] { return H->Manager.StopReasons().size() > Before; });
  }

  std::unique_ptr<TScopedSwitches> FSwitches;
};

}  // namespace

TEST_F(OperatorApiTest, EveryWindowTypeIsAnsweredByTheClient) {
  WriteMedia();
  struct TCase {
    const char* Name;
    QByteArray Request, Tail;
    TOperatorRequestType Type;
    std::vector<double> Initial;  // the values offered
    TOperatorResponseType Response;
    std::vector<double> Values;  // the values answered, landing in #4001 ...
    TCNCProgramStopReason Reason;
  };
  const TCase cases[] = {
      {"continue", "M109 P\"Go on\" Q0", "", orqtUserMessageContinue, {}, orptContinue, {}, cnsr_Finished},
      {"stop", "M109 P\"Halt\" Q1", "", orqtUserMessageStop, {}, orptStop, {}, cnsr_Aborted},
      {"stop or continue", "M109 P\"Either\" Q2", "", orqtUserMessageStopContinue, {}, orptContinue, {}, cnsr_Finished},
      {"one value",
       "M109 P\"Depth\" Q3 D2.5",
       "#4001=#5721\n",
       orqtUserMessageValueOrStop,
       {2.5},
       orptContinue,
       {7.5},
       cnsr_Finished},
      {"three values",
       "M109 P\"Three\" Q100 R3",
       "#4001=#5730\n#4002=#5731\n#4003=#5732\n",
       orqtUserMessageValuesOrStop,
       {0, 0, 0},
       orptContinue,
       {1, 2, 3},
       cnsr_Finished},
      {"value stopped",
       "M109 P\"Depth\" Q3",
       "#4001=#5721\n",
       orqtUserMessageValueOrStop,
       {0},
       orptStop,
       {},
       cnsr_Aborted},
      {"media", "M120 P\"pic.png\" Q2", "", orqtUserMediaStopContinue, {}, orptContinue, {}, cnsr_Finished},
      {"media value",
       "M120 P\"pic.png\" Q3 D4",
       "#4001=#5721\n",
       orqtUserMediaValueOrStop,
       {4},
       orptContinue,
       {-1},
       cnsr_Finished},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The answers of the case before are the machine's parameters now: every case starts from zeros.
    for (int32_t n : {4001, 4002, 4003, 5721, 5730, 5731, 5732}) H->Parameters.SetValue(n, 0);
    const size_t before = H->Manager.StopReasons().size();
    const int stops = H->Manager.JobStops;
    const qint64 since = LastRecord();
    ASSERT_TRUE(RunProgram(ProgramWith(c.Request, c.Tail)));
    const TOperatorRequestInfo request = WaitForRequest();
    EXPECT_EQ(request.RequestType, c.Type);
    ASSERT_EQ(request.RequestData.UserMediaMessageElements, c.Initial.size());
    for (size_t i = 0; i < c.Initial.size(); ++i) EXPECT_EQ(request.RequestData.Data[i], c.Initial[i]) << i;
    if (c.Type >= orqtUserMediaContinue && c.Type <= orqtUserMediaValuesOrStop) {
      EXPECT_EQ(request.RequestMessage, QStringLiteral("pic.png"));
      EXPECT_TRUE(request.RequestMedia.startsWith(QStringLiteral("data:image/png;base64,")))
          << request.RequestMedia.toStdString();
    } else {
      EXPECT_TRUE(request.RequestMedia.isEmpty());
      EXPECT_FALSE(request.RequestMessage.isEmpty());
    }

    ASSERT_TRUE(Answer(request, c.Response, c.Values));
    EXPECT_EQ(H->Manager.OperatorRequestInfo().RequestType, orqtNone);
    ASSERT_TRUE(WaitForStopReason(before));
    EXPECT_EQ(H->Manager.StopReasons().back(), c.Reason);
    for (size_t i = 0; i < c.Values.size(); ++i)
      EXPECT_EQ(H->Parameters.GetValue(4001 + static_cast<int32_t>(i)), c.Values[i]) << i;
    // Stop: the job is stopped before the board learns of the answer.
    const char* answered = request.RequestMedia.isEmpty() ? "INTFMON.UserMessageRequest" : "INTFMON.UserMediaRequest";
    const char* done = request.RequestMedia.isEmpty() ? "INTFMON.UserMessageDone" : "INTFMON.UserMediaDone";
    const TWrite answer = FirstWrite(answered, since);
    ASSERT_NE(answer.Seq, 0);
    EXPECT_GT(FirstWrite(done, since).Seq, answer.Seq);
    if (c.Response == orptStop) {
      EXPECT_GT(H->Manager.JobStops.load(), stops);
      const TWrite stop = FirstWrite("INTFMON.StopJob", since);
      ASSERT_NE(stop.Seq, 0);
      EXPECT_LT(stop.Seq, answer.Seq);
    }
  }
}

// Head-up texts and log lines ask nothing: no request is published and the job goes on.
TEST_F(OperatorApiTest, AHeadUpMessageOrLogLineAsksNothing) {
  H->Manager.SkipLog();
  ASSERT_TRUE(RunProgram(ProgramWith("M109 P\"$Spindle warm\" Q4\nM109 P\"Check coolant\" Q4")));
  ASSERT_TRUE(WaitForJobEnd());
  EXPECT_EQ(H->Manager.StopReasons().back(), cnsr_Finished);
  EXPECT_EQ(H->Manager.OperatorRequestInfo().RequestType, orqtNone);
  EXPECT_TRUE(H->Manager.TakeLogLines().contains(QStringLiteral("M109: Spindle warm")));
  EXPECT_EQ(P().HUDUserMessage(), QStringLiteral("Check coolant"));
}

// A wrong answer is refused and stops the job; the request and both pending flags are gone, so the next program's
// request is taken again.
TEST_F(OperatorApiTest, AWrongAnswerIsRefusedAndStopsTheJob) {
  struct TCase {
    const char* Name;
    QByteArray Request;
    TOperatorResponseType Response;
    std::vector<double> Values;
    bool WrongId;
  };
  const TCase cases[] = {
      {"another id", "M109 P\"Go on\" Q0", orptContinue, {}, true},
      {"unknown response type", "M109 P\"Go on\" Q2", static_cast<TOperatorResponseType>(7), {}, false},
      {"two values for one", "M109 P\"Depth\" Q3", orptContinue, {1, 2}, false},
      {"no value for one", "M109 P\"Depth\" Q3", orptContinue, {}, false},
      {"two values for three", "M120 P\"pic.png\" Q100 R3", orptContinue, {1, 2}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const size_t before = H->Manager.StopReasons().size();
    const int stops = H->Manager.JobStops;
    H->Manager.SkipLog();
    ASSERT_TRUE(RunProgram(ProgramWith(c.Request, "#4001=#5721\n")));
    const TOperatorRequestInfo request = WaitForRequest();
    EXPECT_FALSE(Answer(request, c.Response, c.Values, c.WrongId ? QStringLiteral("{not-the-request}") : QString()));
    EXPECT_GT(H->Manager.JobStops.load(), stops);
    EXPECT_EQ(H->Manager.OperatorRequestInfo().RequestType, orqtNone);
    EXPECT_TRUE(H->Manager.TakeLogLines().contains(
        QStringLiteral("OPERATOR REQ/RES -> Something went wrong in DoOperatorResponseSet")));
    ASSERT_TRUE(WaitForStopReason(before));
    EXPECT_EQ(H->Manager.StopReasons().back(), cnsr_Aborted);
  }
}

// The values of a Continue go to the compilation when it waits for them; one that no longer waits (here it got its
// values already) refuses them, and the answer still continues the job instead of stopping it.
TEST_F(OperatorApiTest, AContinueWhoseValuesTheCompilationNoLongerWaitsForGoesOn) {
  const size_t before = H->Manager.StopReasons().size();
  const int stops = H->Manager.JobStops;
  ASSERT_TRUE(RunProgram(ProgramWith("M109 P\"Depth\" Q3", "#4001=#5721\n")));
  const TOperatorRequestInfo request = WaitForRequest();
  TCNCRuntimeData first;
  first.UserMediaMessageElements = 1;
  first.D(1) = 4.5;
  ASSERT_TRUE(P().AddCompileRuntimeData(first, crdo_Operator));
  ASSERT_FALSE(P().AddCompileRuntimeData(first, crdo_Operator)) << "the compilation waits no more";

  EXPECT_TRUE(Answer(request, orptContinue, {9}));
  ASSERT_TRUE(WaitForStopReason(before));
  EXPECT_EQ(H->Manager.StopReasons().back(), cnsr_Finished);
  EXPECT_EQ(H->Manager.JobStops.load(), stops);
  EXPECT_EQ(H->Parameters.GetValue(4001), 4.5);
}

// A request the project manager cannot publish stops the job: a value count no answer can hold, another window type,
// a request while the CNC manager still holds one.
TEST_F(OperatorApiTest, ARequestThatCannotBePublishedStopsTheJob) {
  struct TCase {
    const char* Name;
    const char* Fault;  // what the board gets wrong
    bool Held;          // the CNC manager holds a request already
  };
  // The held request comes first: after a refused publication the project manager clears the CNC manager's request
  // once the board has left its run, which may fall after the next case has set its own held request.
  const TCase cases[] = {
      {"a request is held", nullptr, true},
      {"21 values", "values", false},
      {"window type 5", "type5", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Fault) {
      ASSERT_TRUE(Fault({{"name", "request_bad"}, {"what", c.Fault}, {"count", 1}}));
    }
    TOperatorRequestInfo held;
    held.Init();
    held.RequestType = orqtUserMessageContinue;
    if (c.Held) {
      ASSERT_TRUE(H->Manager.OperatorRequestSet(held));
    }
    const size_t before = H->Manager.StopReasons().size();
    H->Manager.SkipLog();
    ASSERT_TRUE(RunProgram(ProgramWith("M109 P\"Values\" Q100 R2", "#4001=#5730\n")));
    ASSERT_TRUE(WaitForStopReason(before));
    EXPECT_EQ(H->Manager.StopReasons().back(), cnsr_Aborted);
    EXPECT_TRUE(H->Manager.TakeLogLines().contains(
        QStringLiteral("OPERATOR REQ/RES -> Something went wrong in AsAPIServerShowUserMessageViewMessage")));
    // Nothing of the bad request was published; the job's stop clears what was held.
    EXPECT_TRUE(PumpUntil([this] { return H->Manager.OperatorRequestInfo().RequestType == orqtNone; }));
  }
}

// A media name that leads out of the media folder is published as a missing file.
TEST_F(OperatorApiTest, AMediaFileOutsideTheMediaFolderIsNotSent) {
  WriteMedia();
  const QByteArray absolute = (H->Machine() + QStringLiteral("secret.png")).toUtf8();
  for (const QByteArray& name : {QByteArray("../secret.png"), absolute, QByteArray("out.png")}) {
    SCOPED_TRACE(name.toStdString());
    const size_t before = H->Manager.StopReasons().size();
    ASSERT_TRUE(RunProgram(ProgramWith("M120 P\"" + name + "\" Q2")));
    const TOperatorRequestInfo request = WaitForRequest();
    EXPECT_EQ(request.RequestMedia, QStringLiteral("data:none"));
    EXPECT_EQ(request.RequestMessage, QString::fromUtf8(name));
    ASSERT_TRUE(Answer(request, orptStop));
    ASSERT_TRUE(WaitForStopReason(before));
  }
}

// A request left unanswered when the board leaves its run is cleared by the project manager; the next one is taken.
TEST_F(OperatorApiTest, ARequestIsClearedOnceTheBoardLeavesItsRun) {
  ASSERT_TRUE(RunProgram(ProgramWith("M109 P\"Go on\" Q0")));
  WaitForRequest();
  const size_t before = H->Manager.StopReasons().size();
  // Stopped on the board, past the CNC manager (which would clear the request itself).
  ASSERT_TRUE(FAccess->WriteValue(1, "INTFMON.StopJob", 3));
  ASSERT_TRUE(WaitForStopReason(before));
  ASSERT_TRUE(PumpUntil([this] { return H->Manager.OperatorRequestInfo().RequestType == orqtNone; }));

  ASSERT_TRUE(RunProgram(ProgramWith("M109 P\"Again\" Q0")));
  const TOperatorRequestInfo request = WaitForRequest();
  EXPECT_EQ(request.RequestType, orqtUserMessageContinue);
  ASSERT_TRUE(Answer(request, orptContinue));
  ASSERT_TRUE(WaitForStopReason(before + 1));
  EXPECT_EQ(H->Manager.StopReasons().back(), cnsr_Finished);
}
