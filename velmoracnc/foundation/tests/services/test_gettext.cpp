// Catalogue reader, installation of updated catalogues, language list, translation and re-translation.
#include "ServicesTestSupport.h"

#include "vxGNUGetTextUtils.h"
#include "vxMoFile.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

QByteArray Catalogue(const char* Name) { return ReadAll(TestCataloguesDir() + "/" + Name); }

// Overwrites the four bytes at Offset in the chosen byte order. Nothing checks the range, so
// Offset + 4 must not exceed the size. Data.data() detaches a shared QByteArray first, so patching
// a copy leaves the array it was copied from unchanged.
void PutWord(QByteArray& Data, int Offset, uint32_t Value, bool BigEndian) {
  char* p = Data.data() + Offset;
  if (BigEndian)
    qToBigEndian(Value, p);
  else
    qToLittleEndian(Value, p);
}

// A caption holder as windows have them: translated texts and the operator's data side by side.
class TCaptionHolder : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText)
  Q_PROPERTY(QString toolTip READ toolTip WRITE setToolTip)
  Q_PROPERTY(QString data READ data WRITE setData)
 public:
  using QObject::QObject;
  QString text() const { return FText; }
  void setText(const QString& V) { FText = V; }
  QString toolTip() const { return FToolTip; }
  void setToolTip(const QString& V) { FToolTip = V; }
  QString data() const { return FData; }
  void setData(const QString& V) { FData = V; }

 private:
  QString FText, FToolTip, FData;
};

// Points the program's translation instance at a folder of test catalogues and restores it afterwards.
class TranslationTest : public ::testing::Test {
 protected:
  // The old folder and locale are saved before anything can fail: googletest runs TearDown even
  // after a fatal failure here, and it would otherwise restore empty names. The German catalogue
  // goes under de_DE and the Italian one under plain "it", which lets the tests cover both an
  // exact locale match and a fallback to the bare language.
  void SetUp() override {
    FOldFolder = DefaultInstance().DomainDirectory();
    FOldLocale = DefaultInstance().GetCurrentLocaleName();
    ASSERT_TRUE(WriteBytes(FDir.filePath("it/LC_MESSAGES/default.mo"), Catalogue("it.mo")));
    ASSERT_TRUE(WriteBytes(FDir.filePath("de_DE/LC_MESSAGES/default.mo"), Catalogue("de.mo")));
    DefaultInstance().SetDomainDirectory(FDir.path());
  }
  // The folder goes back before the language, so that the old language is selected with its own
  // folder in place. Both steps run before FDir is destroyed and its files are deleted.
  void TearDown() override {
    DefaultInstance().SetDomainDirectory(FOldFolder);
    DefaultInstance().UseLanguage(FOldLocale);
  }

  QTemporaryDir FDir;
  QString FOldFolder;
  QString FOldLocale;
};

}  // namespace

TEST(MoCatalogue, ReadsBothByteOrders) {
  // Starts with a wrong value on purpose: the check for None below then proves that a successful
  // read resets the error.
  TMoError error = TMoError::BadMagic;
  const auto it = TMoCatalogue::FromBytes(Catalogue("it.mo"), &error);
  ASSERT_TRUE(it) << MoErrorText(error).toStdString();
  EXPECT_EQ(error, TMoError::None);
  EXPECT_FALSE(it->IsBigEndian());
  EXPECT_EQ(it->Translate("Show Details"), "Mostra dettagli");
  EXPECT_EQ(it->Translate("Velocity"), QString::fromUtf8("Velocità"));
  EXPECT_EQ(it->Translate("Untranslated here"), "Untranslated here");  // empty translation keeps the English text
  EXPECT_EQ(it->Translate("one file"), "un file");
  EXPECT_EQ(it->Translate("not in the catalogue"), "not in the catalogue");

  // Same reader, opposite byte order, and without the optional error argument.
  const auto de = TMoCatalogue::FromBytes(Catalogue("de.mo"));
  ASSERT_TRUE(de);
  EXPECT_TRUE(de->IsBigEndian());
  EXPECT_EQ(de->Translate("Show Details"), "Details anzeigen");

  const auto header = ReadMoHeaderFromBytes(Catalogue("de.mo"));
  ASSERT_TRUE(header);
  // The header fields are asked for by upper-case names.
  EXPECT_EQ(header->value("LANGUAGE"), "de_DE");
  EXPECT_EQ(header->value("LANGUAGE-TEAM"), "Deutsches Team");
}

