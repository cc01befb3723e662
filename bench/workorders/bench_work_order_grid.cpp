// Painting the work-order list page's orders grid over 1,000 orders once (page by page, as a user scrolls through it),
// where every painted row is read from the work-order manager, against the same view, delegate and texts over a
// model that holds every cell's values in memory. The ratio is the cost of reading the manager per painted row.
#include "RatioReporter.h"
#include "vxWorkOrderGrids.h"
#include "vxWorkOrderManager.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QPainter>

#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kOrders = 1000;
constexpr int kRowsPerPage = 40;
// The roles TMemoryModel copies from the real model. Any other role gets an empty value from the
// copy, so a role that the delegate newly reads has to be added here, or the two grids no longer
// paint the same.
const int kRoles[] = {Qt::DisplayRole, Qt::ForegroundRole, Qt::BackgroundRole, Qt::TextAlignmentRole,
                      Qt::FontRole,    worl_Drawing,       worl_BoxColor,      worl_Locked};

// Both benchmarks share this one manager, filled at the first call, so they show the same orders.
TWorkOrderManager& Orders() {
  static TWorkOrderManager* manager = [] {
    auto* m = new TWorkOrderManager;  // wopm_None: nothing goes to disk
    for (int i = 0; i < kOrders; ++i) {
      TWorkOrderData d;
      d.Init();
      d.OrderCode = QStringLiteral("WO-%1").arg(100000 + i);
      // States, priorities, customers and items repeat with different periods, so neighbouring
      // rows differ in text and look.
      d.OrderState = static_cast<TWorkOrderState>(i % 8);
      d.OrderPriority = static_cast<TWorkOrderPriority>(i % WorkOrderPriorityCount);
      d.JobOrderCode = QStringLiteral("JOB-%1").arg(i);
      d.CustomerCode = QStringLiteral("CUSTOMER-%1").arg(i % 37);
      d.ItemCode = QStringLiteral("ITEM-%1").arg(i % 91);
      // Orders 0, 3, 6 and so on have no deadline in use, so both kinds of deadline cell are
      // painted.
      d.UseDeadlineDateTime = i % 3 != 0;
      // The index is widened to 64 bits before the multiplication, as the product soon exceeds 32
      // bits.
      d.DeadlineDateTime.AsInt64 = d.CreationDateTime.AsInt64 + static_cast<int64_t>(i) * 36000000000LL;
      d.OrderNotes = QStringLiteral("notes of a typical order\r\nsecond line");
      for (int s = 0; s < 4; ++s) d.FileData[static_cast<size_t>(s)].FileName = QStringLiteral("part%1.nc").arg(s);
      d.LogItems.resize(20);
      m->AddWithWorkOrderData(d);
    }
    return m;
  }();
  return *manager;
}

// The same cells, copied once into memory.
class TMemoryModel final : public TWorkOrderGridModel {
 public:
  // Every cell is read from Source once, here, so painting later takes its cell values from
  // memory. Source must already have its rows, because the size of the copy is fixed at this
  // point.
  TMemoryModel(TWorkOrderManager& Manager, const QAbstractItemModel& Source) : TWorkOrderGridModel(Manager) {
    FRows = Source.rowCount();
    FColumns = Source.columnCount();
    // Cells lie row by row: with 7 columns, row 2 and column 3 is at 2 x 7 + 3 = 17. data() uses
    // the same formula, so the two must change together.
    FCells.resize(static_cast<size_t>(FRows * FColumns));
    for (int r = 0; r < FRows; ++r)
      for (int c = 0; c < FColumns; ++c)
        for (int role : kRoles) FCells[static_cast<size_t>(r * FColumns + c)][role] = Source.index(r, c).data(role);
    for (int c = 0; c < FColumns; ++c) FTitles << Source.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
  }
  int rowCount(const QModelIndex& = {}) const override { return FRows; }
  int columnCount(const QModelIndex& = {}) const override { return FColumns; }
  QVariant data(const QModelIndex& Index, int Role) const override {
    // Index must be a valid cell of this model; the position is computed from it without a check.
    const auto& cell = FCells[static_cast<size_t>(Index.row() * FColumns + Index.column())];
    // The lookup uses find because data() is const and a role that was not copied has to give an
    // empty value.
    const auto it = cell.find(Role);
    return it != cell.end() ? it->second : QVariant();
  }
  QVariant headerData(int Section, Qt::Orientation, int Role) const override {
    return Role == Qt::DisplayRole ? FTitles.value(Section) : QVariant();
  }

