// The FTP server's own parts: client paths and their confinement under the root, the command-line reader, the
// listing lines, and the server's life cycle. The protocol itself is driven by real clients in
// tests/python/test_ftp_server.py.
#include "ServicesTestSupport.h"

#include "vxFTPCommandLine.h"
#include "vxFTPListing.h"
#include "vxFTPPaths.h"
#include "vxFTPServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

// Each row joins Client to Current as a folder change would: an absolute Client replaces Current,
// and a backslash separates like a slash. "/a/b" with "../../x" goes up two levels to "/" and then
// into "x", giving "/x". "sub/../../x" from "/" goes down one and up two, so it passes the root
// and yields an empty string. Empty therefore means refused and must not be mixed up with "/".
TEST(FTPPaths, ClientPathsStayInsideTheTree) {
  struct TCase {
    const char* Current;
    const char* Client;
    const char* Tree;
  } cases[] = {
      {"/", "", "/"},
      {"/a/b", "", "/a/b"},
      {"/", "x", "/x"},
      {"/a", "b/c.nc", "/a/b/c.nc"},
      {"/a/b", "/x", "/x"},
      {"/a/b", "..", "/a"},
      {"/a", "./b//c/.", "/a/b/c"},
      {"/a/b", "../../x", "/x"},
      // Climbing above the root is refused, not clamped.
      {"/", "..", ""},
      {"/", "../x", ""},
      {"/", "..\\..\\x", ""},
      {"/", "/../../x", ""},
      {"/", "sub/../../x", ""},
      {"/a/b", "..\\..\\..\\..\\etc\\passwd", ""},
      {"/a", "\\x\\y", "/x/y"},
      {"/", "C:\\Windows", "/C:/Windows"},  // a drive name is just a folder name under the root
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FTPTreePath(QString::fromUtf8(c.Current), QString::fromUtf8(c.Client)), QString::fromUtf8(c.Tree))
        << c.Current << " + " << c.Client;
  // The parent of the root is the root again, so this call has no refusal, unlike ".." given to
  // FTPTreePath at the root.
  EXPECT_EQ(FTPTreeParent(QStringLiteral("/a/b")), QStringLiteral("/a"));
  EXPECT_EQ(FTPTreeParent(QStringLiteral("/")), QStringLiteral("/"));
}

// A real folder tree for the path and listing tests: a root with one file, one subfolder and four
// links, and a second folder beside the root that only the link "out" reaches. QTemporaryDir
// deletes it all with the fixture.
class FTPLocalPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FTemp.isValid());
    // The temporary folder may itself lie behind a link. Resolved paths are compared as text with
    // FRoot, so the base has to be free of links first.
    const QString base = QDir(FTemp.path()).canonicalPath();
    FRoot = base + QStringLiteral("/root");
    FOutside = base + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(FRoot + QStringLiteral("/sub")));
    ASSERT_TRUE(QDir().mkpath(FOutside));
    QFile file(FRoot + QStringLiteral("/file.nc"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    Link(FOutside, QStringLiteral("out"));
    Link(FRoot + QStringLiteral("/sub"), QStringLiteral("in"));
    // symlink does not check its target, so a link to a name that was never created is accepted.
    Link(FRoot + QStringLiteral("/nothing"), QStringLiteral("dangling"));
    // This link names itself, so following it never reaches an end.
    Link(FRoot + QStringLiteral("/loop"), QStringLiteral("loop"));
  }
  // The target is stored in the link as an absolute path, while the name is placed under FRoot. A
  // failed assertion leaves only this helper, but googletest then skips the test body.
  void Link(const QString& target, const QString& name) {
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(FRoot + '/' + name).constData()), 0);
  }

  QTemporaryDir FTemp;
  QString FRoot;
  QString FOutside;
};

