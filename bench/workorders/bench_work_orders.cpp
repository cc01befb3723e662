// Loading a machine's work orders: 1,000 order folders, each order with 200 log items, read by LoadWorkOrders.
// Outside reference measured in the same run: pugixml parsing the same 1,000 files and reading every attribute of
// every element. Prints the ratio (manager / reference).
#include "RatioReporter.h"
#include "vxWorkOrderManager.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kOrders = 1000;
constexpr int kLogItems = 200;

// The folder lives until the program ends and is then removed with all the order files in it.
QTemporaryDir& Folder() {
  static QTemporaryDir dir;
  return dir;
}

// The closing slash is needed: OrderFiles appends the order code directly to this path.
QString OrdersPath() { return Folder().filePath(QStringLiteral("work-orders")) + QLatin1Char('/'); }

// Writes the orders once; answers the order files' names.
const std::vector<std::string>& OrderFiles() {
  // Both benchmarks call this before their loops, so whichever runs first writes the files outside
  // the timing, and both read the same set.
  static const std::vector<std::string> files = [] {
    std::vector<std::string> names;
    for (int n = 0; n < kOrders; ++n) {
      // The number is padded to five digits: order 7 becomes WO-00007, which names both its folder
      // and its file.
      const QString code = QStringLiteral("WO-%1").arg(n, 5, 10, QLatin1Char('0'));
      TWorkOrder order;
      order.Data.OrderCode = code;
      order.Data.OrderState = static_cast<TWorkOrderState>(n % 8);
      order.Data.CustomerCode = QStringLiteral("customer %1").arg(n % 37);
      order.Data.OrderNotes = QStringLiteral("notes of order %1\r\nsecond line").arg(n);
      // Every second slot gets a file, so the orders hold filled and empty slots in turn.
      for (int s = 0; s < WorkOrderFileSlots; s += 2)
        order.Data.FileData[static_cast<size_t>(s)].FileName = QStringLiteral("programs/part%1.nc").arg(s);
      // The log repeats this cycle of six. 200 items make 33 full cycles and two more, so each log
      // ends with an activation and a file opened but not closed.
      const TWorkOrderLogID cycle[] = {woli_Activated,    woli_FileOpened, woli_FileStarted,
                                       woli_FileFinished, woli_FileClosed, woli_Deactivated};
      for (int i = 0; i < kLogItems; ++i) {
        TWorkOrderLogItem& item = order.Data.LogItems.emplace_back();
        item.LogID = cycle[i % 6];
        // Items are evenly spaced, so the times rise in the order of the log.
        item.LogDateTime.AsInt64 = 133537608000000000LL + int64_t(i) * 600000000LL;
        if (item.LogID != woli_Activated && item.LogID != woli_Deactivated) item.LogInfo1 = QStringLiteral("part0.nc");
      }
      // This works on the log, so it comes after the last item is added and before the order is
      // saved.
      order.Data.LogEvaluateTimes();
      const QString folder = OrdersPath() + code;
      QDir().mkpath(folder);
      const QString file = folder + QLatin1Char('/') + code + QStringLiteral(".xml");
      if (!order.SaveToFile(file)) std::fprintf(stderr, "order file %s not written\n", qPrintable(file));
      names.push_back(file.toStdString());
    }
    return names;
  }();
  return files;
}

void BM_LoadWorkOrders(benchmark::State& state) {
  // Called only so that the files exist before the manager looks for them.
  OrderFiles();
  TWorkOrderManager manager;
  manager.SetPersistentMode(wopm_All);
  manager.SetWorkOrdersPath(OrdersPath());
  for (auto _ : state) {
    benchmark::DoNotOptimize(manager.LoadWorkOrders());
    // A loaded order may be counted in either list, so the two are added. The manager is reused,
    // so a load that added to the earlier orders instead of replacing them would fail here from
    // the second pass on.
    if (manager.Count() + manager.CountArchived() != kOrders) state.SkipWithError("not every order loaded");
  }
}
BENCHMARK(BM_LoadWorkOrders)->Unit(benchmark::kMillisecond);

// Reads every attribute of every element below node, as a reader of the file must.
size_t ReadAll(const pugi::xml_node& node) {
  size_t sum = 0;
  for (pugi::xml_node e : node.children()) {
    // The sum has no meaning of its own; it only makes the result depend on each value read. A
    // text such as WO-00007 adds 0 as a number and 87 for its first letter, and an empty value
    // adds 0.
    for (pugi::xml_attribute a : e.attributes()) sum += a.as_llong() + a.value()[0];
    sum += ReadAll(e) + std::char_traits<char>::length(e.child_value());
  }
  return sum;
}

void BM_LoadWorkOrdersPugi(benchmark::State& state) {
  const std::vector<std::string>& files = OrderFiles();
  for (auto _ : state) {
    size_t sum = 0;
    for (const std::string& file : files) {
      pugi::xml_document doc;
      if (!doc.load_file(file.c_str())) state.SkipWithError("pugixml did not parse a file");
      sum += ReadAll(doc);
    }
    // Without this the compiler could drop the reading, as nothing else uses the sum.
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_LoadWorkOrdersPugi)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  TRatioReporter reporter;
  if (!RunBenchmarks(argc, argv, reporter)) return 1;
  // BM_LoadWorkOrders is also the beginning of BM_LoadWorkOrdersPugi, so a lookup that went by the
  // beginning of a name could not tell the two apart.
  TRatioReporter::PrintRatio("LoadWorkOrders / pugixml parse and read", reporter.ExactTime("BM_LoadWorkOrders"),
                             reporter.Time("BM_LoadWorkOrdersPugi"));
  benchmark::Shutdown();
  return 0;
}
