/*
 * Pins down the numbers, bit layout, reset values and text forms of the CNC types, and how abort
 * exceptions are raised, told apart as silent or not, and logged. The logging tests install
 * CollectLine as Qt's message handler, raise and catch an exception, and put the previous handler
 * back. The collected lines sit in one global vector that outlives a test, so it is cleared before
 * each exception is raised.
 */
#include "vxCNCTypes.h"
#include "vxExceptionUtils.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QRegularExpression>

#include <functional>
#include <stdexcept>
#include <vector>

// A member inserted into or removed from an enumeration shifts the numbers after it, which these
// checks on later members bring to light. The size checks hold both types to one byte.
TEST(CNCTypes, EnumerationNumbersAreFixed) {
  EXPECT_EQ(smRetract, 17);
  EXPECT_EQ(crtsFinished, 7);
  EXPECT_EQ(jgcmCFw, 12);
  EXPECT_EQ(cnot_PlasmaVoltage, 7);
  EXPECT_EQ(spphRunninWaitAtSpeed, 3);
  EXPECT_EQ(cncf_ExecuteHoming, 31);
  EXPECT_EQ(cncf_OverrideFastEnabled, 48);
  EXPECT_EQ(cncf_ProgramAnalysis, 64);
  EXPECT_EQ(cncf_SetProgramPosition, 85);
  EXPECT_EQ(cncf_ToolsLibWrite, 101);
  EXPECT_EQ(sizeof(TStateMachine), 1u);
  EXPECT_EQ(sizeof(TCNCAvailableFeature), 1u);
}

// Feature n is bit n % 8 of byte n / 8: cncf_ToolsLibWrite is 101 = 12 * 8 + 5.
TEST(CNCTypes, FeatureSetLayout) {
  TCNCAvailableFeatures set;
  set.Include(cncf_ToolsLibWrite);
  EXPECT_EQ(set.Bytes()[12], 1u << 5);  // bit 5 of byte 12
  set.Include(cncf_AvailableHoming);
  set.Include(cncf_ConnectionOpen);  // 29: byte 3, bit 5
  EXPECT_EQ(set.Bytes()[0], 1u);
  EXPECT_EQ(set.Bytes()[3], 1u << 5);
  EXPECT_TRUE(set.Contains(cncf_ConnectionOpen));
  set.Exclude(cncf_ConnectionOpen);
  EXPECT_FALSE(set.Contains(cncf_ConnectionOpen));

  // Thirteen bytes have 104 bits, but the features end at 101, so SetBytes must drop bits 102 and
  // 103: 0xFF becomes 0x3F in the last byte.
  std::array<uint8_t, 13> raw;
  raw.fill(0xFF);
  set.SetBytes(raw);
  EXPECT_EQ(set.Bytes()[12], 0x3F);  // the two highest bits of the last byte stay clear
}