TEST(MoCatalogue, RefusesDamagedCatalogues) {
  const QByteArray good = Catalogue("it.mo");
  // Keeps the fixed header offsets used below, up to the word at 16, inside the data.
  ASSERT_GT(good.size(), 100);
  // Offsets 8 and 12 of an MO header hold the number of strings and the start of the table of
  // original strings. Reading them as little-endian is right only because it.mo is stored that
  // way.
  const uint32_t count = qFromLittleEndian<uint32_t>(good.constData() + 8);
  const uint32_t idTable = qFromLittleEndian<uint32_t>(good.constData() + 12);

  QByteArray badMagic = good;
  PutWord(badMagic, 0, 0x12345678u, false);
  // The word at 16 places the translation table. Starting four bytes before the end, it has no
  // room for even one entry of eight bytes.
  QByteArray tablePastEnd = good;
  PutWord(tablePastEnd, 16, static_cast<uint32_t>(good.size()) - 4, false);
  // At eight bytes an entry, 0x20000000 entries take 0x100000000 bytes, which is 0 in 32-bit
  // arithmetic. A size check done in 32 bits would let this count through.
  QByteArray hugeCount = good;
  PutWord(hugeCount, 8, 0x20000000u, false);
  // A table entry is a length word followed by an offset word, so the last entry's offset lies at
  // idTable + 8 * (count - 1) + 4. Set to the file size, it makes that string begin just past the
  // last byte.
  QByteArray stringPastEnd = good;
  PutWord(stringPastEnd, static_cast<int>(idTable + 8 * (count - 1) + 4), static_cast<uint32_t>(good.size()), false);
  // The upper 16 bits of the revision word are the major revision, so this file claims major
  // revision 2.
  QByteArray badRevision = good;
  PutWord(badRevision, 4, 0x00020000u, false);

  struct TCase {
    const char* Name;
    QByteArray Data;
    TMoError Expected;
  };
  // An MO header has seven words, 28 bytes, so 27 is the longest input that is still too short.
  // Half a file still holds its header and tables but not all its strings, hence BadString and not
  // BadTables.
  const TCase cases[] = {
      {"20 bytes", good.left(20), TMoError::TooShort},
      {"27 bytes", good.left(27), TMoError::TooShort},
      {"wrong magic", badMagic, TMoError::BadMagic},
      {"translation table past the end", tablePastEnd, TMoError::BadTables},
      {"entry count past the end", hugeCount, TMoError::BadTables},
      {"string past the end", stringPastEnd, TMoError::BadString},
      {"cut in half", good.left(good.size() / 2), TMoError::BadString},
      {"unknown revision", badRevision, TMoError::BadRevision},
  };
  for (const TCase& c : cases) {
    TMoError error = TMoError::None;
    EXPECT_FALSE(TMoCatalogue::FromBytes(c.Data, &error)) << c.Name;
    EXPECT_EQ(error, c.Expected) << c.Name;
  }
  // The header reader has to refuse damaged input by itself, as it is called without building a
  // catalogue first.
  EXPECT_FALSE(ReadMoHeaderFromBytes(good.left(20)));
  EXPECT_FALSE(ReadMoHeaderFromBytes(badMagic));
  EXPECT_FALSE(ReadMoHeaderFromBytes(tablePastEnd));
  TMoError error = TMoError::None;
  EXPECT_FALSE(TMoCatalogue::FromFile("/nonexistent/default.mo", &error));
  EXPECT_EQ(error, TMoError::Unreadable);
}

// A FIFO nobody writes or a link to /dev/zero in a catalogue's place is refused at once, named with its kind.
TEST(MoCatalogue, FilesThatAreNoRegularFilesAreRefusedWithTheirName) {
  QTemporaryDir dir;
  const TNonRegularFiles files(dir.path(), QStringLiteral(".mo"));
  ASSERT_TRUE(files.Made);
  for (const auto& [name, kind] : files.Cases()) {
    // A fresh capture for each kind, so that a line logged for an earlier file cannot satisfy this
    // check.
    TLogCapture log;
    TMoError error = TMoError::None;
    EXPECT_FALSE(TMoCatalogue::FromFile(name, &error)) << kind;
    EXPECT_EQ(error, TMoError::Unreadable) << kind;
    EXPECT_FALSE(ReadMoHeader(name)) << kind;
    EXPECT_TRUE(log.HasLineWith({name, QStringLiteral("not read: not a regular file but %1").arg(kind)})) << log.Dump();
  }
  EXPECT_FALSE(files.Fifo.ReleasedByWatchdog);
}

