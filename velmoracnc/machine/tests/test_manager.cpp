// The CNC manager's interface without a board: axis helpers over the board settings, operator requests in the
// windowed and the API-server mode, and the connection-state handler raised on another thread.
#include <gtest/gtest.h>

#include <QObject>

#include <cmath>
#include <limits>
#include <thread>

#include "MachineTestSupport.h"
#include "vxControllerSettings.h"
#include "vxCNCSimulatorManager.h"
#include "vxNGCParameters.h"
#include "vxProjectManager.h"
#include "vxProjectManagerLink.h"

using namespace mmtest;

namespace {

// Starts a fresh environment for each test and leaves the board link closed. SetUp asks the
// virtual CommandLine() for the start arguments, so a derived fixture changes the program's mode
// just by overriding it. M() dereferences Env.Manager and is usable only once SetUp has succeeded.
class Manager : public ::testing::Test {
 protected:
  // A failed start is a fatal failure in SetUp, so gtest skips the test body and M() is not
  // reached without a manager.
  void SetUp() override { ASSERT_EQ(Env.Start(CommandLine()), csur_Ok); }
  virtual QStringList CommandLine() { return {}; }
  TCNCManager& M() { return *Env.Manager; }
  void Set(const char* Name, int32_t Value) { M().ControllerSettings()->SetValueByName(QString(Name), Value); }

