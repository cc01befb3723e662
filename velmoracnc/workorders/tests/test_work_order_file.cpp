// The order file: the exact bytes written, what a load gives back, and what it refuses (all or nothing).
#include "WorkOrderTestSupport.h"

#include "vxXMLMemento.h"

#include <functional>

namespace {

// The expected file for FullOrder. A change to FullOrder or to the written format needs this
// fixture changed too, and with it the blocks and replacement texts below that are searched for in
// it.
const QString kGolden = QStringLiteral(WORKORDERS_FIXTURES_DIR "/full_order.xml");

// The record a load of FullOrder's file gives: no code, every slot closed, the rest as written.
TWorkOrderData AsLoaded(TWorkOrderData d) {
  d.OrderCode.clear();
  // FullOrder leaves its slots open and the file records that as file_state="1", yet a load gives
  // them back closed. The order state needs no change here, since a completed order loads as
  // completed.
  for (TWorkOrderFileData& f : d.FileData) f.FileState = wofs_Closed;
  return d;
}

TEST(WorkOrderFile, WritesTheDocumentByteForByte) {
  QTemporaryDir dir;
  TWorkOrder order;
  order.Data = FullOrder();
  ASSERT_TRUE(order.SaveToFile(dir.filePath("WO-7.xml")));
  // Raw bytes are compared, so attribute order, indentation, escaping and line ends all count, not
  // just equal XML content.
  EXPECT_EQ(ReadAll(dir.filePath("WO-7.xml")), ReadAll(kGolden));
}

TEST(WorkOrderFile, LoadGivesBackWhatWasWrittenButCodeFileStatesAndPassingStates) {
  TWorkOrder order;
  ASSERT_TRUE(order.LoadFromFile(kGolden));
  EXPECT_TRUE(order.Data.IsEqualTo(AsLoaded(FullOrder())));

  // Every stored state, as it loads after a restart.
  const TWorkOrderState loadedAs[] = {wost_Draft, wost_Draft, wost_Released,  wost_Ready,
                                      wost_Ready, wost_Ready, wost_Completed, wost_Archived};
  QTemporaryDir dir;
  // The state's number is the index into loadedAs: 1 comes back as wost_Draft, 4 and 5 both as
  // wost_Ready. A new state needs an entry there and a higher bound here.
  for (int state = 0; state < 8; ++state) {
    TWorkOrder saved;
    saved.Data = FullOrder();
    saved.Data.OrderState = static_cast<TWorkOrderState>(state);
    ASSERT_TRUE(saved.SaveToFile(dir.filePath("s.xml")));
    TWorkOrder loaded;
    ASSERT_TRUE(loaded.LoadFromFile(dir.filePath("s.xml"))) << state;
    EXPECT_EQ(loaded.Data.OrderState, loadedAs[state]) << state;
  }
}

// Saving does not create the folders on the way to the file; they have to exist before SaveToFile
// is called.
TEST(WorkOrderFile, WriteToAMissingFolderFails) {
  QTemporaryDir dir;
  TWorkOrder order;
  EXPECT_FALSE(order.SaveToFile(dir.filePath("no/such/folder/a.xml")));
}

struct TFileCase {
  const char* Name;
  QByteArray From, To;  // one replacement in the golden file
  bool Loads;
  // Called only in rows that load; a row without it checks just the result of the load.
  std::function<void(const TWorkOrderData&)> Check = nullptr;
};

// The golden file's whole block of file elements, built with FullOrder's own formulas so that it
// can be found and replaced as one text. Slot 3, for example, has an empty name, 5 pieces per
// file, 103 requested, 13 produced and 3 discarded. Indentation and the \r\n ends must match the
// fixture exactly.
const QByteArray kFiles = [] {
  QByteArray files;
  for (int i = 0; i < 8; ++i) {
    const QByteArray n = QByteArray::number(i);
    files += "      <file id=\"" + n + "\" file_name=\"" + (i % 2 ? "" : "part" + n + ".nc") +
             "\" file_state=\"1\" pieces_per_file=\"" + QByteArray::number(i + 2) + "\" requested_pieces=\"" +
             QByteArray::number(100 + i) + "\" produced_pieces=\"" + QByteArray::number(10 + i) +
             "\" discarded_pieces=\"" + n + "\"/>\r\n";
  }
  return files;
}();

// FullOrder's three log entries as written, one minute or 600000000 ticks apart.
const QByteArray kLogs =
    "    <logs>\r\n"
    "      <log log_id=\"1\" log_datetime=\"133537608000000000\" log_info_1=\"\" log_info_2=\"\"/>\r\n"
    "      <log log_id=\"3\" log_datetime=\"133537608600000000\" log_info_1=\"part0.nc\" log_info_2=\"\"/>\r\n"
    "      <log log_id=\"8\" log_datetime=\"133537609200000000\" log_info_1=\"\" log_info_2=\"x\"/>\r\n"
    "    </logs>\r\n";

TEST(WorkOrderFile, LoadAcceptsOrRefusesAWholeFile) {
  const QByteArray golden = ReadAll(kGolden);
  // Both blocks must occur byte for byte, otherwise the rows that swap them out would have nothing
  // to replace.
  ASSERT_TRUE(golden.contains(kFiles) && golden.contains(kLogs));
  // The number rows sit on the edges: 4294967296 is one more than 32 unsigned bits hold, and 8 is
  // the first value after the eight states. 256 has the low byte 0, which is wost_Draft, so it is
  // refused only if the range is checked before the value is narrowed. An unknown state refuses
  // the file, while an unknown priority or log id falls back to a default.
  const TFileCase cases[] = {
      {"version 2", "version=\"1\"", "version=\"2\"", false},
      {"root name in another case", "work_order_root>", "Work_Order_Root>", false},
      {"missing data attribute", " time_total=\"2147483647\"", "", false},
      {"malformed number", "time_total=\"2147483647\"", "time_total=\"12a\"", false},
      {"number beyond its field", "revision_number=\"4000000000\"", "revision_number=\"4294967296\"", false},
      {"no order notes", "<order_notes>first line\nsecond &amp; &lt;last&gt;</order_notes>", "", false},
      {"no logs", kLogs, "", false},
      {"log without log_info_2", "log_info_1=\"part0.nc\" log_info_2=\"\"", "log_info_1=\"part0.nc\"", false},
      {"no file element", kFiles, "", false},
      {"state 8", "order_state=\"6\"", "order_state=\"8\"", false},
      {"state 264, whose low byte is 8", "order_state=\"6\"", "order_state=\"264\"", false},
      {"state 256 is no draft", "order_state=\"6\"", "order_state=\"256\"", false},
      {"not XML", "</work_order_root>", "</work_order_roo", false},
      {"empty logs", kLogs, "    <logs/>\r\n", true, [](const TWorkOrderData& d) { EXPECT_TRUE(d.LogItems.empty()); }},
      {"the code is the folder's, not the file's", "order_code=\"WO-7\"", "order_code=\"OTHER\"", true,
       [](const TWorkOrderData& d) { EXPECT_TRUE(d.OrderCode.isEmpty()); }},
      {"running loads as ready", "order_state=\"6\"", "order_state=\"5\"", true,
       [](const TWorkOrderData& d) { EXPECT_EQ(d.OrderState, wost_Ready); }},
      {"unknown priority reads as normal", "order_priority=\"4\"", "order_priority=\"9\"", true,
       [](const TWorkOrderData& d) { EXPECT_EQ(d.OrderPriority, wopr_Normal); }},
      {"unknown log id reads as none", "log_id=\"3\"", "log_id=\"12\"", true,
       [](const TWorkOrderData& d) {
         // The entry with the unknown id stays in its place and keeps its texts, so the entries
         // after it do not move up.
         EXPECT_EQ(d.LogItems[1].LogID, woli_None);
         EXPECT_EQ(d.LogItems[1].LogInfo1, QStringLiteral("part0.nc"));
       }},
      {"file ids 0, 1 and 9", kFiles,
       "<file id=\"1\" file_name=\"b.nc\" pieces_per_file=\"5\" requested_pieces=\"6\" produced_pieces=\"7\" "
       "discarded_pieces=\"8\"/><file id=\"9\" file_name=\"nine.nc\" pieces_per_file=\"0\" requested_pieces=\"0\" "
       "produced_pieces=\"0\" discarded_pieces=\"0\"/><file id=\"0\" file_name=\"a.nc\" pieces_per_file=\"2\" "
       "requested_pieces=\"3\" produced_pieces=\"4\" discarded_pieces=\"1\"/>",
       true,
       [](const TWorkOrderData& d) {
         // The id picks the slot, not the position: the element with id 0 comes last in the text
         // and still fills slot 0. The elements also have no file_state, which a load does not
         // require.
         EXPECT_EQ(d.FileData[0].FileName, QStringLiteral("a.nc"));
         EXPECT_EQ(d.FileData[0].DiscardedPieces, 1u);
         EXPECT_EQ(d.FileData[1].FileName, QStringLiteral("b.nc"));
         EXPECT_EQ(d.FileData[1].ProducedPieces, 7u);
         // Id 9 lies beyond the eight slots and is dropped without refusing the file. Slots that
         // no element names keep their defaults.
         for (size_t i = 2; i < 8; ++i) EXPECT_TRUE(d.FileData[i].IsEqualTo(TWorkOrderFileData())) << i;
       }},
  };
  QTemporaryDir dir;
  for (const TFileCase& c : cases) {
    QByteArray text = golden;
    // Without a match the golden file would be loaded unchanged and the row would test nothing.
    ASSERT_TRUE(text.contains(c.From)) << c.Name;
    // Replaces every occurrence, so a From text must be long enough to match only what the row
    // means to change.
    text.replace(c.From, c.To);
    ASSERT_TRUE(WriteBytes(dir.filePath("case.xml"), text));
    TWorkOrder order;
    // The record starts out filled, so that anything a refused load leaves behind shows up in the
    // checks below.
    order.Data = FullOrder();
    QString error;
    EXPECT_EQ(order.LoadFromFile(dir.filePath("case.xml"), &error), c.Loads) << c.Name;
    if (c.Loads) {
      if (c.Check) c.Check(order.Data);
    } else {
      // Never half filled: the record is a new one.
      EXPECT_FALSE(error.isEmpty()) << c.Name;
      // These held 4000000000, three log entries and "part0.nc" before the load, so the refused
      // load must have reset them.
      EXPECT_EQ(order.Data.RevisionNumber, 0u) << c.Name;
      EXPECT_TRUE(order.Data.LogItems.empty()) << c.Name;
      EXPECT_TRUE(order.Data.FileData[0].FileName.isEmpty()) << c.Name;
    }
  }
}

TEST(WorkOrderFile, ScrambledFilesAreReadToo) {
  QTemporaryDir dir;
  ASSERT_TRUE(WriteBytes(dir.filePath("s.xml"), ScrambleBytes(ReadAll(kGolden))));
  TWorkOrder order;
  // LoadFromFile gets no hint that the content is scrambled; it has to find that out from the file
  // and then give the same record as for the plain text.
  ASSERT_TRUE(order.LoadFromFile(dir.filePath("s.xml")));
  EXPECT_TRUE(order.Data.IsEqualTo(AsLoaded(FullOrder())));
}

}  // namespace
