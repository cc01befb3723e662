// Network addresses, environment facts, external programs, the memory figure and the component lookup.
#include "ServicesTestSupport.h"

#include "vxComponentsHashManager.h"
#include "vxNetUtils.h"
#include "vxProgramUtils.h"
#include "vxVMCheck.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// Parses each text into a fresh TNetURI. A refused text must leave the object empty, an accepted
// one must give back the normalised address. The rows test both ends of each range: octet 255
// passes and 256 fails, ports 0 and 65535 pass while 65536 and -1 fail.
TEST(NetURI, ParseTable) {
  struct TCase {
    const char* Text;
    const char* URI;  // nullptr: refused
    bool HasPort;
    int Port;
  };
  const TCase cases[] = {
      {"192.168.0.10", "192.168.0.10", false, 0},
      {"192.168.0.10:5001", "192.168.0.10:5001", true, 5001},
      {"  010.001.000.009  ", "10.1.0.9", false, 0},
      {"1.2.3.4:65535", "1.2.3.4:65535", true, 65535},
      {"1.2.3.4:0", "1.2.3.4:0", true, 0},
      {"255.255.255.255", "255.255.255.255", false, 0},
      {"1.2.3", nullptr, false, 0},
      {"1.2.3.4.5", nullptr, false, 0},
      {"256.1.1.1", nullptr, false, 0},
      {"1.2.3.256", nullptr, false, 0},
      {"-1.2.3.4", nullptr, false, 0},
      {"1..3.4", nullptr, false, 0},
      {"1.2.3.4:", nullptr, false, 0},
      {"1.2.3.4:65536", nullptr, false, 0},
      {"1.2.3.4:-1", nullptr, false, 0},
      {"1.2.3.4:80:1", nullptr, false, 0},
      {"a.b.c.d", nullptr, false, 0},
      {"1.2.3. 4", nullptr, false, 0},
      {"", nullptr, false, 0},
  };
  for (const TCase& c : cases) {
    TNetURI uri;
    // Planted leftover: a refused text has to reset HostA to 0, so a parser that returns early
    // without clearing its fields fails here.
    uri.HostA = 9;
    const bool ok = uri.InitFromString(c.Text);
    if (c.URI == nullptr) {
      EXPECT_FALSE(ok) << c.Text;
      EXPECT_FALSE(uri.HasIP) << c.Text;
      EXPECT_TRUE(uri.URI.isEmpty() && uri.Host.isEmpty() && uri.HostA == 0 && uri.Port == 0) << c.Text;
      continue;
    }
    ASSERT_TRUE(ok) << c.Text;
    EXPECT_TRUE(uri.HasIP);
    EXPECT_EQ(uri.URI, QLatin1String(c.URI)) << c.Text;
    EXPECT_EQ(uri.HasPort, c.HasPort) << c.Text;
    EXPECT_EQ(uri.Port, c.Port) << c.Text;
    if (!c.HasPort) {
      EXPECT_EQ(uri.URI, uri.Host);
    }
  }
  // The octets are lettered from the left: HostA is the first, HostD the last.
  TNetURI uri;
  ASSERT_TRUE(uri.InitFromString("192.168.1.20"));
  EXPECT_EQ(uri.HostA, 192);
  EXPECT_EQ(uri.HostD, 20);
}

TEST(NetURI, BroadcastAddress) {
  EXPECT_EQ(GetBroadcastAddress("192.168.1.20", "255.255.255.0"), "192.168.1.255");
  EXPECT_EQ(GetBroadcastAddress("192.168.1.20", "255.255.0.0"), "192.168.255.255");
  EXPECT_EQ(GetBroadcastAddress("10.0.0.1", "255.0.0.0"), "10.255.255.255");
  EXPECT_EQ(GetBroadcastAddress("192.168.1.20:80", "255.255.255.0"), "255.255.255.255");
  EXPECT_EQ(GetBroadcastAddress("192.168.1.20", "255.255.255.0:1"), "255.255.255.255");
  EXPECT_EQ(GetBroadcastAddress("bad", "255.255.255.0"), "255.255.255.255");
}

