// The compile info and its file (board.xci), and the runtime data manager.
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "PipelineTestSupport.h"
#include "TestCommon.h"
#include "vxNGCParameters.h"
#include "vxNGCTools.h"
#include "vxIPersistable.h"
#include "vxProjectManagerTypes.h"
#include "vxXMLMemento.h"

namespace {

// The saved passwords carry a new nonce per save; everything else must be the same bytes.
QByteArray WithoutProtectedValues(QByteArray Bytes) {
  // Matches from the marker up to the closing quote of the attribute. Static, so the pattern is
  // compiled once for all calls.
  static const QRegularExpression protectedValue(QStringLiteral("vxsec1:[^\"]*"));
  return QString::fromUtf8(Bytes).replace(protectedValue, QStringLiteral("vxsec1:*")).toUtf8();
}

// Makes twenty distinguishable numbers, so a swapped or lost field shows. D counts from 1: with
// First 0.5, D(1) is 1.5 and D(20) is 20.5.
TCNCRuntimeData Values(double First, uint32_t Elements) {
  TCNCRuntimeData d;
  d.UserMediaMessageElements = Elements;
  for (int n = 1; n <= 20; ++n) d.D(n) = First + n;
  return d;
}

// A compile info with every part set to something other than its default.
void Fill(TCompileInfoManager& Info) {
  // The accented letter makes the name depend on correct UTF-8 in both directions.
  Info.FileName = QStringLiteral("/home/cnc/programs/part \u00E9.ngc");
  Info.HasData = true;
  Info.HasResumeData = true;
  Info.FirstToolIDInUse = 7;
  // X and C alone are set. The other homing positions stay NaN, which the file writes as "NAN" and
  // has to read back as NaN.
  Info.HomingPositionX = 1.5;
  Info.HomingPositionC = -90;
  // Quotes, angle brackets and the ampersand have to be escaped in the XML. The 12 is the line
  // that the test of bad files later searches for as line="12".
  Info.Arguments().Init(cmmd_ProgramForResumeFromLine, QStringLiteral("G0 X1 \"q\" <&>"), 1000, -2000, 3.25, 0, 0, 45,
                        tpmd_RealFeed, 12, 400, 18, 512);
  Info.Hashes().Init(1, 2, 3, 4);
  Info.ControllerSettings().SetValueByName(QStringLiteral("XPulse"), 321);
  Info.NGCParameters().SetValue(5221, 12.5);
  Info.NGCTools().SetToolID(Info.NGCTools().Add(), 13);
  // Both passwords contain the word Secret, so one search through the saved bytes shows whether
  // either was written in plain text.
  Info.ProgramSettings().FTPServerPassword = QStringLiteral("ftp-Secret-42");
  Info.ProgramSettings().IPCameraPassword = QStringLiteral("cam-Secret-43");
  TCompileRuntimeDataManager& r = Info.RuntimeDataManager();
  // The manager takes an item just while it waits for one, so a request precedes every Add. The
  // second request is accepted although the first answer has not been evaluated; two items remain
  // and the state is crstDataReady.
  r.WaitingForData(12, 59, 40, 3);
  r.Add(Values(0.5, 3));
  r.WaitingForData(20, 27, 44, 4);
  r.Add(Values(100, 0));
}

}  // namespace

