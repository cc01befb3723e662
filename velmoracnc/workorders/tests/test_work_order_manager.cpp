// The manager in memory: life cycle, the active order and its program runs, field access, refusals and change
// notifications.
#include "WorkOrderTestSupport.h"

#include <thread>

namespace {

// Records the manager's events.
struct TRecorder {
  // Holds one entry per notification, so comparing the whole vector checks how many were raised as
  // well as which bits each one carried.
  std::vector<uint8_t> Changes;
  std::vector<TCNCProgramStopReason> Stops;
  // Optional hook that runs inside the stop notification, which lets a test look at the manager's
  // state at that very moment instead of after the call has returned.
  std::function<void()> OnStop;

  void WorkOrderChanges(void*, TWorkOrderChanges C) { Changes.push_back(C.Bits()); }
  void StopReason(void*, TCNCProgramStopReason R) {
    // The reason is stored before the hook runs, so a hook that looks at Stops already finds the
    // current end in it.
    Stops.push_back(R);
    if (OnStop) OnStop();
  }
  // The manager gets this recorder's address, so the recorder has to stay in place for as long as
  // events can be raised. What happened before the call is not recorded; tests that care only
  // about later changes add their orders first and attach afterwards.
  void Attach(TWorkOrderManager& M) {
    M.SetOnWorkOrderChanges(TOnWorkOrderChanges(this, &TRecorder::WorkOrderChanges));
    M.SetOnWorkOrderProgramExecutionStopReason(TOnWorkOrderProgramExecutionStopReason(this, &TRecorder::StopReason));
  }
};

// The bits as Changes stores them: each enumerator is a bit position, so a merged notification
// compares as kOrders | kData. Adding or clearing orders raises the first, writing a field of an
// order the second.
constexpr uint8_t kOrders = 1u << woch_WorkOrders;
constexpr uint8_t kData = 1u << woch_WorkOrdersData;

// Sets the state straight into a record, so a test can start from a late state without walking the
// life cycle. All other fields keep what Init gives them.
TWorkOrderData OrderIn(const QString& Code, TWorkOrderState State) {
  TWorkOrderData d;
  d.Init();
  d.OrderCode = Code;
  d.OrderState = State;
  return d;
}

// Walks an order from a new draft to the active state.
void Activate(TWorkOrderManager& M, const QString& Code) {
  // No step can be left out: by the table in the life cycle test a draft reaches Ready only
  // through Released, and Active is entered from Ready or Running. A failed ASSERT ends this
  // helper only, not the calling test.
  for (TWorkOrderState s : {wost_Released, wost_Ready, wost_Active}) ASSERT_TRUE(M.SetValueOrderState(Code, s));
}

// Uses EXPECT because a googletest ASSERT cannot be used in a function that returns a value. After
// a failed lookup the caller still gets a record, so the failure shows here first and may bring
// further ones in the caller.
TWorkOrderData DataOf(const TWorkOrderManager& M, const QString& Code) {
  TWorkOrderData d;
  EXPECT_TRUE(M.GetWorkOrderDataByOrderCode(Code, d)) << qPrintable(Code);
  return d;
}

// Keeps the order of the log, so a comparison with a list of ids checks the sequence of events and
// not just their presence.
std::vector<TWorkOrderLogID> LogIDs(const TWorkOrderData& D) {
  std::vector<TWorkOrderLogID> ids;
  for (const TWorkOrderLogItem& item : D.LogItems) ids.push_back(item.LogID);
  return ids;
}

// The state values themselves index the rows and columns of the table. Reordering the enumeration
// or adding a state means changing the table with it.
TEST(WorkOrderManager, StateChangesFollowTheLifeCycleTable) {
  // Row: the current state (the last row: a code no order has); column: the target; 'y' changes, '=' same state
  // (true, nothing done), '.' refused.
  const char* const table[] = {
      // Dr Ed Re Rd Ac Ru Co Ar DNE
      "=yy......",  // wost_Draft
      "y=.......",  // wost_Edit
      "..=y.....",  // wost_Released
      "...=y....",  // wost_Ready
      "...y=y...",  // wost_Active
      "...yy=y..",  // wost_Running
      "...y..=y.",  // wost_Completed
      ".......=.",  // wost_Archived, still in the order list
      ".........",  // no such order
  };
  for (int from = 0; from < WorkOrderStateCount; ++from) {
    for (int to = 0; to < WorkOrderStateCount; ++to) {
      // A new manager for each pair, so that neither an active order nor a revision from an
      // earlier pair can influence the result.
      TWorkOrderManager m;
      const QString code = QStringLiteral("A");
      // A record added as archived goes to the archive list. To get an archived order that is
      // still in the order list, it is added as completed and then changed.
      if (from == wost_Archived) {
        ASSERT_TRUE(m.AddWithWorkOrderData(OrderIn(code, wost_Completed)));
        ASSERT_TRUE(m.SetValueOrderState(code, wost_Archived));
      } else if (from != wost_DoNotExist) {
        ASSERT_TRUE(m.AddWithWorkOrderData(OrderIn(code, static_cast<TWorkOrderState>(from))));
      }
      // Without an order the list is empty and has no first element to read; the 0 is then only a
      // placeholder, as the revision check below leaves that row out.
      const uint32_t revision = m.GetOrderCodesBaseInfo().empty() ? 0 : m.GetOrderCodesBaseInfo()[0].RevisionNumber;
      const char expected = table[from][to];
      const bool result = m.SetValueOrderState(code, static_cast<TWorkOrderState>(to));
      // Both 'y' and '=' must return true, so the return value alone does not tell whether
      // something changed; the state and the revision below do.
      EXPECT_EQ(result, expected != '.') << from << " -> " << to;
      const TWorkOrderState now = m.GetValueOrderState(code);
      // Example: from Completed (row 6) to Ready (column 3) the table has 'y', so the state must
      // be Ready afterwards. With '.' or '=' it stays at the row's state, which also fits the last
      // row, since an unknown code reads as wost_DoNotExist.
      EXPECT_EQ(now, expected == 'y' ? to : from) << from << " -> " << to;
      if (from != wost_DoNotExist) {
        // The comparison adds 1 for a real change and 0 otherwise: a refused change or one to the
        // same state must not count up the revision.
        EXPECT_EQ(m.GetOrderCodesBaseInfo()[0].RevisionNumber, revision + (expected == 'y')) << from << " -> " << to;
      }
    }
  }
  // An order held only by the archive list takes no state change.
  TWorkOrderManager m;
  ASSERT_TRUE(m.AddWithWorkOrderData(OrderIn("Z", wost_Archived)));
  EXPECT_FALSE(m.SetValueOrderState("Z", wost_Ready));
}

// Follows one order from activation to deactivation. The exact log is compared at the end, so any
// call added in between that logs something also changes the expected list, the indexes into it
// and the revision offsets.
TEST(WorkOrderManager, TheActiveOrderLogsItsFilesAndTheMachinesRuns) {
  TWorkOrderManager m;
  TRecorder events;
  events.Attach(m);
  ASSERT_TRUE(m.Add("A"));
  ASSERT_TRUE(m.SetValueFileName("A", 2, "p2.nc"));
  m.DoWorkOrderProgramExecutionStart();  // no active order: nothing
  Activate(m, "A");
  EXPECT_EQ(m.ActiveOrderCode(), QStringLiteral("A"));
  // -1 stands for no file in use; 0 would be the first slot.
  EXPECT_EQ(m.ActiveOrderFileDataIndex(), -1);
  // Kept for the end of the test, where a second activation must not overwrite it.
  const TAPIDateTime begin = DataOf(m, "A").BeginDateTime;
  EXPECT_FALSE(begin.IsNull());
  m.DoWorkOrderProgramExecutionStart();  // active, but no file in use: nothing

  // Opening a file of the active order is what makes it the file in use, and it is logged as
  // woli_FileOpened.
  ASSERT_TRUE(m.SetValueFileState("A", 2, wofs_Open));
  EXPECT_EQ(m.ActiveOrderFileDataIndex(), 2);
  // Setting the file state to running writes no log entry: in the list below woli_FileStarted
  // appears only for the two start calls of the machine.
  ASSERT_TRUE(m.SetValueFileState("A", 2, wofs_Running));
  // Base for all later offsets. Two starts and two ends make +4, then closing the file and
  // deactivating the order make +6.
  const uint32_t revision = DataOf(m, "A").RevisionNumber;
  m.DoWorkOrderProgramExecutionStart();
  EXPECT_EQ(DataOf(m, "A").RevisionNumber, revision + 1);

  // The stop subscriber runs once per end, after the end is in the log.
  TWorkOrderLogID lastLogged = woli_None;
  // Reads the order back from within the notification. This only gives the expected id if the
  // manager has written the log entry before it calls the subscriber.
  events.OnStop = [&] { lastLogged = DataOf(m, "A").LogItems.back().LogID; };
  // An aborted run is logged as woli_FileStopped, a finished one as woli_FileFinished. The file
  // stays in use after either, so the next start is logged without opening it again.
  m.DoWorkOrderProgramExecutionStopReason(cnsr_Aborted);
  EXPECT_EQ(lastLogged, woli_FileStopped);
  m.DoWorkOrderProgramExecutionStart();
  m.DoWorkOrderProgramExecutionStopReason(cnsr_Finished);
  EXPECT_EQ(lastLogged, woli_FileFinished);
  EXPECT_EQ(events.Stops, (std::vector<TCNCProgramStopReason>{cnsr_Aborted, cnsr_Finished}));
  EXPECT_EQ(DataOf(m, "A").RevisionNumber, revision + 4);

  // Deactivation closes the file in use first: two log entries, two revisions, no active order left.
  ASSERT_TRUE(m.SetValueOrderState("A", wost_Ready));
  // The file was never closed by the test, so the woli_FileClosed entry and the closed state below
  // can only come from the deactivation.
  const TWorkOrderData a = DataOf(m, "A");
  EXPECT_EQ(a.RevisionNumber, revision + 6);
  EXPECT_EQ(LogIDs(a),
            (std::vector<TWorkOrderLogID>{woli_Activated, woli_FileOpened, woli_FileStarted, woli_FileStopped,
                                          woli_FileStarted, woli_FileFinished, woli_FileClosed, woli_Deactivated}));
  // Entries 1 to 6 are the file events, and each names its file in LogInfo1. Entry 7 is the
  // deactivation, which concerns the order and names none.
  for (size_t i : {1u, 2u, 3u, 4u, 5u, 6u}) EXPECT_EQ(a.LogItems[i].LogInfo1, QStringLiteral("p2.nc")) << i;
  EXPECT_TRUE(a.LogItems[7].LogInfo1.isEmpty());
  EXPECT_EQ(a.FileData[2].FileState, wofs_Closed);
  EXPECT_TRUE(m.ActiveOrderCode().isEmpty());
  EXPECT_EQ(m.ActiveOrderFileDataIndex(), -1);

  // Without an active order the hooks do nothing and raise no event.
  m.DoWorkOrderProgramExecutionStopReason(cnsr_Finished);
  // Still the two ends from above, and the order, now no longer active, keeps its revision.
  EXPECT_EQ(events.Stops.size(), 2u);
  EXPECT_EQ(DataOf(m, "A").RevisionNumber, revision + 6);

  // A second activation keeps the first begin.
  ASSERT_TRUE(m.SetValueOrderState("A", wost_Active));
  EXPECT_EQ(DataOf(m, "A").BeginDateTime, begin);
}

// Guards the link between the active order and its file index: writes to B go through the same
// methods, and an index of 4 after them would make the next start use a slot of the wrong order.
TEST(WorkOrderManager, ChangingAnotherOrderLeavesTheActiveFileAlone) {
  TWorkOrderManager m;
  ASSERT_TRUE(m.Add("A"));
  ASSERT_TRUE(m.Add("B"));
  Activate(m, "A");
  ASSERT_TRUE(m.SetValueFileState("A", 1, wofs_Open));
  // B needs no activation here; a file of an order that is merely in Edit can be opened as well.
  ASSERT_TRUE(m.SetValueOrderState("B", wost_Edit));
  ASSERT_TRUE(m.SetValueFileState("B", 4, wofs_Open));  // not the active order: no index, no log
  EXPECT_EQ(m.GetActiveOrderInfo().OrderCode, QStringLiteral("A"));
  EXPECT_EQ(m.GetActiveOrderInfo().FileDataIndex, 1);
  EXPECT_TRUE(DataOf(m, "B").LogItems.empty());
  const uint32_t revision = DataOf(m, "A").RevisionNumber;
  m.DoWorkOrderProgramExecutionStart();  // still logged in A
  EXPECT_EQ(DataOf(m, "A").RevisionNumber, revision + 1);
}

// Being the active order is separate from having the state Active: the order stays the active one
// through Running and Completed, and gives this up only when it goes back to Ready.
TEST(WorkOrderManager, TheActiveOrderCannotBeDeletedOrArchived) {
  TWorkOrderManager m;
  ASSERT_TRUE(m.Add("A"));
  Activate(m, "A");
  ASSERT_TRUE(m.SetValueOrderState("A", wost_Running));
  ASSERT_TRUE(m.SetValueOrderState("A", wost_Completed));
  // The life cycle table lets a completed order be archived, so the refusals here come from the
  // order being the active one and not from its state.
  EXPECT_FALSE(m.Archive("A"));
  EXPECT_FALSE(m.SetValueOrderState("A", wost_Archived));
  EXPECT_FALSE(m.Delete("A"));
  EXPECT_EQ(m.GetValueOrderState("A"), wost_Completed);
  EXPECT_EQ(m.ActiveOrderCode(), QStringLiteral("A"));
  // Once deactivated it goes.
  ASSERT_TRUE(m.SetValueOrderState("A", wost_Ready));
  // Archive accepts the order in Ready, although SetValueOrderState refuses the step from Ready to
  // Archived.
  EXPECT_TRUE(m.Archive("A"));
  EXPECT_EQ(m.CountArchived(), 1);
  // Delete also finds orders in the archive list; the archive count falls back to 0.
  EXPECT_TRUE(m.Delete("A"));
  EXPECT_EQ(m.CountArchived(), 0);
}

TEST(WorkOrderManager, BadCodesSlotsAndValuesAreRefusedWithNothingChanged) {
  TWorkOrderManager m;
  TRecorder events;
  events.Attach(m);
  // Empty and blank codes, the dot names, path separators, wildcards and control characters: a
  // code names the order's folder, so it has to be usable as a folder name.
  for (const char* code : {"", " ", ".", "..", "a/b", "a\\b", "c:", "a*", "a?", "a\tb", "\x01", "a<b", "a|b"}) {
    EXPECT_FALSE(m.Add(QString::fromLatin1(code))) << code;
    // The same codes go through both ways of adding, so neither can let in what the other refuses.
    EXPECT_FALSE(m.AddWithWorkOrderData(OrderIn(QString::fromLatin1(code), wost_Draft))) << code;
  }
  EXPECT_EQ(m.Count(), 0);
  EXPECT_TRUE(events.Changes.empty());

  ASSERT_TRUE(m.Add("A"));
  EXPECT_FALSE(m.Add("A"));
  // Drops the notification of the successful Add, so that the empty check after the refused writes
  // speaks for those writes alone.
  events.Changes.clear();
  const TWorkOrderData before = DataOf(m, "A");
  // Every writer, on a code no order has and on slot 8 of an existing order.
  const std::function<bool(const QString&, int32_t)> writers[] = {
      [&](const QString& c, int32_t i) { return m.SetValueFileName(c, i, "x.nc"); },
      [&](const QString& c, int32_t i) { return m.SetValueFilePiecesPerFile(c, i, 3); },
      [&](const QString& c, int32_t i) { return m.SetValueFileRequestedPieces(c, i, 3); },
      [&](const QString& c, int32_t i) { return m.SetValueFileProducedPieces(c, i, 3); },
      [&](const QString& c, int32_t i) { return m.SetValueFileDiscardedPieces(c, i, 3); },
      [&](const QString& c, int32_t i) { return m.SetValueFileState(c, i, wofs_Open); },
      [&](const QString& c, int32_t) { return m.SetValueCustomerCode(c, "x"); },
      [&](const QString& c, int32_t) { return m.SetValueOrderPriority(c, wopr_High); },
      [&](const QString& c, int32_t) { return m.SetValueDeadlineDateTime(c, 5); },
      [&](const QString& c, int32_t) { return m.SetValueOrderState(c, wost_Edit); },
      [&](const QString& c, int32_t) { return m.Delete(c); },
      [&](const QString& c, int32_t) { return m.Archive(c); },
  };
  // The first six writers take a slot and are also tried with slot 8, one past the last of the
  // eight. A new writer with a slot belongs among them, and the limit of 6 has to grow with it.
  for (size_t w = 0; w < std::size(writers); ++w) {
    EXPECT_FALSE(writers[w]("a", 0)) << "writer " << w;  // codes compare exactly
    EXPECT_FALSE(writers[w]("", 0)) << "writer " << w;
    if (w < 6) {
      EXPECT_FALSE(writers[w]("A", 8)) << "writer " << w;
    }
  }
  EXPECT_FALSE(m.SetValueFilePiecesPerFile("A", 0, 0));  // the pages divide by it
  // Values cast from outside the enumeration must be turned down by the writer itself, as the type
  // does not stop them.
  EXPECT_FALSE(m.SetValueOrderPriority("A", static_cast<TWorkOrderPriority>(5)));
  EXPECT_FALSE(m.SetValueFileState("A", 0, static_cast<TWorkOrderFileState>(3)));
  // Compares the whole record, so a refused write that had still touched any field would show
  // here.
  EXPECT_TRUE(DataOf(m, "A").IsEqualTo(before));
  EXPECT_TRUE(events.Changes.empty());

  // Readers give their defaults.
  EXPECT_TRUE(m.GetValueFileName("A", 8).isEmpty());
  EXPECT_EQ(m.GetValueFilePiecesPerFile("A", -1), 0u);
  EXPECT_EQ(m.GetValueOrderState("nope"), wost_DoNotExist);
  EXPECT_EQ(m.GetValueOrderPriority("nope"), wopr_Normal);
  EXPECT_TRUE(m.GetValueCreationDateTime("nope").IsNull());
  // Starts out filled, so a failed read that cleared or partly overwrote the caller's record would
  // be noticed. Index 1 is out of range because the manager holds one order.
  TWorkOrderData untouched = FullOrder();
  EXPECT_FALSE(m.GetWorkOrderDataByOrderCode("nope", untouched));
  EXPECT_FALSE(m.GetWorkOrderDataByIndex(1, untouched));
  EXPECT_TRUE(untouched.IsEqualTo(FullOrder()));

  // Whole records with values outside their enumerations.
  TWorkOrderData bad = OrderIn("B", wost_Draft);
  bad.OrderPriority = static_cast<TWorkOrderPriority>(7);
  EXPECT_FALSE(m.AddWithWorkOrderData(bad));
  // A valid copy of the stored order with one bad entry added, which shows that the check of a
  // whole record goes down to the ids in its log.
  bad = DataOf(m, "A");
  bad.LogItems.push_back(LogItem(static_cast<TWorkOrderLogID>(9), 1));
  EXPECT_FALSE(m.AssignWorkOrderDataByOrderCode("A", bad));
  // wost_DoNotExist is the reader's answer for an unknown code and cannot be stored as a state.
  EXPECT_FALSE(m.AddWithWorkOrderData(OrderIn("B", wost_DoNotExist)));
}

// Each writer has to change the order exactly once, although it is called twice. The values must
// therefore differ from the defaults of a new order: writing 1 requested piece, for instance,
// would already be a repeat.
TEST(WorkOrderManager, FieldWritersCountStoreAndSignalOnlyRealChanges) {
  TWorkOrderManager m;
  TRecorder events;
  events.Attach(m);
  ASSERT_TRUE(m.Add("A"));
  events.Changes.clear();
  struct TWriter {
    const char* Name;
    std::function<bool(bool Again)> Write;  // writes a new value (or the same one again)
    std::function<bool()> Reads;            // the new value reads back
  };
  // All writers work on the same order one after the other, so a new entry must not rely on a
  // field that an earlier one has already set.
  const TWriter writers[] = {
      {"customer code", [&](bool) { return m.SetValueCustomerCode("A", "Acme"); },
       [&] { return m.GetValueCustomerCode("A") == "Acme"; }},
      {"job order code", [&](bool) { return m.SetValueJobOrderCode("A", "J1"); },
       [&] { return m.GetValueJobOrderCode("A") == "J1"; }},
      {"item code", [&](bool) { return m.SetValueItemCode("A", "I1"); },
       [&] { return m.GetValueItemCode("A") == "I1"; }},
      {"material code", [&](bool) { return m.SetValueMaterialCode("A", "M1"); },
       [&] { return m.GetValueMaterialCode("A") == "M1"; }},
      {"order notes", [&](bool) { return m.SetValueOrderNotes("A", "n\r\n2"); },
       [&] { return m.GetValueOrderNotes("A") == "n\r\n2"; }},
      {"operator notes", [&](bool) { return m.SetValueOperatorNotes("A", "o"); },
       [&] { return m.GetValueOperatorNotes("A") == "o"; }},
      {"locked", [&](bool) { return m.SetValueOrderLocked("A", true); }, [&] { return m.GetValueOrderLocked("A"); }},
      {"priority", [&](bool) { return m.SetValueOrderPriority("A", wopr_Highest); },
       [&] { return m.GetValueOrderPriority("A") == wopr_Highest; }},
      {"use deadline", [&](bool) { return m.SetValueUseDeadlineDateTime("A", true); },
       [&] { return m.GetValueUseDeadlineDateTime("A"); }},
      {"deadline", [&](bool) { return m.SetValueDeadlineDateTime("A", kTenOClock); },
       [&] { return m.GetValueDeadlineDateTime("A").AsInt64 == kTenOClock; }},
      {"reception", [&](bool) { return m.SetValueReceptionDateTime("A", kTenOClock + 1); },
       [&] { return DataOf(m, "A").ReceptionDateTime.AsInt64 == kTenOClock + 1; }},
      {"acceptance", [&](bool) { return m.SetValueAcceptanceDateTime("A", kTenOClock + 2); },
       [&] { return DataOf(m, "A").AcceptanceDateTime.AsInt64 == kTenOClock + 2; }},
      {"file name", [&](bool) { return m.SetValueFileName("A", 7, "last.nc"); },
       [&] { return m.GetValueFileName("A", 7) == "last.nc"; }},
      {"pieces per file", [&](bool) { return m.SetValueFilePiecesPerFile("A", 7, 4); },
       [&] { return m.GetValueFilePiecesPerFile("A", 7) == 4; }},
      {"requested", [&](bool) { return m.SetValueFileRequestedPieces("A", 0, 40); },
       [&] { return m.GetValueFileRequestedPieces("A", 0) == 40; }},
      {"produced beyond requested", [&](bool) { return m.SetValueFileProducedPieces("A", 0, 41); },
       [&] { return m.GetValueFileProducedPieces("A", 0) == 41; }},
      {"discarded", [&](bool) { return m.SetValueFileDiscardedPieces("A", 0, 2); },
       [&] { return m.GetValueFileDiscardedPieces("A", 0) == 2; }},
  };
  for (const TWriter& w : writers) {
    // Read anew for each writer, because the revision goes on growing through the loop. The second
    // write must return true and yet leave the difference at 1.
    const uint32_t revision = m.GetOrderCodesBaseInfo()[0].RevisionNumber;
    EXPECT_TRUE(w.Write(false)) << w.Name;
    EXPECT_TRUE(w.Reads()) << w.Name;
    EXPECT_TRUE(w.Write(true)) << w.Name;  // the same value again: nothing
    EXPECT_EQ(m.GetOrderCodesBaseInfo()[0].RevisionNumber, revision + 1) << w.Name;
  }
  // One data notification per writer and nothing for the repeated writes; no kOrders bit either,
  // because the list of orders stays the same.
  EXPECT_EQ(events.Changes, std::vector<uint8_t>(std::size(writers), kData));

  // Case counts in texts.
  EXPECT_TRUE(m.SetValueCustomerCode("A", "ACME"));
  EXPECT_EQ(m.GetValueCustomerCode("A"), QStringLiteral("ACME"));
}

TEST(WorkOrderManager, ArchivedOrdersAreFoundWholeButNotByTheFieldReaders) {
  TWorkOrderManager m;
  // The state decides the list: a record added as archived goes straight to the archive, so Count
  // stays at 0.
  TWorkOrderData d = OrderIn("Z", wost_Archived);
  d.CustomerCode = QStringLiteral("C");
  ASSERT_TRUE(m.AddWithWorkOrderData(d));
  EXPECT_EQ(m.Count(), 0);
  EXPECT_EQ(m.CountArchived(), 1);
  // The field readers and writers look in the order list only, so for them an archived code does
  // not exist. Whole records are found in both lists, as DataOf shows below.
  EXPECT_EQ(m.GetValueOrderState("Z"), wost_DoNotExist);
  EXPECT_TRUE(m.GetValueCustomerCode("Z").isEmpty());
  EXPECT_FALSE(m.SetValueCustomerCode("Z", "D"));
  EXPECT_TRUE(DataOf(m, "Z").IsEqualTo(d));
  EXPECT_TRUE(m.Archive("Z"));  // archived already
  EXPECT_EQ(m.GetOrderCodesBaseInfoArchived().at(0).OrderCode, QStringLiteral("Z"));
  EXPECT_FALSE(m.Add("Z"));  // a code names one order over both lists

  // A whole-record write keeps the order's code (it names the folder), and an equal record changes nothing.
  d.CustomerCode = QStringLiteral("D");
  d.OrderCode = QStringLiteral("Other");
  // Here d carries a new customer and another order code. The first is taken over, the second is
  // ignored, so the order is still found under Z.
  ASSERT_TRUE(m.AssignWorkOrderDataByOrderCode("Z", d));
  EXPECT_EQ(DataOf(m, "Z").CustomerCode, QStringLiteral("D"));
  EXPECT_FALSE(m.ExistOrderCode("Other"));
  TRecorder events;
  events.Attach(m);
  // Returns true although nothing is written: success means that the order now holds this record,
  // not that it changed.
  EXPECT_TRUE(m.AssignWorkOrderDataByOrderCode("Z", DataOf(m, "Z")));
  EXPECT_TRUE(events.Changes.empty());
  // Looked up in the list its state names.
  EXPECT_FALSE(m.AssignWorkOrderDataByOrderCode("Z", OrderIn("Z", wost_Draft)));
}

TEST(WorkOrderManager, ABatchMergesItsChangesIntoOneNotification) {
  TWorkOrderManager m;
  TRecorder events;
  ASSERT_TRUE(m.Add("A"));
  // Attached after the first Add, so that the only notification expected below is the one of the
  // batch.
  events.Attach(m);
  m.BeginUpdate();
  m.BeginUpdate();  // batches nest
  EXPECT_TRUE(m.SetValueCustomerCode("A", "c"));
  EXPECT_TRUE(m.SetValueItemCode("A", "i"));
  // Closes the inner batch only. Changes go on being collected until the outer one ends, which is
  // why nothing has been reported after the two calls that follow.
  m.EndUpdate();
  EXPECT_TRUE(m.SetValueMaterialCode("A", "m"));
  EXPECT_TRUE(m.Add("B"));
  EXPECT_TRUE(events.Changes.empty());
  m.EndUpdate();
  // Three field writes and one added order come out as a single entry with both bits set.
  EXPECT_EQ(events.Changes, (std::vector<uint8_t>{kOrders | kData}));
  m.EndUpdate();  // one too many: nothing
  EXPECT_EQ(events.Changes.size(), 1u);

  m.Clear(1);
  // Clearing reports the list bit alone, even though the data of the orders goes with them.
  EXPECT_EQ(events.Changes.back(), kOrders);
  EXPECT_EQ(m.Count(), 0);
}

// Shows that the changes themselves are made while their notification is dropped: code that writes
// from another thread cannot count on subscribers hearing of it.
TEST(WorkOrderManager, ChangesOnAWorkerThreadOutsideABatchAreNotReported) {
  TWorkOrderManager m;
  TRecorder events;
  ASSERT_TRUE(m.Add("A"));
  events.Attach(m);
  std::thread worker([&] {
    EXPECT_TRUE(m.Add("B"));
    EXPECT_TRUE(m.SetValueCustomerCode("A", "c"));
  });
  // The join comes before the checks, so the worker's changes are complete and the main thread
  // does not read the manager and the recorder while they are in use.
  worker.join();
  EXPECT_TRUE(events.Changes.empty());
  EXPECT_EQ(m.Count(), 2);
  // Nor later: the next change on the main thread reports itself only.
  EXPECT_TRUE(m.SetValueItemCode("A", "i"));
  EXPECT_EQ(events.Changes, (std::vector<uint8_t>{kData}));
}

}  // namespace
