// The software update: sources from update.xml, the check thread, the wizard's flows, and the checks that keep an
// update whose control file or files do not verify from replacing anything. The update is served on loopback.
#include "UpdateTestSupport.h"
#include "vxTThreadWrapper.h"
#include "vxWebUpdateWizard.h"
#include "vxWebUpdateWizardView.h"
#include "vxXMLMemento.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <sys/mount.h>

#include <atomic>

using namespace updatetest;

namespace {

// Writes update.xml (scrambled when asked) with the attributes given.
void WriteUpdateFile(const QString& Folder, const std::map<QString, QString>& Attributes, bool Scrambled = false) {
  // Attributes come out in the map's name order. Values are inserted without escaping, so they
  // must not hold quotes, ampersands or angle brackets.
  QByteArray xml = "<?xml version=\"1.0\"?>\n<settings><update";
  for (const auto& [name, value] : Attributes) xml += " " + name.toUtf8() + "=\"" + value.toUtf8() + "\"";
  xml += "/></settings>\n";
  ASSERT_TRUE(WriteFile(QDir(Folder).filePath("update.xml"), Scrambled ? ScrambleBytes(xml) : xml));
}

// The flags keep their defaults: visible, optional and preselected. The tests tell this content
// from the "old program" they put in the program folder.
TUpdateFile AppFile(const QByteArray& Content = "new program\n") { return {"bin/velmoracnc", Content, "Application"}; }

}  // namespace