  MachineEnv Env;
};

TEST_F(Manager, AxisNamesAndIds) {
  // Ids count from 1. Lower-case "b" and "U" both give 1, the id of X, so a caller cannot tell
  // these names from X by the result.
  const std::pair<QString, int32_t> ids[] = {{"X", 1}, {"Y", 2}, {"Z", 3}, {"A", 4}, {"C", 6}, {"b", 1}, {"U", 1}};
  for (const auto& [name, id] : ids) EXPECT_EQ(TCNCManager::GetAxisIDFromName(name), id) << name.toStdString();
  EXPECT_EQ(TCNCManager::GetAxisNameFromID(1), "X");
  EXPECT_EQ(TCNCManager::GetAxisNameFromID(9), "W");
  // An id with no axis letter comes back as its decimal text instead of an empty string.
  EXPECT_EQ(TCNCManager::GetAxisNameFromID(12), "12");
  EXPECT_EQ(TCNCManager::GetAxisNameFromID(0), "0");
  // The index counts from 0 where the id counts from 1: index 8 and id 9 both name W.
  EXPECT_EQ(TCNCManager::GetAxisNameFromIndex(8), "W");
  EXPECT_EQ(TCNCManager::GetAxisNameFromIndex(-1), "-1");
}

TEST_F(Manager, AxisMasksLimitsAndPositionsFromTheBoardSettings) {
  Set("XAxisType", 1);
  Set("YAxisType", 1);
  Set("ZAxisType", 0);
  Set("AAxisType", 5);  // gantry: no axis of its own, yet configured
  Set("BAxisType", 0);
  Set("CAxisType", 2);
  Set("UAxisType", 1);
  Set("XHomeMode", 1);
  Set("YHomeMode", 0);
  Set("CHomeMode", 4);
  // Bit n stands for axis index n, so X, Y, C and U give bits 0, 1, 5 and 6. A stays out although
  // its type is not 0.
  EXPECT_EQ(M().GetAxesEnabledMask(0x1FF), 0b0110'0011);  // X, Y, C, U
  // The argument filters the result: 0x0FE lacks bit 0, so X drops out.
  EXPECT_EQ(M().GetAxesEnabledMask(0x0FE), 0b0110'0010);
  // Here the first argument is an axis index. A (index 3) counts as enabled when bit 3 of the mask
  // is set, unlike in GetAxesEnabledMask; 0b110111 has that bit clear. Index 9 is refused even
  // though 0x3FF has its bit, because the axes end at index 8.
  EXPECT_TRUE(M().IsAxisEnabled(3, 63));
  EXPECT_FALSE(M().IsAxisEnabled(3, 0b110111));
  EXPECT_FALSE(M().IsAxisEnabled(9, 0x3FF));
  // Homing needs an enabled axis with a home mode other than 0: X (mode 1) and C (mode 4) give
  // bits 0 and 5, while Y has mode 0.
  EXPECT_EQ(M().GetAxesHomingAvailableMask(0x1FF), 0b10'0001);
  EXPECT_EQ(M().GetAxesHomingAvailableMask(0b0100), 0);
  // Disconnected: no homing and no jog.
  EXPECT_EQ(M().GetAxesHomingEnabledMask(0x3F), 0);
  EXPECT_EQ(M().GetAxesJogEnabledMask(0x3F), 0);

  Set("XPulse", 0);
  // A pulse count of 0 must give a quantum of 0, not a division by zero.
  EXPECT_EQ(M().GetAxisQuantum(1), 0);
  Set("XPulse", 400);
  Set("XMeasure", 1000);
  // 1000 / 400 is 2.5, and the quantum is the whole number 2.
  EXPECT_EQ(M().GetAxisQuantum(1), 2);
  Set("XMaxLimit", 500000);
  Set("XMinLimit", -1000);
  // The limits are widened by one quantum on each side: 500000 + 2 and -1000 - 2.
  EXPECT_EQ(M().GetFixedMaxForAxis('X'), 500002.0);
  EXPECT_EQ(M().GetFixedMinForAxis('X'), -1002.0);
  // For A, of type 5 here, the limits are the full int32 range.
  EXPECT_EQ(M().GetFixedMaxForAxis('A'), 2147483647.0);
  EXPECT_EQ(M().GetFixedMinForAxis('A'), -2147483648.0);
  EXPECT_EQ(M().GetFixedMaxForAxis('U'), 0.0);

  // Measure and pulse of 1 make the quantum 1, so C accepts -1 to 360001 and Y accepts -101 to
  // 101.
  Set("CPulse", 1);
  Set("CMeasure", 1);
  Set("CMaxLimit", 360000);
  Set("CMinLimit", 0);
  Set("YPulse", 1);
  Set("YMeasure", 1);
  Set("YMaxLimit", 100);
  Set("YMinLimit", -100);
  // The old text shows that the output string is emptied even when no axis is outside.
  QString axes = "old";
  EXPECT_FALSE(M().CheckOutOfWorkingAreaAxes(0, 0, 1e9, 1e9, 0, 0, axes));  // Z and A are no axes here
  EXPECT_TRUE(axes.isEmpty());
  // X at 600000 exceeds 500002 and C at -5 is below -1; the names are joined with a slash in axis
  // order.
  EXPECT_TRUE(M().CheckOutOfWorkingAreaAxes(600000, 0, 0, 0, 0, -5, axes));
  EXPECT_EQ(axes, "X/C");
  // 102 is just past Y's widened limit of 101. The string is replaced, so the earlier X/C does not
  // remain.
  EXPECT_TRUE(M().CheckOutOfWorkingAreaAxes(0, 102, 0, 0, 0, 0, axes));
  EXPECT_EQ(axes, "Y");

  // Settings hold thousandths while the result is in whole units: 1500 becomes 1.5.
  Set("XHomeOffset", 1500);
  EXPECT_EQ(M().GetAxisPostHomingPosition(0), 1.5);
  // In home mode 7 the position comes from XHomePosition, and the offset of 1500 still set above
  // no longer counts.
  Set("XHomeMode", 7);
  Set("XHomePosition", -2500);
  EXPECT_EQ(M().GetAxisPostHomingPosition(0), -2.5);
  EXPECT_TRUE(std::isnan(M().GetAxisPostHomingPosition(5)));  // home mode 4
  EXPECT_TRUE(std::isnan(M().GetAxisPostHomingPosition(2)));  // Z disabled
}

TEST_F(Manager, RotationCentresFromTheSettingsOrAWorkCoordinateSystem) {
  TControllerSettings& s = *M().ControllerSettings();
  s.SetValueByName(QString("BAxisOriginMode"), 0);
  s.SetValueByName(QString("BAxisOriginX"), 1234);
  s.SetValueByName(QString("BAxisOriginZ"), -77);
  // Mode 0 takes the centre straight from the settings, in thousandths. The first argument is an
  // axis id, 5 for B; X has no rotation centre and gives 0.
  EXPECT_EQ(M().GetAxisOriginX(5, s), 1234.0);
  EXPECT_EQ(M().GetAxisOriginZ(5, s), -77.0);
  EXPECT_EQ(M().GetAxisOriginX(1, s), 0.0);
  // Mode 2: work coordinate system 2 (G55), parameters 5241..5243, millimetres to thousandths.
  s.SetValueByName(QString("BAxisOriginMode"), 2);
  // 1.5 mm becomes 1500. The 1234 still stored in BAxisOriginX must be ignored in this mode.
  M().NGCParameters()->SetValue(5241, 1.5);
  M().NGCParameters()->SetValue(5242, -2.25);
  EXPECT_EQ(M().GetAxisOriginX(5, s), 1500.0);
  EXPECT_EQ(M().GetAxisOriginY(5, s), -2250.0);
}

TEST_F(Manager, OperatorRequestsAreRefusedInTheWindowedProgram) {
  TOperatorRequestInfo request;
  request.Init();
  request.RequestType = orqtUserMessageContinue;
  EXPECT_FALSE(M().OperatorRequestSet(request));
  EXPECT_EQ(M().OperatorRequestInfo().RequestType, orqtNone);
  TOperatorResponseInfo response;
  response.Init();
  EXPECT_FALSE(M().OperatorResponseSet(response));
  EXPECT_FALSE(M().OperatorRequestClear());
}

class ApiServerManager : public Manager {
 protected:
  void SetUp() override {
    // The factory has to be in place before Manager::SetUp starts the environment, or the fake
    // would not be the project manager in use.
    Env.Services.CreateProjectManager = FakeProjectManagerFactory(Project);
    Manager::SetUp();
  }
  QStringList CommandLine() override { return {"/raapis=", "/lorr"}; }
  FakeProjectManager* Project = nullptr;
};

TEST_F(ApiServerManager, OneOperatorRequestAtATime) {
  TOperatorRequestInfo first;
  first.Init();
  first.RequestType = orqtUserMessageContinue;
  first.RequestMessage = "Load the part";
  TOperatorRequestInfo second = first;
  second.Init();
  second.RequestType = orqtUserMediaStop;
  EXPECT_TRUE(M().OperatorRequestSet(first));
  EXPECT_FALSE(M().OperatorRequestSet(second));
  // Id and message together show that the refused second request left the held one untouched.
  EXPECT_EQ(M().OperatorRequestInfo().RequestID, first.RequestID);
  EXPECT_EQ(M().OperatorRequestInfo().RequestMessage, "Load the part");
  // A stop clears it, whatever the board write gave.
  EXPECT_FALSE(M().JobStop());
  EXPECT_EQ(M().OperatorRequestInfo().RequestType, orqtNone);
  // The same request that was refused above is accepted now, so the stop really freed the slot.
  EXPECT_TRUE(M().OperatorRequestSet(second));
  EXPECT_TRUE(M().OperatorRequestClear());
  EXPECT_EQ(M().OperatorRequestInfo().RequestType, orqtNone);

  // Flush first, so that the entries just logged are in the file before it is read.
  M().CNCLogManager()->Flush();
  const QString log = QString::fromUtf8(ReadAll(M().MachinePath() + "velmoracnc1.log"));
  EXPECT_TRUE(log.contains("OPERATOR REQ/RES -> REQUEST SET : " + first.ToString()));
  EXPECT_TRUE(log.contains("OPERATOR REQ/RES -> REQUEST CLEAR"));
}

// Pause and stop are written in any state, but without an open link there is nothing to write to: the refusal must not
// leave the link in its error state, where a client could no longer open the connection.
TEST_F(ApiServerManager, AJobCommandWhileDisconnectedLeavesTheConnectionOpenable) {
  EXPECT_FALSE(M().JobPause());
  EXPECT_FALSE(M().JobStop());
  EXPECT_EQ(M().TargetKyronAccess()->ConnectionState(), cncs_Disconnected);
  EXPECT_TRUE(M().GetAndUpdateAvailableFeatures().Contains(cncf_ConnectionOpen));
}

// A remote client's answer reaches the project manager together with the request the manager holds, and the project
// manager's verdict is the answer's result.
TEST_F(ApiServerManager, AnOperatorResponseIsJudgedByTheProjectManagerAgainstTheHeldRequest) {
  ASSERT_NE(Project, nullptr);
  TOperatorRequestInfo request;
  request.Init();
  request.RequestType = orqtUserMessageValueOrStop;
  request.RequestData.UserMediaMessageElements = 1;
  ASSERT_TRUE(M().OperatorRequestSet(request));
  TOperatorResponseInfo response;
  response.Init();
  response.ResponseID = request.RequestID;
  response.ResponseType = orptContinue;
  response.ResponseData.UserMediaMessageElements = 1;
  response.ResponseData.D(1) = 2.5;
  // Both verdicts are tried so that a constant result cannot pass. The second answer still finds
  // the request held after the first was refused.
  for (bool verdict : {false, true}) {
    Project->OperatorAnswerResult = verdict;
    EXPECT_EQ(M().OperatorResponseSet(response), verdict);
  }
  ASSERT_EQ(Project->OperatorAnswers.size(), 2u);
  const auto& [held, answer] = Project->OperatorAnswers.back();
  EXPECT_EQ(held.RequestID, request.RequestID);
  EXPECT_EQ(held.RequestType, orqtUserMessageValueOrStop);
  EXPECT_EQ(held.RequestData.UserMediaMessageElements, 1u);
  EXPECT_EQ(answer.ResponseID, request.RequestID);
  EXPECT_EQ(answer.ResponseType, orptContinue);
  EXPECT_EQ(answer.ResponseData.D(1), 2.5);
}

// The simulator of the current program and the compilation's progress reach the manager's own events, with the
// manager as sender.
TEST_F(Manager, SimulatorUpdatesAndCompileProgressAreForwardedToTheManagersEvents) {
  // The cast to a reference throws std::bad_cast if the manager holds another kind of project
  // manager, which fails the test at once.
  auto& link = dynamic_cast<TProjectManagerLink&>(*M().ProjectManager());
  const QString file = M().MachinePath() + "part.ngc";
  ASSERT_TRUE(WriteBytes(file, "G21 G90 G17\nG0 X0 Y0 Z5\nG1 X10 Y0 Z0 F1000\nG0 Z5\nM30\n"));
  link.Load(file);
  ASSERT_TRUE(link.CompileProgramForAnalysis(tpmd_ModelTool));
  ASSERT_TRUE(link.SimulatorHasData());

  std::vector<std::pair<void*, int64_t>> updates;
  M().OnSimulatorUpdate = [&](void* Sender, int64_t DataIndex) { updates.emplace_back(Sender, DataIndex); };
  std::vector<std::pair<void*, int32_t>> progress;
  M().OnCompileProgress = [&](void* Sender, int32_t Progress) { progress.emplace_back(Sender, Progress); };

  TCNCSimulatorManager& simulator = link.ProjectManager().SimulatorManager();
  const int64_t middle = simulator.PlotDataCount() / 2;
  ASSERT_GT(middle, 0);
  // Time is sample index times sample time, so this moment must map back to the index middle in
  // the one update expected.
  link.SetSimulatorCurrentTime(static_cast<uint32_t>(middle * simulator.InterpSampleTime()));
  EXPECT_EQ(updates, (std::vector<std::pair<void*, int64_t>>{{&M(), middle}}));

  TProjectManager& project = link.ProjectManager();
  ASSERT_TRUE(project.OnCompileProgress);
  // Calling the project manager's event directly stands for a compilation reporting 40; the
  // receiver must see the CNC manager as sender, not the project.
  project.OnCompileProgress(&project, 40);
  EXPECT_EQ(progress, (std::vector<std::pair<void*, int32_t>>{{&M(), 40}}));

  // Unassigned, the forwarded events do nothing.
  M().OnSimulatorUpdate = nullptr;
  M().OnCompileProgress = nullptr;
  link.SetSimulatorCurrentTime(0);
  project.OnCompileProgress(&project, 80);
  // Both counts stay at 1: the move to time 0 and the progress of 80 reached no handler.
  EXPECT_EQ(updates.size(), 1u);
  EXPECT_EQ(progress.size(), 1u);
}

// Receives the manager's connection-state notifications.
class StateListener : public QObject {
 public:
  void Changed(void*, TConnectionState State) {
    States.push_back(State);
    // One call on a wrong thread keeps the flag false for good. It starts true, so it proves
    // something only once States is not empty.
    OnMainThread = OnMainThread && IsMainThread();
  }
  std::vector<TConnectionState> States;
  bool OnMainThread = true;
};

TEST_F(Manager, ConnectionStateFromAnotherThreadIsStoredAtOnceAndDeliveredOnTheMainThread) {
  StateListener listener;
  M().ConnectionStateChangeEvents().AddHandler(TConnectionStateChangeMethod(&listener, &StateListener::Changed));
  // The main thread serves no events while the board link reports: the report must not wait for it.
  std::thread board([this]() { TCNCManagerTestAccess::RaiseConnectionState(M(), cncs_Connecting); });
  // Joining blocks the main thread without running its event loop; a report that waited for
  // delivery would hang here.
  board.join();
  EXPECT_EQ(M().ConnectionState(), cncs_Connecting);
  // The stored state has already changed, but the notification is still queued until PumpUntil
  // runs the event loop.
  EXPECT_TRUE(listener.States.empty());
  EXPECT_TRUE(PumpUntil([&]() { return !listener.States.empty(); }));
  EXPECT_EQ(listener.States, std::vector<TConnectionState>{cncs_Connecting});
  EXPECT_TRUE(listener.OnMainThread);
  M().CNCLogManager()->Flush();
  EXPECT_TRUE(QString::fromUtf8(ReadAll(M().MachinePath() + "velmoracnc1.log"))
                  .contains("Connection State from \"DISCONNECTED\" to \"CONNECTING\""));
}

}  // namespace
