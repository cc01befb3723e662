// Encipherment of machine macros: compaction, the row check, the library's own key, and the private plain copy that
// never outlives the call (success, refusal, library failure or an exception).
#include "TestCommon.h"
#include "vxMacrosEncryption.h"
#include "vxVelmoraCNC.h"

#include "mk_compiler.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

#include <sys/stat.h>

namespace {

// Quotes shield blanks, semicolons and parentheses, so the M109 text survives whole while the
// comment after it goes. A parenthesis that never closes drops the rest of its line.
TEST(CompactGCodeLine, DropsBlanksAndCommentsOutsideStrings) {
  struct Case {
    const char* In;
    const char* Out;
  };
  const Case cases[] = {
      {"G01 (move) X10", "G01X10"},
      {"G01 X10 ; rest Y2", "G01X10"},
      {"M109 P\"a ; b (c)\" Q0 ; end", "M109P\"a ; b (c)\"Q0"},
      {"\tG0  X1 (unclosed Y2", "G0X1"},
      {"(only a comment)", ""},
      {"G0 (a) X1 (b) Y2", "G0X1Y2"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CompactGCodeLine(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
}

// Keeps macros and their enciphered files in one folder and points TMPDIR at another, so whatever
// turns up in the second can only be a leftover of the call under test.
class MacrosEncryption : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Macros.isValid());
    ASSERT_TRUE(Temp.isValid());
    // The private copies are made under the temporary folder: this test's own, so that it can be checked empty.
    SavedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", Temp.path().toLocal8Bit());
  }
  void TearDown() override {
    // A null value means TMPDIR was not set at all; putting it back with qputenv would leave it
    // set but empty.
    if (SavedTmp.isNull())
      qunsetenv("TMPDIR");
    else
      qputenv("TMPDIR", SavedTmp);
  }
  QString Write(const QString& Name, const QByteArray& Text) {
    const QString path = Macros.filePath(Name);
    EXPECT_TRUE(WriteBytes(path, Text));
    return path;
  }
  // Every file left under the temporary folder.
  QStringList TempLeftovers() const {
    QStringList left;
    // Hidden entries and folders count too, so an emptied private folder that was not removed is
    // still reported.
    QDirIterator it(Temp.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) left << it.next();
    return left;
  }

  QTemporaryDir Macros;
  QTemporaryDir Temp;
  QByteArray SavedTmp;
};

TEST_F(MacrosEncryption, RowLengthsByLineEndAndTheLastRow) {
  const QByteArray row250(250, 'A');
  const QByteArray row251(251, 'A');
  struct Case {
    QByteArray Text;
    int32_t Longest;
  };
  // The break itself is not counted, whether CR LF, CR or LF, and a last row without one is
  // measured like the others.
  const Case cases[] = {
      {"G0\r\n" + row250 + "\r\nM99\r\n", 250},
      {"G0\r" + row251 + "\rM99", 251},
      {"G0\n" + row250 + "\n", 250},
      {"G0\nM99\n" + row251, 251},  // the last row without a break
      {"", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetMaxRowLength(Write("rows.ngc", c.Text)), c.Longest) << c.Text.left(20).data();
  // -1 keeps a file that can't be read apart from an empty one, which gives 0.
  EXPECT_EQ(GetMaxRowLength(Macros.filePath("missing.ngc")), -1);
}

TEST_F(MacrosEncryption, RefusesLongRowsMeasuredAfterCompaction) {
  // The first row has 298 characters as written but only the 4 of "G0X1" once compacted, so the
  // same file passes with compaction and is refused without it.
  const QByteArray longComment = "G0 X1 (" + QByteArray(290, 'c') + ")\r\nM99\r\n";
  const QByteArray longCode = "G0 X1\nG1" + QByteArray(249, '1') + "\nM99";  // 251 characters, last row unbroken
  int calls = 0;
  // Reports success without writing anything; only the number of calls matters here.
  const TEncryptFileFunc counting = [&](const QString&, const TCNCEncryptionKey&, const QString&) {
    ++calls;
    return 0;
  };
  EXPECT_EQ(EncryptMacroFile(Write("comment.ngc", longComment), true, counting), mer_Done);
  EXPECT_EQ(EncryptMacroFile(Write("comment.ngc", longComment), false, counting), mer_RowTooLong);
  EXPECT_EQ(EncryptMacroFile(Write("code.ngc", longCode), true, counting), mer_RowTooLong);
  EXPECT_EQ(EncryptMacroFile(Macros.filePath("missing.ngc"), true, counting), mer_Unreadable);
  EXPECT_EQ(EncryptMacroFile(Macros.filePath("missing.ngc"), false, counting), mer_Unreadable);
  // Only the first of the five attempts gets as far as the library: long rows and unreadable files
  // are turned away before it is called.
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(TempLeftovers().isEmpty()) << TempLeftovers().join(' ').toStdString();
}

// What the library is given: the compacted copy in a folder only the user can enter, the all-zero key, the ".ngx"
// beside the macro; after the call, whatever its end, nothing of the copy is left.
TEST_F(MacrosEncryption, PrivateCopyIsGoneOnEveryPath) {
  const QString macro = Write("probe.ngc", "G0 (up) Z5\r\nM99\r\n");
  enum { Succeeds, Fails, Throws };
  for (int end : {Succeeds, Fails, Throws}) {
    SCOPED_TRACE(end);
    // Keeps the path of the copy beyond the call, to look for the file afterwards.
    QString seen;
    const TEncryptFileFunc encrypt = [&](const QString& Source, const TCNCEncryptionKey& Key, const QString& Target) {
      seen = Source;
      EXPECT_TRUE(Key.IsEncryptionKeyEmpty());
      EXPECT_EQ(Target, Macros.filePath("probe.ngx"));
      // The contents have to be checked in here, as the copy is gone once the call returns.
      // Compaction works row by row and keeps the CR LF breaks.
      EXPECT_EQ(ReadAll(Source), "G0Z5\r\nM99\r\n");
      EXPECT_TRUE(Source.startsWith(Temp.path()));
      struct stat folder {};
      EXPECT_EQ(::stat(QFile::encodeName(QFileInfo(Source).path()).constData(), &folder), 0);
      // The mask leaves the permission bits alone: read, write and enter for the owner, nothing
      // for group and others.
      EXPECT_EQ(folder.st_mode & 0777, 0700u);
      // Thrown while the copy still exists, so its removal must also happen when the exception
      // unwinds the call, and the exception must still reach the caller.
      if (end == Throws) throw std::runtime_error("forced");
      return end == Succeeds ? 0 : -1;
    };
    if (end == Throws)
      EXPECT_THROW(EncryptMacroFile(macro, true, encrypt), std::runtime_error);
    else
      EXPECT_EQ(EncryptMacroFile(macro, true, encrypt), end == Succeeds ? mer_Done : mer_LibraryFailed);
    // Proves the function was really called; with an empty path the next check would pass without
    // testing anything.
    EXPECT_FALSE(seen.isEmpty());
    EXPECT_FALSE(QFile::exists(seen));
    EXPECT_TRUE(TempLeftovers().isEmpty()) << TempLeftovers().join(' ').toStdString();
  }
  // Without compaction the macro itself goes to the library and no copy is made.
  QString seen;
  EXPECT_EQ(EncryptMacroFile(macro, false,
                             [&](const QString& Source, const TCNCEncryptionKey&, const QString&) {
                               seen = Source;
                               // Looked at during the call, because afterwards a copy made and
                               // removed again would go unnoticed.
                               EXPECT_TRUE(TempLeftovers().isEmpty());
                               return 0;
                             }),
            mer_Done);
  EXPECT_EQ(seen, macro);
}

// The library's canonical words of a program file, compiled on its own.
std::vector<uint32_t> CompiledWords(const QTemporaryDir& Dir, const QString& File) {
  // Each returned string is a temporary that lives until the end of the full call it is used in,
  // so the c_str() pointers passed below stay valid for that call.
  const auto p = [&](const char* Name) { return Dir.filePath(QString::fromLatin1(Name)).toStdString(); };
  EXPECT_EQ(VelmoraCncCompilerInit(p("params.var").c_str(), p("tools.tbl").c_str(), p("system").c_str(), nullptr,
                                   p("messages.txt").c_str(), 0x3F),
            0);
  const int32_t result = VelmoraCncCompilerCompileFromFile(File.toStdString().c_str(), 0, 0);
  int32_t code = 0, line = 0;
  // Fetched straight after compiling, so that a failure message names the error and line of this
  // file.
  VelmoraCncCompilerGetErrorInfo(&code, &line);
  EXPECT_EQ(result, 0) << File.toStdString() << ": error " << code << " on line " << line;
  uint64_t count = 0;
  const uint32_t* words = VelmoraCncCompilerGetCanonCmdBuffer(&count);
  // Copied out of the library's buffer, so the words of one file can be compared with those of a
  // later compilation. No buffer gives an empty list.
  return words ? std::vector<uint32_t>(words, words + count) : std::vector<uint32_t>{};
}

TEST_F(MacrosEncryption, EncipheredMacroCompilesLikeItsSource) {
  // Made under the macros folder, not the temporary one, where it would count as a leftover.
  QTemporaryDir lib(Macros.filePath("lib-XXXXXX"));
  ASSERT_TRUE(QDir(lib.path()).mkdir("system"));
  ASSERT_TRUE(WriteBytes(lib.filePath("params.var"), ""));
  ASSERT_TRUE(WriteBytes(lib.filePath("tools.tbl"), "Slot\tToolId\n\n"));
  // Has something for each compaction rule: both kinds of comment, blanks inside an expression,
  // and a string whose blanks must stay because they are part of the message.
  const QString macro = Write("square.ngc",
                              "(a square, with comments and blanks)\r\n"
                              "G21 G90 F500 ; metric\r\n"
                              "#1 = 10 (side)\r\n"
                              "G1 X#1 (first) Y0\r\n"
                              "G1 X#1 Y[#1 * 2]\r\n"
                              "M109 P\"side #1 done\" Q0\r\n"
                              "M2\r\n");
  // No function is passed here, so the default encipherment runs and writes a real file for the
  // compiler to read.
  ASSERT_EQ(EncryptMacroFile(macro, true), mer_Done);
  const QString enciphered = Macros.filePath("square.ngx");
  ASSERT_TRUE(QFile::exists(enciphered));
  // Without this a plain copy under the new name would pass the comparison below.
  EXPECT_NE(ReadAll(enciphered), ReadAll(macro));
  const std::vector<uint32_t> plain = CompiledWords(lib, macro);
  // Two empty results would be equal too, so the source has to yield words first.
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(CompiledWords(lib, enciphered), plain);
  EXPECT_TRUE(TempLeftovers().isEmpty());

  // A folder where the ".ngx" would go: the library's failure, nothing written.
  const QString blocked = Write("blocked.ngc", "G0 X1\r\nM2\r\n");
  // The folder takes the target's name, so the output file can't be created there. The failure
  // must come back as a result, leave the folder in place and still clear away the private copy.
  ASSERT_TRUE(QDir(Macros.path()).mkdir("blocked.ngx"));
  EXPECT_EQ(EncryptMacroFile(blocked, true), mer_LibraryFailed);
  EXPECT_TRUE(QFileInfo(Macros.filePath("blocked.ngx")).isDir());
  EXPECT_TRUE(TempLeftovers().isEmpty());
}

}  // namespace