// Reads the real adapters of the machine that runs the test, so it asserts only that each address
// and mask parses as dotted IPv4 and that the loopback address is among them. An IPv6 entry in the
// list would fail the parse.
TEST(NetAdapters, LocalIPv4AddressesOnly) {
  const TNetworkAdapterArray adapters = GetNetworkAdapters();
  bool loopback = false;
  for (const TNetworkAdapter& adapter : adapters) {
    TNetURI ip;
    TNetURI mask;
    EXPECT_TRUE(ip.InitFromString(adapter.IP)) << adapter.IP.toStdString();
    EXPECT_TRUE(mask.InitFromString(adapter.Mask)) << adapter.Mask.toStdString();
    loopback = loopback || adapter.IP == "127.0.0.1";
  }
  EXPECT_TRUE(loopback);
  // An unknown adapter is answered with an empty name, not with an error.
  EXPECT_EQ(GetAdapterConnectionName("no-such-adapter0"), "");
}

// Has to run natively, as it fails under Wine. A hypervisor may be there or not; only the flag and
// the name must agree.
TEST(Environment, NativeAndConsistent) {
  const TEnvironmentInfo& env = EnvironmentInfo();
  EXPECT_FALSE(env.RunningInWine);
  EXPECT_TRUE(env.WineVersion.isEmpty());
  EXPECT_EQ(env.HypervisorPresent, !env.HypervisorName.isEmpty());
#if defined(__x86_64__) || defined(__i386__)
  // CPUID delivers the vendor name in three registers of four bytes, hence exactly 12 characters.
  // The instruction exists on x86 only, and so do these checks.
  EXPECT_EQ(env.CPUVendorName.size(), 12);
  if (env.HypervisorPresent) {
    EXPECT_EQ(env.HypervisorName.size(), 12);
  }
  // A name shorter than its 12 bytes is padded with blanks, never with NULs.
  EXPECT_FALSE(env.HypervisorName.contains(QChar(0)));
  EXPECT_FALSE(env.CPUVendorName.contains(QChar(0)));
#endif
  EXPECT_EQ(&EnvironmentInfo(), &env);  // computed once
}

