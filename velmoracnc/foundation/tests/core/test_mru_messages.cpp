/*
 * Checks the list of recently used files and the store of translated messages against exact entry
 * orders and exact bytes on disk. Both are tested the same way: an object is filled in memory,
 * saved to a temporary folder and loaded into a second object, which must hold the same content.
 * With a backup folder set, a save also leaves a copy there, and a load falls back to that copy
 * when the main file is damaged or gone. A smaller part covers a base class for interfaces whose
 * objects are not reference counted.
 */
#include "TestSupport.h"
#include "vxBareObject.h"
#include "vxMRUManager.h"
#include "vxMessagesManager.h"
#include "vxXMLMemento.h"

#include <gtest/gtest.h>

namespace {

// Index 0 is the latest push, so the result reads from newest to oldest.
QStringList Entries(const TMRUManager& M) {
  QStringList l;
  for (int i = 0; i < M.Count(); ++i) l << M.Items(i);
  return l;
}

// One entry per character lets an expected order be written as a word: "cIH" means the entries c,
// I, H.
QStringList Letters(const char* S) {
  QStringList l;
  for (const char* p = S; *p; ++p) l << QString(QLatin1Char(*p));
  return l;
}

}  // namespace

TEST(MRU, PushDeleteAndCapacity) {
  TMRUManager m;
  EXPECT_EQ(m.MaxItems(), 8);
  // Eight pushes fill the default capacity exactly. Each goes to the front, so the order comes out
  // reversed.
  for (const QString& s : Letters("ABCDEFGH")) m.Push(s);
  EXPECT_EQ(Entries(m), Letters("HGFEDCBA"));
  m.Push(QStringLiteral("I"));  // the oldest falls out
  EXPECT_EQ(Entries(m), Letters("IHGFEDCB"));
  m.Push(QStringLiteral("C"));  // moves to the front
  EXPECT_EQ(Entries(m), Letters("CIHGFEDB"));
  m.Push(QStringLiteral("C"));
  EXPECT_EQ(Entries(m), Letters("CIHGFEDB"));
  m.Push(QStringLiteral("c"));  // case counts
  EXPECT_EQ(m.Items(0), QStringLiteral("c"));

  // With eight entries the valid indexes are 0 to 7; 8 and -1 are ignored and delete nothing.
  m.Delete(m.Count());
  m.Delete(-1);
  EXPECT_EQ(m.Count(), 8);
  // After the push of "c" the list is cCIHGFED, B having fallen out. Index 1 is therefore the
  // upper-case C.
  m.Delete(1);
  EXPECT_EQ(Entries(m), Letters("cIHGFED"));
  // Seven entries are left, so index 7 is past the end and reads as an empty string.
  EXPECT_EQ(m.Items(7), QString());

  m.SetMaxItems(3);
  EXPECT_EQ(Entries(m), Letters("cIH"));
  m.SetMaxItems(8);
  EXPECT_EQ(Entries(m), Letters("cIH"));  // the others do not come back
  // With a capacity of zero a push is accepted but keeps nothing.
  m.SetMaxItems(0);
  m.Push(QStringLiteral("X"));
  EXPECT_EQ(m.Count(), 0);
}

