// The OPC UA host with stub scripts in a temporary user data folder: what the script receives (sys.argv, __file__,
// sys.path), the in-process module cnc_direct_access, the quit protocol, scripts that fail, an interpreter module that
// does not load, and a jog that the script leaves behind.
#include "APIMachineTestSupport.h"

#include "vxCNCLogManager.h"
#include "vxJogManager.h"
#include "vxOPCUAServer.h"

#include <QDir>
#include <QJsonArray>

using namespace apitest;

namespace {

// Every stub starts with this: record() writes a JSON value beside the script in one step (written, then renamed).
constexpr const char* kPrelude = R"(import json, os, sys
import cnc_direct_access


def record(value, name="out.json"):
    path = os.path.join(os.path.dirname(__file__), name)
    with open(path + ".tmp", "w") as f:
        json.dump(value, f)
    os.replace(path + ".tmp", path)


def wait_for_quit():
    import time
    while not cnc_direct_access.request_to_quit():
        time.sleep(0.005)

)";

// What the script received.
constexpr const char* kRecordStart = R"(record({"argv": sys.argv, "file": __file__, "path0": sys.path[0]})
)";

// Taken from the environment, so the run has to set this variable; when it is unset, the path is
// an empty string.
QString ModulePath() { return qEnvironmentVariable("VX_OPCUA_PYTHON_MODULE"); }
// Joined by plain concatenation: UserData must end with a slash, and so does the result.
QString ScriptFolder(const QString& UserData) { return UserData + "python/opcua_server/"; }

// The prelude goes before Body, so every stub can call record() and wait_for_quit(). An ASSERT in
// this helper leaves only the helper: the failure is recorded, but the calling test goes on.
void WriteScript(const QString& UserData, const QString& Body) {
  ASSERT_TRUE(QDir().mkpath(ScriptFolder(UserData)));
  ASSERT_TRUE(WriteBytes(ScriptFolder(UserData) + "opcua_server.py", (QString(kPrelude) + Body).toUtf8()));
}

// The value that the script recorded under Name, once the file is there (taken away for the next record).
QJsonValue Recorded(const QString& UserData, const QString& Name = "out.json") {
  const QString path = ScriptFolder(UserData) + Name;
  // If the file does not appear in time, a null value comes back. Callers then compare an empty
  // object or text and fail there, without reading a missing file.
  if (!PumpUntil([&]() { return QFileInfo::exists(path); })) return QJsonValue();
  const QByteArray text = ReadAll(path);
  // A host can run the same script several times under one record name. Removing the file makes
  // the next call wait for the new run and not read the old value again.
  QFile::remove(path);
  // The brackets make a one-element array of the text, because QJsonDocument takes only an array
  // or object at the top level and some stubs record a bare string such as "stopped".
  return QJsonDocument::fromJson("[" + text + "]").array().at(0);
}

// Waits until the script of Host has ended.
bool Ended(const TOPCUAServer& Host) {
  return PumpUntil([&]() { return !Host.Active(); });
}

// A host of the machine's servers manager on UserData, with the interpreter module as built.
std::unique_ptr<TOPCUAServer> MakeHost(TServiceServersManager& Servers, const QString& UserData) {
  // The caller owns the host, which gets a plain pointer to the servers manager. Both setters are
  // called here, before the caller can Start it.
  auto host = std::make_unique<TOPCUAServer>(&Servers);
  host->SetUserDataPath(UserData);
  host->SetPythonModulePath(ModulePath());
  return host;
}

}  // namespace

// Fixture for hosts without a connected board. Tests write a stub script, start a host on its
// folder, read what the script recorded, and look for failures in the CNC log.
class OPCUAHost : public APIMachine {
 protected:
  // The :: is needed: inside the class the plain name finds this one-argument member, which hides
  // the free function.
  std::unique_ptr<TOPCUAServer> MakeHost(const QString& UserData) { return ::MakeHost(Servers(), UserData); }
  QString LogText() {
    // Flushed first, so that entries still held by the log manager are in the file when it is
    // read.
    M().CNCLogManager()->Flush();
    return QString::fromUtf8(ReadAll(M().MachinePath() + "velmoracnc1.log"));
  }
};