// Saves, loads and saves again. Equal bytes of the two files cover every element the file has, and
// the single comparisons below cover values that saving and loading might lose in the same way.
TEST(CompileInfo, FileRoundTripKeepsEveryElement) {
  QTemporaryDir dir;
  const QString first = dir.filePath(QStringLiteral("board.xci")), second = dir.filePath(QStringLiteral("again.xci"));
  TCompileInfoManager info;
  Fill(info);
  ASSERT_TRUE(info.SaveToFile(first));
  TCompileInfoManager loaded;
  ASSERT_TRUE(loaded.LoadFromFile(first));
  ASSERT_TRUE(loaded.SaveToFile(second));
  const QByteArray a = ReadAll(first), b = ReadAll(second);
  EXPECT_EQ(WithoutProtectedValues(a), WithoutProtectedValues(b));
  EXPECT_FALSE(a.contains("Secret"));
  // Fixes the start of the file byte by byte: the UTF-8 byte order mark, the declaration and the
  // CR LF line end.
  EXPECT_TRUE(a.startsWith("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<compile_info_root>"));
  EXPECT_TRUE(a.contains("y=\"NAN\""));

  EXPECT_EQ(loaded.Arguments(), info.Arguments());
  EXPECT_EQ(loaded.Hashes(), info.Hashes());
  EXPECT_EQ(loaded.FileName, info.FileName);
  EXPECT_EQ(loaded.FirstToolIDInUse, 7);
  EXPECT_TRUE(loaded.HasResumeData);
  EXPECT_EQ(loaded.HomingPositionX, 1.5);
  EXPECT_TRUE(std::isnan(loaded.HomingPositionY));
  EXPECT_EQ(loaded.ControllerSettings().GetValueByName(QStringLiteral("XPulse")), 321);
  EXPECT_EQ(loaded.NGCParameters().GetValue(5221), 12.5);
  // The tool was added to an otherwise empty table, so id 13 has to be found at index 0.
  EXPECT_EQ(loaded.NGCTools().GetToolIndex(13), 0);
  EXPECT_EQ(loaded.ProgramSettings().FTPServerPassword, QStringLiteral("ftp-Secret-42"));
  ASSERT_EQ(loaded.RuntimeDataManager().Count(), 2);
  EXPECT_EQ(loaded.RuntimeDataManager().State(), crstDataReady);
  const TCompileRuntimeData item = loaded.RuntimeDataManager().GetItem(0);
  EXPECT_EQ(item.Id, 12u);
  EXPECT_EQ(item.Data, Values(0.5, 3));
  // The manager stamps the date when the answer is added, so no exact value is known here. It
  // counts days, and a lost date would read far below this bound.
  EXPECT_GT(item.Date, 40000);
}

// Walks through the saved file and writes down one line per element of interest, path and
// attribute names joined by a colon, then compares the list as a whole. A changed order of
// elements or attributes fails as well as a missing one.
TEST(CompileInfo, FileElementsAndAttributesInTheirOrder) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("board.xci"));
  TCompileInfoManager info;
  Fill(info);
  ASSERT_TRUE(info.SaveToFile(path));
  // The children of "compile_info" in order, with the attributes of the elements this file defines itself.
  QStringList seen;
  QXmlStreamReader xml(ReadAll(path));
  QStringList stack;
  while (!xml.atEnd()) {
    const QXmlStreamReader::TokenType token = xml.readNext();
    // The stack holds the names of the open elements, so its size is the depth: 1 is the root, 2
    // compile_info, 3 its children.
    if (token == QXmlStreamReader::EndElement) stack.removeLast();
    if (token != QXmlStreamReader::StartElement) continue;
    stack.append(xml.name().toString());
    const QString at = stack.join(QLatin1Char('/'));
    // Elements whose attributes belong to the compile info itself. The children written by other
    // classes, such as ngc_tools, are listed by path with nothing behind the colon, so a change of
    // their format does not fail this test.
    const bool own = at == QStringLiteral("compile_info_root/compile_info") ||
                     (stack.size() == 4 && stack[2] == QStringLiteral("compile_arguments")) ||
                     (stack.size() == 4 && stack[2] == QStringLiteral("compile_hashes")) ||
                     (stack.size() == 3 &&
                      (stack[2] == QStringLiteral("general") || stack[2] == QStringLiteral("homing_positions")));
    if (stack.size() == 3 || own) {
      QStringList names;
      if (own)
        for (const QXmlStreamAttribute& a : xml.attributes()) names.append(a.name().toString());
      seen.append(at.mid(QStringLiteral("compile_info_root/compile_info").size()) + QLatin1Char(':') +
                  names.join(QLatin1Char(',')));
    }
  }
  // The reader also reports its end after a parse error, so malformed XML would otherwise look
  // like a list that is merely too short.
  ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  const QStringList expected = {
      QStringLiteral(":version"),
      QStringLiteral("/general:has_data,has_resume_data,file_name,first_tool_id_in_use"),
      QStringLiteral("/homing_positions:x,y,z,a,b,c"),
      QStringLiteral("/compile_arguments:"),
      QStringLiteral("/compile_arguments/general:mode,code,x,y,z,a,b,c,tool_path_mode,line,first_cmd_id,last_line,"
                     "last_cmd_id"),
      QStringLiteral("/controller_settings:"),
      QStringLiteral("/compile_hashes:"),
      QStringLiteral("/compile_hashes/hashes:ngc,par,tol,stp"),
      QStringLiteral("/ngc_parameters:"),
      QStringLiteral("/ngc_tools:"),
      QStringLiteral("/program_settings:"),
      QStringLiteral("/compile_runtime_data:"),
  };
  EXPECT_EQ(seen, expected);
}

