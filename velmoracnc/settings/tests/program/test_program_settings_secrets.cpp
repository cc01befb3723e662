// The passwords of the settings are never written in clear text, and read back only with the installation's key.
#include "ProgramSettingsTestUtils.h"

#include "vxProgramSettingsSecrets.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// The key, the key file path and the installation file path are set through free functions, not
// through a settings object, so they outlive the test that sets them. TearDown puts this key back
// so that a test which clears or swaps it does not leak into the next one.
const QByteArray TestKey(ProgramSettingsSecretKeySize, '\x5A');

class ProgramSettingsSecrets : public testing::Test {
 protected:
  // Runs while FDir still exists. The two paths name files that no test here creates, so a later
  // test cannot pick up a key file or an installation file left by this one.
  void TearDown() override {
    SetProgramSettingsSecretKey(TestKey);
    SetProgramSettingsKeyFile(FDir.filePath("unused/program_settings.key"));
    SetProgramSettingsInstallationFile(FDir.filePath("no-installation.ini"));
  }

  // The FTP password mixes markup characters with non-ASCII letters, so its raw and its escaped
  // form differ and both can be searched for. The camera password reads the same in both forms.
  static void SetPasswords(TProgramSettings& S) {
    S.FTPServerPassword = QStringLiteral("ftp<&>\"pässwörd\"");
    S.IPCameraPassword = QStringLiteral("camera-secret-42");
  }

  QTemporaryDir FDir;
};

TEST_F(ProgramSettingsSecrets, SavedFileHoldsNoPasswordInClearText) {
  TProgramSettings settings;
  SetPasswords(settings);
  IMementoPtr root = CreateXMLMemento("velmoracnc");
  ASSERT_TRUE(settings.SaveToMemento(root));
  const QString fileName = FDir.filePath("velmoracnc1.xml");
  ASSERT_TRUE(AsPersistable(root)->SaveToFile(fileName, MementoEncodingUTF8, false));
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // Searching for the raw text alone would miss a leak, because XML writes "<" as "&lt;" and "&"
  // as "&amp;". The escaped form catches a password that was written as an ordinary attribute.
  for (const QString& secret : {settings.FTPServerPassword, settings.IPCameraPassword}) {
    EXPECT_FALSE(bytes.contains(secret.toUtf8()));
    EXPECT_FALSE(bytes.contains(secret.toHtmlEscaped().toUtf8()));
  }
  // One mark per password shows that both were really written in protected form; a save that
  // dropped them would also pass the search above.
  EXPECT_EQ(bytes.count(ProtectedSecretMark), 2);

  TProgramSettings loaded;
  ASSERT_TRUE(loaded.LoadFromMemento(LoadXMLMemento(fileName)));
  EXPECT_EQ(loaded.FTPServerPassword, settings.FTPServerPassword);
  EXPECT_EQ(loaded.IPCameraPassword, settings.IPCameraPassword);

  // Every save enciphers anew; an empty password is written empty.
  TProgramSettings empty;
  // Because of this, saved texts that hold passwords cannot be compared to find out whether
  // settings changed; decrypt the values first.
  EXPECT_NE(SavedText(settings), SavedText(settings));
  EXPECT_TRUE(SavedText(empty).contains(R"(ftp_server_password="")"));
}