// Each case writes its own update.xml and checks the source that results. An unusable file, such
// as mode 2 without a password, leads to the built-in source and not to a disabled manager.
TEST(UpdateSources, UpdateFileRedirectsTheBuiltInSource) {
  const QString builtIn = UpdateBuiltInBaseAddress() + "/velmora.inf";
  EXPECT_TRUE(builtIn.contains("/v1.14/VelmoraCNC.64/velmora.inf"));
  struct {
    const char* Case;
    std::map<QString, QString> Attributes;
    bool Scrambled;
    TWebUpdateType Type;
    QString Address;
    QString FileAddress;  // of the control file
  } const cases[] = {
      {"mode 1: the source configured in code", {{"mode", "1"}}, false, wutyHTTP, builtIn, builtIn},
      {"mode 3, trailing backslash",
       {{"mode", "3"}, {"url", "http://h.example/x\\"}},
       false,
       wutyHTTP,
       "http://h.example/x/velmora.inf",
       "http://h.example/x/velmora.inf"},
      {"mode 3, scrambled file",
       {{"mode", "3"}, {"url", "http://h.example/y"}},
       true,
       wutyHTTP,
       "http://h.example/y/velmora.inf",
       "http://h.example/y/velmora.inf"},
      {"mode 2",
       {{"mode", "2"},
        {"host", "ftp.example/"},
        {"port", "2121"},
        {"user_id", "u"},
        {"password", "p"},
        {"ftp_dir", "\\\\folder"}},
       false,
       wutyFTP,
       "velmora.inf",
       "ftp://ftp.example:2121/folder/velmora.inf"},
      {"mode 0", {{"mode", "0"}}, false, wutyHTTP, builtIn, builtIn},
      {"mode 2 without its password",
       {{"mode", "2"}, {"host", "h"}, {"port", "21"}, {"user_id", "u"}, {"ftp_dir", "d"}},
       false,
       wutyHTTP,
       builtIn,
       builtIn},
      {"mode 3 without its address", {{"mode", "3"}}, false, wutyHTTP, builtIn, builtIn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // A new folder per case, so no settings carry over from the one before.
    QTemporaryDir folder;
    WriteUpdateFile(folder.path(), c.Attributes, c.Scrambled);
    const std::unique_ptr<TUpdateManager> m = CreateUpdateManager(folder.path());
    EXPECT_TRUE(m->Enabled());
    EXPECT_EQ(m->Engine().Type(), c.Type);
    EXPECT_EQ(m->Engine().Address(), c.Address);
    EXPECT_EQ(m->Engine().FileAddress("velmora.inf"), c.FileAddress);
    EXPECT_EQ(m->FileINF(), "velmora.inf");  // never from the file
  }
  // The FTP directory: no leading backslash, exactly one at the end.
  QTemporaryDir folder;
  WriteUpdateFile(
      folder.path(),
      {{"mode", "2"}, {"host", "h"}, {"port", "21"}, {"user_id", "u"}, {"password", "p"}, {"ftp_dir", "\\folder\\\\"}});
  EXPECT_EQ(CreateUpdateManager(folder.path())->Path(), "folder\\");
  // No file at all: the built-in source; while configured, the setters and a second file change nothing.
  QTemporaryDir empty;
  const std::unique_ptr<TUpdateManager> m = CreateUpdateManager(empty.path());
  EXPECT_EQ(m->Engine().Address(), builtIn);
  m->SetURL("http://other.example");
  m->SetType(wutyFTP);
  EXPECT_EQ(m->URL(), UpdateBuiltInBaseAddress());
  EXPECT_EQ(m->Type(), wutyHTTP);
  WriteUpdateFile(empty.path(), {{"mode", "3"}, {"url", "http://h.example"}});
  // StartFromFile reports false for a manager that is already configured and leaves its source
  // alone, whereas StartForHTTP below replaces it.
  EXPECT_FALSE(m->StartFromFile(QDir(empty.path()).filePath("update.xml")));
  m->StartForHTTP("http://again.example", "velmora.inf");  // reconfigures
  EXPECT_EQ(m->Engine().Address(), "http://again.example/velmora.inf");
}

TEST(UpdateSources, VersionChecks) {
  TUpdateControlFile f;
  f.Version = "1.10.0";
  f.Date = QDate(2026, 6, 1);
  // The parts are compared as numbers: 10 is above 9, though as text "1.10.0" would sort before
  // "1.9.3".
  EXPECT_EQ(TWebUpdateEngine::CheckVersion(f, "1.9.3", QDate(2026, 1, 1)), uvc_NewerByVersion);
  // With a version present the date has no say: equal versions are not newer, even though the
  // control file's date is five months later.
  EXPECT_EQ(TWebUpdateEngine::CheckVersion(f, "1.10.0", QDate(2026, 1, 1)), uvc_NotNewer);
  EXPECT_EQ(TWebUpdateEngine::CheckVersion(f, "1.10.1", QDate(2026, 1, 1)), uvc_NotNewer);
  f.Version.clear();  // by date
  EXPECT_EQ(TWebUpdateEngine::CheckVersion(f, "1.0.0", QDate(2026, 1, 1)), uvc_NewerByDate);
  // The same day does not count as newer; the date has to be later.
  EXPECT_EQ(TWebUpdateEngine::CheckVersion(f, "1.0.0", QDate(2026, 6, 1)), uvc_NotNewer);
}

// Gives the tests below a suite name of their own; the fixture is unchanged.
class UpdateSource : public UpdateSourceFixture {};

// The check thread's waits counted instead of waited: 25 slices before the first query, the interval in slices between
// queries, none once a newer version is found; one thread for the same interval twice; off and on clears the flag.
TEST_F(UpdateSource, CheckThreadPollsAfterItsFirstWaitUntilItFindsANewerVersion) {
  // The same version as the one Manager() sets, so every query ends in "not newer" and polling
  // goes on.
  Publish({"1.0.0", "2026-01-01", "", "", "", {AppFile()}});
  StartServer();
  std::unique_ptr<TUpdateManager> m = Manager();
  // Counted up on the check thread and read on the test's thread, hence atomic.
  std::atomic<int> slices{0};
  // Runs on the check thread in place of the real wait. The result tells the thread whether to go
  // on, so it has to turn false once termination is asked for.
  m->SetSleep([&](TThreadWrapper& Thread, int Ms) {
    EXPECT_EQ(Ms, 200);
    ++slices;
    // A short real pause keeps the thread from spinning; the test still measures time in slices.
    QThread::msleep(2);
    return !Thread.Terminated();
  });
  m->CheckForUpdateTimed(1000);  // five slices between queries
  // Not newer: it keeps asking.
  ASSERT_TRUE(QTest::qWaitFor([&]() { return FileRequests("velmora.inf") >= 3; }, 10000));
  EXPECT_FALSE(m->HasUpdate());
  // Three queries need the first wait and two intervals: 25 + 2 * 5 = 35 slices. More may have
  // passed by the time the count is read, so this is a lower bound.
  EXPECT_GE(slices.load(), 25 + 2 * 5);
  m->CheckForUpdateTimed(1000);  // the same interval: nothing restarts
  m->CheckForUpdateTimed(0);
  // Taken once the timer is off, as the base for the count after the next start.
  const int asked = FileRequests("velmora.inf");
  EXPECT_EQ(m->CheckInterval(), 0u);

  // A newer version: found after the first wait, then no more queries.
  Publish({"1.2.0", "2026-12-01", "", "", "", {AppFile()}});
  // Starts the count anew, so the exact 25 expected below belongs to this run alone.
  slices = 0;
  m->CheckForUpdateTimed(1000);
  ASSERT_TRUE(QTest::qWaitFor([&]() { return m->HasUpdate(); }, 10000));
  // Exactly the first wait: the first query finds 1.2.0, and no interval follows it.
  EXPECT_EQ(slices.load(), 25);
  // At 2 ms a slice, 300 ms has room for up to 150 slices, or 30 intervals of five, so a thread
  // that still polled would show up in both counts below.
  QTest::qWait(300);
  EXPECT_EQ(FileRequests("velmora.inf"), asked + 1);
  EXPECT_EQ(slices.load(), 25);
  // Off and on again: the flag cleared, polling anew.
  m->CheckForUpdateTimed(0);
  EXPECT_FALSE(m->HasUpdate());
  m->CheckForUpdateTimed(1000);
  // The flag is still clear right after the restart, because 25 slices of at least 2 ms, 50 ms or
  // more, come before the first query.
  EXPECT_FALSE(m->HasUpdate());
  ASSERT_TRUE(QTest::qWaitFor([&]() { return m->HasUpdate(); }, 10000));
  // Stop: not configured, nothing polls.
  m->Stop();
  EXPECT_FALSE(m->Enabled() || m->HasUpdate());
  // Without a configured source the request is ignored, and the interval stays 0.
  m->CheckForUpdateTimed(1000);
  EXPECT_EQ(m->CheckInterval(), 0u);
}

TEST_F(UpdateSource, WizardWithoutANewerVersionOffersExit) {
  // Equal to the current version. An entry is published all the same, so the last check can show
  // that it was not fetched.
  Publish({"1.0.0", "2026-01-01", "Nothing new.", "", "", {AppFile()}});
  StartServer();
  std::unique_ptr<TUpdateManager> m = Manager();
  TWebUpdateWizardView view;
  view.SetWebUpdate(&m->Engine());
  EXPECT_EQ(view.Page(), 1);
  EXPECT_EQ(view.windowTitle(), " Check for Updates");
  view.StartButtonClick();
  EXPECT_EQ(view.Page(), 2);
  EXPECT_EQ(view.findChild<QLabel*>("VersionInfoLabel")->text(), "No new version available.");
  // One button serves both outcomes; its text tells which applies, "Exit" here and "Get update"
  // when there is something newer.
  auto* control = view.findChild<QPushButton*>("ControlButton");
  EXPECT_EQ(control->text(), "Exit");
  control->click();
  EXPECT_EQ(view.result(), QDialog::Rejected);
  EXPECT_EQ(FileRequests("velmoracnc"), 0);
}

// What's new in RTF (any case) goes to the rich view; with every entry hidden the download starts at once, the files
// are replaced and Restart starts the program again with its arguments.
TEST_F(UpdateSource, HiddenEntriesDownloadAtOnceAndRestartStartsTheProgramAgain) {
  // The mixed case in "\\rtF1" is deliberate: the choice of view must not depend on the case of
  // the RTF mark.
  TUpdate update{"1.1.0", "2026-12-01", "Faster homing.", "{\\rtF1 faster homing}", "", {AppFile()}};
  update.Files[0].Hidden = true;
  // The fourth value hides this entry too. A single visible entry would bring up the component
  // page in place of the direct download.
  update.Files.push_back({"share/readme.txt", "read me\n", "", true});
  Publish(update);
  StartServer();
  // An existing file shows replacement, while share/readme.txt, absent before, shows that new
  // files and folders are created.
  ASSERT_TRUE(WriteFile(QDir(Program).filePath("bin/velmoracnc"), "old program\n"));
  const QString marker = Dir.filePath("restarted");
  const QString stub = Dir.filePath("stub.sh");
  // The stub stands for the restarted program: it writes its arguments to the marker file, where
  // the test can read them.
  ASSERT_TRUE(WriteFile(stub, QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(marker).toUtf8()));
  // WriteFile does not set the execute bit, and without it the stub could not be started.
  QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  std::unique_ptr<TUpdateManager> m = Manager();
  m->Engine().SetProgram(stub, {"/machine=Mill", "/dt"});
  TWebUpdateWizardView view;
  view.SetWebUpdate(&m->Engine());
  int gates = 0;
  view.QueryWriteFilter = [&]() {
    ++gates;
    return TUWFFilterState{3, false, false};
  };
  view.StartButtonClick();
  const QString info = view.findChild<QLabel*>("VersionInfoLabel")->text();
  EXPECT_TRUE(info.startsWith("New version found :\nCurrent version : 1.0.0\nNew version : 1.1.0\n\nFaster homing."))
      << info.toStdString();
  view.findChild<QPushButton*>("ControlButton")->click();
  EXPECT_EQ(view.Page(), 3);
  // isHidden reports the widget's own state. The dialog is not shown in this test, so isVisible
  // would be false for both views.
  EXPECT_FALSE(view.findChild<QTextEdit*>("WhatsNewRichEdit")->isHidden());
  EXPECT_TRUE(view.findChild<QPlainTextEdit*>("WhatsNewMemo")->isHidden());
  view.findChild<QPushButton*>("NewButton")->click();
  // The write filter is asked once, when the what's new page is left, before the download.
  EXPECT_EQ(gates, 1);
  EXPECT_EQ(view.Page(), 7);
  EXPECT_EQ(ReadFile(QDir(Program).filePath("bin/velmoracnc")), "new program\n");
  EXPECT_EQ(ReadFile(QDir(Program).filePath("share/readme.txt")), "read me\n");
  // The .update folder inside the program folder must be gone once the files are in place.
  EXPECT_FALSE(QFileInfo::exists(QDir(Program).filePath(".update")));
  EXPECT_EQ(view.findChild<QPushButton*>("RestartButton")->text(), "Restart");
  view.findChild<QPushButton*>("RestartButton")->click();
  // The shell creates the marker when it opens the redirection, before echo writes to it, so
  // existence alone is not enough to wait for.
  ASSERT_TRUE(QTest::qWaitFor([&]() { return QFileInfo::exists(marker) && !ReadFile(marker).isEmpty(); }, 5000));
  // echo joins the arguments with one space and adds the newline, so this checks both their values
  // and their order.
  EXPECT_EQ(ReadFile(marker), "/machine=Mill /dt\n");
  EXPECT_EQ(Quits, 1);
}

// Over FTP, through the licence: refusing it closes the dialog; accepting it lists the entries, preselected ones
// checked, mandatory ones fixed; only the checked entries are fetched.
TEST_F(UpdateSource, LicenceAndComponentsOverFTP) {
  // Neither a description nor what's new is given, so the wizard goes from page 2 straight to the
  // licence on page 4.
  TUpdate update{"1.1.0", "2026-12-01", "", "", "Use it well.", {AppFile()}};
  update.Files[0].Mandatory = true;
  // The last value clears the preselection; this is the entry that must not be fetched.
  update.Files.push_back({"doc/manual.txt", "manual\n", "Manual", false, false, false});
  update.Files.push_back({"doc/notes.txt", "notes\n", "", false, false, true});
  Publish(update);
  StartServer();
  std::unique_ptr<TUpdateManager> m = Manager(true);
  // Refusal comes first, on the same manager, so the second round also shows that a refused dialog
  // leaves the engine fit for another one.
  for (const bool accept : {false, true}) {
    SCOPED_TRACE(accept);
    TWebUpdateWizardView view;
    view.SetWebUpdate(&m->Engine());
    int gates = 0;
    view.QueryWriteFilter = [&]() {
      ++gates;
      return TUWFFilterState{};
    };
    view.StartButtonClick();
    ASSERT_EQ(view.findChild<QPushButton*>("ControlButton")->text(), "Get update");
    view.findChild<QPushButton*>("ControlButton")->click();
    ASSERT_EQ(view.Page(), 4);
    EXPECT_EQ(gates, 0);  // no what's new: no write-filter query on this path
    auto* eula = view.findChild<QPushButton*>("EULAButton");
    // Neither answer is chosen at the start, and the button stays disabled until one is. The
    // choice then sets its text.
    EXPECT_FALSE(eula->isEnabled());
    view.findChild<QRadioButton*>(accept ? "RAccept" : "RNoAccept")->click();
    EXPECT_EQ(eula->text(), accept ? "Next" : "Exit");
    eula->click();
    if (!accept) {
      EXPECT_EQ(view.result(), QDialog::Rejected);
      continue;
    }
    ASSERT_EQ(view.Page(), 5);
    auto* list = view.findChild<QListWidget*>("CheckListBox1");
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    // Without the enabled flag the user cannot clear the check mark, so a mandatory entry stays
    // selected.
    EXPECT_FALSE(list->item(0)->flags() & Qt::ItemIsEnabled);  // mandatory
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(2)->text(), "");  // an empty description reads "Application" only after what's new
    view.findChild<QPushButton*>("FilesButton")->click();
    // The download runs within the click, so the last page is already showing when it returns.
    EXPECT_EQ(view.Page(), 7);
  }
  EXPECT_EQ(ReadFile(QDir(Program).filePath("bin/velmoracnc")), "new program\n");
  EXPECT_EQ(ReadFile(QDir(Program).filePath("doc/notes.txt")), "notes\n");
  EXPECT_FALSE(QFileInfo::exists(QDir(Program).filePath("doc/manual.txt")));
  // The unchecked entry was not even asked for, which is more than its absence from the program
  // folder shows.
  EXPECT_EQ(FileRequests("manual.txt"), 0);
}

