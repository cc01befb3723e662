// The start-up as separate processes: one instance per machine (another machine runs beside it, a killed owner's lock
// is taken over), and numbers written with "." under a locale whose decimal separator is ",".
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "MachineTestSupport.h"
#include "vxApplicationStartUp.h"

using namespace mmtest;

namespace {

// One start-up probe process.
class Probe {
 public:
  Probe(const QStringList& Args, const QProcessEnvironment& Env) {
    FProcess.setProcessEnvironment(Env);
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    FProcess.start(qEnvironmentVariable("VX_MACHINE_PROBE"), Args);
  }
  ~Probe() {
    if (FProcess.state() != QProcess::NotRunning) {
      FProcess.kill();
      FProcess.waitForFinished(5000);
    }
  }

  // Lines up to and including the "startup" one.
  QJsonObject WaitStartUp() {
    for (;;) {
      const QJsonObject line = NextLine();
      if (line.isEmpty() || line.contains("startup")) return line;
      Boxes.push_back(line);
    }
  }
  QJsonObject NextLine() {
    while (!FProcess.canReadLine()) {
      if (!FProcess.waitForReadyRead(20000)) return {};
    }
    return QJsonDocument::fromJson(FProcess.readLine()).object();
  }
  bool Quit() {
    FProcess.write("quit\n");
    return FProcess.waitForFinished(20000) && FProcess.exitCode() == 0;
  }
  bool Finished(int Ms = 20000) { return FProcess.waitForFinished(Ms); }
  void Kill() {
    FProcess.kill();
    FProcess.waitForFinished(5000);
  }
  int ExitCode() const { return FProcess.exitCode(); }

  std::vector<QJsonObject> Boxes;

 private:
  QProcess FProcess;
};

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(qEnvironmentVariable("VX_MACHINE_PROBE").isEmpty()) << "the start-up probe is not built";
    ASSERT_TRUE(FUserData.isValid());
    ASSERT_TRUE(FRuntime.isValid());
    QFile::setPermissions(FRuntime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    FEnv = QProcessEnvironment::systemEnvironment();
    FEnv.insert("XDG_RUNTIME_DIR", FRuntime.path());
    FEnv.insert("VX_PROBE_ANSWER", "0");  // Continue in the Files Check of a new machine
  }

  std::unique_ptr<Probe> Start(const QString& Machine) {
    return std::make_unique<Probe>(QStringList{"/user_data_path=" + FUserData.path(), "/machine=" + Machine}, FEnv);
  }

  QTemporaryDir FUserData;
  QTemporaryDir FRuntime;
  QProcessEnvironment FEnv;
};

TEST_F(SingleInstance, SecondInstanceOfAMachineIsRefusedAnotherMachineRunsAndADeadOwnersLockIsTakenOver) {
  auto first = Start("Mill");
  ASSERT_EQ(first->WaitStartUp().value("startup").toString(), "run");

  auto second = Start("Mill");
  EXPECT_EQ(second->WaitStartUp().value("startup").toString(), "end");
  ASSERT_FALSE(second->Boxes.empty());
  const QJsonObject box = second->Boxes.back();
  EXPECT_EQ(box.value("title").toString(), "Application already running");
  EXPECT_EQ(box.value("content").toString(), "Instance of this application is already running !");
  EXPECT_TRUE(second->Finished());
  EXPECT_NE(second->ExitCode(), 0);

  auto other = Start("Lathe");
  EXPECT_EQ(other->WaitStartUp().value("startup").toString(), "run");

  // The owner dies without releasing its lock: the next start takes it over.
  first->Kill();
  auto third = Start("Mill");
  EXPECT_EQ(third->WaitStartUp().value("startup").toString(), "run");
  EXPECT_TRUE(third->Boxes.empty() || third->Boxes.back().value("title").toString() != "Application already running");

  EXPECT_TRUE(third->Quit());
  EXPECT_TRUE(other->Quit());
  // A clean shutdown releases the lock.
  EXPECT_FALSE(QFile::exists(FRuntime.path() + "/" + SingleInstanceName("Mill") + ".lock"));
}

TEST_F(SingleInstance, NumbersKeepTheDecimalPointUnderAGermanLocale) {
  // The locale is compiled into a folder of the test, so that the machine need not have it generated (the setup
  // script installs the locale sources that localedef reads).
  QTemporaryDir locales;
  QProcess localedef;
  localedef.start("localedef", {"-i", "de_DE", "-f", "UTF-8", locales.path() + "/de_DE.UTF-8"});
  ASSERT_TRUE(localedef.waitForFinished(60000) && QFile::exists(locales.path() + "/de_DE.UTF-8/LC_NUMERIC"))
      << "localedef cannot build de_DE.UTF-8 here: " << localedef.readAllStandardError().toStdString();
  FEnv.insert("LOCPATH", locales.path());
  FEnv.insert("LANG", "de_DE.UTF-8");
  FEnv.insert("LC_ALL", "de_DE.UTF-8");
  auto probe = Start("Mill");
  const QJsonObject line = probe->WaitStartUp();
  ASSERT_EQ(line.value("startup").toString(), "run");
  EXPECT_EQ(line.value("printf").toString(), "1.500");
  EXPECT_EQ(line.value("qlocale").toString(), "1.5");
  EXPECT_EQ(line.value("strtod").toDouble(), 2.25);
  EXPECT_TRUE(probe->Quit());
}

}  // namespace
