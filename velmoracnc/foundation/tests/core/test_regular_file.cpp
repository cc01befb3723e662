// The checked reader of the program's own files: only a regular file of a bounded size is read; a FIFO, a device or a
// folder is refused at once with its reason, and the readers built on it (XML mementos, the installation file) name
// the file they refused. Also the INI text of the installation file, and a damaged file moved aside.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "vxFileUtils.h"
#include "vxInstallationFile.h"
#include "vxRegularFile.h"
#include "vxXMLMemento.h"

#include <QSettings>

TEST(RegularFile, OnlyRegularFilesOfTheBoundAreRead) {
  QTemporaryDir dir;
  const QString regular = dir.filePath("regular.xml");
  ASSERT_TRUE(WriteBytes(regular, "abc"));
  ASSERT_TRUE(QFile::link(regular, dir.filePath("link-to-regular")));
  ASSERT_TRUE(QFile::link("/dev/zero", dir.filePath("link-to-zero")));
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
  TUnwrittenFifo fifo(dir.filePath("fifo"));
  ASSERT_TRUE(fifo.Made);

  struct Case {
    const char* Name;
    qint64 MaxSize;
    TRegularFileRefusal Refusal;
    const char* Reason;  // part of the reason given
  };
  const Case cases[] = {
      {"regular.xml", kMachineFileMaxSize, rfr_None, ""},
      {"link-to-regular", kMachineFileMaxSize, rfr_None, ""},
      {"regular.xml", 3, rfr_None, ""},
      {"regular.xml", 2, rfr_TooLarge, "3 bytes, more than the 2 bytes allowed"},
      {"missing", kMachineFileMaxSize, rfr_Missing, "does not exist"},
      {"fifo", kMachineFileMaxSize, rfr_NotRegular, "not a regular file but a FIFO"},
      {"link-to-zero", kMachineFileMaxSize, rfr_NotRegular, "not a regular file but a character device"},
      {"folder", kMachineFileMaxSize, rfr_NotRegular, "not a regular file but a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    QString error;
    TRegularFileRefusal refusal = rfr_Unreadable;
    const std::optional<QByteArray> data = ReadRegularFile(dir.filePath(c.Name), &error, c.MaxSize, &refusal);
    EXPECT_EQ(refusal, c.Refusal);
    EXPECT_EQ(data.has_value(), c.Refusal == rfr_None);
    if (data) {
      EXPECT_EQ(*data, "abc");
    }
    EXPECT_TRUE(error.contains(QLatin1String(c.Reason))) << error.toStdString();

    // The same check before a file is handed over to a reader that maps or streams it.
    QFile file;
    QString why;
    TRegularFileRefusal kind = rfr_Unreadable;
    EXPECT_EQ(OpenRegularFile(dir.filePath(c.Name), file, &why, c.MaxSize, &kind), c.Refusal == rfr_None);
    EXPECT_EQ(kind, c.Refusal);
    EXPECT_EQ(why, error);
    EXPECT_EQ(file.isOpen(), c.Refusal == rfr_None);
    if (file.isOpen()) {
      EXPECT_EQ(file.readAll(), "abc");
      const uchar* mapped = file.map(0, 3);
      ASSERT_NE(mapped, nullptr);
      EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(mapped), 3), "abc");
    }
  }
  // Without a bound only the kind is checked.
  QFile any, zero;
  EXPECT_TRUE(OpenRegularFile(regular, any, nullptr, kAnyFileSize));
  EXPECT_FALSE(OpenRegularFile(dir.filePath("link-to-zero"), zero, nullptr, kAnyFileSize));
  EXPECT_FALSE(fifo.ReleasedByWatchdog);
}

TEST(RegularFile, MementoAndInstallationReadersNameTheFileTheyRefuse) {
  QTemporaryDir dir;
  const QString fifoName = dir.filePath("velmoracnc1.xml");
  TUnwrittenFifo fifo(fifoName);
  ASSERT_TRUE(fifo.Made);
  const QString zero = dir.filePath("velmoracnc-installation.ini");
  ASSERT_TRUE(QFile::link("/dev/zero", zero));

  TLogCapture log;
  EXPECT_EQ(LoadXMLMemento(fifoName), nullptr);
  EXPECT_TRUE(ReadInstallationFile(zero).isEmpty());
  EXPECT_FALSE(fifo.ReleasedByWatchdog);
  const QString lines = log.Lines().join('\n');
  EXPECT_TRUE(lines.contains(fifoName + " not loaded: not a regular file but a FIFO")) << lines.toStdString();
  EXPECT_TRUE(lines.contains(zero + " not read: not a regular file but a character device")) << lines.toStdString();

  // The caller that takes the reason logs it itself; a missing file is no refusal to log.
  TLogCapture quiet;
  QString error;
  EXPECT_EQ(LoadXMLMemento(fifoName, &error), nullptr);
  EXPECT_EQ(error, "not a regular file but a FIFO");
  EXPECT_EQ(LoadXMLMemento(dir.filePath("missing.xml")), nullptr);
  ASSERT_TRUE(WriteBytes(dir.filePath("broken.xml"), "<root><open></root>"));
  EXPECT_EQ(LoadXMLMemento(dir.filePath("broken.xml"), &error), nullptr);
  EXPECT_EQ(error, "not a well-formed XML document");
  EXPECT_TRUE(quiet.Lines().isEmpty()) << quiet.Lines().join('\n').toStdString();
}