// Nothing is replaced unless the control file verifies with the configured key and every file matches it.
TEST_F(UpdateSource, UpdatesThatDoNotVerifyReplaceNothing) {
  QByteArray otherKey;
  ASSERT_TRUE(MakeKey(Dir.filePath("other.pem"), otherKey));
  // The server can start before anything is published, as each case writes into the folder it
  // serves.
  StartServer();
  struct {
    const char* Case;
    // Sets up the source for one case: it publishes and then, where needed, damages what was
    // published.
    std::function<void()> Prepare;
    // True where the control file itself is refused, false where the fault is in a downloaded file
    // and shows up during the download.
    bool RefusedBeforeDownload;
    const char* Reason;  // shown by the wizard when refused before the download
  } const cases[] = {
      {"signed by another key",
       [&]() {
         // The signature is well formed and matches the file, but was made with a key the program
         // does not hold.
         Publish({"1.1.0", "2026-12-01", "", "", "", {AppFile()}}, Dir.filePath("other.pem"));
       },
       true, "does not verify"},
      {"control file changed after signing",
       [&]() {
         Publish({"1.1.0", "2026-12-01", "", "", "", {AppFile()}});
         const QString inf = QDir(Source).filePath("velmora.inf");
         // Same length and still valid JSON, so nothing but the signature can give the change
         // away.
         WriteFile(inf, ReadFile(inf).replace("1.1.0", "1.9.0"));
       },
       true, "does not verify"},
      {"no signature",
       [&]() {
         Publish({"1.1.0", "2026-12-01", "", "", "", {AppFile()}});
         QFile::remove(QDir(Source).filePath("velmora.inf.sig"));
       },
       true, "has no signature (velmora.inf.sig is not on the source)"},
      {"a file outside the program folder",
       [&]() {
         // The control file is properly signed here, so the path check has to refuse it. From
         // source/bin the two steps up lead to x.sh next to the source folder, which is still
         // inside the test's temporary folder.
         Publish({"1.1.0", "2026-12-01", "", "", "", {AppFile(), {"bin/../../x.sh", "#!/bin/sh\n", "Tool"}}});
       },
       true, "names a file outside the program folder: 'bin/../../x.sh'"},
      {"tampered file",
       [&]() {
         Publish({"1.1.0", "2026-12-01", "", "", "", {AppFile()}});
         // The size check passes, so the hash has to catch this one.
         WriteFile(QDir(Source).filePath("bin/velmoracnc"), "new Program\n");  // same size, other bytes
       },
       false, ""},
      {"truncated file",
       [&]() {
         // The first file is intact and the second is cut from 4096 to 1000 bytes. That the old
         // program stays shows that no file is put in place before all of them have passed.
         Publish({"1.1.0", "2026-12-01", "", "", "", {AppFile(), {"share/data.bin", QByteArray(4096, 'x'), "Data"}}});
         WriteFile(QDir(Source).filePath("share/data.bin"), QByteArray(1000, 'x'));
       },
       false, ""},
  };
  // In the second round the source is in order and the program holds a different key. This is
  // refused at the control file, so the cases that fail during the download are left out.
  for (const bool wrongKey : {false, true}) {
    for (const auto& c : cases) {
      if (wrongKey && !c.RefusedBeforeDownload) continue;
      SCOPED_TRACE(wrongKey ? "the program's key differs" : c.Case);
      if (wrongKey)
        Publish({"1.1.0", "2026-12-01", "", "", "", {AppFile()}});
      else
        c.Prepare();
      // Written anew for each case, so the check at the end does not lean on the case before.
      ASSERT_TRUE(WriteFile(QDir(Program).filePath("bin/velmoracnc"), "old program\n"));
      // Declared before the view and so destroyed after it, which keeps error boxes recorded for
      // the view's whole life.
      RecordingBoxes boxes;
      std::unique_ptr<TUpdateManager> m = Manager();
      if (wrongKey) m->Engine().SetPublicKey(otherKey);
      TWebUpdateWizardView view;
      view.SetWebUpdate(&m->Engine());
      view.QueryWriteFilter = []() { return TUWFFilterState{3, false, false}; };
      view.StartButtonClick();
      auto* control = view.findChild<QPushButton*>("ControlButton");
      // The refusal appears on the wizard's own page with its reason, and the button offers
      // nothing but Exit.
      if (c.RefusedBeforeDownload || wrongKey) {
        EXPECT_EQ(control->text(), "Exit");
        const QString text = view.findChild<QLabel*>("VersionInfoLabel")->text();
        EXPECT_TRUE(text.startsWith("The update is refused:\n")) << text.toStdString();
        EXPECT_TRUE(text.contains(wrongKey ? "does not verify" : c.Reason)) << text.toStdString();
      } else {
        // With no what's new and no licence this leads to the component page, where the next click
        // starts the download.
        control->click();
        view.findChild<QPushButton*>("FilesButton")->click();
        ASSERT_EQ(boxes.Errors.size(), 1u);
        EXPECT_EQ(boxes.Errors[0].Content, "Failed to download updates or procedure aborted by user !");
        // The detail text must be there; its wording is left open.
        EXPECT_FALSE(boxes.Errors[0].ExpandedText.isEmpty());
        EXPECT_EQ(view.result(), QDialog::Rejected);
      }
      // These hold for both kinds of refusal: the old program is intact, no new file or work
      // folder is left behind, and no restart is pending.
      EXPECT_EQ(ReadFile(QDir(Program).filePath("bin/velmoracnc")), "old program\n");
      EXPECT_FALSE(QFileInfo::exists(QDir(Program).filePath("share/data.bin")));
      EXPECT_FALSE(QFileInfo::exists(QDir(Program).filePath(".update")));
      EXPECT_FALSE(m->Engine().NeedsRestart());
    }
  }
  // Without a configured key nothing verifies.
  Publish({"1.1.0", "2026-12-01", "", "", "", {AppFile()}});
  std::unique_ptr<TUpdateManager> m = Manager();
  // Clears the key that Manager() has set; the source itself is properly signed.
  m->Engine().SetPublicKey({});
  // Called directly, the engine reports the refusal as an exception; the wizard turned the same
  // condition into text above.
  EXPECT_THROW(m->Engine().NewVersionAvailable(), std::runtime_error);
}

