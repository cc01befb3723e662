// The engine against the real headless velmoracnc on the board emulator: every request as the program logs it, the
// records filled from scripted board values, inches included, and nothing sent while disconnected.
#include "LiveMachine.h"

#include <memory>

// A job of its own per test: commands sent while the board is not connected can leave the program's board
// connection refusing to open.
class LiveEngine : public ::testing::Test {
 protected:
  // The switch makes velmoracnc log the API requests, which LoggedRequests() reads back. The job's
  // constructor blocks until the script reports that it is ready, for about 60 s at most; a job
  // that is not ready ends the test before its body, with the script's output as the message.
  void SetUp() override {
    Job = std::make_unique<TMainJob>(QStringList{"/log_api_server_activity"});
    ASSERT_TRUE(Job->Ready()) << Job->Error().toStdString();
  }
  // The order matters: the engine disconnects while the server still runs, and the log is printed
  // before the reset because it lies in the job's temporary folder, which is removed with the job.
  void TearDown() override {
    Engine.SetActive(false);
    if (HasFailure()) Job->PrintLog();
    Job.reset();
  }
  // Needs a started job, since the API port is picked when the job is made. Host and port are set
  // before the engine is activated. A test may call this again to reconnect after
  // SetActive(false).
  void Connect() {
    Engine.SetHost(QStringLiteral("127.0.0.1"));
    Engine.SetPort(Job->APIPort);
    Engine.SetActive(true);
  }
  std::unique_ptr<TMainJob> Job;
  TAPITCPEngineClient Engine;
};

