// Shutdown: DetachActivities saves the board settings always and the other machine files only when asked, stops the
// timer, drops the listeners and disconnects the board; destroying a connected manager without it is safe.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "ConnectedMachine.h"
#include "vxKyronMachineHost.h"
#include "vxTargetKyronAccess.h"

using namespace mmtest;

namespace {

class Listener : public QObject {
 public:
  void Tick(void*) { ++Ticks; }
  void State(void*, TConnectionState) {}
  int Ticks = 0;
};

TEST(Shutdown, DetachSavesTheBoardSettingsAlwaysAndTheOtherFilesOnlyWhenAsked) {
  for (bool saveFiles : {false, true}) {
    SCOPED_TRACE(saveFiles);
    MachineEnv env;
    ASSERT_EQ(env.Start(), csur_Ok);
    const QString folder = env.Manager->MachinePath();
    const QStringList others{folder + "velmoracnc1.ctf", folder + "velmoracnc1.cpf", folder + "velmoracnc1.ini"};
    for (const QString& f : others + QStringList{folder + "settings.xml"}) ASSERT_TRUE(QFile::remove(f));

    Listener listener;
    env.Manager->UpdateTimerEvents().AddHandler(TNotifyEvent(&listener, &Listener::Tick));
    env.Manager->ConnectionStateChangeEvents().AddHandler(TConnectionStateChangeMethod(&listener, &Listener::State));
    ASSERT_TRUE(PumpUntil([&]() { return listener.Ticks > 0; }));

    EXPECT_TRUE(env.Manager->DetachActivities(saveFiles));
    EXPECT_TRUE(QFileInfo(folder + "settings.xml").isFile());
    for (const QString& f : others) EXPECT_EQ(QFileInfo(f).isFile(), saveFiles) << f.toStdString();
    EXPECT_FALSE(env.Manager->UpdateTimerEnabled());
    EXPECT_EQ(env.Manager->UpdateTimerEvents().Count(), 0);
    EXPECT_EQ(env.Manager->ConnectionStateChangeEvents().Count(), 0);
    env.Stop();
    EXPECT_EQ(KyronMachineHost(), nullptr);
  }
}

class ShutdownConnected : public ConnectedMachine {};

TEST_F(ShutdownConnected, DetachDisconnectsTheBoard) {
  TTargetKyronAccess* access = M().TargetKyronAccess();
  EXPECT_TRUE(TTargetKyronLock(*access).Target().Connected());
  EXPECT_TRUE(M().DetachActivities(false));
  EXPECT_FALSE(TTargetKyronLock(*access).Target().Connected());
  EXPECT_FALSE(access->RefreshDataEnabled());
}

TEST_F(ShutdownConnected, DestroyingAConnectedManagerWithoutDetachIsSafe) {
  // The board thread keeps refreshing and calling back while the managers are freed.
  ASSERT_TRUE(BoardState("idle"));
  Sync();
  Env.Manager.reset();
  EXPECT_EQ(KyronMachineHost(), nullptr);
  // The emulator saw the link close.
  EXPECT_TRUE(PumpUntil([&]() { return !Control({{"cmd", "status"}}).value("connected").toBool(true); }));
}

}  // namespace