TEST(CNCTypes, RequestAndResponseInit) {
  TOperatorRequestInfo a, b;
  // The fields get values other than their defaults first, so that the checks show Init resetting
  // them and not just a fresh object.
  a.RequestType = orqtUserMessageStop;
  a.RequestData.D(20) = 5;
  a.ExternalContinueRequested = true;
  a.Init();
  b.Init();
  // An ID is a GUID in braces with upper-case digits, and each Init here must draw a different
  // one.
  const QRegularExpression guid(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
  EXPECT_TRUE(guid.match(a.RequestID).hasMatch()) << a.RequestID.toStdString();
  EXPECT_NE(a.RequestID, b.RequestID);
  EXPECT_EQ(a.RequestType, orqtNone);
  EXPECT_EQ(a.RequestData.D(20), 0.0);
  EXPECT_FALSE(a.ExternalContinueRequested);

  TOperatorResponseInfo r, s;
  r.ResponseType = orptContinue;
  r.Init();
  s.Init();
  EXPECT_EQ(r.ResponseType, orptStop);  // an initialised answer means stop
  EXPECT_NE(r.ResponseID, s.ResponseID);
}

TEST(CNCTypes, ToStringNamesAndUnknownValues) {
  TOperatorRequestInfo req;
  req.RequestID = QStringLiteral("{X}");
  req.RequestType = orqtUserMediaValuesOrStop;
  EXPECT_EQ(req.ToString(), QStringLiteral("ID={X}, Type=MEDIA [VALUES|CONTINUE|STOP]"));
  // A number without a name, as a cast can produce, must give UNKNOWN.
  req.RequestType = static_cast<TOperatorRequestType>(11);
  EXPECT_EQ(req.ToString(), QStringLiteral("ID={X}, Type=UNKNOWN"));

  TOperatorResponseInfo resp;
  resp.ResponseID = QStringLiteral("{Y}");
  resp.ResponseType = orptContinue;
  EXPECT_EQ(resp.ToString(), QStringLiteral("ID={Y}, Type=CONTINUE"));
  resp.ResponseType = static_cast<TOperatorResponseType>(2);
  EXPECT_EQ(resp.ToString(), QStringLiteral("ID={Y}, Type=UNKNOWN"));
}

TEST(CNCTypes, AlarmWarningInfoEquality) {
  TAlarmWarningInfo a;
  a.DateTime.AsInt64 = 1234;
  a.Code = 7;
  a.Info1 = 1;
  a.Info2 = 2;
  a.Text = QStringLiteral("Limit X");
  TAlarmWarningInfo b;
  b.Assign(a);
  EXPECT_TRUE(a.IsEqualTo(b));
  b.Text = QStringLiteral("limit x");
  EXPECT_FALSE(a.IsEqualTo(b));  // case counts
  b.Init();
  EXPECT_EQ(b.DateTime.AsInt64, 0);
  EXPECT_TRUE(b.Text.isEmpty());
}

TEST(Exceptions, AbortsCarryTheirData) {
  try {
    RaiseAbortID(1007);
  } catch (const EAbortID& e) {
    EXPECT_EQ(e.ID(), 1007);
    EXPECT_TRUE(e.Message().isEmpty());
  }
  try {
    RaiseAbortMessage(QStringLiteral("Board not reachable"));
  } catch (const EAbortMessage& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Board not reachable"));
  }
  // The abort is an ordinary C++ exception, so a catch-all handler takes it and the function can
  // answer false.
  auto protectedOp = []() -> bool {
    try {
      RaiseAbort();
    } catch (...) {
      return false;
    }
  };
  EXPECT_FALSE(protectedOp());
  EXPECT_THROW(RaiseAbortByUser(), EAbortByUser);
  try {
    RaiseAbort();
  } catch (...) {
    // A plain abort is silent, whereas one that carries a message is not, as the next block shows.
    EXPECT_TRUE(IsSilentException(std::current_exception()));
  }
  try {
    RaiseAbortMessage(QStringLiteral("x"));
  } catch (...) {
    EXPECT_FALSE(IsSilentException(std::current_exception()));
  }
}

namespace {

// QtDebugMsg as the default level lets the debug lines of the plain aborts through to the handler.
Q_LOGGING_CATEGORY(lcCaughtTest, "vx.test.caught", QtDebugMsg)

struct TLoggedLine {
  QtMsgType Type;
  QString Text;
};
std::vector<TLoggedLine> gLoggedLines;

// Qt takes a plain function pointer here, so the lines go to a global; they are collected whatever
// their category.
void CollectLine(QtMsgType Type, const QMessageLogContext&, const QString& Text) {
  gLoggedLines.push_back({Type, Text});
}

}  // namespace

TEST(Exceptions, EveryCaughtExceptionIsLoggedWithItsPlaceClassAndText) {
  // The level follows the exception: debug for aborts without data, info for those with an ID or a
  // message and for conversion errors, warning for anything else. The first two groups read "ended
  // by", the last "caught".
  const struct {
    std::function<void()> Raise;
    QtMsgType Type;
    QString Text;
  } cases[] = {
      {[] { RaiseAbort(); }, QtDebugMsg, "Load ended by EAbort"},
      {[] { RaiseAbortByUser(); }, QtDebugMsg, "Load ended by EAbortByUser"},
      {[] { RaiseAbortID(1007); }, QtInfoMsg, "Load ended by EAbortID 1007"},
      {[] { RaiseAbortMessage("No board"); }, QtInfoMsg, "Load ended by EAbortMessage: No board"},
      {[] { throw EConvertError("bad digit"); }, QtInfoMsg, "Load ended by EConvertError: bad digit"},
      {[] { throw std::out_of_range("index 7"); }, QtWarningMsg, "Load caught std::out_of_range: index 7"},
      {[] { throw 42; }, QtWarningMsg, "Load caught unknown exception"},
  };
  const QtMessageHandler previous = qInstallMessageHandler(CollectLine);
  for (const auto& c : cases) {
    gLoggedLines.clear();
    try {
      c.Raise();
    } catch (...) {
      // The exception is not passed in, so the call has to be made inside the catch block, while
      // it is still the current one.
      LogCaughtException(lcCaughtTest, "Load");
    }
    // Stops the test here if the count is wrong, since the next checks index the first line.
    ASSERT_EQ(gLoggedLines.size(), 1u) << c.Text.toStdString();
    EXPECT_EQ(gLoggedLines[0].Type, c.Type) << c.Text.toStdString();
    EXPECT_EQ(gLoggedLines[0].Text, c.Text);
  }
  gLoggedLines.clear();
  try {
    throw std::runtime_error("x");
  } catch (...) {
    // The optional third argument is written in parentheses after the place.
    LogCaughtException(lcCaughtTest, "Load", "second file");
  }
  qInstallMessageHandler(previous);
  ASSERT_EQ(gLoggedLines.size(), 1u);
  EXPECT_EQ(gLoggedLines[0].Text, "Load (second file) caught std::runtime_error: x");
}

TEST(Exceptions, AnAbortWithItsReasonWarnsOnceAndStaysSilent) {
  const QtMessageHandler previous = qInstallMessageHandler(CollectLine);
  gLoggedLines.clear();
  // Keeps the exception alive beyond its catch block, so that it can be examined after the handler
  // is restored.
  std::exception_ptr raised;
  try {
    // The reason is logged at the throw, and the exception itself counts as silent.
    RaiseAbortWithReason(lcCaughtTest, QStringLiteral("axis 7 out of 1 .. 6"));
  } catch (...) {
    raised = std::current_exception();
  }
  qInstallMessageHandler(previous);
  EXPECT_TRUE(IsSilentException(raised));
  ASSERT_EQ(gLoggedLines.size(), 1u);
  EXPECT_EQ(gLoggedLines[0].Type, QtWarningMsg);
  EXPECT_EQ(gLoggedLines[0].Text, "axis 7 out of 1 .. 6");
}