TEST(MRU, MementoRules) {
  TMRUManager m;
  IMementoPtr empty = TXMLMemento::CreateFromString(QStringLiteral("<r><mru/></r>"));
  // The entry is there to show that a load empties the list first, even when it then returns
  // false.
  m.Push(QStringLiteral("keep"));
  EXPECT_FALSE(m.LoadFromMemento(empty));  // a stored empty list reports false
  EXPECT_EQ(m.Count(), 0);
  QString nine = QStringLiteral("<r><MRU>");
  // f0 to f8 are nine entries against a capacity of eight. The whole list is refused, not cut to
  // the first eight.
  for (int i = 0; i < 9; ++i) nine += QStringLiteral("<file name=\"f%1\"/>").arg(i);
  nine += QStringLiteral("</MRU></r>");
  EXPECT_FALSE(m.LoadFromMemento(TXMLMemento::CreateFromString(nine)));  // longer than the capacity
  EXPECT_EQ(m.Count(), 0);
  // The second file element has no name. That one bad entry also discards the good one before it.
  EXPECT_FALSE(
      m.LoadFromMemento(TXMLMemento::CreateFromString(QStringLiteral("<r><mru><file name=\"a\"/><file/></mru></r>"))));
  EXPECT_EQ(m.Count(), 0);
  // "File" is read like "file", so case does not matter in this element name. Document order
  // becomes list order, which puts a in front.
  ASSERT_TRUE(m.LoadFromMemento(
      TXMLMemento::CreateFromString(QStringLiteral("<r><mru><file name=\"a\"/><File name=\"b\"/></mru></r>"))));
  EXPECT_EQ(Entries(m), QStringList({QStringLiteral("a"), QStringLiteral("b")}));

  IMementoPtr out = CreateXMLMemento(QStringLiteral("desktop"));
  ASSERT_TRUE(m.SaveToMemento(out));
  QString text;
  AsPersistable(out)->SaveToString(text, MementoEncodingUTF8);
  // Only the end of the text is compared, so what precedes the root element is left open. Line
  // ends are CR LF and each level is indented by two spaces.
  EXPECT_TRUE(
      text.endsWith(QStringLiteral("<desktop>\r\n  <mru>\r\n    <file name=\"a\"/>\r\n"
                                   "    <file name=\"b\"/>\r\n  </mru>\r\n</desktop>")));
}

TEST(MRU, BrokenMainFileFallsBackToBackupAndIsRewritten) {
  QTemporaryDir dir;
  QDir(dir.path()).mkdir(QStringLiteral("backup"));
  const QString main = dir.filePath(QStringLiteral("mru.xml"));
  TMRUManager m;
  // The path ends in a delimiter here and has none in the failed-save test below; both must lead
  // to backup/mru.xml.
  m.SetBackupPath(dir.filePath(QStringLiteral("backup/")));
  m.Push(QStringLiteral("/p/one.ngc"));
  m.Push(QStringLiteral("/p/two.ngc"));
  ASSERT_TRUE(m.SaveToFile(main));
  const QString backup = dir.filePath(QStringLiteral("backup/mru.xml"));
  const QByteArray good = ReadAll(main);
  EXPECT_EQ(ReadAll(backup), good);

  // Half of the file leaves the XML without its closing tags, so it no longer parses.
  ASSERT_TRUE(WriteBytes(main, QByteArray(good.left(good.size() / 2))));  // damaged main file
  // A new manager starts empty, so the entries it ends up with can come only from the backup.
  TMRUManager n;
  n.SetBackupPath(m.BackupPath());
  ASSERT_TRUE(n.LoadFromFile(main));
  EXPECT_EQ(Entries(n), Entries(m));
  EXPECT_EQ(ReadAll(main), good);  // restored from the copy

  // A main file with the wrong root name counts as damaged too.
  IMementoPtr wrong = CreateXMLMemento(QStringLiteral("MRU_ROOT"));
  // This file is well-formed XML, so a parse error alone cannot be what triggers the fallback.
  ASSERT_TRUE(AsPersistable(wrong)->SaveToFile(main, 1, false));
  ASSERT_TRUE(n.LoadFromFile(main));
  EXPECT_EQ(ReadAll(main), good);

  // Both damaged: false and an empty list.
  ASSERT_TRUE(WriteBytes(main, "junk"));
  ASSERT_TRUE(WriteBytes(backup, "junk"));
  // n still holds two entries from the load before, so the zero count shows that a failed load
  // clears them.
  EXPECT_FALSE(n.LoadFromFile(main));
  EXPECT_EQ(n.Count(), 0);
}