// The check thread and the engine's own threaded update work on their own: the wizard's progress and cancel handlers
// (its windows are the main thread's) are never called from them, also while the wizard is open.
TEST_F(UpdateSource, BackgroundThreadsNeverCallTheWizardsHandlers) {
  Publish({"1.1.0", "2026-12-01", "", "", "", {AppFile()}});
  StartServer();
  ASSERT_TRUE(WriteFile(QDir(Program).filePath("bin/velmoracnc"), "old program\n"));
  std::unique_ptr<TUpdateManager> m = Manager();
  // Shortens every slice to 1 ms, so the 25 of the first wait pass quickly.
  m->SetSleep([](TThreadWrapper& Thread, int) {
    QThread::msleep(1);
    return !Thread.Terminated();
  });
  TWebUpdateWizardView view;
  view.SetWebUpdate(&m->Engine());
  // Would be counted up on a background thread, hence atomic.
  std::atomic<int> elsewhere{0};
  TWebUpdateEngine& e = m->Engine();
  // SetWebUpdate has installed the wizard's handlers by now; wrapping them earlier would have them
  // overwrite the wrapper. The capture keeps the wizard's own handler for calls on the main
  // thread.
  e.OnFileProgress = [&, wizard = e.OnFileProgress](const QString& F, int64_t P, int64_t S, int64_t C, int64_t T) {
    // A call from another thread is counted and not passed on, so a failure shows as a number and
    // not as a crash in the widgets. The cast to void allows counting and returning in one
    // statement.
    if (QThread::currentThread() != qApp->thread()) return void(++elsewhere);
    wizard(F, P, S, C, T);
  };
  e.OnProgressCancel = [&, wizard = e.OnProgressCancel]() {
    if (QThread::currentThread() != qApp->thread()) return bool(++elsewhere);
    return wizard();
  };
  m->CheckForUpdateTimed(1000);
  ASSERT_TRUE(QTest::qWaitFor([&]() { return m->HasUpdate(); }, 10000));
  // Without the dialog the update runs on a thread of the engine's, so its result is awaited
  // through the content of the replaced file.
  m->CheckForUpdate(false);
  ASSERT_TRUE(
      QTest::qWaitFor([&]() { return ReadFile(QDir(Program).filePath("bin/velmoracnc")) == "new program\n"; }, 10000));
  EXPECT_EQ(elsewhere.load(), 0);
}

