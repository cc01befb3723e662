// Test-wide set-up: a fixed protection key (the machine's installation file and user key file are never consulted)
// and a small password-hash work factor so that access levels load quickly.
#include "vxPasswordHash.h"
#include "vxProgramSettingsSecrets.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

class TProgramSettingsEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    SetPasswordHashIterations(1);
    SetProgramSettingsInstallationFile(QDir::temp().filePath(QStringLiteral("vx-no-such-installation.ini")));
    SetProgramSettingsKeyFile(QDir::temp().filePath(QStringLiteral("vx-no-such-folder/program_settings.key")));
    SetProgramSettingsSecretKey(QByteArray(ProgramSettingsSecretKeySize, '\x5A'));
  }
};

[[maybe_unused]] testing::Environment* const gEnvironment =
    testing::AddGlobalTestEnvironment(new TProgramSettingsEnvironment);

}  // namespace