TEST(MRU, FailedSaveKeepsFileAndBackup) {
  QTemporaryDir dir;
  QDir(dir.path()).mkdir(QStringLiteral("backup"));
  const QString main = dir.filePath(QStringLiteral("mru.xml"));
  TMRUManager m;
  m.SetBackupPath(dir.filePath(QStringLiteral("backup")));
  m.Push(QStringLiteral("a"));
  ASSERT_TRUE(m.SaveToFile(main));
  const QByteArray before = ReadAll(main);
  // The capacity must rise first, or only the last eight paths would be kept. At 36 or more
  // characters each, 200 paths take over 7000 bytes, well past the limit of 1024.
  m.SetMaxItems(200);
  for (int i = 0; i < 200; ++i) m.Push(QStringLiteral("/a/long/path/to/a/program/file-%1.ngc").arg(i));
  const bool saved = WithFileSizeLimit(1024, [&] { return m.SaveToFile(main); });
  EXPECT_FALSE(saved);
  // The old bytes must still be there in both places, so a save may not touch the main file or the
  // copy until the new content is completely written.
  EXPECT_EQ(ReadAll(main), before);
  EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("backup/mru.xml"))), before);
}

TEST(MRU, ValidateItemsAndBareObject) {
  QTemporaryDir dir;
  const QString exists = dir.filePath(QStringLiteral("a.ngc"));
  ASSERT_TRUE(WriteBytes(exists, "G0"));
  TMRUManager m;
  // The missing files end up on both sides of the existing one, so removal is checked at the front
  // and at the end of the list.
  m.Push(dir.filePath(QStringLiteral("gone1.ngc")));
  m.Push(exists);
  m.Push(dir.filePath(QStringLiteral("gone2.ngc")));
  m.ValidateItems();
  EXPECT_EQ(Entries(m), QStringList({exists}));

  struct IThing {
    virtual ~IThing() = default;
  };
  // The interface is the second base, so the query has to return the pointer adjusted to that
  // base, not simply the address of the object.
  struct TThing : TBareObject, IThing {};
  TThing t;
  IThing* i = nullptr;
  EXPECT_EQ(t.QueryInterface(i), S_OK);
  EXPECT_EQ(i, static_cast<IThing*>(&t));
  struct TPlain : TBareObject {};
  TPlain p;
  struct IOther {
    virtual ~IOther() = default;
  };
  // Starting from a non-null value proves that a failed query sets the pointer to null itself.
  IOther* o = reinterpret_cast<IOther*>(1);
  EXPECT_EQ(p.QueryInterface(o), E_NOINTERFACE);
  EXPECT_EQ(o, nullptr);
  // Both calls return -1 in place of a count: the object lives on the stack and ends with its
  // scope, whatever references were taken.
  EXPECT_EQ(p._AddRef(), -1);
  EXPECT_EQ(p._Release(), -1);
}