TEST_F(OPCUAHost, TheScriptReceivesItsArgumentsFileAndFolderAsStrings) {
  // A quote and a blank in the path must reach the script unchanged, and run nothing.
  const QString userData = Env.UserData() + "it's \"a\" folder/";
  // Written once, as the three cases differ only in the host's settings and not in the script.
  WriteScript(userData, kRecordStart);
  auto host = MakeHost(userData);
  const QString file = ScriptFolder(userData) + "opcua_server.py";

  // One set of host settings and the whole sys.argv expected from it. An empty text or a zero mask
  // stands for a setting that must add no argument; URI serves as both the application and the
  // product URI.
  struct ArgumentCase {
    QString Name, URI, Discovery, Certificates;
    uint32_t Mask;
    QStringList Expected;
  };
  const ArgumentCase cases[] = {
      {{}, {}, {}, {}, 0, {file}},
      {"VelmoraCNC OPC UA Server",
       "https://h/opc-ua/bridge",
       "opc.tcp://0.0.0.0:4840/",
       userData + "certificates/",
       17383,
       {file, R"(/application_name="VelmoraCNC OPC UA Server")", R"(/application_uri="https://h/opc-ua/bridge")",
        R"(/product_uri="https://h/opc-ua/bridge")", "/discovery_url=opc.tcp://0.0.0.0:4840/",
        "/security_policies_mask=17383", "/certificates_folder=\"" + userData + "certificates/\""}},
      {{}, {}, {}, {}, 2, {file, "/security_policies_mask=2"}},
  };
  // One host, one interpreter: each Start runs the script again with a fresh sys.argv.
  for (const ArgumentCase& c : cases) {
    // Every setter is called in each case, empty values included. The third case thereby shows
    // that nothing of the second stays behind: only the script path and
    // "/security_policies_mask=2" may arrive.
    host->SetOPCUAServerApplicationName(c.Name);
    host->SetOPCUAServerApplicationURI(c.URI);
    host->SetOPCUAServerProductURI(c.URI);
    host->SetOPCUAServerDiscoveryURL(c.Discovery);
    host->SetOPCUAServerCertificatesFolder(c.Certificates);
    host->SetOPCUAServerSecurityPoliciesMask(c.Mask);
    ASSERT_TRUE(host->Start());
    const QJsonObject got = Recorded(userData).toObject();
    EXPECT_EQ(got.value("argv").toVariant().toStringList(), c.Expected) << c.Mask;
    EXPECT_EQ(got.value("file").toString(), file);
    // ScriptFolder ends with a slash and sys.path[0] is expected without it, hence the one
    // character cut off.
    EXPECT_EQ(got.value("path0").toString(), ScriptFolder(userData).chopped(1));
    // The run has to be over before the next round changes the settings and starts the same host
    // again.
    ASSERT_TRUE(Ended(*host));
    EXPECT_TRUE(host->Stop());  // ended by itself: no waiting
  }
  EXPECT_FALSE(LogText().contains("[ERROR] OPC UA server")) << LogText().toStdString();
}

// The switch comes from the program's command line and not from a setter of the host, so it needs
// a fixture of its own.
class OPCUAHostWithInfoNode : public OPCUAHost {
 protected:
  QStringList CommandLine() override { return {"/ossin"}; }
};

TEST_F(OPCUAHostWithInfoNode, TheInformationNodeSwitchIsTheLastArgument) {
  const QString userData = Env.UserData();
  WriteScript(userData, kRecordStart);
  auto host = MakeHost(userData);
  ASSERT_TRUE(host->Start());
  const QStringList argv = Recorded(userData).toObject().value("argv").toVariant().toStringList();
  // No setting was given to this host, so only the script path stands before the switch.
  EXPECT_EQ(argv, QStringList({ScriptFolder(userData) + "opcua_server.py", "/show_server_info_node"}))
      << LogText().toStdString();
}

