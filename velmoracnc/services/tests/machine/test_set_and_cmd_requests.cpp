// "cmd" and "set" requests against the machine manager and the board emulator: what each changes on the board and in
// the machine's files, and that bad values are refused whole (never cut to a byte) without changing anything.
#include "APIMachineTestSupport.h"

#include "vxCNCLogManager.h"
#include "vxNGCParameters.h"
#include "vxNGCTools.h"
#include "vxWorkOrderManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

using namespace apitest;

namespace {

struct RefusalCase {
  const char* Request;
  const char* Answer;  // the whole answer line
};

// Every request here is refused by its own checks; the machine must be as it was afterwards.
const RefusalCase kRefusals[] = {
    {R"({"cmd":"tools.lib.add","type":11})", R"({"res":false})"},
    {R"({"cmd":"tools.lib.add","type":257})", R"({"res":false})"},  // not read as its low byte 1
    {R"({"cmd":"tools.lib.add","type":"ngctty_Spoon"})", R"({"res":false})"},
    {R"({"cmd":"tools.lib.add","id":10000})", R"({"res":false})"},
    {R"({"cmd":"tools.lib.add","id":-1})", R"({"res":false})"},
    {R"({"cmd":"tools.lib.add","slot":10000})", R"({"res":false})"},
    {R"({"cmd":"tools.lib.add","id":1})", R"({"res":false})"},        // tool 1 exists
    {R"({"cmd":"tools.lib.insert","id":2})", R"({"res":false})"},     // no index
    {R"({"cmd":"tools.lib.delete","index":1})", R"({"res":false})"},  // one tool: index 1 is past the end
    {R"({"cmd":"tools.lib.delete"})", R"({"res":false})"},
    // Sizes the machine cannot hold: every later compile would fail on them.
    {R"({"cmd":"tools.lib.add","id":2,"diameter":1.7976931348623157e308})", R"({"res":false})"},
    {R"({"cmd":"tools.lib.add","id":2,"offset.z":-1e6})", R"({"res":false})"},
    {R"({"set":"tools.lib.info","index":0,"offset.x":1e300})", R"({"res":false})"},
    {R"({"set":"tools.lib.info","index":0,"param.51":3e5})", R"({"res":false})"},
    // Work offsets as well, alone or with the G92 offset that every compile adds to them; the whole request is
    // refused, "activate" included.
    {R"({"set":"wcs.info","wcs":3,"data":{"x":1.7976931348623157e308}})", R"({"res":false})"},
    {R"({"set":"wcs.info","wcs":1,"activate":true,"data":{"x":1,"z":-214748.37}})", R"({"res":false})"},
    {R"({"set":"cnc.parameters","address":490,"values":[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20]})",
     R"({"res":false})"},
    {R"({"set":"cnc.parameters","address":4000,"values":[1,2,3],"descriptions":["a","b"]})", R"({"res":false})"},
    {R"({"set":"cnc.parameters","address":4000})", R"({"res":false})"},
    {R"({"set":"cnc.parameters","address":5000,"values":[1]})", R"({"res":false})"},
    {R"({"set":"cnc.parameters","values":[1]})", R"({"res":false})"},
    {R"({"set":"wcs.info","wcs":2})", R"({"res":false})"},
    {R"({"set":"wcs.info","wcs":10,"activate":true})", R"({"res":false})"},
    {R"({"set":"wcs.info","wcs":0,"data":{"x":1}})", R"({"res":false})"},
    {R"({"set":"localization","units.mode":2})", R"({"res":false})"},
    {R"({"set":"operator.response","id":"{x}","type":0,"data":{"elements":11}})", R"({"res":false})"},
    {R"({"set":"operator.response","id":"{x}","type":2,"data":{"elements":1}})", R"({"res":false})"},
    {R"({"set":"operator.response","type":0,"data":{"elements":1}})", R"({"res":false})"},
    {R"({"cmd":"log.add"})", R"({"res":false})"},
    {R"({"cmd":"log.add","text":7})", R"({"res":false})"},
    {R"({"cmd":"work.order.add","order.code":"../escape"})", R"({"res":false})"},
    {R"({"cmd":"work.order.add","order.code":"a/b"})", R"({"res":false})"},
    {R"({"cmd":"work.order.add","order.code":"a\\b"})", R"({"res":false})"},
    {R"({"cmd":"work.order.add","order.code":".."})", R"({"res":false})"},
    {R"({"cmd":"work.order.add","order.code":""})", R"({"res":false})"},
    {R"({"cmd":"work.order.add"})", R"({"res":false})"},
    {R"({"cmd":"work.order.delete","order.code":"none"})", R"({"res":false})"},
    {R"({"cmd":"work.order.delete"})", R"({"res":null})"},
    {R"({"cmd":"program.gcode.set.text","text":"   "})", R"({"res":false})"},
    {R"({"cmd":"program.gcode.add.text"})", R"({"res":null})"},
    {R"({"cmd":"program.load","name":"sample.ngc"})", R"({"res":false})"},  // no folder part
    {R"({"cmd":"program.load","name":"/no/such/folder/sample.ngc"})", R"({"res":false})"},
    {R"({"cmd":"program.save"})", R"({"res":false})"},  // the program has no file
    {R"({"cmd":"program.save.as","file.name":"/tmp/a?b.ngc"})", R"({"res":false})"},
    {R"({"cmd":"program.save.as","file.name":"/no/such/folder/a.ngc"})", R"({"res":false})"},
    {R"({"cmd":"program.save.as"})", R"({"res":false})"},
    {R"({"cmd":"show.ui.dialog","uid_id":1})", R"({"res":false})"},  // not headless
    {R"({"cmd":"cnc.connection.open"})", R"({"res":false})"},        // connected already
};

}  // namespace