// A protected program folder: the message, nothing downloaded. The fake gate always runs; a read-only tmpfs is used
// where the test may mount one.
TEST_F(UpdateSource, AProtectedProgramFolderRefusesTheUpdate) {
  // The what's new text matters here: the write filter is asked when that page is left.
  Publish({"1.1.0", "2026-12-01", "", "Notes.", "", {AppFile()}});
  StartServer();
  std::unique_ptr<TUpdateManager> m = Manager();
  // Runs the wizard up to the write filter query and returns whether the expected message came up.
  // An empty Gate leaves the view's default query in place.
  auto refused = [&](const std::function<TUWFFilterState()>& Gate) {
    RecordingBoxes boxes;
    TWebUpdateWizardView view;
    view.SetWebUpdate(&m->Engine());
    if (Gate) view.QueryWriteFilter = Gate;
    view.StartButtonClick();
    view.findChild<QPushButton*>("ControlButton")->click();
    view.findChild<QPushButton*>("NewButton")->click();
    EXPECT_EQ(view.result(), QDialog::Rejected);
    EXPECT_EQ(boxes.Errors.size(), 1u);
    // The expectation above does not stop the lambda, so the empty check guards the access to the
    // first entry.
    return !boxes.Errors.empty() &&
           boxes.Errors[0].Content.startsWith("A program update is available but not applicable");
  };
  EXPECT_TRUE(refused([]() { return TUWFFilterState{1, true, true}; }));
  EXPECT_TRUE(refused([]() { return TUWFFilterState{2, true, false}; }));  // the check itself denied
  EXPECT_EQ(FileRequests("velmoracnc"), 0);
  // An ordinary writable folder gives 3, the status the other tests use in their fake answers to
  // let the update through.
  EXPECT_EQ(QueryUWFFilterState(Program).Status, 3);

  const QString readOnly = Dir.filePath("read-only");
  QDir().mkpath(readOnly);
  // Mounting needs privileges that a plain test run often lacks. By this point the fake answers
  // have been checked, so skipping loses just the real query.
  if (mount("tmpfs", QFile::encodeName(readOnly).constData(), "tmpfs", MS_RDONLY, nullptr) != 0)
    GTEST_SKIP() << "a read-only tmpfs cannot be mounted here (" << strerror(errno) << "); the fake gate was checked";
  // Unmounts at every way out of the test, and before the fixture removes the temporary folder
  // that holds the mount point.
  struct TUnmount {
    QString Folder;
    ~TUnmount() { umount(QFile::encodeName(Folder).constData()); }
  } unmount{readOnly};
  const TUWFFilterState state = QueryUWFFilterState(readOnly);
  EXPECT_TRUE(state.CurrentEnabled);
  EXPECT_EQ(state.Status, 1);
  m->Engine().SetProgramFolder(readOnly);
  // No fake this time: the view's default query has to find the read-only folder by itself.
  EXPECT_TRUE(refused({}));
  EXPECT_EQ(FileRequests("velmoracnc"), 0);
}

