// A test update source: an Ed25519 key made with openssl, a folder holding a signed control file and the update's
// files, served over HTTP and FTP on loopback by update_server.py (Debian's Python, which has pyftpdlib).
#pragma once

#include "vxDialogUtils.h"
#include "vxUpdateManager.h"
#include "vxWebUpdateEngine.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace updatetest {

// Missing parent folders are created first, so a name such as bin/velmoracnc works in an empty
// folder. Existing content is truncated, and a short write counts as failure.
inline bool WriteFile(const QString& Name, const QByteArray& Data) {
  QDir().mkpath(QFileInfo(Name).absolutePath());
  QFile f(Name);
  return f.open(QIODevice::WriteOnly) && f.write(Data) == Data.size();
}

// A missing or unreadable file gives the same empty array as an empty one; a caller that must tell
// them apart checks existence itself.
inline QByteArray ReadFile(const QString& Name) {
  QFile f(Name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Blocks for up to 30 seconds. A program that cannot be started, crashes, runs out of time or
// returns a non-zero code gives false.
inline bool RunTool(const QString& Program, const QStringList& Arguments) {
  QProcess p;
  p.start(Program, Arguments);
  return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Filled by position in the tests, so the order of the fields matters: {"doc/notes.txt",
// "notes\n", "", false, false, true} sets hidden, mandatory and preselect last.
struct TUpdateFile {
  QString Name;
  QByteArray Content;
  QString Description;
  bool Hidden = false, Mandatory = false, Preselect = true;
};

// Also filled by position: version, date, description, what's new, licence, files. The defaults
// are newer than the 1.0.0 that Manager() sets.
struct TUpdate {
  QString Version = QStringLiteral("1.1.0");
  QString Date = QStringLiteral("2026-12-01");
  QString Description = QStringLiteral("Faster homing.");
  QString WhatsNew, License;
  std::vector<TUpdateFile> Files;
};

// The error boxes shown, recorded instead of shown.
class RecordingBoxes : public IMessageBoxHost {
 public:
  // Registers itself as the message box host for its lifetime. The destructor sets null and not
  // the previous host, so two of these must not be alive at once.
  RecordingBoxes() { SetMessageBoxHost(this); }
  ~RecordingBoxes() override { SetMessageBoxHost(nullptr); }
  // Questions are answered as cancelled and are not recorded.
  int32_t ShowCustomMessage(const TCustomMessageRequest&) override { return CustomMessageCancelled; }
  void ShowErrorMessage(const TErrorMessageRequest& Request) override { Errors.push_back(Request); }
  std::vector<TErrorMessageRequest> Errors;
};

// A test publishes, starts the server and then asks for a manager, as Manager() builds the address
// from the ports StartServer() reads. Publishing again while the server runs is fine, since it
// serves the same folder.
class UpdateSourceFixture : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Source = Dir.filePath("source");
    Program = Dir.filePath("program");
    QDir().mkpath(Source);
    QDir().mkpath(Program);
    ASSERT_TRUE(MakeKey(Dir.filePath("key.pem"), PublicKey));
  }
  // Closes the server's standard input and gives it 5 seconds to end by itself before killing it.
  // The last wait collects the process, so it is gone before the temporary folder is removed.
  void TearDown() override {
    if (Server.state() != QProcess::NotRunning) {
      Server.closeWriteChannel();
      if (!Server.waitForFinished(5000)) Server.kill();
      Server.waitForFinished(2000);
    }
  }

  // A new key pair; Public gets the raw 32-byte public key.
  static bool MakeKey(const QString& KeyFile, QByteArray& Public) {
    const QString der = KeyFile + ".pub.der";
    if (!RunTool("openssl", {"genpkey", "-algorithm", "ed25519", "-out", KeyFile}) ||
        !RunTool("openssl", {"pkey", "-in", KeyFile, "-pubout", "-outform", "DER", "-out", der}))
      return false;
    // The DER form is a 12-byte header followed by the 32 key bytes, 44 in all, so the last 32 are
    // the raw key. A shorter or unreadable file fails the size check below.
    Public = ReadFile(der).right(32);
    return Public.size() == 32;
  }

  // Writes the update's files and its control file, signed with KeyFile (the fixture's key by default).
  void Publish(const TUpdate& Update, const QString& KeyFile = {}) {
    QJsonArray files;
    for (const TUpdateFile& f : Update.Files) {
      ASSERT_TRUE(WriteFile(QDir(Source).filePath(f.Name), f.Content));
      // Size and hash come from the content in memory. A test that overwrites the served file
      // afterwards therefore gets a control file that still describes the old bytes.
      files.append(QJsonObject{
          {"name", f.Name},
          {"description", f.Description},
          {"hidden", f.Hidden},
          {"mandatory", f.Mandatory},
          {"preselect", f.Preselect},
          {"size", qint64(f.Content.size())},
          {"sha256", QString::fromLatin1(QCryptographicHash::hash(f.Content, QCryptographicHash::Sha256).toHex())}});
    }
    QJsonObject inf{
        {"version", Update.Version}, {"date", Update.Date}, {"description", Update.Description}, {"files", files}};
    // Empty texts leave their key out of the control file, which makes the wizard pass over the
    // page for it.
    if (!Update.WhatsNew.isEmpty()) inf["whats_new"] = Update.WhatsNew;
    if (!Update.License.isEmpty()) inf["license"] = Update.License;
    const QString infFile = QDir(Source).filePath(TUpdateManager::ControlFileName);
    ASSERT_TRUE(WriteFile(infFile, QJsonDocument(inf).toJson()));
    // The signature covers the exact bytes on disk, so signing has to follow the write. It is
    // detached, next to the control file with .sig added; -rawin hands openssl the message itself
    // and not a digest.
    ASSERT_TRUE(RunTool("openssl",
                        {"pkeyutl", "-sign", "-rawin", "-inkey", KeyFile.isEmpty() ? Dir.filePath("key.pem") : KeyFile,
                         "-in", infFile, "-out", infFile + ".sig"}));
  }

  void StartServer() {
    Server.setProgram("/usr/bin/python3");
    Server.setArguments({QStringLiteral(VX_UPDATE_SERVER_SCRIPT), Source});
    Server.start();
    ASSERT_TRUE(Server.waitForStarted(10000));
    // The server reports its ports on standard output, one per line: "HTTP 40123" gives 40123 from
    // the sixth character on. The loop runs until both are known.
    while (HttpPort == 0 || FtpPort == 0) {
      // Waits only when no full line is buffered; both lines may arrive in one read, and waiting
      // for more then would time out.
      if (!Server.canReadLine()) {
        ASSERT_TRUE(Server.waitForReadyRead(10000)) << Server.readAllStandardError().data();
      }
      while (Server.canReadLine()) {
        const QString line = QString::fromUtf8(Server.readLine()).trimmed();
        if (line.startsWith("HTTP ")) HttpPort = line.mid(5).toInt();
        if (line.startsWith("FTP ")) FtpPort = line.mid(4).toInt();
      }
    }
  }

  // The files asked for since the server started.
  QStringList Requests() {
    // Gives output still on its way up to 200 ms to arrive. An incomplete line stays buffered for
    // the next call. The list keeps growing, so tests compare counts and not contents.
    Server.waitForReadyRead(200);
    while (Server.canReadLine()) FRequests << QString::fromUtf8(Server.readLine()).trimmed();
    return FRequests;
  }
  // The name must end the line and follow a slash or a space, so "velmora.inf" does not count the
  // requests for "velmora.inf.sig", while "velmoracnc" counts "/bin/velmoracnc".
  int FileRequests(const QString& Name) {
    int n = 0;
    for (const QString& r : Requests())
      if (r.endsWith("/" + Name) || r.endsWith(" " + Name)) ++n;
    return n;
  }

  QString HttpBase() const { return QStringLiteral("http://127.0.0.1:%1").arg(HttpPort); }

  // A manager on the HTTP source (or the FTP one) with the fixture's key and program folder, at version 1.0.0.
  std::unique_ptr<TUpdateManager> Manager(bool Ftp = false) {
    auto m = std::make_unique<TUpdateManager>();
    if (Ftp)
      m->StartForFTP("127.0.0.1", FtpPort, "update", "secret", "\\", TUpdateManager::ControlFileName);
    else
      m->StartForHTTP(HttpBase(), TUpdateManager::ControlFileName);
    TWebUpdateEngine& e = m->Engine();
    e.SetProgramFolder(Program);
    e.SetPublicKey(PublicKey);
    e.SetCurrentVersion("1.0.0", QDate(2026, 1, 1));
    // Counts the request to quit, so a restart does not end the test program. The lambda holds
    // this fixture, so the manager must not outlive it.
    e.SetQuit([this]() { ++Quits; });
    return m;
  }

  // Declared before Server and thus destroyed after it: the folder outlasts the process that
  // serves from it.
  QTemporaryDir Dir;
  QString Source, Program;
  QByteArray PublicKey;
  QProcess Server;
  // 0 means not reported yet; StartServer() loops on that.
  int HttpPort = 0, FtpPort = 0;
  QStringList FRequests;
  int Quits = 0;
};

}  // namespace updatetest