TEST_F(OPCUAHost, TheManagerStartsTheHostWithItsSettingsAndStopsIt) {
  TServiceServersManager& s = Servers();
  // The stub records twice: its arguments at once, and "stopped" only after wait_for_quit() has
  // returned. The second file therefore proves an orderly end.
  WriteScript(Env.UserData(), QString(kRecordStart) + "wait_for_quit()\nrecord('stopped', 'end.json')\n");
  // The manager has its own host, which does not come from MakeHost, so the module path has to be
  // set on it before Start.
  s.OPCUAServer().SetPythonModulePath(ModulePath());
  s.SetOPCUAServerEnabled(true);
  s.SetOPCUAServerListenPort(4841);
  s.SetOPCUAServerSPNoneEnabled(true);
  // The two policies enabled here appear as two bits of the expected mask: 65 is 64 + 1.
  s.SetOPCUAServerSPBasic256Sha256SignEncryptEnabled(true);
  ASSERT_TRUE(s.Start());
  const QStringList argv = Recorded(Env.UserData()).toObject().value("argv").toVariant().toStringList();
  const QString uri = TServiceServersManager::OPCUABridgeURI();
  EXPECT_TRUE(uri.startsWith("https://") && uri.endsWith("/opc-ua/bridge")) << uri.toStdString();
  // The port set above shows up in the discovery URL, and the certificates folder is derived from
  // the user data folder. The URI is taken from the manager, so the test does not repeat its host
  // name.
  EXPECT_EQ(argv, QStringList({ScriptFolder(Env.UserData()) + "opcua_server.py",
                               R"(/application_name="VelmoraCNC OPC UA Server")", "/application_uri=\"" + uri + "\"",
                               "/product_uri=\"" + uri + "\"", "/discovery_url=opc.tcp://0.0.0.0:4841/",
                               "/security_policies_mask=65",
                               "/certificates_folder=\"" + Env.UserData() + "certificates/\""}));
  EXPECT_TRUE(s.OPCUAActive());
  EXPECT_TRUE(s.Active());
  EXPECT_TRUE(s.Stop());
  EXPECT_EQ(Recorded(Env.UserData(), "end.json"), "stopped");  // the script saw the quit request and returned
  EXPECT_FALSE(s.OPCUAActive());
  EXPECT_TRUE(Env.Boxes.Errors.empty());
}

// The script sends each request through the module and records the answers; the test then asks the
// fixture's own engine the same and compares the texts. The same run checks the module's argument
// errors, its CNCInfo type and its doc strings.
TEST_F(OPCUAHost, RequestsAnswerAsTheTCPEngineDoes) {
  // The requests end with CR LF, with LF or with nothing, and include an unknown command, a text
  // that is no JSON and a set without its values. Refusals are thus compared as well as results.
  const QStringList requests = {R"({"get":"cnc.info"})"
                                "\r\n",
                                R"({"get":"program.info"})"
                                "\n",
                                R"({"cmd":"no.such.command"})", "not json\r\n", R"({"set":"override"})"};
  // The requests replace %1 as a compact JSON array of strings, which Python reads as a list
  // literal with the same escapes. The script calls api_server_request with no argument and with
  // two; "no error" would be recorded if a call did not raise TypeError.
  WriteScript(
      Env.UserData(),
      QString(R"(
requests = %1
answers = [cnc_direct_access.api_server_request(r) for r in requests]
errors = []
for args in [(), ("a", "b")]:
    try:
        cnc_direct_access.api_server_request(*args)
        errors.append("no error")
    except TypeError as e:
        errors.append(str(e))
info = cnc_direct_access.CNCInfo()
states = [info.Connected]
info.Update()
states.append(info.Connected)
info.Update()
states.append(info.Connected)
made = cnc_direct_access.CreateCNCInfo()
record({"answers": answers, "errors": errors, "states": states + [made.Connected],
        "texts": [repr(info), str(info)], "quit": cnc_direct_access.request_to_quit(1, x=2),
        "docs": [cnc_direct_access.request_to_quit.__doc__, cnc_direct_access.api_server_request.__doc__,
                 cnc_direct_access.CreateCNCInfo.__doc__, cnc_direct_access.CNCInfo.Connected.__doc__,
                 cnc_direct_access.CNCInfo.Update.__doc__]})
)")
          .arg(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(requests)).toJson(QJsonDocument::Compact))));
  auto host = MakeHost(Env.UserData());
  ASSERT_TRUE(host->Start());
  const QJsonObject got = Recorded(Env.UserData()).toObject();
  const QJsonArray answers = got.value("answers").toArray();
  // An ASSERT, because the loop below indexes both lists by the same number.
  ASSERT_EQ(answers.size(), requests.size());
  for (int i = 0; i < requests.size(); ++i) {
    // The line ending is taken off before asking the engine, so equality also shows that the
    // module's answer does not depend on it.
    QString request = requests[i];
    while (request.endsWith('\n') || request.endsWith('\r')) request.chop(1);
    EXPECT_EQ(answers[i].toString(), AskLine(request)) << request.toStdString();
  }
  // Equal answers alone would also hold if both sides refused everything. The eight characters
  // compared are the start of a result that is an object.
  EXPECT_EQ(answers[0].toString().left(8), R"({"res":{)");  // evaluated, not refused
  const QString typeError = "Invalid args, is required an only argument.";
  EXPECT_EQ(got.value("errors").toVariant().toStringList(), QStringList({typeError, typeError}));
  // In order: a new CNCInfo, the same one after its first and its second Update, and a separate
  // one from CreateCNCInfo.
  EXPECT_EQ(got.value("states").toVariant().toList(), QVariantList({false, true, false, false}));
  EXPECT_EQ(got.value("texts").toVariant().toStringList(), QStringList({"", ""}));
  // The script passed arguments that have no meaning here, (1, x=2): they are accepted, and the
  // answer is false because nobody has asked it to quit.
  EXPECT_EQ(got.value("quit"), false);
  const QStringList docs = got.value("docs").toVariant().toStringList();
  const QStringList expectedDocs = {"Request to quit script from embedded caller.", "Evaluate an API Server request.",
                                    "Creates a new instance of type CNCInfo", "Connection state", "Update info"};
  ASSERT_EQ(docs.size(), expectedDocs.size());
  for (int i = 0; i < docs.size(); ++i) EXPECT_TRUE(docs[i].contains(expectedDocs[i])) << docs[i].toStdString();
}

