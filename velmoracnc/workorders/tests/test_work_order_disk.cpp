// The manager on disk: one folder and file per order, removal into a trash (never a plain delete), archiving that
// cannot lose an order, and loading a machine's work-orders folder.
#include "WorkOrderTestSupport.h"

#include <QFileInfo>

namespace {

TEST_F(WorkOrdersOnDisk, AddStoresTheOrderInAFreshFolderOfItsOwn) {
  // A folder of that name left behind, with a file of someone's in it: binned, not mixed with the new order.
  ASSERT_TRUE(WriteBytes(OrdersPath + "A1/old.txt", "keep me"));
  ASSERT_TRUE(Manager.Add("A1"));
  EXPECT_EQ(Entries(OrdersPath + "A1"), QStringList{"A1.xml"});
  EXPECT_EQ(ReadAll(TrashFiles() + "A1/old.txt"), QByteArray("keep me"));
  const auto stored = Stored("A1");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->OrderState, wost_Draft);
  EXPECT_EQ(stored->RevisionNumber, 0u);
  EXPECT_TRUE(stored->LogItems.empty());

  // Field changes are written at once; an unchanged value does not touch the file.
  ASSERT_TRUE(Manager.SetValueCustomerCode("A1", "Acme"));
  EXPECT_EQ(Stored("A1")->CustomerCode, QStringLiteral("Acme"));
  ASSERT_TRUE(QFile::remove(FileOf("A1")));
  EXPECT_TRUE(Manager.SetValueCustomerCode("A1", "Acme"));
  EXPECT_FALSE(QFileInfo::exists(FileOf("A1")));

  // So are the program runs of the active order.
  ASSERT_TRUE(Manager.SetValueFileName("A1", 0, "p.nc"));
  for (TWorkOrderState s : {wost_Released, wost_Ready, wost_Active}) ASSERT_TRUE(Manager.SetValueOrderState("A1", s));
  ASSERT_TRUE(Manager.SetValueFileState("A1", 0, wofs_Running));
  Manager.DoWorkOrderProgramExecutionStart();
  EXPECT_EQ(Stored("A1")->LogItems.back().LogID, woli_FileStarted);
}

TEST_F(WorkOrdersOnDisk, NothingIsWrittenWithoutAPersistentMode) {
  Manager.SetPersistentMode(wopm_None);
  ASSERT_TRUE(Manager.Add("A1"));
  ASSERT_TRUE(Manager.Delete("A1"));
  Manager.SetPersistentMode(wopm_Archive);  // only archived orders are stored
  ASSERT_TRUE(Manager.Add("B2"));
  EXPECT_TRUE(Entries(OrdersPath).isEmpty());
  for (TWorkOrderState s : {wost_Released, wost_Ready}) ASSERT_TRUE(Manager.SetValueOrderState("B2", s));
  ASSERT_TRUE(Manager.Archive("B2"));
  EXPECT_EQ(Entries(OrdersPath), QStringList{"B2"});
  EXPECT_EQ(Stored("B2")->OrderState, wost_Archived);
}

TEST_F(WorkOrdersOnDisk, WithoutAFolderForTheOrdersNothingIsStoredOrBinned) {
  // A code alone would name a folder of the working directory.
  const QString cwd = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(OrdersPath));
  ASSERT_TRUE(QDir().mkdir("A1"));
  Manager.SetWorkOrdersPath("");
  EXPECT_FALSE(Manager.Add("A1"));
  EXPECT_EQ(Entries(OrdersPath), QStringList{"A1"});
  EXPECT_EQ(Manager.Count(), 0);
  QDir::setCurrent(cwd);
}

TEST_F(WorkOrdersOnDisk, DeletedOrdersGoToTheTrashWithTheirFolder) {
  ASSERT_TRUE(Manager.Add("A1"));
  const QByteArray file = ReadAll(FileOf("A1"));
  ASSERT_TRUE(Manager.Delete("A1"));
  EXPECT_FALSE(Manager.ExistOrderCode("A1"));
  EXPECT_TRUE(Entries(OrdersPath).isEmpty());
  EXPECT_EQ(ReadAll(TrashFiles() + "A1/A1.xml"), file);
  EXPECT_TRUE(QFileInfo::exists(FRoot.path() + "/data/Trash/info/A1.trashinfo"));
  EXPECT_FALSE(Manager.Delete("A1"));
}