// Compares the program's log with exact texts, so spacing and key order count: some requests have
// a space after the comma, others do not. The engine's return values are dropped, so a command may
// stand in the table even if the server cannot carry it out, such as loading from a folder that
// does not exist.
TEST_F(LiveEngine, EveryRequestReachesTheServerAsWritten) {
  Connect();
  const QString text = QStringLiteral("G0 X1\r\n(\"q\" \\ a/b)\t") + QChar(1) + QStringLiteral("é");
  // The entries run in this order on one engine. A resume line of 0 or -5 is left out of the
  // request, while 12 is sent; the position 1e-7 is written as 1e-07.
  const std::vector<std::pair<std::function<void()>, const char*>> calls = {
      {[&] { Engine.CNCContinue(); }, R"({"cmd":"cnc.continue"})"},
      {[&] { Engine.CNCHoming(63); }, R"({"cmd":"cnc.homing","axes.mask":63})"},
      {[&] { Engine.CNCJogCommand(4); }, R"({"cmd":"cnc.jog.command","command":4})"},
      {[&] { Engine.CNCMDICommand(text); },
       R"({"cmd":"cnc.mdi.command","command":"G0 X1\r\n(\"q\" \\ a\/b)\t\u0001é"})"},
      {[&] { Engine.CNCPause(); }, R"({"cmd":"cnc.pause"})"},
      {[&] { Engine.CNCResume(0); }, R"({"cmd":"cnc.resume"})"},
      {[&] { Engine.CNCResume(-5); }, R"({"cmd":"cnc.resume"})"},
      {[&] { Engine.CNCResume(12); }, R"({"cmd":"cnc.resume", "line":12})"},
      {[&] { Engine.CNCStart(); }, R"({"cmd":"cnc.start"})"},
      {[&] { Engine.CNCStartFromLine(3); }, R"({"cmd":"cnc.start.from.line", "line":3})"},
      {[&] { Engine.CNCStop(); }, R"({"cmd":"cnc.stop"})"},
      {[&] { Engine.ProgramAnalysis(QStringLiteral("rz")); }, R"({"cmd":"program.analysis","mode":"rz"})"},
      {[&] { Engine.ProgramAnalysisAbort(); }, R"({"cmd":"program.analysis.abort"})"},
      {[&] { Engine.ProgramGCodeAddText(QStringLiteral("a\"b\\c/d\te")); },
       R"({"cmd":"program.gcode.add.text","text":"a\"b\\c\/d\te"})"},
      {[&] { Engine.ProgramGCodeClear(); }, R"({"cmd":"program.gcode.clear"})"},
      {[&] { Engine.ProgramGCodeSetText(QStringLiteral("M30")); }, R"({"cmd":"program.gcode.set.text","text":"M30"})"},
      {[&] { Engine.ProgramLoad(QStringLiteral("/no/such/folder/ä.ngc")); },
       R"({"cmd":"program.load","name":"\/no\/such\/folder\/ä.ngc"})"},
      {[&] { Engine.ProgramNew(); }, R"({"cmd":"program.new"})"},
      {[&] { Engine.ProgramSave(QStringLiteral("/no/such/folder/b.ngc")); },
       R"({"cmd":"program.save.as","file.name":"\/no\/such\/folder\/b.ngc"})"},
      {[&] { Engine.SetOverrideJog(1); }, R"({"set":"override", "name":"jog", "value":1})"},
      {[&] { Engine.SetOverrideSpindle(2); }, R"({"set":"override", "name":"spindle", "value":2})"},
      {[&] { Engine.SetOverrideFast(3); }, R"({"set":"override", "name":"fast", "value":3})"},
      {[&] { Engine.SetOverrideFeed(-4); }, R"({"set":"override", "name":"feed", "value":-4})"},
      {[&] { Engine.SetOverrideFeedCustom1(5); }, R"({"set":"override", "name":"feed.custom.1", "value":5})"},
      {[&] { Engine.SetOverrideFeedCustom2(6); }, R"({"set":"override", "name":"feed.custom.2", "value":6})"},
      {[&] { Engine.SetProgramPositionX(12.5); }, R"({"set":"program.position", "data":{"x":12.5}})"},
      {[&] { Engine.SetProgramPositionY(-3); }, R"({"set":"program.position", "data":{"y":-3}})"},
      {[&] { Engine.SetProgramPositionZ(0.001); }, R"({"set":"program.position", "data":{"z":0.001}})"},
      {[&] { Engine.SetProgramPositionA(1e-7); }, R"({"set":"program.position", "data":{"a":1e-07}})"},
      {[&] { Engine.SetProgramPositionB(90); }, R"({"set":"program.position", "data":{"b":90}})"},
      {[&] { Engine.SetProgramPositionC(-0.25); }, R"({"set":"program.position", "data":{"c":-0.25}})"},
      {[&] { Engine.GetAnalogInputs(); }, R"({"get":"analog.inputs"})"},
      {[&] { Engine.GetAnalogOutputs(); }, R"({"get":"analog.outputs"})"},
      {[&] { Engine.GetAxesInfo(); }, R"({"get":"axes.info"})"},
      {[&] { Engine.GetCNCInfo(); }, R"({"get":"cnc.info"})"},
      {[&] { Engine.GetCompileInfo(); }, R"({"get":"compile.info"})"},
      {[&] { Engine.GetDigitalInputs(); }, R"({"get":"digital.inputs"})"},
      {[&] { Engine.GetDigitalOutputs(); }, R"({"get":"digital.outputs"})"},
      {[&] { Engine.GetEnabledCommands(); }, R"({"get":"enabled.commands"})"},
      {[&] { Engine.GetMachiningInfo(); }, R"({"get":"machining.info"})"},
      {[&] { Engine.GetSystemInfo(); }, R"({"get":"system.info"})"},
      // Not connected: nothing leaves; the next line the program logs is the stop after the reconnect.
      {[&] {
         // Four calls are made while inactive, yet the entry adds a single expected text. A
         // request that got out would stand in the log before the stop and fail the comparison by
         // its text or by the count.
         Engine.SetActive(false);
         Engine.CNCStart();
         Engine.SetOverrideFeed(10);
         Engine.GetCNCInfo();
         Engine.GetVMGeometryInfo();
         Connect();
         Engine.CNCStop();
       },
       R"({"cmd":"cnc.stop"})"},
  };
  QStringList expected;
  for (const auto& [call, request] : calls) {
    call();
    expected << QString::fromUtf8(request);
  }
  // Another process writes the log and may lag behind the calls, so the file is read again until
  // enough requests are there. With >= a surplus request also ends the wait and is then reported
  // by the checks below.
  ASSERT_TRUE(WaitUntil([&] { return LoggedRequests(*Job).size() >= expected.size(); }));
  const QStringList logged = LoggedRequests(*Job);
  // Has to be fatal: the loop below indexes both lists with the same position.
  ASSERT_EQ(logged.size(), expected.size());
  for (qsizetype i = 0; i < expected.size(); ++i) EXPECT_EQ(logged[i], expected[i]) << i;
}