// Each case damages one spot of a good file. A load that fails anywhere has to leave a cleared
// object rather than a half-filled one, and must not write to the file.
TEST(CompileInfo, BadFilesLoadAsNothingAndStayUntouched) {
  QTemporaryDir dir;
  const QString good = dir.filePath(QStringLiteral("good.xci"));
  TCompileInfoManager info;
  Fill(info);
  ASSERT_TRUE(info.SaveToFile(good));
  const QString text = QString::fromUtf8(ReadAll(good));
  struct Case {
    const char* Name;
    QString Text;
    QString Reason = {};  // logged once as the load ends, where the loader names one
  };
  // The cases cover a wrong root, versions that are too new, a missing attribute, a missing
  // element, a number with a trailing letter and text that is no XML.
  const Case cases[] = {
      {"wrong root", QString(text).replace(QStringLiteral("compile_info_root>"), QStringLiteral("compile_info_rot>"))},
      {"compile info 3", QString(text).replace(QStringLiteral("<compile_info version=\"2\""),
                                               QStringLiteral("<compile_info version=\"3\""))},
      {"no stp", QString(text).replace(QRegularExpression(QStringLiteral(" stp=\"[0-9]*\"")), QString())},
      {"no data_20", QString(text).replace(QRegularExpression(QStringLiteral(" data_20=\"[^\"]*\"")), QString()),
       "runtime data: attribute data_20 missing"},
      {"line 12x", QString(text).replace(QStringLiteral(" line=\"12\""), QStringLiteral(" line=\"12x\""))},
      {"no program settings",
       QString(text)
           .replace(QStringLiteral("<program_settings"), QStringLiteral("<program_settingz"))
           .replace(QStringLiteral("</program_settings>"), QStringLiteral("</program_settingz>"))},
      {"runtime data 4",
       QString(text).replace(QStringLiteral("<compile_runtime_data version=\"3\""),
                             QStringLiteral("<compile_runtime_data version=\"4\"")),
       "runtime data: version 4 not read (1 .. 3)"},
      {"not xml", QStringLiteral("no xml at all")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // A replacement that finds nothing would leave the good file, and the case would test nothing.
    // This catches a changed file format.
    ASSERT_NE(c.Text, text);
    const QString path = dir.filePath(QStringLiteral("bad.xci"));
    ASSERT_TRUE(WriteBytes(path, c.Text.toUtf8()));
    const QByteArray before = ReadAll(path);
    TCompileInfoManager loaded;
    // The target is filled first, so that the checks below prove the clearing and not just the
    // initial state.
    Fill(loaded);
    // Has to exist before the load, because the reason is logged while the load runs.
    TLogCapture log;
    EXPECT_FALSE(loaded.LoadFromFile(path));
    if (!c.Reason.isEmpty()) {
      EXPECT_EQ(log.CountLinesWith(c.Reason), 1) << log.Dump();
    }
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_FALSE(loaded.HasData);
    EXPECT_TRUE(loaded.FileName.isEmpty());
    EXPECT_EQ(loaded.Arguments(), TCompileArguments{});
    EXPECT_EQ(loaded.Hashes(), TCompileHashes{});
    EXPECT_TRUE(std::isnan(loaded.HomingPositionX));
    EXPECT_EQ(loaded.RuntimeDataManager().Count(), 0);
    EXPECT_EQ(loaded.NGCTools().Count(), 0);
  }
  // A file that does not exist is an ordinary failed load as well.
  EXPECT_FALSE(TCompileInfoManager().LoadFromFile(dir.filePath(QStringLiteral("missing.xci"))));
}

// Turns a current file into the older form by lowering both version numbers and removing the
// attributes that the newer versions added. Such a file has to load with 0 in their place.
TEST(CompileInfo, OlderVersionsLoad) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("board.xci"));
  TCompileInfoManager info;
  Fill(info);
  ASSERT_TRUE(info.SaveToFile(path));
  QString text = QString::fromUtf8(ReadAll(path));
  text.replace(QStringLiteral("<compile_info version=\"2\""), QStringLiteral("<compile_info version=\"1\""))
      .replace(QRegularExpression(QStringLiteral(" first_tool_id_in_use=\"[0-9]*\"")), QString())
      .replace(QStringLiteral("<compile_runtime_data version=\"3\""),
               QStringLiteral("<compile_runtime_data version=\"2\""))
      .replace(QRegularExpression(QStringLiteral(" user_media_message_elements=\"[0-9]*\"")), QString());
  ASSERT_TRUE(WriteBytes(path, text.toUtf8()));
  TCompileInfoManager loaded;
  ASSERT_TRUE(loaded.LoadFromFile(path));
  EXPECT_EQ(loaded.FirstToolIDInUse, 0);
  ASSERT_EQ(loaded.RuntimeDataManager().Count(), 2);
  EXPECT_EQ(loaded.RuntimeDataManager().GetItem(0).Data.UserMediaMessageElements, 0u);
  // The last value is 0.5 + 20, so the values after the missing attribute are still read into
  // their own fields.
  EXPECT_EQ(loaded.RuntimeDataManager().GetItem(0).Data.D(20), 20.5);
}