// Covers the three cases: a _NEW file with no catalogue beside it, one that replaces an existing
// catalogue, and a folder without an update. Installing also has to make the _NEW file disappear.
TEST(MoCatalogue, UpdatedCataloguesAreInstalledAtStart) {
  QTemporaryDir dir;
  const QString itNew = dir.filePath("it/LC_MESSAGES/default.mo_NEW");
  const QString deOld = dir.filePath("de/LC_MESSAGES/default.mo");
  ASSERT_TRUE(WriteBytes(itNew, Catalogue("it.mo")));  // no catalogue yet
  ASSERT_TRUE(WriteBytes(deOld, "old"));               // an older one is replaced
  ASSERT_TRUE(WriteBytes(deOld + "_NEW", Catalogue("de.mo")));
  ASSERT_TRUE(WriteBytes(dir.filePath("fr/LC_MESSAGES/default.mo"), "kept"));

  ApplyUpdatedTranslations(dir.path());

  EXPECT_EQ(ReadAll(dir.filePath("it/LC_MESSAGES/default.mo")), Catalogue("it.mo"));
  EXPECT_FALSE(QFile::exists(itNew));
  EXPECT_EQ(ReadAll(deOld), Catalogue("de.mo"));
  EXPECT_FALSE(QFile::exists(deOld + "_NEW"));
  EXPECT_EQ(ReadAll(dir.filePath("fr/LC_MESSAGES/default.mo")), "kept");
}

TEST_F(TranslationTest, LanguageListFromCatalogueHeaders) {
  // Two unreadable catalogues, one cut short and one with a wrong magic number. Their folders must
  // be left out without spoiling the list, which therefore has two entries and not four.
  ASSERT_TRUE(WriteBytes(FDir.filePath("xx/LC_MESSAGES/default.mo"), Catalogue("it.mo").left(20)));
  QByteArray badMagic = Catalogue("it.mo");
  PutWord(badMagic, 0, 0x12345678u, false);
  ASSERT_TRUE(WriteBytes(FDir.filePath("yy/LC_MESSAGES/default.mo"), badMagic));

  DefaultInstance().UseLanguage("it");
  TGNURetranslateManager manager;
  ASSERT_TRUE(manager.UpdateLocaleInfos(FDir.path()));
  const TGNULocaleInfos& infos = manager.LocaleInfos();
  // Fatal on a mismatch, because the lines below index the list.
  ASSERT_EQ(infos.List.size(), 2);
  EXPECT_EQ(infos.List[0].LocaleName, "de_DE");
  EXPECT_EQ(infos.List[0].Description, "German");  // from its first two characters
  EXPECT_EQ(infos.List[1].LocaleName, "it");
  EXPECT_EQ(infos.List[1].Description, "Italian");
  EXPECT_EQ(infos.List[1].TranslationOwner, "Squadra italiana");
  EXPECT_EQ(infos.List[1].TranslationRevisor, "Revisore <revisore@example.org>");
  EXPECT_EQ(infos.List[1].TranslationVersion, "VelmoraCNC 1.0");
  EXPECT_EQ(infos.List[1].TranslationDate, "2026-01-10 10:00+0100");
  EXPECT_EQ(infos.List[1].TranslationProgram, "msgfmt");
  // The fields outside the list describe the language in use, here the one selected before the
  // update.
  EXPECT_EQ(infos.LocaleName, "it");
  EXPECT_EQ(infos.Description, "Italian");
  EXPECT_TRUE(manager.IsLanguageAvailable("it"));
  // Locale names are matched case-sensitively.
  EXPECT_FALSE(manager.IsLanguageAvailable("IT"));

  // A folder without catalogues keeps the list as it was.
  QTemporaryDir empty;
  DefaultInstance().SetDomainDirectory(empty.path());
  EXPECT_FALSE(manager.UpdateLocaleInfos(empty.path()));
  EXPECT_EQ(manager.LocaleInfos().List.size(), 2);
}