TEST_F(LiveEngine, RecordsFillFromTheBoardInMillimetresAndInInches) {
  ScriptMachine(*Job);
  Connect();
  const TAPICNCInfo info = Engine.GetCNCInfo();
  // A failed read gives the initial record, so the fields mean something only once HasData holds.
  ASSERT_TRUE(info.HasData);
  EXPECT_EQ(info.GCodeLine, 42);
  EXPECT_EQ(info.ToolId, 3u);
  EXPECT_EQ(info.FeedProgrammed, 1500);
  EXPECT_EQ(info.UnitsMode, 0u);
  const TAPIAxesInfo axes = Engine.GetAxesInfo();
  ASSERT_TRUE(axes.HasData);
  // Positions are scripted in thousandths of a millimetre, so 25400 reads as 25.4; the velocity
  // 2540 is scripted as the record shows it.
  EXPECT_DOUBLE_EQ(axes.JointPosition.X(), 25.4);
  EXPECT_EQ(axes.ActualVelocity.X(), 2540);
  EXPECT_EQ(axes.ActualVelocity.Z(), -127);  // moving backwards
  EXPECT_EQ(axes.WorkingWCS, 1u);
  const TAPIDigitalInputs inputs = Engine.GetDigitalInputs();
  ASSERT_TRUE(inputs.HasData);
  // The script sets inputs 0, 2 and 127; checked are a set one, a clear one and the last of the
  // 128.
  EXPECT_EQ(inputs.Value[0], 1);
  EXPECT_EQ(inputs.Value[1], 0);
  EXPECT_EQ(inputs.Value[127], 1);
  const TAPIAnalogInputs analog = Engine.GetAnalogInputs();
  ASSERT_TRUE(analog.HasData);
  // Scripted as 123, in tenths.
  EXPECT_DOUBLE_EQ(analog.Value[0], 12.3);
  EXPECT_TRUE(Engine.GetEnabledCommands().HasData);
  EXPECT_TRUE(Engine.GetCompileInfo().HasData);
  EXPECT_TRUE(Engine.GetMachiningInfo().HasData);
  const TAPISystemInfo system = Engine.GetSystemInfo();
  ASSERT_TRUE(system.HasData);
  EXPECT_EQ(system.Value[apsi_APIServerVersion], QStringLiteral("1.5.3"));

  // An inch-mode server writes feeds and velocities with one decimal: the records still fill.
  SetUnits(*Job, 1);
  // Both records are read before the units go back to millimetres, and the checks then work on
  // these copies, so a fatal one cannot skip the switch back.
  const TAPICNCInfo inch = Engine.GetCNCInfo();
  const TAPIAxesInfo inchAxes = Engine.GetAxesInfo();
  SetUnits(*Job, 0);
  ASSERT_TRUE(inch.HasData);
  EXPECT_EQ(inch.UnitsMode, 1u);
  EXPECT_EQ(inch.FeedProgrammed, 59);  // 1500 mm/min is 59.1 in/min
  ASSERT_TRUE(inchAxes.HasData);
  // 25.4 mm is 1 inch; in the same way 2540 / 25.4 gives 100 and -127 / 25.4 gives -5.
  EXPECT_DOUBLE_EQ(inchAxes.JointPosition.X(), 1.0);
  EXPECT_EQ(inchAxes.ActualVelocity.X(), 100);
  EXPECT_EQ(inchAxes.ActualVelocity.Z(), -5);
}