TEST_F(OPCUAHost, StopAsksTheScriptToQuitAndItsRequestsAnswerNullFromThen) {
  auto host = MakeHost(Env.UserData());
  // Stop answers true only when there was a started run to finish. The second Stop further down
  // gives false for the same reason.
  EXPECT_FALSE(host->Stop());  // never started
  WriteScript(Env.UserData(), R"(
record("running", "ready.json")
wait_for_quit()
record(cnc_direct_access.api_server_request('{"get":"cnc.info"}'))
)");
  ASSERT_TRUE(host->Start());
  // Waiting for this record makes sure that the script is already running when Stop is called,
  // unlike the second start below.
  ASSERT_EQ(Recorded(Env.UserData(), "ready.json"), "running");
  EXPECT_TRUE(host->Active());
  EXPECT_TRUE(host->Stop());
  EXPECT_FALSE(host->Active());
  // The script sent this request after it had seen the quit request. A query that would otherwise
  // return an object now gets null, and the script can still finish its record.
  EXPECT_EQ(Recorded(Env.UserData()), R"({"res":null})");
  EXPECT_FALSE(host->Stop());  // nothing left to stop
  // Stopped at once after its start: the quit request is not lost.
  ASSERT_TRUE(host->Start());
  // The stub loops until it sees the quit request, so a request lost during the start would leave
  // it running.
  EXPECT_TRUE(host->Stop());
}

TEST_F(OPCUAHost, AScriptThatFailsEndsTheHostWithItsReasonInTheCNCLog) {
  // A script body and a text that the log must contain after its run.
  struct FailureCase {
    const char* Script;  // nullptr: no script file
    const char* Logged;
  };
  const FailureCase cases[] = {
      {"print('to nobody')\ndef fail():\n    raise ValueError('broken stub 42')\nfail()\n",
       "ValueError: broken stub 42"},
      {"import sys\nsys.exit(3)\n", "The script exited with 3"},
      {nullptr, "FileNotFoundError"},
  };
  for (const FailureCase& c : cases) {
    // The pointer difference is the index of the case, giving the folders "0/", "1/" and "2/". The
    // last case needs its own, since a script left by an earlier one would be found there.
    const QString userData = Env.UserData() + QString::number(&c - cases) + "/";
    if (c.Script) WriteScript(userData, c.Script);
    auto host = MakeHost(userData);
    // Start succeeds even for a script that raises or does not exist: the failure comes later, as
    // the end of the run and an entry in the log.
    ASSERT_TRUE(host->Start());
    ASSERT_TRUE(Ended(*host)) << c.Logged;
    const QString log = LogText();
    EXPECT_TRUE(log.contains(c.Logged)) << log.toStdString();
    EXPECT_TRUE(log.contains("ended with an error")) << log.toStdString();
    EXPECT_TRUE(host->Stop());
  }
  EXPECT_TRUE(LogText().contains("Traceback (most recent call last)"));
  EXPECT_FALSE(LogText().contains("to nobody"));  // standard output is discarded
}