// The component runs the dialog modally and puts the engine's progress handlers back.
TEST_F(UpdateSource, WizardComponentRunsTheDialogAndRestoresTheEngineHandlers) {
  // A wizard with no engine set must throw and not open an empty dialog.
  TWebUpdateWizard none;
  EXPECT_THROW(none.Execute(false), std::logic_error);
  // No server is started: the dialog is opened and closed without a query, so the address with
  // port 0 is not used.
  std::unique_ptr<TUpdateManager> m = Manager();
  int progressCalls = 0;
  // Installed before the wizard runs, to recognise it again afterwards.
  m->Engine().OnFileProgress = [&](const QString&, int64_t, int64_t, int64_t, int64_t) { ++progressCalls; };
  bool seen = false;
  // CheckForUpdate(true) blocks until the dialog closes, so the checks are queued beforehand and
  // run inside the dialog's own event loop.
  QTimer::singleShot(50, [&]() {
    TWebUpdateWizardView* view = m->Wizard().View();
    seen = view && view->isVisible() && view->Page() == 1;
    // While the dialog is open the program folder is the current folder; the previous one has to
    // be back afterwards.
    EXPECT_EQ(QDir::currentPath(), QDir(Program).absolutePath());
    // Escape rejects the dialog and ends its loop; without it CheckForUpdate below would not
    // return.
    QTest::keyClick(view, Qt::Key_Escape);
  });
  const QString before = QDir::currentPath();
  m->CheckForUpdate(true);
  EXPECT_TRUE(seen);
  EXPECT_EQ(QDir::currentPath(), before);
  // Calls whatever handler the engine holds now. Exactly 1 means that it is the test's own again
  // and that the dialog did not call it in between.
  m->Engine().OnFileProgress("x", 0, 0, 0, 0);
  EXPECT_EQ(progressCalls, 1);
}