 private:
  int FRows = 0, FColumns = 0;
  std::vector<std::map<int, QVariant>> FCells;
  QStringList FTitles;
};

// Both benchmarks paint through this same set-up, so sizes, delegate and canvas are equal and only
// the model differs.
struct TGrid {
  TWorkOrderGridView View;
  QImage Canvas;
  explicit TGrid(TWorkOrderGridModel* Model) {
    View.SetGridModel(Model);
    View.horizontalHeader()->setFixedHeight(29);
    const int widths[] = {80, 140, 140, 140, 140, 129, 129};
    for (int c = 0; c < 7; ++c) View.setColumnWidth(c, widths[c]);
    View.verticalHeader()->setDefaultSectionSize(24);
    // The height is the 29 of the header, 40 rows of 24 and 4 more, 993 in all, so a whole page of
    // kRowsPerPage rows fits. The row height and header height set above must agree with it.
    View.resize(920, 29 + kRowsPerPage * 24 + 4);
    View.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    View.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Canvas = QImage(View.size(), QImage::Format_ARGB32_Premultiplied);
  }
  // Every page of the grid drawn once.
  void PaintAll() {
    // The top row runs 0, 40, 80 up to 960, which makes 25 pages for 1000 orders. The scroll value
    // is used as a row number. The pages are painted over each other on one canvas.
    for (int top = 0; top < kOrders; top += kRowsPerPage) {
      View.verticalScrollBar()->setValue(top);
      QPainter p(&Canvas);
      View.render(&p);
    }
  }
};

void BM_PaintOrdersGridFromManager(benchmark::State& State) {
  TWorkOrdersGridModel model(Orders());
  model.SetTitles({"State", "Order Code", "Job Order Code", "Customer Code", "Item Code", "Priority", "Deadline Date"});
  // The rows are synchronised before the grid is built and outside the timed loop, so only
  // painting is measured.
  model.SyncRowCount();
  // The grid is declared after its model and so destroyed first; the view never outlives the model
  // it shows.
  TGrid grid(&model);
  for (auto _ : State) grid.PaintAll();
}
BENCHMARK(BM_PaintOrdersGridFromManager)->Unit(benchmark::kMillisecond);

void BM_PaintOrdersGridFromMemory(benchmark::State& State) {
  TWorkOrdersGridModel source(Orders());
  source.SetTitles(
      {"State", "Order Code", "Job Order Code", "Customer Code", "Item Code", "Priority", "Deadline Date"});
  // This has to come before the copy, since TMemoryModel takes its row count from the source as it
  // is at that moment.
  source.SyncRowCount();
  TMemoryModel model(Orders(), source);
  TGrid grid(&model);
  for (auto _ : State) grid.PaintAll();
}
BENCHMARK(BM_PaintOrdersGridFromMemory)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Qt chooses its platform plugin when the application object is created, so this must be set
  // before that. The offscreen platform needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TRatioReporter reporter(TRatioReporter::TClock::Cpu);
  if (!RunBenchmarks(argc, argv, reporter)) return 1;
  TRatioReporter::PrintRatio("orders grid from the manager / from memory",
                             reporter.Time("BM_PaintOrdersGridFromManager"),
                             reporter.Time("BM_PaintOrdersGridFromMemory"));
  benchmark::Shutdown();
  return 0;
}