// The part of the path that exists is resolved through its links and the rest is appended:
// "/in/x.nc" becomes "/sub/x.nc" because "in" leads to "sub". Where the existing part leads
// decides the answer, so "/out/new/x.nc" is Outside although neither "new" nor "x.nc" exists.
TEST_F(FTPLocalPathTest, ExistingPartIsResolvedAndMustStayUnderTheRoot) {
  struct TCase {
    const char* Tree;
    TFTPPlace Place;
    const char* Path;  // below the root; nullptr when refused
    bool IsRoot;
  } cases[] = {
      {"/", TFTPPlace::Folder, "", true},
      {"/sub", TFTPPlace::Folder, "/sub", false},
      {"/file.nc", TFTPPlace::File, "/file.nc", false},
      {"/new/deeper/x.nc", TFTPPlace::Missing, "/new/deeper/x.nc", false},
      {"/in", TFTPPlace::Folder, "/sub", false},  // a link inside the root acts on its target
      {"/in/x.nc", TFTPPlace::Missing, "/sub/x.nc", false},
      {"/in/..", TFTPPlace::Folder, "", true},  // ".." is resolved in the tree, not through the link
      {"/out", TFTPPlace::Outside, nullptr, false},
      {"/out/x.nc", TFTPPlace::Outside, nullptr, false},
      {"/out/new/x.nc", TFTPPlace::Outside, nullptr, false},
      {"/dangling", TFTPPlace::Outside, nullptr, false},  // writing through it would create its target
      {"/loop/x", TFTPPlace::Outside, nullptr, false},
      {"/file.nc/x", TFTPPlace::Missing, "/file.nc/x", false},  // and creating its folder fails later
  };
  for (const TCase& c : cases) {
    const TFTPLocalPath where = FTPLocalPath(FRoot, QString::fromUtf8(c.Tree));
    EXPECT_EQ(where.Place, c.Place) << c.Tree;
    // An empty Path in a row is the root itself and expects FRoot, while nullptr expects an empty
    // string.
    EXPECT_EQ(where.Path, c.Path ? FRoot + QString::fromUtf8(c.Path) : QString()) << c.Tree;
    EXPECT_EQ(where.IsRoot, c.IsRoot) << c.Tree;
  }
  // System calls end a name at the zero character and would act on "/a" instead, so such a path is
  // refused.
  EXPECT_EQ(FTPLocalPath(FRoot, QStringLiteral("/a") + QChar(0) + QStringLiteral("b")).Place, TFTPPlace::Outside);
  // FTPTreePath answers a refused climb with an empty path, and that refusal carries through here.
  EXPECT_EQ(FTPLocalPath(FRoot, QString()).Place, TFTPPlace::Outside);
}

TEST_F(FTPLocalPathTest, ListingShowsTheSpecialEntriesAndLeavesOutDotFilesSystemEntriesAndLinksThatLeaveTheRoot) {
  QFile hidden(FRoot + QStringLiteral("/.hidden"));
  ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
  hidden.close();
  // A FIFO is neither a file nor a folder, so it stands for the system entries that a listing
  // leaves out.
  ASSERT_EQ(::mkfifo(QFile::encodeName(FRoot + QStringLiteral("/pipe")).constData(), 0600), 0);
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // The third argument selects bare names when true and full lines when false. Listing the pipe
  // itself gives no bytes.
  EXPECT_EQ(FTPListing(FRoot, FTPLocalPath(FRoot, QStringLiteral("/pipe")), true, now), QByteArray());
  const QByteArray names = FTPListing(FRoot, FTPLocalPath(FRoot, QStringLiteral("/")), true, now);
  // "loop", "dangling", "out", ".hidden" and "pipe" all exist in the folder and are missing here;
  // "in" stays because its target is under the root.
  EXPECT_EQ(names, QByteArray(".\r\n..\r\nfile.nc\r\nin\r\nsub\r\n"));
  const QByteArray lines = FTPListing(FRoot, FTPLocalPath(FRoot, QStringLiteral("/")), false, now);
  const QList<QByteArray> rows = lines.split('\n');
  // Five entries each end in CR LF, so splitting at LF leaves a sixth, empty piece.
  ASSERT_EQ(rows.size(), 6);
  EXPECT_TRUE(rows[0].startsWith("drwx") && rows[0].endsWith(" .\r")) << rows[0].constData();
  // At the root ".." is the root itself: nothing of the folder above it is shown.
  EXPECT_EQ(rows[1], rows[0].chopped(2) + "..\r");
  EXPECT_TRUE(rows[2].startsWith("-rw")) << rows[2].constData();
  EXPECT_TRUE(rows[3].startsWith("drwx")) << rows[3].constData();  // the link shows what it leads to
  // An empty folder still lists its two special entries, which tells it apart from a missing or
  // refused one that gives no bytes.
  EXPECT_EQ(FTPListing(FRoot, FTPLocalPath(FRoot, QStringLiteral("/sub")), true, now), QByteArray(".\r\n..\r\n"));
  EXPECT_EQ(FTPListing(FRoot, FTPLocalPath(FRoot, QStringLiteral("/missing")), false, now), QByteArray());
  EXPECT_EQ(FTPListing(FRoot, FTPLocalPath(FRoot, QStringLiteral("/out")), false, now), QByteArray());
}

