// Load and save of a memento file of about 5 MB, against pugixml parsing and saving the same file alone in the same
// run. Prints the ratio (memento / reference) for load, save and both together.
#include "RatioReporter.h"
#include "vxXMLMemento.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <pugixml.hpp>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

// Times loading and saving of one generated XML document through the memento interface and through
// pugixml, then prints how many times longer the memento takes. The fixture's constructor builds
// the document and writes it to a temporary folder. Both load benchmarks read that same file, and
// the save benchmarks write to separate output files, so the source stays unchanged for the whole
// run. main creates the fixture first, runs the benchmarks and divides the times the reporter
// collected.
struct TFixture {
  QTemporaryDir Dir;
  QString Source;
  QString MementoOut;
  QString PugiOut;

  TFixture() {
    Source = Dir.filePath(QStringLiteral("tools.xml"));
    MementoOut = Dir.filePath(QStringLiteral("memento-out.xml"));
    PugiOut = Dir.filePath(QStringLiteral("pugi-out.xml"));
    // A tools-library-like document: many elements with typed attributes and some text.
    IMementoPtr root = CreateXMLMemento(QStringLiteral("tools_library"));
    root->PutInteger(QStringLiteral("version"), 7);
    IMementoPtr tools = root->CreateChild(QStringLiteral("tools"));
    for (int i = 0; i < 22000; ++i) {
      IMementoPtr t = tools->CreateChild(QStringLiteral("tool"));
      t->PutInteger(QStringLiteral("id"), i);
      t->PutString(QStringLiteral("name"), QStringLiteral("End mill \u00d8%1 mm, two flutes").arg(i % 20));
      t->PutDouble(QStringLiteral("diameter"), 0.5 + (i % 200) * 0.125);
      t->PutDouble(QStringLiteral("length"), 35.0 + std::sqrt(double(i)));
      // The divisor starts at 3, so the first tool gets -1/3; most of these values have long
      // fractions, which makes number formatting and parsing part of the load.
      t->PutDouble(QStringLiteral("offset_z"), -1.0 / (i + 3));
      t->PutColor(QStringLiteral("color"), 0x00102030 + i);
      t->PutBoolean(QStringLiteral("enabled"), i % 3 != 0);
      t->PutEnum(QStringLiteral("type"), uint8_t(i % 7));
      IMementoPtr n = t->CreateChild(QStringLiteral("notes"));
      n->PutTextData(QStringLiteral("Changed on shift %1").arg(i % 3));
    }
    AsPersistable(root)->SaveToFile(Source, MementoEncodingUTF8, false);
  }
};

// Built on the first call and shared by the benchmarks; QTemporaryDir removes the folder with its
// files when the static is destroyed at exit.
TFixture& Fixture() {
  static TFixture f;
  return f;
}

void BM_MementoLoad(benchmark::State& state) {
  for (auto _ : state) {
    IMementoPtr m = LoadXMLMemento(Fixture().Source);
    benchmark::DoNotOptimize(m.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * QFile(Fixture().Source).size());
}
BENCHMARK(BM_MementoLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PugiLoad(benchmark::State& state) {
  const QByteArray path = QFile::encodeName(Fixture().Source);
  for (auto _ : state) {
    pugi::xml_document doc;
    // The document is local to the iteration, so freeing it is timed too, just as the memento load
    // releases its pointer in each pass.
    benchmark::DoNotOptimize(doc.load_file(path.constData()));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * QFile(Fixture().Source).size());
}
BENCHMARK(BM_PugiLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MementoSave(benchmark::State& state) {
  // Loading happens before the loop, so the measured time holds the save alone.
  IMementoPtr m = LoadXMLMemento(Fixture().Source);
  IPersistablePtr p = AsPersistable(m);
  for (auto _ : state) benchmark::DoNotOptimize(p->SaveToFile(Fixture().MementoOut, MementoEncodingUTF8, false));
}
BENCHMARK(BM_MementoSave)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PugiSave(benchmark::State& state) {
  pugi::xml_document doc;
  doc.load_file(QFile::encodeName(Fixture().Source).constData());
  const QByteArray out = QFile::encodeName(Fixture().PugiOut);
  for (auto _ : state)
    benchmark::DoNotOptimize(doc.save_file(out.constData(), "  ", pugi::format_default, pugi::encoding_utf8));
}
BENCHMARK(BM_PugiSave)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Writes the source file before any timing; otherwise the first Fixture() call inside the loop
  // of BM_MementoLoad would count the generation as load time.
  Fixture();
  TRatioReporter reporter;
  if (!RunBenchmarks(argc, argv, reporter)) return 1;
  const double ml = reporter.Time("BM_MementoLoad"), pl = reporter.Time("BM_PugiLoad");
  const double ms = reporter.Time("BM_MementoSave"), ps = reporter.Time("BM_PugiSave");
  std::printf("memento file: %lld bytes\n", static_cast<long long>(QFile(Fixture().Source).size()));
  // Guards the divisions below against a reference without a positive time.
  if (pl > 0 && ps > 0) {
    std::printf("ratio load (memento / pugixml): %.2f\n", ml / pl);
    std::printf("ratio save (memento / pugixml): %.2f\n", ms / ps);
    // A ratio of sums, not the mean of the two ratios: load 40 against 10 and save 30 against 20
    // give 4.00 and 1.50, but 70 / 30 = 2.33 here.
    std::printf("ratio load+save (memento / pugixml): %.2f\n", (ml + ms) / (pl + ps));
  }
  benchmark::Shutdown();
  return 0;
}