class Requests : public ConnectedAPIMachine {
 protected:
  void SetUp() override {
    ConnectedAPIMachine::SetUp();
    if (IsSkipped()) return;
    // One tool (id 1, slot 1) in the library and on file.
    TNGCTools& tools = *M().NGCTools();
    tools.Clear();
    tools.Add();
    tools.SetToolID(0, 1);
    tools.SetSlotID(0, 1);
    ASSERT_TRUE(tools.SaveToFile(ToolsFile()));
    Refresh();
    ASSERT_TRUE(M().AvailableFeatures().Contains(cncf_ToolsLibWrite));
    ASSERT_TRUE(M().AvailableFeatures().Contains(cncf_CNCParameters));
  }
  QString ToolsFile() { return M().ProjectManager()->GCodeToolsFileName(); }
  QString ParametersFile() { return M().ProjectManager()->GCodeParametersFileName(); }
  std::unique_ptr<TNGCTools> ToolsOnFile() {
    auto tools = std::make_unique<TNGCTools>();
    EXPECT_TRUE(tools->LoadFromFile(ToolsFile()));
    return tools;
  }
};

TEST_F(Requests, RefusedRequestsAnswerFalseAndChangeNothing) {
  const std::unique_ptr<TNGCTools> tools = M().NGCTools()->Clone();
  const std::unique_ptr<TNGCParameters> parameters = M().NGCParameters()->Clone();
  const QByteArray toolsFile = ReadAll(ToolsFile());
  const QByteArray parametersFile = ReadAll(ParametersFile());
  const TUnitsMode units = M().ProgramSettings()->UnitsMode;
  for (const RefusalCase& c : kRefusals) EXPECT_EQ(AskLine(QString::fromUtf8(c.Request)), c.Answer) << c.Request;
  EXPECT_TRUE(M().NGCTools()->IsEqualTo(*tools));
  EXPECT_TRUE(M().NGCParameters()->IsEqualTo(*parameters));
  EXPECT_EQ(ReadAll(ToolsFile()), toolsFile);
  EXPECT_EQ(ReadAll(ParametersFile()), parametersFile);
  EXPECT_EQ(M().ProgramSettings()->UnitsMode, units);
  EXPECT_TRUE(QDir(M().MachineWorkOrdersPath()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
  EXPECT_FALSE(QFileInfo::exists(M().MachineWorkOrdersPath() + "../escape"));
}

TEST_F(Requests, ToolsLibraryChangesAreSavedAtOnce) {
  EXPECT_EQ(Ask(R"({"cmd":"tools.lib.add"})"), true);  // a generic tool with id 0, slot 0
  EXPECT_EQ(Ask(R"({"cmd":"tools.lib.add","id":12,"slot":5,"type":"ngctty_Drill","diameter":3.5,"offset.z":40,)"
                R"("param.2":1.5,"param.57":-2,"description":"drill"})"),
            true);
  EXPECT_EQ(Ask(R"({"cmd":"tools.lib.add","id":12})"), false);
  EXPECT_EQ(Ask(R"({"cmd":"tools.lib.add","id":13,"slot":5})"), false);
  EXPECT_EQ(Ask(R"({"cmd":"tools.lib.insert","index":0,"id":3,"type":1})"), true);
  EXPECT_EQ(Ask(R"({"cmd":"tools.lib.insert","index":500,"id":4})"), true);  // past the end: appended
  auto onFile = ToolsOnFile();
  ASSERT_EQ(onFile->Count(), 5);
  EXPECT_EQ(onFile->GetToolID(0), 3);
  EXPECT_EQ(onFile->GetToolType(0), ngctty_FlatEndMill);
  EXPECT_EQ(onFile->GetToolID(2), 0);
  EXPECT_EQ(onFile->GetSlotID(2), 0);
  EXPECT_EQ(onFile->GetToolID(3), 12);
  EXPECT_EQ(onFile->GetSlotID(3), 5);
  EXPECT_EQ(onFile->GetToolType(3), ngctty_Drill);
  EXPECT_DOUBLE_EQ(onFile->GetDiameter(3), 3.5);
  EXPECT_DOUBLE_EQ(onFile->GetOffsetZ(3), 40);
  EXPECT_DOUBLE_EQ(onFile->GetToolParam(3, 2), 1.5);
  EXPECT_DOUBLE_EQ(onFile->GetToolParam(3, 57), -2);
  EXPECT_EQ(onFile->GetDescription(3), "drill");
  EXPECT_EQ(onFile->GetToolID(4), 4);

  EXPECT_EQ(Ask(R"({"cmd":"tools.lib.delete","index":5})"), false);
  EXPECT_EQ(Ask(R"({"cmd":"tools.lib.delete","index":0})"), true);
  EXPECT_EQ(ToolsOnFile()->GetToolID(0), 1);
  EXPECT_EQ(Ask(R"({"cmd":"tools.lib.clear"})"), true);
  EXPECT_EQ(ToolsOnFile()->Count(), 0);
}

TEST_F(Requests, ParametersAreWrittenAsABlockInMemory) {
  EXPECT_EQ(Ask(R"({"set":"cnc.parameters","address":4998,"values":[1.5,-2],"descriptions":["a","b"]})"), true);
  EXPECT_DOUBLE_EQ(M().NGCParameters()->GetValue(4998), 1.5);
  EXPECT_DOUBLE_EQ(M().NGCParameters()->GetValue(4999), -2);
  EXPECT_EQ(M().NGCParameters()->GetDescription(4999), "b");
  // A bad element ends the request; the ones before it stay.
  EXPECT_EQ(Ask(R"({"set":"cnc.parameters","address":100,"values":[7,"x",9]})"), false);
  EXPECT_DOUBLE_EQ(M().NGCParameters()->GetValue(100), 7);
  EXPECT_DOUBLE_EQ(M().NGCParameters()->GetValue(102), 0);
}

TEST_F(Requests, WorkCoordinatesReachTheBoardAsTheActiveSystem) {
  Editor.Text = "G0 X1 Y1\nM30\n";
  ASSERT_TRUE(M().ProjectManager()->CompileProgramForAnalysis(tpmd_ModelTool));
  const QByteArray before = ReadAll(ParametersFile());
  EXPECT_EQ(Ask(R"({"set":"wcs.info","wcs":2,"activate":true,"data":{"x":1.001,"z":-0.0005,"c":90}})"), true);
  TNGCParameters& p = *M().NGCParameters();
  EXPECT_DOUBLE_EQ(p.GetValue(nspActiveWCS), 2);
  EXPECT_DOUBLE_EQ(p.GetValue(5241), 1.001);
  EXPECT_EQ(BoardValue("SYS_DATR.ActiveOriginOffsetID"), 2);
  EXPECT_EQ(BoardValue("SYS_DATR.ActiveOriginOffsetX"), 1001);  // not 1000: the thousandths are not lost
  EXPECT_EQ(BoardValue("SYS_DATR.ActiveOriginOffsetZ"), 0);
  EXPECT_EQ(BoardValue("SYS_DATR.ActiveOriginOffsetC"), 90000);
  EXPECT_NE(ReadAll(ParametersFile()), before);
  EXPECT_FALSE(M().ProjectManager()->Compiled());  // made with the old offsets

  // Another system written without "activate": the board keeps the active one, with its own offsets.
  EXPECT_EQ(Ask(R"({"set":"wcs.info","wcs":3,"data":{"x":5}})"), true);
  EXPECT_DOUBLE_EQ(p.GetValue(5261), 5);
  EXPECT_EQ(BoardValue("SYS_DATR.ActiveOriginOffsetID"), 2);
  EXPECT_EQ(BoardValue("SYS_DATR.ActiveOriginOffsetX"), 1001);
}

TEST_F(Requests, AFailedBoardWriteAnswersFalseAndSavesNothing) {
  const QByteArray before = ReadAll(ParametersFile());
  ASSERT_TRUE(
      Emu
          .Control(QJsonObject{
              {"cmd", "fault"}, {"name", "fail_writes"}, {"symbol", "SYS_DATR.ActiveOriginOffsetY"}, {"count", 10}})
          .value("ok")
          .toBool());
  const double y = M().NGCParameters()->GetValue(5222);
  EXPECT_EQ(Ask(R"({"set":"wcs.info","wcs":1,"data":{"y":3}})"), false);
  EXPECT_EQ(ReadAll(ParametersFile()), before);
  EXPECT_EQ(M().NGCParameters()->GetValue(5222), y);         // not taken into the live parameters either
  EXPECT_EQ(BoardValue("SYS_DATR.ActiveOriginOffsetZ"), 0);  // the writes after the failed one were skipped
}

TEST_F(Requests, LogLinesFromClientsCannotForgeRecords) {
  EXPECT_EQ(Ask(R"({"cmd":"log.add","text":"line\r\n16-12-2026 10:00:00  [ERROR] forged\u0001"})"), true);
  EXPECT_EQ(Ask(R"({"cmd":"log.add","text":""})"), true);
  // A text is a line to read, of bounded length: a longer one is refused whole.
  const QString request = QStringLiteral(R"({"cmd":"log.add","text":"%1"})");
  EXPECT_EQ(Ask(request.arg(QString(8192, u'a'))), true);
  EXPECT_EQ(Ask(request.arg(QString(8193, u'b'))), false);
  M().CNCLogManager()->Flush();
  const QString log = QString::fromUtf8(ReadAll(M().MachinePath() + "velmoracnc1.log"));
  EXPECT_TRUE(log.contains(QString(8192, u'a')));
  EXPECT_FALSE(log.contains(QStringLiteral("bbbbbbbb")));
  EXPECT_TRUE(log.contains(R"(line\r\n16-12-2026 10:00:00  [ERROR] forged\x01)")) << log.toStdString();
  EXPECT_FALSE(log.contains("\n16-12-2026 10:00:00  [ERROR] forged"));
}

TEST_F(Requests, WorkOrdersAreAddedWithTheirFieldsAndDeleted) {
  TWorkOrderManager& orders = *M().WorkOrderManager()->Manager();
  EXPECT_EQ(Ask(R"({"cmd":"work.order.add","order.code":"A1","data":{"order.priority":3,"customer.code":"ACME",)"
                R"("files":[{"file.name":"a.ngc","requested.pieces":4},{},{},{},{},{},{},{}]}})"),
            true);
  EXPECT_EQ(Ask(R"({"cmd":"work.order.add","order.code":"A1"})"), false);  // the code exists
  // A value no order can hold refuses the addition, and nothing is created.
  EXPECT_EQ(Ask(R"({"cmd":"work.order.add","order.code":"B2","data":{"order.priority":257,"item.code":"I"}})"), false);
  // A field the manager does not take (no pieces per run) keeps its value: the order is added, and the answer says so.
  EXPECT_EQ(Ask(R"({"cmd":"work.order.add","order.code":"D4","data":{"item.code":"J","files":[)"
                R"({"file.name":"d.ngc","pieces.per.file":0},{},{},{},{},{},{},{}]}})"),
            true);
  // A "files" array of any other size is left out as a whole.
  EXPECT_EQ(Ask(R"({"cmd":"work.order.add","order.code":"C3","data":{"files":[{"file.name":"x.ngc"}]}})"), true);
  EXPECT_TRUE(QFileInfo(M().MachineWorkOrdersPath() + "A1").isDir());
  EXPECT_FALSE(QFileInfo(M().MachineWorkOrdersPath() + "B2").exists());
  EXPECT_FALSE(orders.ExistOrderCode("B2"));
  EXPECT_EQ(orders.GetValueItemCode("D4"), "J");
  EXPECT_EQ(orders.GetValueFileName("D4", 0), "d.ngc");
  EXPECT_EQ(orders.GetValueFilePiecesPerFile("D4", 0), 1u);
  EXPECT_EQ(orders.GetValueCustomerCode("A1"), "ACME");
  EXPECT_EQ(orders.GetValueOrderPriority("A1"), wopr_High);
  EXPECT_EQ(orders.GetValueFileName("A1", 0), "a.ngc");
  EXPECT_EQ(orders.GetValueFileRequestedPieces("A1", 0), 4u);
  TWorkOrderData data;
  ASSERT_TRUE(orders.GetWorkOrderDataByOrderCode("A1", data));
  EXPECT_FALSE(data.ReceptionDateTime.IsNull());
  EXPECT_EQ(orders.GetValueFileName("C3", 0), "");
  EXPECT_EQ(Ask(R"({"cmd":"work.order.delete","order.code":"A1"})"), true);
  EXPECT_EQ(Ask(R"({"cmd":"work.order.delete","order.code":"A1"})"), false);
}

namespace {

// The fields "work.order.data" writes, in one line: state, locked, priority, job order, customer, item, material,
// notes, deadline flag and value, then slots 0 and 7 as name/pieces per file/requested pieces.
QString OrderFields(const TWorkOrderData& D) {
  QStringList fields;
  for (const int32_t slot : {0, 7}) {
    const TWorkOrderFileData& f = D.FileData[static_cast<size_t>(slot)];
    fields << QStringLiteral("%1/%2/%3").arg(f.FileName).arg(f.PiecesPerFile).arg(f.RequestedPieces);
  }
  return QStringLiteral("%1 %2 %3 %4|%5|%6|%7|%8 %9 %10 ")
             .arg(int(D.OrderState))
             .arg(int(D.OrderLocked))
             .arg(int(D.OrderPriority))
             .arg(D.JobOrderCode, D.CustomerCode, D.ItemCode, D.MaterialCode, D.OrderNotes)
             .arg(int(D.UseDeadlineDateTime))
             .arg(D.DeadlineDateTime.AsInt64) +
         fields.join(QLatin1Char(' '));
}

struct OrderDataCase {
  const char* Request;
  bool Answer;
  const char* Code;    // the order whose fields are shown
  const char* Fields;  // OrderFields afterwards; nullptr: the order's whole data as before the request
};

// One order "W1", new draft, walked to the active state; "Z9" is archived. Rows run in turn on the same orders.
const OrderDataCase kOrderDataCases[] = {
    // Checks before any write: no code, a code that is no text, a code no order has.
    {R"({"set":"work.order.data","data":{"order.state":2,"item.code":"x"}})", false, "W1", nullptr},
    {R"({"set":"work.order.data","order.code":1,"data":{"item.code":"x"}})", false, "W1", nullptr},
    {R"({"set":"work.order.data","order.code":"w1","data":{"item.code":"x"}})", false, "W1", nullptr},
    // Every field, the state first: draft to released.
    {R"({"set":"work.order.data","order.code":"W1","data":{"order.state":2,"order.locked":1,"order.priority":4,)"
     R"("job.order.code":"J-9","customer.code":"ACME","item.code":"I","material.code":"AL","order.notes":"a\nb",)"
     R"("use.deadline.datetime":1,"deadline.datetime":133801632000000000,"files":[{"file.name":"a.ngc",)"
     R"("pieces.per.file":2,"requested.pieces":10},{},{},{},{},{},{},{"file.name":"h.ngc","requested.pieces":1}]}})",
     true, "W1", "2 1 4 J-9|ACME|I|AL|a\nb 1 133801632000000000 a.ngc/2/10 h.ngc/1/1"},
    // Released cannot become active at once: the state stays, the other fields are written, the answer is false.
    {R"({"set":"work.order.data","order.code":"W1","data":{"order.state":4,"order.locked":0,"customer.code":"B"}})",
     false, "W1", "2 0 4 J-9|B|I|AL|a\nb 1 133801632000000000 a.ngc/2/10 h.ngc/1/1"},
    // Values outside their ranges are refused whole (no low byte), and an array of 7 files is left out as a whole.
    {R"({"set":"work.order.data","order.code":"W1","data":{"order.priority":257}})", false, "W1", nullptr},
    {R"({"set":"work.order.data","order.code":"W1","data":{"order.state":259}})", false, "W1", nullptr},
    {R"({"set":"work.order.data","order.code":"W1","data":{"order.locked":2}})", false, "W1", nullptr},
    {R"({"set":"work.order.data","order.code":"W1","data":{"files":[{"file.name":"z"},{},{},{},{},{},{}]}})", true,
     "W1", nullptr},
    // The yes/no fields are integers here: a Boolean is not read.
    {R"({"set":"work.order.data","order.code":"W1","data":{"order.locked":true,"use.deadline.datetime":false}})", true,
     "W1", nullptr},
    // 0 pieces per file is refused; the requested pieces of the same slot are written.
    {R"({"set":"work.order.data","order.code":"W1","data":{"order.state":3,"files":[{"pieces.per.file":0,)"
     R"("requested.pieces":12},{},{},{},{},{},{},{}]}})",
     false, "W1", "3 0 4 J-9|B|I|AL|a\nb 1 133801632000000000 a.ngc/2/12 h.ngc/1/1"},
    // Ready to active, in millimetres whatever the units (no field is converted).
    {R"({"set":"work.order.data","order.code":"W1","data":{"order.state":4,"use.deadline.datetime":0}})", true, "W1",
     "4 0 4 J-9|B|I|AL|a\nb 0 133801632000000000 a.ngc/2/12 h.ngc/1/1"},
    // An archived order exists, but none of its fields can be written.
    {R"({"set":"work.order.data","order.code":"Z9","data":{"customer.code":"X"}})", false, "Z9", nullptr},
};

// Counts the change notices of the work-order manager.
struct TChangeCounter {
  int Notices = 0;
  void WorkOrderChanges(void*, TWorkOrderChanges) { ++Notices; }
};

}  // namespace

// Against the machine without a board: "work.order.data" needs only the work-order manager.
class WorkOrderDataRequests : public APIMachine {};

TEST_F(WorkOrderDataRequests, FieldsAreWrittenAndARefusedFieldKeepsItsValue) {
  TWorkOrderManager& orders = *M().WorkOrderManager()->Manager();
  ASSERT_EQ(Ask(R"({"cmd":"work.order.add","order.code":"W1"})"), true);
  TWorkOrderData archived;
  archived.Init();
  archived.OrderCode = QStringLiteral("Z9");
  archived.OrderState = wost_Archived;
  ASSERT_TRUE(orders.AddWithWorkOrderData(archived));
  M().ProgramSettings()->UnitsMode = unmdINCH;
  TChangeCounter counter;
  orders.SetOnWorkOrderChanges(TOnWorkOrderChanges(&counter, &TChangeCounter::WorkOrderChanges));

  for (const OrderDataCase& c : kOrderDataCases) {
    const QString code = QString::fromLatin1(c.Code);
    TWorkOrderData before;
    ASSERT_TRUE(orders.GetWorkOrderDataByOrderCode(code, before));
    counter.Notices = 0;
    EXPECT_EQ(Ask(QString::fromUtf8(c.Request)), c.Answer) << c.Request;
    TWorkOrderData after;
    ASSERT_TRUE(orders.GetWorkOrderDataByOrderCode(code, after));
    if (c.Fields) {
      EXPECT_EQ(OrderFields(after), QString::fromUtf8(c.Fields)) << c.Request;
      EXPECT_EQ(counter.Notices, 1) << c.Request;  // the batch's one merged notice
    } else {
      EXPECT_TRUE(after == before) << c.Request << "\n" << qPrintable(OrderFields(after));
      EXPECT_EQ(counter.Notices, 0) << c.Request;
    }
    // The batch ended and the lock is free for other threads on every path.
    bool lockFree = false;
    std::thread([&] {
      lockFree = orders.WorkOrdersLock().TryEnter();
      if (lockFree) orders.WorkOrdersLock().Leave();
    }).join();
    EXPECT_TRUE(lockFree) << c.Request;
  }
  EXPECT_EQ(orders.ActiveOrderCode(), "W1");
  EXPECT_EQ(orders.ActiveOrderFileDataIndex(), -1);
  const QJsonObject info = Ask(R"({"get":"work.info"})").toObject();
  EXPECT_EQ(info.value("work.mode"), 1);
  EXPECT_EQ(info.value("active.work.order.code"), "W1");
  orders.SetOnWorkOrderChanges({});
}

TEST_F(Requests, TheActiveEditorIsEditedAndTheAnalysisModeKept) {
  EXPECT_EQ(Ask(R"({"cmd":"program.gcode.set.text","text":"  G0 X1  "})"), true);
  EXPECT_EQ(Editor.Text, "G0 X1");
  EXPECT_EQ(Ask(R"({"cmd":"program.gcode.add.text","text":"G1 Y2\nG1 Y3"})"), true);
  EXPECT_EQ(Editor.Text, "G0 X1\nG1 Y2\nG1 Y3");
  // The mode is kept even when the analysis is refused (here: the feature set predates the text).
  M().SetToolPathMode(tpmd_ModelTool);
  Ask(R"({"cmd":"program.analysis","mode":" RF "})");
  EXPECT_EQ(M().ToolPathMode(), tpmd_RealFeed);
  Ask(R"({"cmd":"program.analysis","mode":"xx"})");
  EXPECT_EQ(M().ToolPathMode(), tpmd_RealFeed);
  EXPECT_EQ(Ask(R"({"cmd":"program.gcode.clear"})"), true);
  EXPECT_EQ(Editor.Text, "");
  EXPECT_EQ(Ask(R"({"cmd":"program.new"})"), true);
}

TEST_F(Requests, ConnectionOpensOnlyWhenItEndsConnected) {
  EXPECT_EQ(Ask(R"({"cmd":"cnc.connection.close"})"), true);
  EXPECT_EQ(M().ConnectionState(), cncs_Disconnected);
  // Outside the headless mode the operator connects from the main window.
  EXPECT_EQ(Ask(R"({"cmd":"cnc.connection.open"})"), false);
}

// Load, save and save-as are accepted at once and run on the main thread afterwards; save writes the program's own file.
TEST_F(Requests, ProgramsAreLoadedAndSavedAfterTheReply) {
  IProjectManagerLink& project = *M().ProjectManager();
  const QString source = M().MachinePath() + QStringLiteral("source.ngc");
  const QString copy = M().MachinePath() + QStringLiteral("copy.ngc");
  ASSERT_TRUE(WriteBytes(source, "G0 X1\nM30\n"));

  EXPECT_EQ(Ask(QStringLiteral(R"({"cmd":"program.load","name":"%1"})").arg(source)), true);
  ASSERT_TRUE(PumpUntil([&]() { return project.FileName() == source; }));
  EXPECT_EQ(Editor.Text, "G0 X1\nM30\n");

  EXPECT_EQ(Ask(R"({"cmd":"program.gcode.set.text","text":"G0 X2\nM30"})"), true);
  EXPECT_EQ(Ask(QStringLiteral(R"({"cmd":"program.save.as","file.name":"%1"})").arg(copy)), true);
  ASSERT_TRUE(PumpUntil([&]() { return project.FileName() == copy; }));
  EXPECT_EQ(ReadAll(copy), "G0 X2\nM30");

  EXPECT_EQ(Ask(R"({"cmd":"program.gcode.set.text","text":"G0 X3\nM30"})"), true);
  EXPECT_EQ(Ask(R"({"cmd":"program.save"})"), true);
  EXPECT_TRUE(PumpUntil([&]() { return ReadAll(copy) == "G0 X3\nM30"; })) << ReadAll(copy).toStdString();
  EXPECT_EQ(ReadAll(source), "G0 X1\nM30\n");  // the loaded file stays as it was
}

// The playback of the compiled program's simulator, driven over the API on the real project manager.
TEST_F(Requests, TheSimulatorPlaybackFollowsItsRequests) {
  IProjectManagerLink& project = *M().ProjectManager();
  // Nothing compiled: a playback command answers true and nothing plays; no line has samples.
  EXPECT_EQ(AskLine(R"({"cmd":"simulator.start"})"), R"({"res":true})");
  EXPECT_EQ(project.SimulatorState(), csst_Idle);
  EXPECT_EQ(AskLine(R"({"cmd":"simulator.place.and.pause.to.line","line":4})"), R"({"res":false})");
  // An abort while nothing compiles answers true and must not end the next analysis.
  EXPECT_EQ(AskLine(R"({"cmd":"program.analysis.abort"})"), R"({"res":true})");

  const QString file = M().MachinePath() + QStringLiteral("playback.ngc");
  ASSERT_TRUE(WriteBytes(file, "G21 G90 G17\nG0 X0 Y0 Z5\nF1000\nG1 X10 Y0 Z0\nG1 X10 Y10\nG0 Z5\nM30\n"));
  project.Load(file);
  ASSERT_TRUE(project.CompileProgramForAnalysis(tpmd_ModelTool));
  ASSERT_TRUE(project.SimulatorHasData());

  struct TStep {
    const char* Request;
    const char* Answer;
    TCNCSimulatorState State;  // afterwards
  };
  const TStep steps[] = {
      {R"({"cmd":"simulator.start"})", R"({"res":true})", csst_Run},
      {R"({"cmd":"simulator.start"})", R"({"res":true})", csst_Run},  // not allowed while running: nothing changes
      {R"({"cmd":"simulator.pause"})", R"({"res":true})", csst_Pause},
      {R"({"cmd":"simulator.continue"})", R"({"res":true})", csst_Run},
      {R"({"cmd":"simulator.stop"})", R"({"res":true})", csst_Idle},
      {R"({"cmd":"simulator.place.and.pause.to.line","line":1})", R"({"res":false})", csst_Idle},  // no motion
      {R"({"cmd":"simulator.place.and.pause.to.line"})", R"({"res":false})", csst_Idle},
      {R"({"cmd":"simulator.place.and.pause.to.line","line":5})", R"({"res":true})", csst_Pause},
      // Any integer is taken; a time before the start or past the end moves nothing.
      {R"({"set":"simulator.current.time.ms","value":-1})", R"({"res":true})", csst_Pause},
      {R"({"set":"simulator.current.time.ms","value":4294967296})", R"({"res":true})", csst_Pause},
      {R"({"set":"simulator.current.time.ms","value":"0"})", R"({"res":false})", csst_Pause},
      {R"({"set":"simulator.current.time.ms","value":0})", R"({"res":true})", csst_Idle},  // back to the start
      {R"({"set":"simulator.speed.track","value":101})", R"({"res":false})", csst_Idle},
      {R"({"set":"simulator.speed.track","value":"5"})", R"({"res":false})", csst_Idle},
      {R"({"set":"simulator.speed.track","value":-100})", R"({"res":true})", csst_Idle},
  };
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Request);
    EXPECT_EQ(AskLine(QString::fromUtf8(step.Request)), QString::fromUtf8(step.Answer));
    EXPECT_EQ(project.SimulatorState(), step.State);
  }
  // The queries report the playback of the real project manager.
  const auto simulator = [&]() { return Ask(R"({"get":"cnc.info"})").toObject().value("simulator").toObject(); };
  EXPECT_GT(simulator().value("planned.time.ms").toInt(), 0);
  EXPECT_EQ(simulator().value("current.time.ms"), 0);
  EXPECT_EQ(simulator().value("speed.track"), -100);
  EXPECT_EQ(Ask(R"({"cmd":"simulator.place.and.pause.to.line","line":5})"), true);
  EXPECT_GT(simulator().value("current.time.ms").toInt(), 0);
}

