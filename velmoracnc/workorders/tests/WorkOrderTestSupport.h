// Shared pieces of the work-order tests: a fully filled order, file helpers, and a fixture that gives every test
// its own machine folder and its own trash (HOME and XDG_DATA_HOME point into a temporary folder).
#pragma once

#include "TestCommon.h"
#include "vxWorkOrderManager.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>
#include <ostream>

// Texts in failure messages.
inline void PrintTo(const QString& S, std::ostream* Os) { *Os << '"' << S.toStdString() << '"'; }

// 2024-03-01 10:00:00.000 UTC as a file time, and file-time ticks per minute.
constexpr int64_t kTenOClock = 133537608000000000LL;
constexpr int64_t kTicksPerMinute = 600000000LL;

inline TAPIDateTime At(int64_t Ticks) {
  TAPIDateTime d;
  d.AsInt64 = Ticks;
  return d;
}

inline TWorkOrderLogItem LogItem(TWorkOrderLogID ID, int64_t Ticks, const QString& Info1 = QString()) {
  TWorkOrderLogItem item;
  item.LogID = ID;
  item.LogDateTime = At(Ticks);
  item.LogInfo1 = Info1;
  return item;
}

// Every field away from its default; texts with characters that XML must escape, a non-ASCII letter and line breaks.
inline TWorkOrderData FullOrder() {
  TWorkOrderData d;
  d.Init();
  d.RevisionNumber = 4000000000u;
  d.OrderState = wost_Completed;
  d.OrderLocked = true;
  d.OrderCode = QStringLiteral("WO-7");
  d.OrderPriority = wopr_Highest;
  d.JobOrderCode = QStringLiteral("J<1>");
  d.CustomerCode = QStringLiteral("Cust \"A\" & Co");
  d.ItemCode = QStringLiteral("Item\u00E8");
  d.MaterialCode = QStringLiteral("Al 6082");
  d.OrderNotes = QStringLiteral("first line\r\nsecond & <last>");
  for (int i = 0; i < WorkOrderFileSlots; ++i) {
    TWorkOrderFileData& f = d.FileData[static_cast<size_t>(i)];
    f.FileName = i % 2 ? QString() : QStringLiteral("part%1.nc").arg(i);
    f.FileState = wofs_Open;
    f.PiecesPerFile = static_cast<uint32_t>(i + 2);
    f.RequestedPieces = static_cast<uint32_t>(100 + i);
    f.ProducedPieces = static_cast<uint32_t>(10 + i);
    f.DiscardedPieces = static_cast<uint32_t>(i);
  }
  d.UseDeadlineDateTime = true;
  d.CreationDateTime = At(kTenOClock);
  d.DeadlineDateTime = At(kTenOClock + 1);
  d.ReceptionDateTime = At(kTenOClock + 2);
  d.AcceptanceDateTime = At(kTenOClock + 3);
  d.BeginDateTime = At(kTenOClock + 4);
  d.EndDateTime = At(kTenOClock + 5);
  d.ArchivedDateTime = At(kTenOClock + 6);
  d.TimeForSetup = 600000;
  d.TimeForIdle = 1200000;
  d.TimeForWork = -5;  // stored as they are, not recomputed
  d.TimeTotal = 2147483647;
  d.OperatorNotes = QStringLiteral("tool 3 worn\r\n");
  d.LogItems = {LogItem(woli_Activated, kTenOClock), LogItem(woli_FileOpened, kTenOClock + kTicksPerMinute, "part0.nc"),
                LogItem(woli_Archived, kTenOClock + 2 * kTicksPerMinute)};
  d.LogItems[2].LogInfo2 = QStringLiteral("x");
  return d;
}

inline QStringList Entries(const QString& Folder) {
  return QDir(Folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// One machine folder with a stored manager (wopm_All), and the trash of a user of its own.
class WorkOrdersOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FRoot.isValid());
    FHome = qgetenv("HOME");
    FDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", FRoot.path().toUtf8());
    qputenv("XDG_DATA_HOME", (FRoot.path() + "/data").toUtf8());
    OrdersPath = FRoot.path() + "/machine/work-orders/";
    ASSERT_TRUE(QDir().mkpath(OrdersPath));
    Manager.SetPersistentMode(wopm_All);
    Manager.SetWorkOrdersPath(OrdersPath);
  }
  void TearDown() override {
    qputenv("HOME", FHome);
    if (FDataHome.isNull())
      qunsetenv("XDG_DATA_HOME");
    else
      qputenv("XDG_DATA_HOME", FDataHome);
  }

  QString FileOf(const QString& Code) const { return OrdersPath + Code + "/" + Code + ".xml"; }
  QString TrashFiles() const { return FRoot.path() + "/data/Trash/files/"; }
  QString BesideTrash() const { return FRoot.path() + "/machine/work-orders.trash/"; }
  // The order as its file holds it, if it loads.
  std::optional<TWorkOrderData> Stored(const QString& Code) const {
    TWorkOrder order;
    if (!order.LoadFromFile(FileOf(Code))) return std::nullopt;
    return order.Data;
  }

  QTemporaryDir FRoot;
  QByteArray FHome, FDataHome;
  QString OrdersPath;
  TWorkOrderManager Manager;
};
