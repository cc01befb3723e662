// Records at the motion library's boundary and the wrappers' marshalling against the real library.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "vxVelmoraCNCCompiler.h"
#include "vxVelmoraCNCInterpolator.h"

// Exactly four plain numbers count as a version. Missing, empty, negative or extra parts and
// trailing letters have to clear the whole record.
TEST(CNCVersion, ParsesFourNumbersAndClearsEverythingElse) {
  struct Case {
    const char* Text;
    bool Valid;
  };
  const Case cases[] = {{"0.3.11.1", true},    {"0.3.11", false},  {".3.11.1", false}, {"0.3.11.1a", false},
                        {"0.3.11.1.5", false}, {"0..11.1", false}, {"", false},        {"1.2.3.-4", false}};
  for (const Case& c : cases) {
    TCNCVersion v;
    // A value from before, so that a failed parse that leaves old fields standing is noticed.
    v.Major = 9;
    v.Init(QString::fromLatin1(c.Text));
    SCOPED_TRACE(c.Text);
    if (c.Valid) {
      EXPECT_EQ(v.Version, QStringLiteral("0.3.11.1"));
      EXPECT_EQ(v.Major, 0u);
      EXPECT_EQ(v.Minor, 3u);
      EXPECT_EQ(v.Release, 11u);
      EXPECT_EQ(v.Build, 1u);
    } else {
      EXPECT_TRUE(v.Version.isEmpty());
      EXPECT_EQ(v.Major + v.Minor + v.Release + v.Build, 0u);
    }
  }
}

// Asks the real library, so this expectation has to move together with the library.
TEST(CNCVersion, LibraryReportsItsVersion) {
  TCNCVersion v;
  EXPECT_EQ(CompilerGetVersion(v), 0);
  EXPECT_EQ(v.Version, QStringLiteral("0.3.11.1"));
  EXPECT_EQ(v.Release, 11u);
}

TEST(BindingRecords, EncryptionKeyIsEmptyOnlyWithSixteenZeroBytes) {
  TCNCEncryptionKey key;
  EXPECT_TRUE(key.IsEncryptionKeyEmpty());
  // Sets the last byte, which a check that stops early would miss.
  key.Bytes[15] = 1;
  EXPECT_FALSE(key.IsEncryptionKeyEmpty());
  key.ClearEncryptionKey();
  EXPECT_TRUE(key.IsEncryptionKeyEmpty());
}

TEST(BindingRecords, EncryptWithEmptyKeyNeedsTheProgramExtension) {
  QTemporaryDir dir;
  const QString src = dir.filePath(QStringLiteral("a.ngc"));
  QFile f(src);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("G0 X1\nM30\n");
  // Closing flushes the text to disk before the library opens the file by its path.
  f.close();
  TCNCEncryptionKey none;
  // Without a key the library uses its own, which it accepts only for the enciphered program extensions.
  EXPECT_EQ(CompilerEncryptFile(src, none, dir.filePath(QStringLiteral("a.ngx"))), 0);
  EXPECT_NE(CompilerEncryptFile(src, none, dir.filePath(QStringLiteral("a.txt"))), 0);
  // With a key from the caller the extension no longer matters, and .txt is accepted.
  TCNCEncryptionKey key;
  key.Bytes.fill(0x5A);
  EXPECT_EQ(CompilerEncryptFile(src, key, dir.filePath(QStringLiteral("b.txt"))), 0);
}

TEST(BindingRecords, EmptyParameterNameIsRefusedWithoutACall) {
  // A marker that has to survive the refused read below.
  double value = 7;
  // No handle at all: the wrapper must answer before the library sees the null handle.
  EXPECT_EQ(InterpolatorSetParam(nullptr, QString(), 1.0), 1);
  EXPECT_EQ(InterpolatorGetParam(nullptr, QString(), value), 1);
  EXPECT_EQ(value, 7);
}

TEST(BindingRecords, MessagesPastTheStoredCountAreMissing) {
  QString text = QStringLiteral("untouched");
  EXPECT_FALSE(CompilerGetMessage(0, text));
  // An index far beyond the stored paths answers false and leaves the output text alone.
  EXPECT_FALSE(CompilerGetMediaPath(100000, text));
  EXPECT_EQ(text, QStringLiteral("untouched"));
}

TEST(BindingRecords, BlockArgsStartAtCapacityWithZeroArguments) {
  TCNCBlockArgs a;
  // Leftovers that Init has to overwrite: Count returns to the capacity, not to 0, and the
  // arguments to 0.
  a.Count = 3;
  a.Args[9] = 5;
  a.Init();
  EXPECT_EQ(a.Count, TCNCBlockArgs::Capacity);
  for (int32_t v : a.Args) EXPECT_EQ(v, 0);
}