TEST_F(WorkOrdersOnDisk, WithoutAUsableTrashFoldersAreKeptBesideTheOrders) {
  // The trash cannot be set up: its place is taken by a file.
  ASSERT_TRUE(WriteBytes(FRoot.path() + "/data/Trash", "not a folder"));
  ASSERT_TRUE(Manager.Add("A1"));
  ASSERT_TRUE(Manager.Add("B2"));
  const QByteArray file = ReadAll(FileOf("A1"));
  ASSERT_TRUE(Manager.Delete("A1"));
  ASSERT_TRUE(Manager.Delete("B2"));
  EXPECT_TRUE(Entries(OrdersPath).isEmpty());
  const QStringList kept = Entries(BesideTrash());
  ASSERT_EQ(kept.size(), 2);
  EXPECT_TRUE(kept[0].startsWith("A1-") && kept[0].endsWith("Z")) << qPrintable(kept[0]);
  EXPECT_EQ(ReadAll(BesideTrash() + kept[0] + "/A1.xml"), file);
  // Loading the orders again does not bring them back.
  EXPECT_TRUE(Manager.LoadWorkOrders());
  EXPECT_EQ(Manager.Count(), 0);
}

TEST_F(WorkOrdersOnDisk, ArchiveRewritesTheOrderInAFreshFolder) {
  ASSERT_TRUE(Manager.Add("A1"));
  for (TWorkOrderState s : {wost_Released, wost_Ready}) ASSERT_TRUE(Manager.SetValueOrderState("A1", s));
  ASSERT_TRUE(WriteBytes(OrdersPath + "A1/extra.txt", "x"));
  const TWorkOrderData before = [&] {
    TWorkOrderData d;
    Manager.GetWorkOrderDataByOrderCode("A1", d);
    return d;
  }();
  ASSERT_TRUE(Manager.Archive("A1"));
  EXPECT_EQ(Manager.Count(), 0);
  ASSERT_EQ(Manager.CountArchived(), 1);
  TWorkOrderData archived;
  ASSERT_TRUE(Manager.GetWorkOrderArchivedDataByIndex(0, archived));
  EXPECT_EQ(archived.OrderState, wost_Archived);
  EXPECT_FALSE(archived.ArchivedDateTime.IsNull());
  EXPECT_EQ(archived.RevisionNumber, before.RevisionNumber);  // archiving is no field change
  EXPECT_EQ(archived.LogItems.size(), before.LogItems.size());
  EXPECT_EQ(Entries(OrdersPath), QStringList{"A1"});
  EXPECT_EQ(Entries(OrdersPath + "A1"), QStringList{"A1.xml"});
  EXPECT_EQ(Stored("A1")->OrderState, wost_Archived);
  EXPECT_TRUE(QFileInfo::exists(TrashFiles() + "A1/extra.txt"));  // the previous folder can be restored
  EXPECT_TRUE(Manager.Archive("A1"));
}

// A disk on which archived copies cannot be written.
class TArchiveWriteFails : public TWorkOrderManager {
 protected:
  bool SaveOrderFile(const TWorkOrder& Order, const QString& FileName) const override {
    return Order.Data.OrderState != wost_Archived && TWorkOrderManager::SaveOrderFile(Order, FileName);
  }
};

TEST_F(WorkOrdersOnDisk, AFailedArchiveKeepsTheOrderAndItsFile) {
  TArchiveWriteFails manager;
  manager.SetPersistentMode(wopm_All);
  manager.SetWorkOrdersPath(OrdersPath);
  ASSERT_TRUE(manager.AddWithWorkOrderData([] {
    TWorkOrderData d = FullOrder();
    d.OrderCode = QStringLiteral("A1");
    return d;
  }()));
  TWorkOrderData before;
  ASSERT_TRUE(manager.GetWorkOrderDataByOrderCode("A1", before));
  const QByteArray file = ReadAll(FileOf("A1"));
  EXPECT_FALSE(manager.Archive("A1"));
  TWorkOrderData after;
  ASSERT_TRUE(manager.GetWorkOrderDataByIndex(0, after));
  EXPECT_TRUE(after.IsEqualTo(before));
  EXPECT_EQ(manager.CountArchived(), 0);
  EXPECT_EQ(ReadAll(FileOf("A1")), file);
  EXPECT_EQ(Entries(OrdersPath), QStringList{"A1"});  // no half-made folder left
  EXPECT_FALSE(QFileInfo::exists(TrashFiles() + "A1"));
}