TEST(Messages, ValuesSectionsAndFileFormat) {
  TMessagesManager m;
  // Language and key are looked up without regard to case, and the language counts only up to the
  // underscore: de_DE and de both reach section DE.
  m.SetValue(QStringLiteral("de_DE"), QStringLiteral("AnalogInput1"), QStringLiteral("Druck"));
  EXPECT_EQ(m.GetValue(QStringLiteral("de"), QStringLiteral("analoginput1")), QStringLiteral("Druck"));
  EXPECT_EQ(m.GetValue(QStringLiteral("it_IT"), QStringLiteral("AnalogInput1")), QString());
  m.SetValue(QStringLiteral("it"), QStringLiteral("Zeta"), QStringLiteral(" a "));
  m.SetValue(QStringLiteral("it"), QStringLiteral("Alpha"), QStringLiteral("\u00e0 b"));
  m.SetValue(QStringLiteral("it"), QStringLiteral("beta"), QStringLiteral("x"));
  EXPECT_EQ(m.GetValue(QStringLiteral("IT"), QStringLiteral("Zeta")), QStringLiteral(" a "));
  m.SetValue(QStringLiteral("en"), QStringLiteral("Gone"), QStringLiteral("y"));
  m.SetValue(QStringLiteral("en"), QStringLiteral("Gone"), QStringLiteral("   "));  // deletes; EN is left empty

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("velmoracnc1.ini"));
  ASSERT_TRUE(m.SaveToFile(path));
  // The file is UTF-8 with a byte order mark. Keys are sorted ignoring case, so Alpha, beta, Zeta
  // although Zeta was set first. The spaces around " a " are kept, and the emptied EN section is
  // not written.
  EXPECT_EQ(ReadAll(path), QByteArray("\xEF\xBB\xBF[DE]\r\nAnalogInput1=Druck\r\n[IT]\r\nAlpha=\xC3\xA0 b\r\n"
                                      "beta=x\r\nZeta= a \r\n"));
  TMessagesManager back;
  ASSERT_TRUE(back.LoadFromFile(path));
  EXPECT_TRUE(back.IsEqualTo(m));
  auto copy = back.Clone();
  // The clone has values of its own; changing it must leave the source as it was.
  copy->SetValue(QStringLiteral("it"), QStringLiteral("beta"), QStringLiteral("changed"));
  EXPECT_FALSE(copy->IsEqualTo(back));
}

TEST(Messages, EncodingsAndBackupCopy) {
  QTemporaryDir dir;
  const QString ansi = dir.filePath(QStringLiteral("ansi.ini"));
  // There is no byte order mark, and 0xEA followed by "t" is not valid UTF-8, so the text is read
  // as Windows-1252, where 0xEA is ê and 0x80 is the euro sign.
  ASSERT_TRUE(WriteBytes(ansi, "[FR]\r\nCustomInputAlarm01=Arr\xEAt d'urgence \x80\r\n"));
  TMessagesManager m;
  ASSERT_TRUE(m.LoadFromFile(ansi));
  EXPECT_EQ(m.GetValue(QStringLiteral("fr"), QStringLiteral("CustomInputAlarm01")),
            QStringLiteral("Arr\u00eat d'urgence \u20ac"));
  const QString utf16 = dir.filePath(QStringLiteral("u16.ini"));
  // The length is given because the text contains zero bytes: 2 bytes of mark plus 8 characters of
  // 2 bytes make 18. The line end is a bare LF and the last line has none.
  ASSERT_TRUE(WriteBytes(utf16, QByteArray("\xFF\xFE[\0E\0S\0]\0\n\0K\0=\0\xF1\0", 18)));
  ASSERT_TRUE(m.LoadFromFile(utf16));
  EXPECT_EQ(m.GetValue(QStringLiteral("es"), QStringLiteral("k")), QStringLiteral("\u00f1"));

  QDir(dir.path()).mkdir(QStringLiteral("backup"));
  TMessagesManager withCopy;
  withCopy.SetBackupPath(dir.filePath(QStringLiteral("backup/")));
  withCopy.SetValue(QStringLiteral("en"), QStringLiteral("AnalogInput2"), QStringLiteral("Flow"));
  const QString main = dir.filePath(QStringLiteral("velmoracnc1.ini"));
  ASSERT_TRUE(withCopy.SaveToFile(main));
  ASSERT_TRUE(QFile::remove(main));
  TMessagesManager loaded;
  loaded.SetBackupPath(withCopy.BackupPath());
  ASSERT_TRUE(loaded.LoadFromFile(main));  // the copy loads and recreates the main file
  EXPECT_EQ(loaded.GetValue(QStringLiteral("en"), QStringLiteral("AnalogInput2")), QStringLiteral("Flow"));
  EXPECT_TRUE(QFileInfo::exists(main));
  TMessagesManager none;
  EXPECT_FALSE(none.LoadFromFile(dir.filePath(QStringLiteral("missing.ini"))));
  EXPECT_TRUE(none.Lines().isEmpty());
}