TEST_F(TranslationTest, OtherThreadsReadTheLocaleRecordAsAWholeCopy) {
  DefaultInstance().UseLanguage("it");
  TGNURetranslateManager manager;
  // Even before the first update there is a record to read, with an empty list, so a reader gets
  // no null pointer.
  const std::shared_ptr<const TGNULocaleInfos> before = manager.LocaleInfosSnapshot();
  ASSERT_TRUE(before);
  EXPECT_TRUE(before->List.isEmpty());
  ASSERT_TRUE(manager.UpdateLocaleInfos(FDir.path()));
  const std::shared_ptr<const TGNULocaleInfos> built = manager.LocaleInfosSnapshot();
  EXPECT_EQ(built->List.size(), 2);
  EXPECT_EQ(built->LocaleName, "it");
  EXPECT_TRUE(before->List.isEmpty());  // a copy once handed out never changes

  // A language change is published too: the record names the language in use.
  manager.ChangeCurrentLanguage("de_DE");
  const std::shared_ptr<const TGNULocaleInfos> changed = manager.LocaleInfosSnapshot();
  EXPECT_EQ(changed->LocaleName, "de_DE");
  EXPECT_EQ(changed->Description, "German");
  EXPECT_EQ(changed->List.size(), 2);
  EXPECT_EQ(manager.LocaleInfos().LocaleName, "de_DE");
  // The earlier snapshot still says "it" while the manager already says "de_DE": a change
  // publishes a new record and leaves those already held alone.
  EXPECT_EQ(built->LocaleName, "it");
}

TEST_F(TranslationTest, SwitchingLanguageRetranslatesRegisteredWindows) {
  DefaultInstance().UseLanguage("C");
  TCaptionHolder window;
  window.setText("Show Details");
  window.setData("Show Details");  // not a caption: never translated
  // Owned and deleted by window. It is never registered itself, so its texts change only if the
  // manager walks down from the registered parent.
  auto* child = new TCaptionHolder(&window);
  child->setToolTip("Velocity");
  int notified = 0;
  TGNURetranslateManager manager;
  manager.Add(&window, [&](QObject* sender) {
    EXPECT_EQ(sender, nullptr);
    ++notified;
  });
  manager.Add(&window, TRetranslateEvent());  // no notification: not registered
  manager.Add(nullptr, [](QObject*) {});
  EXPECT_EQ(manager.Count(), 1);

  // This first pass runs in English, before any other language is shown, so the captions stay as
  // they are but the window is marked as translated.
  manager.Retranslate();
  EXPECT_EQ(notified, 1);
  EXPECT_TRUE(IsComponentTranslated(&window));
  EXPECT_EQ(window.text(), "Show Details");

  DefaultInstance().UseLanguage("it_IT");  // served by the "it" catalogue
  // The requested name is kept, although the texts come from the "it" folder.
  EXPECT_EQ(DefaultInstance().GetCurrentLocaleName(), "it_IT");
  EXPECT_EQ(_("Hide Details"), "Nascondi dettagli");
  manager.Retranslate();
  EXPECT_EQ(window.text(), "Mostra dettagli");
  EXPECT_EQ(child->toolTip(), QString::fromUtf8("Velocità"));
  EXPECT_EQ(window.data(), "Show Details");

  // A caption the program set in between is taken as the new English text.
  child->setText("Hide Details");
  DefaultInstance().UseLanguage("de_DE");
  manager.Retranslate();
  // The caption reads "Mostra dettagli" at this point, which is no key of the German catalogue.
  // The German text can be found only because the English original was remembered.
  EXPECT_EQ(window.text(), "Details anzeigen");
  EXPECT_EQ(child->toolTip(), "Geschwindigkeit");
  EXPECT_EQ(child->text(), "Hide Details");  // no German text for it
  DefaultInstance().UseLanguage("it");
  manager.Retranslate();
  // The fallback to English in the German pass has not lost the original, so Italian finds its
  // text again.
  EXPECT_EQ(child->text(), "Nascondi dettagli");
  // The search covers the children too: after four passes the whole window tree holds one marker,
  // not one for each pass or object.
  EXPECT_EQ(window.findChildren<QObject*>("GNUgettextMarker").size(), 1);
  // One notification for each of the four Retranslate calls; changing the language alone sends
  // none.
  EXPECT_EQ(notified, 4);

  manager.Remove(&window);
  EXPECT_EQ(manager.Count(), 0);
  EXPECT_EQ(GetLanguageName("it"), "Italian");
  // An unknown language code gives an empty name, not the code itself.
  EXPECT_EQ(GetLanguageName("zz"), "");
}

#include "test_gettext.moc"
