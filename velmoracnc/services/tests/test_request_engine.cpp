// The request engine in-process: main-thread hand-over from several connections at once, the request log of the
// in-process host, units that follow the program's setting at every answer, and the range of an argument checked
// before the hand-over. (The envelope, arguments, answer forms and the log of TCP peers are shown over real sockets
// by tests/python/test_api_server.py.)
#include "APITestHandlers.h"
#include "ServicesTestSupport.h"

#include "vxUnitsUtils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

TEST(RequestEngine, ConnectionsWaitingForTheMainThreadAtOnceGetTheirOwnAnswers) {
  TestApp();
  const auto tables = MakeAPITestTables();
  constexpr int Threads = 4;
  constexpr int Requests = 200;
  std::atomic<int> done{0};
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    threads.emplace_back([&, t] {
      TAPIRequestsManager engine(nullptr, tables);
      engine.SetCmdCommandsBlockEnabled(true);
      for (int i = 0; i < Requests; ++i) {
        const int value = t * 100000 + i;
        const QString answer = engine.EvaluateRequest(
            QStringLiteral("{\"cmd\":\"cnc.homing\",\"axes.mask\":%1}").arg(value), QStringLiteral("10.0.0.1"), 1);
        if (answer != QStringLiteral("{\"res\":{\"value\":%1}}").arg(value)) ++wrong;
        if (engine.EvaluateRequest(QStringLiteral("{\"get\":\"cnc.info\"}"), {}, 1) !=
            QStringLiteral("{\"res\":{\"thread\":\"main\"}}"))
          ++wrong;
      }
      ++done;
    });
  }
  EXPECT_TRUE(PumpUntil([&] { return done == Threads; }, 60000));
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
}

TEST(RequestEngine, WithoutAHostFeaturesAreMissingAndNothingIsLogged) {
  TestApp();
  TAPIRequestsManager engine(nullptr, MakeAPITestTables());
  engine.SetCmdCommandsBlockEnabled(true);
  engine.SetLogActivity(true);
  EXPECT_EQ(engine.EvaluateRequest(QStringLiteral("{\"cmd\":\"cnc.continue\"}"), {}, 0), APIReplyFalse);
  EXPECT_EQ(engine.EvaluateRequest(QStringLiteral("{\"get\":\"cnc.info\"}"), {}, 0),
            QStringLiteral("{\"res\":{\"thread\":\"main\"}}"));
}

TEST(RequestEngine, TheInProcessHostIsNamedInTheLog) {
  TestApp();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("cnc.log"));
  {
    TCNCLogManager log(file, TCNCLogOptions());
    TTestEngineHost host;
    host.Log = &log;
    TAPIRequestsManager engine(&host, MakeAPITestTables());
    engine.SetLogActivity(true);
    engine.EvaluateRequest(QStringLiteral("{\"get\":\"cnc.info\"}"), QString(), 0);
    engine.SetLogActivity(false);
    engine.EvaluateRequest(QStringLiteral("{\"get\":\"not.logged\"}"), QString(), 0);
    log.Flush();
  }
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral("[INFOS] API REQ [Internal OPCUA Server] -> {\"get\":\"cnc.info\"}")));
  EXPECT_TRUE(
      text.contains(QStringLiteral("[INFOS]     RES [Internal OPCUA Server] <- {\"res\":{\"thread\":\"main\"}}")));
  EXPECT_FALSE(text.contains(QStringLiteral("not.logged")));
}

TEST(RequestEngine, UnitsFollowTheProgramSettingAtEveryAnswer) {
  TUnitsMode mode = unmdMM;
  SetUnitsModeProvider([&] { return mode; });
  TAPIRequestsManager engine;
  EXPECT_EQ(engine.AxisValueToUnitsText(1, 25.4), QStringLiteral("25.4"));
  mode = unmdINCH;
  EXPECT_EQ(engine.AxisValueToUnitsText(1, 25.4), QStringLiteral("1.0"));
  EXPECT_DOUBLE_EQ(engine.UnitsValueToMM(2, 2.0), 50.8);
  SetUnitsModeProvider(nullptr);
  EXPECT_EQ(engine.AxisValueToUnitsText(1, 25.4), QStringLiteral("25.4"));
}

// The program's own "cnc.homing" row refuses a mask outside 1..63, taken whole, on the connection's thread: the answer
// comes while the main thread serves nothing, and the handler (which runs on the main thread) never sees it.
TEST(RequestEngine, TheHomingMaskIsRefusedBeforeTheHandOverToTheMainThread) {
  TestApp();
  auto tables = std::make_shared<TAPIRequestTables>(*DefaultAPIRequestTables());
  TAPIRequestRow* homing = tables->Find(TAPIGroup::Cmd, "cnc.homing");
  ASSERT_NE(homing, nullptr);
  std::vector<int32_t> handed;
  homing->Handler = [&handed](TAPIRequestsManager& Engine, const TAPICall& Call) {
    handed.push_back(Call.Integer);
    Engine.SetProcResult(APIReplyTrue);
  };
  TAPIRequestsManager engine(nullptr, tables);
  engine.SetCmdCommandsBlockEnabled(true);
  const auto ask = [&engine](const char* Mask) {
    return engine.EvaluateRequest(QStringLiteral(R"({"cmd":"cnc.homing","axes.mask":%1})").arg(Mask), {}, 1);
  };
  auto refused = std::async(std::launch::async, [&]() {
    QStringList answers;
    for (const char* mask : {"0", "64", "257", "-1", "2147483647"}) answers << ask(mask);
    return answers;
  });
  ASSERT_EQ(refused.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  for (const QString& answer : refused.get()) EXPECT_EQ(answer, APIReplyFalse);
  EXPECT_TRUE(handed.empty());
  // Both ends of the range reach the handler.
  EXPECT_EQ(ask("1"), APIReplyTrue);
  EXPECT_EQ(ask("63"), APIReplyTrue);
  EXPECT_EQ(handed, (std::vector<int32_t>{1, 63}));
}
