// The folder listing for the G-code files of the orders, and the sorting of the order lists.
#include "WorkOrderTestSupport.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimeZone>

#include <map>

namespace {

// Listing entries by name, so that the file system's order does not matter; "/" marks a folder.
std::map<QString, TWorkOrderFileInfo> ByName(const TWorkOrderFileInfoArray& List) {
  std::map<QString, TWorkOrderFileInfo> names;
  for (const TWorkOrderFileInfo& e : List)
    names[e.FileName + (e.FileType == woft_Directory ? QStringLiteral("/") : QString())] = e;
  return names;
}

QStringList Names(const TWorkOrderFileInfoArray& List) {
  QStringList names;
  for (const auto& [name, entry] : ByName(List)) names.append(name);
  return names;
}

TEST(WorkOrderFileList, ListsFoldersAndTheFilesMatchingAnyMask) {
  QTemporaryDir root;
  const QString sub = root.filePath("programs/sub");
  for (const char* file : {"X.NC", "y.tap", "z.txt", " w.tap", "inner/deeper.nc"})
    ASSERT_TRUE(WriteBytes(sub + "/" + file, "G0 X1\n"));
  // The base as a Windows-minded client writes it: backslashes and a trailing one.
  const QString base = root.filePath("programs").replace('/', '\\') + "\\";

  struct TCase {
    const char* Name;
    QString Path, Arg, Filter;
    QStringList Expected;
  };
  const TCase cases[] = {
      {"two masks, letters in any case", base, "sub", "*.nc;*.TAP", {" w.tap", "X.NC", "inner/", "y.tap"}},
      {"a blank after the semicolon belongs to the mask", base, "sub", "*.nc; *.tap", {" w.tap", "X.NC", "inner/"}},
      {"only a blank-led name matches a blank-led mask", base, "sub", " *", {" w.tap", "inner/"}},
      {"no filter lists every file", base, " sub ", "", {" w.tap", "X.NC", "inner/", "y.tap", "z.txt"}},
      {"sets and single characters", base, "sub", "[xyz].*;?.txt", {"X.NC", "inner/", "y.tap", "z.txt"}},
      {"an absolute argument path replaces the base", "/nonexistent", sub, "*.txt", {"inner/", "z.txt"}},
      {"slashes doubled on the way", root.path() + "//", "programs//sub/", "*.nc", {"X.NC", "inner/"}},
      {"both paths empty", "", "", "", {}},
      {"a relative argument without a base", "", "sub", "", {}},
      {"a missing folder", base, "none", "", {}},
      {"a file is no folder", base, "sub/X.NC", "", {}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Names(TWorkOrderManager::GetFileList(c.Path, c.Arg, c.Filter)), c.Expected) << c.Name;
}

TEST(WorkOrderFileList, EntriesCarrySizeAndFileTimes) {
  QTemporaryDir root;
  ASSERT_TRUE(WriteBytes(root.filePath("a.nc"), "G0 X1\nG0 X2\n"));
  QFile file(root.filePath("a.nc"));
  const QDateTime written = QDateTime(QDate(2023, 5, 4), QTime(3, 2, 1, 500), QTimeZone::utc());
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
  ASSERT_TRUE(file.setFileTime(written.addSecs(60), QFileDevice::FileAccessTime));
  file.close();
  ASSERT_TRUE(QDir().mkdir(root.filePath("dir")));

  const auto entries = ByName(TWorkOrderManager::GetFileList(root.path(), "", ""));
  ASSERT_EQ(entries.size(), 2u);
  const TWorkOrderFileInfo& a = entries.at("a.nc");
  EXPECT_EQ(a.FileType, woft_File);
  EXPECT_EQ(a.FileSize, 12);
  EXPECT_EQ(a.FileLastWriteTime, QDateTimeToFileTime(written));
  EXPECT_EQ(a.FileLastAccessTime, QDateTimeToFileTime(written.addSecs(60)));
  // Birth time where the file system keeps one, else the node's last change: in any case not before the write
  // stamp set above, and not in the future.
  EXPECT_GT(a.FileCreationTime, QDateTimeToFileTime(written));
  EXPECT_LE(a.FileCreationTime, WorkOrderNow().AsInt64 + 10000000);
  EXPECT_EQ(entries.at("dir/").FileType, woft_Directory);
}

// Codes of the order list after a sort.
QStringList SortedCodes(TWorkOrderManager& M, TWorkOrdersSortMode Mode) {
  M.SetWorkOrdersSortMode(Mode);
  return M.GetOrderCodes();
}

void AddOrder(TWorkOrderManager& M, const QString& Code, TWorkOrderState State,
              TWorkOrderPriority Priority = wopr_Normal, const QString& Job = QString()) {
  TWorkOrderData d;
  d.Init();
  d.OrderCode = Code;
  d.OrderState = State;
  d.OrderPriority = Priority;
  d.JobOrderCode = Job;
  ASSERT_TRUE(M.AddWithWorkOrderData(d));
}

TEST(WorkOrderSort, ListsSortByTheModeWritten) {
  {
    TWorkOrderManager m;
    AddOrder(m, "B", wost_Ready);
    AddOrder(m, "Z", wost_Draft);
    AddOrder(m, "a", wost_Ready);
    EXPECT_EQ(SortedCodes(m, wssm_OrderState_Asc), (QStringList{"Z", "a", "B"}));
  }
  {
    TWorkOrderManager m;
    AddOrder(m, "b", wost_Ready, wopr_High);
    AddOrder(m, "c", wost_Released, wopr_High);
    AddOrder(m, "a", wost_Ready, wopr_High);
    AddOrder(m, "low", wost_Completed, wopr_Low);
    EXPECT_EQ(SortedCodes(m, wssm_OrderPriority_Dsc), (QStringList{"a", "b", "c", "low"}));
    EXPECT_EQ(SortedCodes(m, wssm_OrderPriority_Asc), (QStringList{"low", "c", "a", "b"}));
  }

  // One set of orders under every mode. Texts compare by character code with a..z as capitals: "_" (0x5F) lies
  // between the capitals and the small letters, so "A_" sorts after "AB" although "a_" would sort before "ab".
  TWorkOrderManager m;
  AddOrder(m, "ab", wost_Ready, wopr_Low, "j2");
  AddOrder(m, "A_", wost_Draft, wopr_High, "J1");
  AddOrder(m, "A", wost_Completed, wopr_Low, "j2");
  AddOrder(m, "b", wost_Released, wopr_Low, "J1");
  const std::pair<TWorkOrdersSortMode, QStringList> expected[] = {
      {wssm_OrderCode_Asc, {"A", "ab", "A_", "b"}},     {wssm_OrderCode_Dsc, {"b", "A_", "ab", "A"}},
      {wssm_JobOrderCode_Asc, {"A_", "b", "ab", "A"}},  // ties on the job code by ascending state
      {wssm_JobOrderCode_Dsc, {"ab", "A", "A_", "b"}},  // the state tie stays ascending
      {wssm_OrderState_Asc, {"A_", "b", "ab", "A"}},    {wssm_OrderState_Dsc, {"A", "ab", "b", "A_"}},
      {wssm_OrderPriority_Asc, {"b", "ab", "A", "A_"}}, {wssm_OrderPriority_Dsc, {"A_", "A", "ab", "b"}},
  };
  for (const auto& [mode, codes] : expected) EXPECT_EQ(SortedCodes(m, mode), codes) << int(mode);
  // The modes without a comparison keep the order the list has (the sort is stable).
  const QStringList before = SortedCodes(m, wssm_OrderCode_Dsc);
  for (TWorkOrdersSortMode mode : {wssm_None, wssm_CustomerCode_Asc, wssm_CustomerCode_Dsc, wssm_ItemCode_Asc,
                                   wssm_ItemCode_Dsc, wssm_DeadlineDateTime_Asc, wssm_DeadlineDateTime_Dsc})
    EXPECT_EQ(SortedCodes(m, mode), before) << int(mode);
  // Orders added later go to the end until the mode is written again.
  AddOrder(m, "0", wost_Draft);
  EXPECT_EQ(m.GetOrderCodes().back(), QStringLiteral("0"));
  EXPECT_EQ(SortedCodes(m, wssm_OrderCode_Asc).front(), QStringLiteral("0"));
}

}  // namespace