TEST_F(FTPLocalPathTest, ListLineHasTheLsLayout) {
  const QString name = FRoot + QStringLiteral("/file.nc");
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("G0 X1\n");
  file.close();
  // The mode is set explicitly because the umask would otherwise decide it; 0640 must show as
  // "-rw-r-----".
  ASSERT_EQ(::chmod(QFile::encodeName(name).constData(), 0640), 0);
  const QDateTime when(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
  // Setting the time needs an open file. ReadWrite keeps the six bytes, where WriteOnly would
  // truncate them and change the expected size.
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
  file.close();
  const QFileInfo info(name);
  // The current time is a parameter, so the result does not depend on the clock. Ten days after
  // the change the line shows the hour and minute; a year after, it shows the year instead.
  EXPECT_EQ(FTPListLine(info, QStringLiteral("file.nc"), when.addDays(10)),
            QByteArray("-rw-r----- 1 ftp ftp            6 Jan  2 03:04 file.nc"));
  EXPECT_EQ(FTPListLine(info, QStringLiteral("file.nc"), when.addYears(1)),
            QByteArray("-rw-r----- 1 ftp ftp            6 Jan  2  2020 file.nc"));
}

// The verb is put in upper case and ends at the first blank. Only that one blank is removed, so
// "stor  name with blanks \r" keeps a leading and a trailing blank in its argument and loses just
// the CR.
TEST(FTPCommandLine, VerbAndArgument) {
  struct TCase {
    // A byte array rather than a C string, because one row carries a zero byte in its middle and
    // needs its explicit length of 8.
    QByteArray Line;
    const char* Verb;
    const char* Argument;
    bool Valid;
  } cases[] = {
      {"USER bob\r", "USER", "bob", true},
      {"stor  name with blanks \r", "STOR", " name with blanks ", true},
      {"NOOP", "NOOP", "", true},
      {"\xff\xf4\xff\xf2"
       "ABOR\r",
       "ABOR", "", true},  // Telnet interrupt and synch before an urgent ABOR
      {"\xf2"
       "ABOR",
       "ABOR", "", true},
      {"MKD caf\xc3\xa9", "MKD", "caf\xc3\xa9", true},
      {"MKD \xc3(", "MKD", nullptr, false},
      {QByteArray("DELE a\0b", 8), "DELE", nullptr, false},
      {"12 x", "", "", true},
      {"", "", "", true},
      {"ST0R x", "", "", true},
  };
  for (const TCase& c : cases) {
    const TFTPCommandLine parsed = ParseFTPCommandLine(c.Line);
    EXPECT_EQ(parsed.Verb, QByteArray(c.Verb)) << c.Line.constData();
    EXPECT_EQ(parsed.ArgumentValid, c.Valid) << c.Line.constData();
    // Rows with nullptr leave the argument text unchecked, since it is invalid there. A line
    // without a proper verb gives an empty Verb but still counts its argument as valid.
    if (c.Argument) {
      EXPECT_EQ(parsed.Argument, QString::fromUtf8(c.Argument)) << c.Line.constData();
    }
  }
}

TEST(FTPCommandLine, LinesAreCutAndATooLongOneIsDroppedOnce) {
  TFTPLineReader reader;
  QByteArray line;
  // These 8 bytes hold one whole line and the start of the next. The reader cuts at LF and leaves
  // the CR, which ParseFTPCommandLine removes.
  reader.Append("NOOP\r\nPW", 8);
  EXPECT_EQ(reader.Next(line), TFTPLineReader::TResult::Line);
  EXPECT_EQ(line, QByteArray("NOOP\r"));
  EXPECT_EQ(reader.Next(line), TFTPLineReader::TResult::None);
  // The rest joins the "PW" kept from the earlier call.
  reader.Append("D\n", 2);
  EXPECT_EQ(reader.Next(line), TFTPLineReader::TResult::Line);
  EXPECT_EQ(line, QByteArray("PWD"));

  const QByteArray huge(TFTPLineReader::MaxLineLength + 10, 'x');
  reader.Append(huge.constData(), huge.size());
  EXPECT_EQ(reader.Next(line), TFTPLineReader::TResult::TooLong);
  reader.Append(huge.constData(), huge.size());  // still the same line: dropped without a second report
  EXPECT_EQ(reader.Next(line), TFTPLineReader::TResult::None);
  // "tail" still belongs to the dropped line; its LF ends the dropping, and "SYST" is read
  // normally.
  reader.Append("tail\nSYST\n", 10);
  EXPECT_EQ(reader.Next(line), TFTPLineReader::TResult::Line);
  EXPECT_EQ(line, QByteArray("SYST"));
  // A long line whose end has already arrived is dropped with it.
  const QByteArray whole = huge + "\nNOOP\n";
  reader.Append(whole.constData(), whole.size());
  EXPECT_EQ(reader.Next(line), TFTPLineReader::TResult::TooLong);
  EXPECT_EQ(reader.Next(line), TFTPLineReader::TResult::Line);
  EXPECT_EQ(line, QByteArray("NOOP"));
}

class FTPServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    ASSERT_TRUE(FTemp.isValid());
    FServer.SetListenAddress(QHostAddress::LocalHost);
    // Port 0 lets the system pick a free port, which ServerPort reports after the start.
    FServer.SetListenPort(0);
    FServer.SetUsername(QStringLiteral("cnc"));
    FServer.SetPassword(QStringLiteral("secret"));
    FServer.SetRootPath(FTemp.path());
  }

  // Declared before the server and so destroyed after it: the root folder outlives the server
  // using it.
  QTemporaryDir FTemp;
  TFTPServer FServer;
};