// The CRC is not stored in the file, so loading has to compute it from the four hashes. Changing
// ngc from 1 to 9 in the text must therefore give the CRC of 9, 2, 3, 4.
TEST(CompileInfo, ChangedHashChangesTheCRCAfterLoading) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("board.xci"));
  TCompileInfoManager info;
  Fill(info);
  ASSERT_TRUE(info.SaveToFile(path));
  // Pins the CRC of the hashes 1, 2, 3, 4, so a change in the way it is computed is noticed.
  EXPECT_EQ(info.Hashes().CRC, 0x5F16049Fu);
  EXPECT_FALSE(ReadAll(path).contains("crc"));
  ASSERT_TRUE(WriteBytes(
      path,
      QString::fromUtf8(ReadAll(path)).replace(QStringLiteral(" ngc=\"1\""), QStringLiteral(" ngc=\"9\"")).toUtf8()));
  TCompileInfoManager loaded;
  ASSERT_TRUE(loaded.LoadFromFile(path));
  TCompileHashes expected;
  expected.Init(9, 2, 3, 4);
  EXPECT_EQ(loaded.Hashes().CRC, expected.CRC);
  EXPECT_NE(loaded.Hashes().CRC, 0x5F16049Fu);
}

TEST(CompileInfo, FailedSaveAnswersFalseAndKeepsTheOldFile) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(QStringLiteral("board.xci"));
  ASSERT_TRUE(QDir().mkpath(folder));
  TCompileInfoManager info;
  EXPECT_FALSE(info.SaveToFile(folder));  // a directory is in the way (also when running as root)
  EXPECT_TRUE(QFileInfo(folder).isDir());
  // Saving does not create a missing folder.
  EXPECT_FALSE(info.SaveToFile(dir.filePath(QStringLiteral("missing/board.xci"))));
  EXPECT_FALSE(TCompileInfoManager::DeleteFile(dir.filePath(QStringLiteral("none.xci"))));
  const QString file = dir.filePath(QStringLiteral("x.xci"));
  ASSERT_TRUE(info.SaveToFile(file));
  EXPECT_TRUE(TCompileInfoManager::DeleteFile(file));
  EXPECT_FALSE(QFile::exists(file));
}

// Assign has to copy the contents and leave the target's own parts in place, so that references
// taken earlier stay valid.
TEST(CompileInfo, AssignCopiesIntoTheOwnObjects) {
  TCompileInfoManager source, target;
  Fill(source);
  source.RuntimeDataManager().Resume();  // no effect: data ready
  TCompileRuntimeDataManager* own = &target.RuntimeDataManager();
  TNGCTools* tools = &target.NGCTools();
  target.Assign(source);
  EXPECT_EQ(&target.RuntimeDataManager(), own);
  EXPECT_EQ(&target.NGCTools(), tools);
  EXPECT_EQ(target.RuntimeDataManager().Count(), 2);
  EXPECT_EQ(target.Arguments(), source.Arguments());
  EXPECT_EQ(target.ProgramSettings().IPCameraPassword, QStringLiteral("cam-Secret-43"));
  // Emptying the source must not reach the target, which shows that the items are copied and not
  // shared.
  source.RuntimeDataManager().Clear();
  EXPECT_EQ(target.RuntimeDataManager().Count(), 2);
  target.Clear();
  EXPECT_TRUE(std::isnan(target.HomingPositionC));
  EXPECT_EQ(target.RuntimeDataManager().Count(), 0);
}

