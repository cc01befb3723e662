// The board settings window from construction to ready (all 17 pages built, bound, translated and the first page
// filled), against a plain form holding the same numbers and kinds of widgets built in one go, in the same run.
// "ratio" = window time / plain form time: the cost of the page tables, the binding by name, the translation and the
// refresh over merely creating the widgets.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>

#include <chrono>
#include <map>
#include <memory>

#include "MachineTestSupport.h"
#include "vxCNCManager.h"
#include "vxControllerSettingsFrame.h"
#include "vxControllerSettingsView.h"

namespace {

// The widgets of a built window by kind, with the entries of its combo boxes.
struct TWidgetCounts {
  int Edits = 0, Combos = 0, ComboEntries = 0, Checks = 0, Labels = 0, Buttons = 0, Groups = 0, Tables = 0, Tabs = 0;
};

TWidgetCounts CountWidgets(const QWidget& Root) {
  TWidgetCounts c;
  for (const QWidget* w : Root.findChildren<QWidget*>()) {
    if (qobject_cast<const QLineEdit*>(w) && !qobject_cast<const QComboBox*>(w->parentWidget())) ++c.Edits;
    if (auto* combo = qobject_cast<const QComboBox*>(w)) {
      ++c.Combos;
      c.ComboEntries += combo->count();
    }
    if (qobject_cast<const QCheckBox*>(w)) ++c.Checks;
    if (qobject_cast<const QLabel*>(w)) ++c.Labels;
    if (qobject_cast<const QPushButton*>(w)) ++c.Buttons;
    if (qobject_cast<const QGroupBox*>(w)) ++c.Groups;
    if (qobject_cast<const QTableView*>(w)) ++c.Tables;
    if (auto* tabs = qobject_cast<const QTabWidget*>(w)) c.Tabs += tabs->count();
  }
  return c;
}

// The same widgets in one form: a page of a tab widget per 40 widgets, each in a grid.
std::unique_ptr<QWidget> BuildPlainForm(const TWidgetCounts& C) {
  auto form = std::make_unique<QWidget>();
  auto* tree = new QTreeWidget(form.get());
  for (int i = 0; i < 17; ++i) new QTreeWidgetItem(tree, QStringList{QStringLiteral("Page %1").arg(i)});
  auto* tabs = new QTabWidget(form.get());
  QWidget* page = nullptr;
  QGridLayout* grid = nullptr;
  int placed = 0;
  auto place = [&](QWidget* W) {
    if (placed % 40 == 0 || !page) {
      page = new QWidget(tabs);
      grid = new QGridLayout(page);
      tabs->addTab(page, QStringLiteral("Tab"));
    }
    W->setParent(page);
    grid->addWidget(W, placed % 20, (placed / 20) % 2);
    ++placed;
  };
  const int entriesPerCombo = C.Combos > 0 ? C.ComboEntries / C.Combos : 0;
  for (int i = 0; i < C.Edits; ++i) place(new QLineEdit(QStringLiteral("100.0")));
  for (int i = 0; i < C.Combos; ++i) {
    auto* combo = new QComboBox;
    for (int e = 0; e < entriesPerCombo; ++e) combo->addItem(QString::number(e));
    place(combo);
  }
  for (int i = 0; i < C.Checks; ++i) place(new QCheckBox);
  for (int i = 0; i < C.Labels; ++i) place(new QLabel(QStringLiteral("Label")));
  for (int i = 0; i < C.Buttons; ++i) place(new QPushButton(QStringLiteral("Button")));
  for (int i = 0; i < C.Groups; ++i) place(new QGroupBox(QStringLiteral("Group")));
  for (int i = 0; i < C.Tables; ++i) place(new QTableView);
  while (tabs->count() < C.Tabs) tabs->addTab(new QWidget(tabs), QStringLiteral("Tab"));
  return form;
}

struct TWindowFixture {
  mmtest::MachineEnv Env;
  bool Started = false;
};
TWindowFixture* gFixture = nullptr;

double BuildWindowSeconds(TCNCManager& Manager, TWidgetCounts* Counts) {
  const auto t0 = std::chrono::steady_clock::now();
  auto view = std::make_unique<TControllerSettingsView>(Manager, Manager, Manager);
  while (view->Frame()->InInit()) QApplication::processEvents(QEventLoop::AllEvents);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (Counts) *Counts = CountWidgets(*view);
  return seconds;
}

void BM_SettingsWindowReady(benchmark::State& state) {
  if (!gFixture || !gFixture->Started) {
    state.SkipWithError("the machine does not start");
    return;
  }
  TCNCManager& m = *gFixture->Env.Manager;
  TWidgetCounts counts;
  BuildWindowSeconds(m, &counts);  // warm: fonts, styles, the catalogue
  double window = 0, plain = 0;
  for (auto _ : state) {
    window += BuildWindowSeconds(m, nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    std::unique_ptr<QWidget> form = BuildPlainForm(counts);
    form->ensurePolished();
    plain += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["window_ms"] = window / n * 1e3;
  state.counters["plain_ms"] = plain / n * 1e3;
  state.counters["ratio"] = window / plain;
  state.counters["widgets"] =
      counts.Edits + counts.Combos + counts.Checks + counts.Labels + counts.Buttons + counts.Groups + counts.Tables;
}
BENCHMARK(BM_SettingsWindowReady)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  auto fixture = std::make_unique<TWindowFixture>();
  fixture->Started = fixture->Env.Start({"/machine=Bench"}) == csur_Ok;
  if (!fixture->Started) fprintf(stderr, "settings window benchmark: the manager does not start\n");
  gFixture = fixture.get();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (fixture->Started) fixture->Env.Manager->DetachActivities(false);
  return 0;
}