class HeadlessRequests : public Requests {
 protected:
  QStringList CommandLine() override { return {"/raapis="}; }
};

TEST_F(HeadlessRequests, ConnectionOpenAnswersFalseUnlessTheBoardIsConnectedAfterwards) {
  EXPECT_EQ(Ask(R"({"cmd":"cnc.connection.close"})"), true);
  Emu.Stop();  // nothing answers at the board's address now
  EXPECT_EQ(Ask(R"({"cmd":"cnc.connection.open"})"), false);
  EXPECT_NE(M().ConnectionState(), cncs_Connected);
}

// The program runs headless and a request for two values is pending; the project manager takes every answer that
// reaches it.
class OperatorResponses : public APIMachine {
 protected:
  void SetUp() override {
    Env.Services.CreateProjectManager = FakeProjectManagerFactory(Project);
    APIMachine::SetUp();
    ASSERT_NE(Project, nullptr);
    Project->OperatorAnswerResult = true;
    Pending.Init();
    Pending.RequestType = orqtUserMessageValuesOrStop;
    Pending.RequestData.UserMediaMessageElements = 2;
    ASSERT_TRUE(M().OperatorRequestSet(Pending));
  }
  QStringList CommandLine() override { return {"/raapis="}; }

  FakeProjectManager* Project = nullptr;
  TOperatorRequestInfo Pending;
};