// ---------------------------------------------------------------------------------------------------------------------

TEST(CompileRuntimeData, StateTable) {
  // Follows one manager through its states: idle, waiting for data, data ready and back to idle. A
  // call that does not fit the current state has no effect and reports no error.
  TCompileRuntimeDataManager m;
  m.Add(Values(0, 0));  // idle: nothing
  EXPECT_EQ(m.Count(), 0);
  EXPECT_EQ(m.State(), crdstIdle);
  m.Resume();
  m.DataReadyEvaluated();
  EXPECT_EQ(m.State(), crdstIdle);
  m.WaitingForData(1, 2, 3, 4);
  m.WaitingForData(12, 59, 40, 3);  // replaces the first request
  EXPECT_EQ(m.State(), crstWaitingData);
  m.Push({});  // not idle: nothing
  EXPECT_EQ(m.Count(), 0);
  m.Add(Values(1, 2));
  EXPECT_EQ(m.State(), crstDataReady);
  const TCompileRuntimeData item = m.GetItem(0);
  // The item carries the numbers of the second request; nothing of 1, 2, 3, 4 remains.
  EXPECT_EQ(item.Id, 12u);
  EXPECT_EQ(item.CanonCode, 59u);
  EXPECT_EQ(item.GCodeLine, 40u);
  EXPECT_EQ(item.CanonSegmentNum, 3u);
  // The date counts days, so 1.0 / 24 allows one hour.
  EXPECT_NEAR(item.Date, DateTimeNow(), 1.0 / 24);
  m.Add(Values(1, 2));  // data ready: nothing
  m.Resume();
  EXPECT_EQ(m.Count(), 1);
  EXPECT_EQ(m.State(), crstDataReady);
  // Evaluating the answer leads back to idle and keeps the item; Push is accepted from then on.
  m.DataReadyEvaluated();
  EXPECT_EQ(m.State(), crdstIdle);
  m.Push(item);
  EXPECT_EQ(m.Count(), 2);
  m.WaitingForData(5, 5, 5, 5);
  // Resuming a wait leads to data ready without adding an item, so the count stays at 2.
  m.Resume();
  EXPECT_EQ(m.State(), crstDataReady);
  EXPECT_EQ(m.Count(), 2);
  // An index below zero or past the end gives a default item instead of failing.
  EXPECT_EQ(m.GetItem(-1), TCompileRuntimeData{});
  EXPECT_EQ(m.GetItem(2), TCompileRuntimeData{});
  m.Clear();
  EXPECT_EQ(m.State(), crdstIdle);
  EXPECT_EQ(m.DataId(), 0u);
}

// The items are removed from the end for as long as their id is above the given one. With 1, 3, 7,
// 9 and 5, first 9 and then 7 go. With 1, 9, 2 the last id is not above 5, so nothing goes and the
// 9 stays.
TEST(CompileRuntimeData, PurgeAllAfterIdStopsAtTheFirstIdNotAbove) {
  struct Case {
    std::vector<uint32_t> Ids;
    uint32_t After;
    std::vector<uint32_t> Kept;
  };
  for (const Case& c : {Case{{1, 3, 7, 9}, 5, {1, 3}}, Case{{7, 3}, 5, {7, 3}}, Case{{1, 2}, 0, {}},
                        Case{{1, 9, 2}, 5, {1, 9, 2}}, Case{{}, 5, {}}}) {
    TCompileRuntimeDataManager m;
    for (uint32_t id : c.Ids) {
      TCompileRuntimeData d;
      d.Id = id;
      m.Push(d);
    }
    m.PurgeAllAfterId(c.After);
    std::vector<uint32_t> kept;
    for (int32_t i = 0; i < m.Count(); ++i) kept.push_back(m.GetItem(i).Id);
    EXPECT_EQ(kept, c.Kept);
  }
}