// A password that does not decrypt is a warning, not a load failure: LoadFromMemento still returns
// true.
TEST_F(ProgramSettingsSecrets, ValuesThatDoNotDecryptKeepTheirDefault) {
  TProgramSettings settings;
  SetPasswords(settings);
  settings.FTPServerListenPort = 2121;
  IMementoPtr root = CreateXMLMemento("root");
  ASSERT_TRUE(settings.SaveToMemento(root));

  // Another installation's key: the passwords read empty, everything else loads.
  ASSERT_TRUE(SetProgramSettingsSecretKey(QByteArray(ProgramSettingsSecretKeySize, '\x01')));
  TProgramSettings other;
  ASSERT_TRUE(other.LoadFromMemento(root));
  EXPECT_TRUE(other.FTPServerPassword.isEmpty());
  EXPECT_TRUE(other.IPCameraPassword.isEmpty());
  EXPECT_EQ(other.FTPServerListenPort, 2121);
  EXPECT_EQ(other.LoadWarnings().size(), 2);
  // The right key must be back before the next part, or the loads below would fail because of the
  // key and prove nothing about moved or altered values.
  SetProgramSettingsSecretKey(TestKey);

  // A protected value moved to the other password attribute, or altered, does not decrypt either.
  IMementoPtr element = root->GetChild("program_settings");
  IMementoPtr servers = element->GetChild("service_servers");
  IMementoPtr camera = element->GetChild("camera_view")->GetChild("ip");
  QString ftp;
  ASSERT_TRUE(servers->GetString("ftp_server_password", ftp));
  // The text is intact and the key is right; what differs is the attribute name it was sealed
  // under, "ftp_server_password" against "password".
  camera->PutString("password", ftp);
  QString altered = ftp;
  const qsizetype at = altered.size() / 2;
  // Swapping to 'A', or to 'B' where an 'A' already stands, guarantees a real change while the
  // length stays the same.
  altered[at] = altered[at] == u'A' ? u'B' : u'A';
  servers->PutString("ftp_server_password", altered);
  TProgramSettings moved;
  ASSERT_TRUE(moved.LoadFromMemento(root));
  EXPECT_TRUE(moved.FTPServerPassword.isEmpty());
  EXPECT_TRUE(moved.IPCameraPassword.isEmpty());
}

TEST_F(ProgramSettingsSecrets, KeyComesFromTheInstallationFileOrAPrivateKeyFile) {
  // No key set: a key file readable by its owner only is made at the first protected save.
  SetProgramSettingsSecretKey({});
  // The test does not create the "data" directory, so the save has to make it together with the
  // key file.
  const QString keyFile = FDir.filePath("data/program_settings.key");
  SetProgramSettingsKeyFile(keyFile);
  TProgramSettings settings;
  SetPasswords(settings);
  IMementoPtr root = CreateXMLMemento("root");
  ASSERT_TRUE(settings.SaveToMemento(root));
  ASSERT_TRUE(QFile::exists(keyFile));
  // Qt reports the owner's rights under both the User and the Owner flags, so both are masked out.
  // Any bit left over, for group, others or execution, fails the check.
  EXPECT_EQ(QFile::permissions(keyFile) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
            QFile::Permissions());
  TProgramSettings loaded;
  ASSERT_TRUE(loaded.LoadFromMemento(root));
  EXPECT_EQ(loaded.IPCameraPassword, settings.IPCameraPassword);

  // A key in the installation file comes before the key file.
  const QString installation = FDir.filePath("velmoracnc-installation.ini");
  {
    // The inner block matters: QSettings writes its pending changes when it is destroyed, so the
    // file is complete before a load looks for the key.
    QSettings ini(installation, QSettings::IniFormat);
    ini.setValue("program_settings/secret_key", QByteArray(ProgramSettingsSecretKeySize, '\x33').toBase64());
  }
  SetProgramSettingsInstallationFile(installation);
  TProgramSettings withInstallationKey;
  ASSERT_TRUE(withInstallationKey.LoadFromMemento(root));
  // The root was sealed with the key from the key file, which still exists. The password reads
  // empty because the installation file's key was used instead, which proves the precedence.
  EXPECT_TRUE(withInstallationKey.IPCameraPassword.isEmpty());
  // Seals with the same bytes set directly, then clears the key. Decryption succeeds only if the
  // Base64 text in the installation file yields exactly those bytes.
  ASSERT_TRUE(SetProgramSettingsSecretKey(QByteArray(ProgramSettingsSecretKeySize, '\x33')));
  const QString sealed = ProtectSecret("abc", "password");
  SetProgramSettingsSecretKey({});
  QString plain;
  EXPECT_TRUE(UnprotectSecret(sealed, "password", plain));
  EXPECT_EQ(plain, "abc");

  // A key of the wrong length is refused, while an empty one, as above, means that no key is set.
  EXPECT_FALSE(SetProgramSettingsSecretKey("short"));
}

}  // namespace