// QSettings wrote and read the installation file before: what it reads from a text, the parser reads too.
TEST(InstallationFile, IniTextReadsAsQSettingsReadsIt) {
  QTemporaryDir dir;
  const QString written = dir.filePath("written.ini");
  {
    QSettings ini(written, QSettings::IniFormat);
    ini.setValue("program_settings/secret_key", QByteArray("MzMzMw=="));
    ini.setValue("firmware/package_password", QString("a;b \"q\" \\ \u00e9\tx"));
    ini.setValue("update/base_address", QString("  https://example.invalid/a  "));
    ini.setValue("access_levels/l2_factory_password", QString("@at"));
    ini.setValue("top", 5);
  }
  const QByteArray byHand =
      "\xEF\xBB\xBF"
      "; a comment\r\n"
      "[access_levels]\r\n"
      "  l2_factory_password = a$b$c  \r\n"
      "[update]\n"
      "public_key=first\n"
      "public_key=last=with equals ; and a comment\n"
      "base_address=\"quoted;kept\"\n"
      "escapes=a\\tb\\\\c\n"
      "[General]\n"
      "general=2\n";
  ASSERT_TRUE(WriteBytes(dir.filePath("by-hand.ini"), byHand));
  for (const char* name : {"written.ini", "by-hand.ini"}) {
    SCOPED_TRACE(name);
    const TIniValues values = ParseIniText(ReadAll(dir.filePath(name)));
    QSettings reference(dir.filePath(name), QSettings::IniFormat);
    TIniValues expected;
    for (const QString& key : reference.allKeys()) expected.insert(key, reference.value(key).toString().trimmed());
    EXPECT_EQ(values, expected);
    EXPECT_GE(values.size(), 5);
  }
  EXPECT_EQ(ParseIniText(ReadAll(written)).value("program_settings/secret_key"), "MzMzMw==");
  EXPECT_EQ(ParseIniText("[g]\nlist=a,b\n").value("g/list"), "a,b");  // QSettings would read a list: an empty text
  // Skipped: lines starting with '#', lines without '=' and empty keys (QSettings would make keys of the first two).
  EXPECT_TRUE(ParseIniText("# k = v\nno equals sign\n=no key\n").isEmpty());
  EXPECT_TRUE(ParseIniText(QByteArray()).isEmpty());
}

TEST(FileUtils, DamagedFileMovedAsideAsItStands) {
  QTemporaryDir dir;
  const QString name = dir.filePath("velmoracnc1.xml");
  TUnwrittenFifo fifo(name);
  ASSERT_TRUE(fifo.Made);
  QString error;
  const QString first = MoveFileAside(name, "damaged", &error);
  ASSERT_FALSE(first.isEmpty()) << error.toStdString();
  EXPECT_TRUE(first.startsWith(name + ".damaged-"));
  EXPECT_TRUE(IsFifo(first));  // moved, never opened
  EXPECT_FALSE(QFileInfo::exists(name));

  // Another one, in the same second or not, takes a name of its own: nothing kept is replaced.
  ASSERT_TRUE(WriteBytes(name, "second"));
  const QString second = MoveFileAside(name, "damaged", &error);
  ASSERT_FALSE(second.isEmpty()) << error.toStdString();
  EXPECT_NE(second, first);
  EXPECT_EQ(ReadAll(second), "second");
  EXPECT_TRUE(IsFifo(first));
  EXPECT_EQ(MoveFileAside(dir.filePath("missing"), "damaged", &error), QString());
  EXPECT_FALSE(error.isEmpty());
}

TEST(AtomicWrite, ALinkToSomethingOtherThanAFileIsReplacedItself) {
  QTemporaryDir dir;
  const QString fifoName = dir.filePath("fifo");
  TUnwrittenFifo fifo(fifoName);
  ASSERT_TRUE(fifo.Made);
  const QString link = dir.filePath("settings.xml");
  ASSERT_TRUE(QFile::link(fifoName, link));
  ASSERT_TRUE(WriteFileAtomic(link, QByteArray("new")));
  EXPECT_FALSE(QFileInfo(link).isSymLink());
  EXPECT_EQ(ReadAll(link), "new");
  EXPECT_TRUE(IsFifo(fifoName));
}