TEST_F(OPCUAHost, AnInterpreterModuleThatDoesNotLoadLeavesTheProgramGoing) {
  const QString notALibrary = Env.UserData() + "libvx_opcua_python.so";
  ASSERT_TRUE(WriteBytes(notALibrary, "not a library"));
  // Two ways to fail: a path where no file exists, and a file that exists but holds plain text.
  for (const QString& path : {Env.UserData() + "missing/libvx_opcua_python.so", notALibrary}) {
    auto host = MakeHost(Env.UserData());
    host->SetPythonModulePath(path);
    EXPECT_FALSE(host->Start());
    EXPECT_FALSE(host->Active());
    EXPECT_TRUE(LogText().contains("OPC UA server: not started: the Python module " + path + " cannot be loaded"))
        << LogText().toStdString();
  }
  // The manager shows its OPC UA box with the true cause (no port was in use) and goes on.
  TServiceServersManager& s = Servers();
  s.OPCUAServer().SetPythonModulePath(notALibrary);
  s.SetOPCUAServerEnabled(true);
  s.SetOPCUAServerListenPort(4842);
  // The manager's Start still answers true when its OPC UA host could not start; only OPCUAActive
  // shows the difference.
  EXPECT_TRUE(s.Start());
  EXPECT_FALSE(s.OPCUAActive());
  // Exactly one box: the two hosts started directly above wrote to the log but showed none. An
  // ASSERT, as the first element is read next.
  ASSERT_EQ(Env.Boxes.Errors.size(), 1u);
  EXPECT_TRUE(Env.Boxes.Errors[0].Content.startsWith(
      "This application cannot start the OPC UA Server on port 4842: the Python module " + notALibrary))
      << Env.Boxes.Errors[0].Content.toStdString();
}

// A jog needs a connected board, so this fixture derives from ConnectedAPIMachine and not from
// OPCUAHost. Its tests call the free MakeHost.
class OPCUAHostJog : public ConnectedAPIMachine {
 protected:
  QString BoardState() { return Emu.Control(QJsonObject{{"cmd", "status"}}).value("state").toString(); }
};

TEST_F(OPCUAHostJog, AJogThatTheScriptStartedStopsWhenItEndsOrIsStopped) {
  // The first script returns once the test lets it go; the second waits until it is asked to quit.
  const char* endings[] = {
      "while not os.path.exists(os.path.join(os.path.dirname(__file__), 'release')):\n    time.sleep(0.005)\n",
      "wait_for_quit()\n"};
  for (const char* ending : endings) {
    // Compares pointers, not texts: ending is a copy of the array's element, so this holds for the
    // first ending only.
    const bool returns = ending == endings[0];
    const QString userData = Env.UserData() + (returns ? "returns/" : "waits/");
    WriteScript(userData, QString(R"(import time
cnc_direct_access.api_server_request('{"cmd":"cnc.jog.command","command":5}')
record("jogging", "ready.json")
)") + ending);
    auto host = MakeHost(Servers(), userData);
    ASSERT_TRUE(host->Start());
    // Recorded after the jog request has returned, so the jog manager must already hold the
    // command: code 5 is Z backward.
    ASSERT_EQ(Recorded(userData, "ready.json"), "jogging");
    EXPECT_TRUE(M().JogManager()->JogCommands().Contains(jgcmZBw));
    // The board follows later than the jog manager. Without this wait, the check for a state other
    // than "jog" at the end could pass before the board had moved at all.
    ASSERT_TRUE(PumpUntil([&]() { return BoardState() == "jog"; })) << returns;
    if (returns) {
      // An empty file is enough, as the script only tests whether it exists.
      ASSERT_TRUE(WriteBytes(ScriptFolder(userData) + "release", ""));
      ASSERT_TRUE(Ended(*host));
    } else {
      EXPECT_TRUE(host->Stop());
    }
    // The command must be gone as soon as the host has ended or Stop has returned, while the board
    // gets time to leave its jog state.
    EXPECT_TRUE(M().JogManager()->JogCommands().IsEmpty()) << returns;
    EXPECT_TRUE(PumpUntil([&]() { return BoardState() != "jog"; })) << returns;
  }
}