namespace {

// A program that writes its working folder and its arguments, one per line, next to itself.
QString WriteArgumentRecorder(const QString& Path) {
  // The record is written under a temporary name and renamed at the end, so whoever sees
  // record.txt sees all of it. The quoted "$@" keeps an argument with blanks on one line.
  const QByteArray script =
      "#!/bin/sh\n"
      "out=\"$(dirname \"$0\")/record.txt\"\n"
      "pwd > \"$out.tmp\"\n"
      "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n"
      "mv \"$out.tmp\" \"$out\"\n";
  WriteBytes(Path, script);
  // Without the execute permission the script could not be started as a program.
  QFile::setPermissions(Path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return QFileInfo(Path).absolutePath() + "/record.txt";
}

// The started program may still be running when ExecuteProgramEx returns, so this waits up to 15
// seconds for the record. Only the final newline is cut: an empty last argument would still show
// up as an empty entry.
QStringList WaitForRecord(const QString& Record) {
  PumpUntil([&] { return QFile::exists(Record); }, 15000);
  QString text = QString::fromUtf8(ReadAll(Record));
  if (text.endsWith('\n')) text.chop(1);
  return text.split('\n');
}

}  // namespace

// The parameters are split at blanks, with double quotes holding words together, and no shell gets
// to see them: $HOME;rm, the backquotes and the single quotes arrive as plain characters.
TEST(ExternalProgram, GetsExactlyItsArgumentsAndWorkingFolder) {
  QTemporaryDir dir;
  // The script reports its folder with pwd, so the expected paths start from a folder with its
  // symbolic links resolved; otherwise a linked temporary folder could break the comparison.
  const QString work = QDir(dir.path()).canonicalPath();
  QDir().mkpath(work + "/bin dir");
  QDir().mkpath(work + "/run here");
  const QString record = WriteArgumentRecorder(work + "/bin dir/tool");
  TExecuteProgramRequest request;
  // The blanks around the name are trimmed, the one inside "bin dir" belongs to the path.
  request.FileName = "  " + work + "/bin dir/tool ";
  request.Parameters = R"(-v "two words" $HOME;rm `x` 'q')";
  request.Directory = work + "/run here";
  EXPECT_GT(ExecuteProgramEx(request), 0);
  EXPECT_EQ(WaitForRecord(record), QStringList({work + "/run here", "-v", "two words", "$HOME;rm", "`x`", "'q'"}));

  // Without a folder the program runs in its own.
  QFile::remove(record);
  request.Directory.clear();
  request.Parameters.clear();
  EXPECT_GT(ExecuteProgramEx(request), 0);
  EXPECT_EQ(WaitForRecord(record), QStringList({work + "/bin dir"}));
}

// A file name that starts with one of the two python prefixes is a script for the interpreter
// under the application data folder. The recorder takes the place of python3, so the record shows
// what the interpreter would get: the script's folder as working folder, the bare script name,
// then the parameters.
TEST(ExternalProgram, ScriptsRunWithTheProgramsPython) {
  QTemporaryDir dir;
  const QString appData = QDir(dir.path()).canonicalPath() + "/";
  const QString interpreter = PythonInterpreterPath(appData, "python311");
  EXPECT_EQ(interpreter, appData + "Programs/python311/bin/python3");
  QDir().mkpath(QFileInfo(interpreter).absolutePath());
  const QString record = WriteArgumentRecorder(interpreter);
  QDir().mkpath(appData + "scripts");

  TExecuteProgramRequest request;
  request.LocalAppDataFolder = appData;
  request.PythonFolder = "python311";
  // The blank in "Job One.py" is not quoted, yet the name must arrive as one argument: the
  // splitting applies to Parameters alone.
  request.FileName = "PythonW=" + appData + "scripts/Job One.py";
  request.Parameters = "-v";
  EXPECT_GT(ExecuteProgramEx(request), 0);
  EXPECT_EQ(WaitForRecord(record), QStringList({appData + "scripts", "Job One.py", "-v"}));

  // The old record has to go first, or WaitForRecord would return at once with the lines of the
  // previous run.
  QFile::remove(record);
  request.FileName = " python=" + appData + "scripts/job.py";
  request.Parameters.clear();
  EXPECT_GT(ExecuteProgramEx(request), 0);
  EXPECT_EQ(WaitForRecord(record), QStringList({appData + "scripts", "job.py"}));

  // The prefix anywhere but at the start, an empty name, a missing program: nothing starts.
  request.FileName = appData + "x/python=y.py";
  EXPECT_EQ(ExecuteProgramEx(request), 0);
  request.FileName.clear();
  EXPECT_EQ(ExecuteProgramEx(request), 0);
  // The same script name started above; only the interpreter folder differs, so the 0 comes from
  // the missing interpreter.
  request.PythonFolder = "missing";
  request.FileName = "python=" + appData + "scripts/job.py";
  EXPECT_EQ(ExecuteProgramEx(request), 0);
}

TEST(MemoryFigure, FollowsAllocations) {
  const int64_t before = GetUsedMemory();
  EXPECT_GT(before, 0);
  auto block = std::make_unique<char[]>(64 << 20);
  // Writes to each 4096-byte step, so that the pages are backed by real memory when the figure is
  // read again.
  for (size_t i = 0; i < (64u << 20); i += 4096) block[i] = 1;
  // Asks for 32 MiB of the 64 MiB allocated, which leaves room for memory the process gives back
  // in the meantime.
  EXPECT_GE(GetUsedMemory(), before + (32 << 20));
}

// The lookup respects letter case, and the first component added under a name keeps it.
TEST(ComponentsHash, FindsByName) {
  TComponentsHashManager hash(4, false);
  // Owns the objects below. It is declared after the manager and so destroyed before it; deleting
  // c by hand also takes c off the parent's list, so it is not freed twice.
  QObject parent;
  auto* a = new QObject(&parent);
  a->setObjectName("SpindleEdit");
  auto* b = new QObject(&parent);
  b->setObjectName("SpindleEdit");
  auto* c = new QObject(&parent);
  c->setObjectName("FeedLabel");
  EXPECT_FALSE(hash.Add(nullptr));
  EXPECT_TRUE(hash.Add(a));
  EXPECT_FALSE(hash.Add(b));  // a second component of the same name
  EXPECT_TRUE(hash.Add(c));
  EXPECT_EQ(hash.Find("SpindleEdit"), a);
  EXPECT_EQ(hash.Find("spindleedit"), nullptr);
  EXPECT_EQ(hash.Find("Missing"), nullptr);
  delete c;
  EXPECT_EQ(hash.Find("FeedLabel"), nullptr);  // a destroyed component is not handed out
}