// A Continue must carry every value it counts as a number or as null (unset); anything else is refused before it
// reaches the running program, and the request stays pending. A Stop carries no values into the program and is never held up by them.
TEST_F(OperatorResponses, AContinueIsRefusedUnlessEveryValueItCountsIsANumberOrNull) {
  struct TCase {
    const char* Data;       // the "data" member
    int Type;               // orptContinue or orptStop
    bool Reaches;           // the answer is handed to the project manager (and answered true)
    std::vector<double> D;  // D01, D02 as handed over
  };
  const TCase cases[] = {
      {R"({"elements":2,"d01":1.5,"d02":-2})", orptContinue, true, {1.5, -2}},
      {R"({"elements":2,"d01":0,"d02":7,"d03":"x"})", orptContinue, true, {0, 7}},  // d03 is not counted
      {R"({"elements":2,"d01":1.5,"d02":null})", orptContinue, true, {1.5, std::numeric_limits<double>::quiet_NaN()}},
      {R"({"elements":2,"d01":1.5})", orptContinue, false, {}},
      {R"({"elements":2,"d01":"1.5","d02":2})", orptContinue, false, {}},
      {R"({"elements":2,"d01":true,"d02":2})", orptContinue, false, {}},
      {R"({"elements":2,"d01":[1],"d02":{"v":2}})", orptContinue, false, {}},
      {R"({"elements":2,"d01":1.5,"d02":null})", orptStop, true, {1.5, std::numeric_limits<double>::quiet_NaN()}},
      {R"({"elements":2})", orptStop, true, {0, 0}},
  };
  for (const TCase& c : cases) {
    const QString request = QStringLiteral(R"({"set":"operator.response","id":"%1","type":%2,"data":%3})")
                                .arg(Pending.RequestID)
                                .arg(c.Type)
                                .arg(QString::fromUtf8(c.Data));
    SCOPED_TRACE(request.toStdString());
    const size_t before = Project->OperatorAnswers.size();
    EXPECT_EQ(Ask(request), c.Reaches);
    EXPECT_EQ(M().OperatorRequestInfo().RequestID, Pending.RequestID);
    ASSERT_EQ(Project->OperatorAnswers.size(), before + (c.Reaches ? 1 : 0));
    if (!c.Reaches) continue;
    const TOperatorResponseInfo& answer = Project->OperatorAnswers.back().second;
    EXPECT_EQ(answer.ResponseType, c.Type);
    EXPECT_EQ(answer.ResponseData.UserMediaMessageElements, 2u);
    for (int i = 1; i <= 2; ++i) {
      const double expected = c.D[static_cast<size_t>(i - 1)];
      if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(answer.ResponseData.D(i))) << i;
      else
        EXPECT_EQ(answer.ResponseData.D(i), expected) << i;
    }
  }
}