// The lock has to be recursive: the holder can call Count, State and GetItem, which lock again,
// while another thread's Add waits until Unlock.
TEST(CompileRuntimeData, AHeldLockSpansSeveralCallsAndKeepsOtherThreadsOut) {
  TCompileRuntimeDataManager m;
  m.WaitingForData(12, 59, 40, 3);
  m.Lock();
  // The holder calls the manager's own operations (each takes the lock again).
  std::atomic<bool> added{false};
  std::thread other([&] {
    m.Add(Values(1, 0));
    added = true;
  });
  EXPECT_EQ(m.Count(), 0);
  EXPECT_EQ(m.State(), crstWaitingData);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // room for a lock that would not hold the other out
  EXPECT_FALSE(added.load());
  EXPECT_EQ(m.GetItem(0), TCompileRuntimeData{});
  m.Unlock();
  // Joined before the last checks, so the Add has surely finished by then.
  other.join();
  EXPECT_EQ(m.Count(), 1);
  EXPECT_EQ(m.State(), crstDataReady);
}

// Two managers that are assigned to each other at once would block forever if each thread held its
// own lock and waited for the other's. The test passes by reaching the join.
TEST(CompileRuntimeData, AssigningBothWaysOnTwoThreadsFinishes) {
  TCompileRuntimeDataManager a, b;
  a.WaitingForData(1, 1, 1, 1);
  a.Add(Values(1, 1));
  b.WaitingForData(2, 2, 2, 2);
  std::atomic<bool> go{false};
  std::thread t([&] {
    // Waits for the start signal, so that both loops overlap instead of running one after the
    // other.
    while (!go) {}
    for (int i = 0; i < 10000; ++i) a.Assign(b);
  });
  go = true;
  for (int i = 0; i < 10000; ++i) b.Assign(a);
  t.join();
  // Which side wins depends on the timing, so either no item or one is left. The counts have to
  // agree, because the last assignment makes both sides equal.
  EXPECT_LE(a.Count(), 1);
  EXPECT_EQ(a.Count(), b.Count());
  std::unique_ptr<TCompileRuntimeDataManager> c = a.Clone();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Count(), a.Count());
  EXPECT_EQ(c->State(), a.State());
}

TEST(CompileRuntimeData, ElementLayout) {
  TCompileRuntimeDataManager m;
  m.WaitingForData(12, 59, 40, 3);
  m.Add(Values(0, 2));
  // Push works in the idle state alone, so the answer is evaluated first. The second item is then
  // a copy of the first.
  m.DataReadyEvaluated();
  m.Push(m.GetItem(0));
  IMementoPtr root = CreateXMLMemento(QStringLiteral("r"));
  ASSERT_TRUE(m.SaveToMemento(root));
  const IMementoPtr e = root->GetChild(QStringLiteral("compile_runtime_data"));
  ASSERT_TRUE(e);
  EXPECT_EQ(e->GetChildren(QStringLiteral("info")).size(), 1u);
  EXPECT_EQ(e->GetChildren(QStringLiteral("data")).size(), 2u);
  QString text;
  ASSERT_TRUE(AsPersistable(root)->SaveToString(text, MementoEncodingUTF8));
  const QRegularExpression dataElement(QStringLiteral("<data ([^/]*)/>"));
  const QString attributes = dataElement.match(text).captured(1);
  // The first data element has date, id, canon code, line and segment number, the media element
  // count and twenty values: 5 + 1 + 20 = 26 attributes.
  EXPECT_EQ(attributes.count(QLatin1Char('=')), 26);
  EXPECT_TRUE(attributes.startsWith(QStringLiteral("date=")));
  EXPECT_TRUE(attributes.contains(QStringLiteral("user_media_message_elements=\"2\" data_01=\"1\"")));
  TCompileRuntimeDataManager back;
  ASSERT_TRUE(back.LoadFromMemento(e));  // the element itself
  EXPECT_EQ(back.Count(), 2);
  TCompileRuntimeData loadedItem = back.GetItem(1), savedItem = m.GetItem(1);
  // The file keeps 15 significant digits of the date (far below a millisecond).
  EXPECT_NEAR(loadedItem.Date, savedItem.Date, 1e-8);
  // The date was compared with a tolerance above; making it equal lets the remaining fields be
  // compared exactly.
  loadedItem.Date = savedItem.Date;
  EXPECT_EQ(loadedItem, savedItem);
  // Loading from a null element fails and also empties the manager, as with any failed load.
  EXPECT_FALSE(back.LoadFromMemento(nullptr));
  EXPECT_EQ(back.Count(), 0);
  EXPECT_FALSE(m.SaveToMemento(nullptr));
}
