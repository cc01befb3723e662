// Painting the parameters library's System grid (1000 rows, every parameter defined) once, whole, with its texts and
// colours worked out from the parameters while it paints, against painting the same view over a model that holds the
// same 4000 texts, alignments and colours computed beforehand, in the same run. "ratio" = live / precomputed: the cost
// of formatting at paint time.
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTableView>

#include <chrono>
#include <memory>
#include <vector>

#include "vxNGCParameters.h"
#include "vxParametersLibraryGrids.h"

namespace {

constexpr int kGridWidth = 842;
constexpr int kRowHeight = 23;

// The roles a painted cell asks for, copied from another model once.
class TPrecomputedModel final : public QAbstractTableModel {
 public:
  explicit TPrecomputedModel(const QAbstractItemModel& Source)
      : FRows(Source.rowCount()), FColumns(Source.columnCount()) {
    for (int r = 0; r < FRows; ++r)
      for (int c = 0; c < FColumns; ++c) {
        const QModelIndex i = Source.index(r, c);
        FCells.push_back({i.data(Qt::DisplayRole), i.data(Qt::TextAlignmentRole), i.data(Qt::BackgroundRole)});
      }
    for (int c = 0; c < FColumns; ++c) FHeaders.push_back(Source.headerData(c, Qt::Horizontal, Qt::DisplayRole));
  }
  int rowCount(const QModelIndex& Parent = QModelIndex()) const override { return Parent.isValid() ? 0 : FRows; }
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override { return Parent.isValid() ? 0 : FColumns; }
  QVariant data(const QModelIndex& Index, int Role) const override {
    const TCell& cell = FCells[size_t(Index.row() * FColumns + Index.column())];
    switch (Role) {
      case Qt::DisplayRole: return cell.Text;
      case Qt::TextAlignmentRole: return cell.Alignment;
      case Qt::BackgroundRole: return cell.Background;
      default: return QVariant();
    }
  }
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
    return Orientation == Qt::Horizontal && Role == Qt::DisplayRole ? FHeaders[size_t(Section)] : QVariant();
  }

 private:
  struct TCell {
    QVariant Text, Alignment, Background;
  };
  int FRows, FColumns;
  std::vector<TCell> FCells;
  std::vector<QVariant> FHeaders;
};

// A view as tall as the whole grid, so that one paint draws every row.
std::unique_ptr<QTableView> WholeGridView(QAbstractItemModel& Model) {
  auto view = std::make_unique<QTableView>();
  view->setAttribute(Qt::WA_DontShowOnScreen);
  view->setModel(&Model);
  view->verticalHeader()->hide();
  view->verticalHeader()->setDefaultSectionSize(kRowHeight);
  view->horizontalHeader()->setStretchLastSection(true);
  view->resize(kGridWidth, view->horizontalHeader()->sizeHint().height() + Model.rowCount() * kRowHeight + 4);
  view->show();
  QApplication::processEvents();
  return view;
}

double PaintSeconds(QTableView& View, QImage& Target) {
  const auto t0 = std::chrono::steady_clock::now();
  QPainter painter(&Target);
  View.render(&painter);
  painter.end();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_SystemGridPaint(benchmark::State& state) {
  TNGCParameters parameters;
  for (int32_t n = 5000; n <= 5999; ++n) {
    parameters.SetValue(n, n * 0.125);
  }
  TParametersGridModel live(
      pltb_System, parameters, []() { return true; }, []() { return unmdMM; });
  TPrecomputedModel stored(live);
  auto liveView = WholeGridView(live);
  auto storedView = WholeGridView(stored);
  QImage image(liveView->size(), QImage::Format_ARGB32_Premultiplied);
  double liveSeconds = 0, storedSeconds = 0;
  for (auto _ : state) {
    liveSeconds += PaintSeconds(*liveView, image);
    storedSeconds += PaintSeconds(*storedView, image);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["live_ms"] = liveSeconds / n * 1e3;
  state.counters["precomputed_ms"] = storedSeconds / n * 1e3;
  state.counters["ratio"] = liveSeconds / storedSeconds;
}
BENCHMARK(BM_SystemGridPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