// The same server is used for all four roots, so a refused start must leave it inactive and its
// root path still writable.
TEST_F(FTPServerTest, StartRefusesARootThatIsEmptyMissingOrAFile) {
  QFile file(FTemp.filePath(QStringLiteral("plain")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  for (const QString& root : {QString(), QStringLiteral("  "), FTemp.filePath(QStringLiteral("missing")),
                              FTemp.filePath(QStringLiteral("plain"))}) {
    FServer.SetRootPath(root);
    EXPECT_FALSE(FServer.Start()) << root.toStdString();
    EXPECT_FALSE(FServer.Active());
    EXPECT_FALSE(FServer.LastError().isEmpty());
  }
}

TEST_F(FTPServerTest, StartRefusesMissingCertificatesWithTLS) {
  FServer.SetSecurityPolicy(cnsp_sslvTLSv1_2);
  FServer.SetCertificatesPath(FTemp.filePath(QStringLiteral("no-certificates")));
  EXPECT_FALSE(FServer.Start());
  EXPECT_TRUE(FServer.LastError().contains(QStringLiteral("server-cert.pem"))) << FServer.LastError().toStdString();
}

TEST_F(FTPServerTest, SettingsWrittenWhileActiveAreDropped) {
  ASSERT_TRUE(FServer.Start());
  const uint16_t port = FServer.ServerPort();
  EXPECT_NE(port, 0);
  FServer.SetListenPort(2121);
  FServer.SetRootPath(QStringLiteral("/"));
  FServer.SetPassword(QStringLiteral("other"));
  FServer.SetSecurityPolicy(cnsp_sslvTLSv1_3);
  // ListenPort is the configured value and stays 0; the port really bound comes from ServerPort.
  EXPECT_EQ(FServer.ListenPort(), 0);
  EXPECT_EQ(FServer.RootPath(), FTemp.path());
  EXPECT_EQ(FServer.Password(), QStringLiteral("secret"));
  EXPECT_EQ(FServer.SecurityPolicy(), cnsp_None);
  EXPECT_TRUE(FServer.Start());  // already active: nothing changes
  EXPECT_EQ(FServer.ServerPort(), port);

  TLoopbackClient client(port);
  ASSERT_TRUE(client.Connected());
  EXPECT_TRUE(client.Line().startsWith("220 "));
  EXPECT_FALSE(FServer.Stop());  // answers whether it is still active; the session ends with it
  EXPECT_FALSE(FServer.Active());
  // 421 is the FTP reply for a closing service, and the client gets it before the connection ends.
  EXPECT_TRUE(client.Line().startsWith("421 "));
  EXPECT_TRUE(client.ClosedByServer());
  EXPECT_FALSE(FServer.Stop());

  // Once stopped, the server takes settings again and can be started a second time.
  FServer.SetListenPort(0);
  FServer.SetRootPath(FTemp.path());
  EXPECT_TRUE(FServer.Start());
  EXPECT_TRUE(FServer.Active());
}