TEST_F(WorkOrdersOnDisk, CodesThatDifferInCaseNeverShareAFolder) {
  ASSERT_TRUE(Manager.Add("A1"));
  const QByteArray file = ReadAll(FileOf("A1"));
  // Here the file system keeps them apart: two orders, two folders.
  ASSERT_TRUE(Manager.Add("a1"));
  EXPECT_EQ(ReadAll(FileOf("A1")), file);
  EXPECT_TRUE(QFileInfo::exists(FileOf("a1")));
  ASSERT_TRUE(Manager.Delete("a1"));
  // Where the file system takes "b1" for "B1" (shown with a link), the second code is refused.
  ASSERT_TRUE(Manager.Add("B1"));
  ASSERT_TRUE(QFile::link(OrdersPath + "B1", OrdersPath + "b1"));
  EXPECT_FALSE(Manager.Add("b1"));
  EXPECT_TRUE(QFileInfo::exists(FileOf("B1")));
  EXPECT_FALSE(QFileInfo::exists(TrashFiles() + "B1"));
}

TEST_F(WorkOrdersOnDisk, LoadingTakesTheCodeFromTheFolderAndSkipsWhatDoesNotLoad) {
  Manager.SetWorkOrdersPath(WORKORDERS_FIXTURES_DIR "/orders");  // read only: loading writes nothing
  ASSERT_TRUE(Manager.LoadWorkOrders());
  QStringList codes = Manager.GetOrderCodes();
  codes.sort();
  // B2 is broken XML, D4 has no order file, F6's file is not named after its folder.
  EXPECT_EQ(codes, (QStringList{"A1", "E5"}));
  EXPECT_EQ(Manager.GetValueOrderState("A1"), wost_Ready);  // saved while active
  EXPECT_EQ(Manager.GetValueOrderState("E5"), wost_Draft);
  EXPECT_TRUE(Manager.ActiveOrderCode().isEmpty());
  ASSERT_EQ(Manager.CountArchived(), 1);
  EXPECT_EQ(Manager.GetOrderCodesBaseInfoArchived()[0].OrderCode, QStringLiteral("C3"));

  Manager.SetPersistentMode(wopm_Archive);
  ASSERT_TRUE(Manager.LoadWorkOrders());
  EXPECT_EQ(Manager.Count(), 0);
  EXPECT_EQ(Manager.CountArchived(), 1);
  Manager.SetPersistentMode(wopm_None);
  ASSERT_TRUE(Manager.LoadWorkOrders());
  EXPECT_EQ(Manager.Count() + Manager.CountArchived(), 0);
  // A missing folder loads nothing and is no failure.
  Manager.SetPersistentMode(wopm_All);
  Manager.SetWorkOrdersPath(OrdersPath + "missing");
  EXPECT_TRUE(Manager.LoadWorkOrders());
  EXPECT_EQ(Manager.Count(), 0);
}

TEST_F(WorkOrdersOnDisk, ARestartKeepsTheOrdersButNoActiveOrder) {
  ASSERT_TRUE(Manager.Add("A1"));
  ASSERT_TRUE(Manager.SetValueFileName("A1", 3, "p.nc"));
  for (TWorkOrderState s : {wost_Released, wost_Ready, wost_Active}) ASSERT_TRUE(Manager.SetValueOrderState("A1", s));
  ASSERT_TRUE(Manager.SetValueFileState("A1", 3, wofs_Open));
  TWorkOrderData before;
  ASSERT_TRUE(Manager.GetWorkOrderDataByOrderCode("A1", before));

  TWorkOrderManager restarted;
  restarted.SetPersistentMode(wopm_All);
  restarted.SetWorkOrdersPath(OrdersPath);
  ASSERT_TRUE(restarted.LoadWorkOrders());
  TWorkOrderData after;
  ASSERT_TRUE(restarted.GetWorkOrderDataByOrderCode("A1", after));
  EXPECT_TRUE(restarted.ActiveOrderCode().isEmpty());
  EXPECT_EQ(after.OrderState, wost_Ready);
  EXPECT_EQ(after.FileData[3].FileState, wofs_Closed);
  before.OrderState = wost_Ready;
  before.FileData[3].FileState = wofs_Closed;
  EXPECT_TRUE(after.IsEqualTo(before));
}

}  // namespace
