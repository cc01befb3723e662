// The machine's data files at their largest: a library of 9999 tools and a parameters library with all 4,400 valid
// numbers, loaded and saved, and the 9999-row tool table exported and imported. Outside references measured in the
// same run: pugixml parsing (and reading every attribute of) the same files and writing the same documents, and
// fprintf / fgets of the same table lines. Prints the ratios (library / reference).
#include "RatioReporter.h"
#include "vxNGCParameters.h"
#include "vxNGCTools.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <QTemporaryDir>

#include <cstdio>
#include <string>

namespace {

// Measures the tools library, the parameters library and the tool table against plain pugixml or
// stdio doing comparable work. The fill functions give each benchmark its own library with the
// same contents, and files go to one temporary folder that lasts until exit. Load benchmarks write
// their input before the timed loop, under a name of their own, so each can run alone under a
// filter. main runs them all through one reporter and prints five ratios of own time to reference
// time.
QTemporaryDir& Folder() {
  static QTemporaryDir dir;
  return dir;
}

// The same location as QPath gives, as a std::string for pugixml and fopen.
std::string Path(const char* name) { return Folder().filePath(QLatin1String(name)).toStdString(); }
QString QPath(const char* name) { return Folder().filePath(QLatin1String(name)); }

// Gives every tool values derived from its number n, so repeated fills are identical and own and
// reference benchmarks handle the same data.
void FillTools(TNGCTools& tools) {
  tools.Clear();
  for (int n = 1; n <= TNGCTools::MaxTools; ++n) {
    const int i = tools.Add();
    tools.SetToolID(i, n);
    tools.SetSlotID(i, n);
    tools.SetToolType(i, TNGCToolType(n % 11));
    // The remainder is taken before the multiplication: n = 85 gives 0.5 + 5 * 0.25 = 1.75, and
    // diameters run from 0.5 to 10.25.
    tools.SetDiameter(i, 0.5 + n % 40 * 0.25);
    tools.SetOffsetX(i, n * 0.001);
    tools.SetOffsetY(i, -n * 0.002);
    tools.SetOffsetZ(i, 20 + n % 100 * 0.125);
    // Only these four parameters are set, to values from 0 to 9 (n = 9 gives 2 * 1.5 = 3); the
    // others keep what Add() gave them.
    for (int p : {1, 2, 3, 51}) tools.SetToolParam(i, p, n % 7 * 1.5);
    tools.SetDescription(i, QStringLiteral("tool number %1").arg(n));
  }
}

// Does not clear first, so the callers pass a newly made library. Multiples of 0.125 are exact in
// binary: id 5221 is set to 652.625.
void FillParameters(TNGCParameters& parameters) {
  for (int id = 100; id <= 7999; ++id) {
    if (!TNGCParameters::IsValidID(id)) continue;
    parameters.SetValue(id, id * 0.125);
    // This number gets a value but no description.
    if (id == 5220) continue;
    parameters.SetDescription(id, QStringLiteral("value %1").arg(id));
  }
}

// Reads every attribute of every element below the root, as a reader of the file must.
double ReadAllAttributes(const pugi::xml_node& node) {
  // The sum exists to give the reads a result that the caller can keep alive. An attribute "12"
  // adds 12 plus the code of its first character, 49, so 61; a text such as "tool number 5"
  // converts to 0 and adds just its first character. An empty value adds 0, since pugixml returns
  // an empty string, not null.
  double sum = 0;
  // Visits the direct children of the node passed in; the attributes of the node itself and of
  // deeper elements are not read.
  for (pugi::xml_node e : node.children())
    for (pugi::xml_attribute a : e.attributes()) sum += a.as_double() + a.value()[0];
  return sum;
}

// Parses the file anew in each iteration and reads its attributes, so the reference also pays for
// converting texts to numbers. The caller must have written the file already.
void PugiRead(benchmark::State& state, const std::string& file, const char* root, const char* element) {
  for (auto _ : state) {
    pugi::xml_document doc;
    if (!doc.load_file(file.c_str())) state.SkipWithError("pugixml did not parse the file");
    // The names must match the file: pugixml answers a missing child with a null node that has no
    // children, and the loop would then time the parse with nothing read.
    benchmark::DoNotOptimize(ReadAllAttributes(doc.child(root).child(element)));
  }
}

// ---- Tools library ----

void BM_ToolsLoad(benchmark::State& state) {
  TNGCTools tools;
  FillTools(tools);
  tools.SaveToFile(QPath("tools.ctf"));
  for (auto _ : state) benchmark::DoNotOptimize(tools.LoadFromFile(QPath("tools.ctf")));
}
BENCHMARK(BM_ToolsLoad)->Unit(benchmark::kMillisecond);

// The input is written by the library itself, so pugixml parses the same document that
// BM_ToolsLoad loads.
void BM_ToolsLoadPugi(benchmark::State& state) {
  TNGCTools tools;
  FillTools(tools);
  tools.SaveToFile(QPath("tools_ref.ctf"));
  PugiRead(state, Path("tools_ref.ctf"), "ngc_tools_root", "ngc_tools");
}
BENCHMARK(BM_ToolsLoadPugi)->Unit(benchmark::kMillisecond);

void BM_ToolsSave(benchmark::State& state) {
  TNGCTools tools;
  FillTools(tools);
  for (auto _ : state) benchmark::DoNotOptimize(tools.SaveToFile(QPath("tools_out.ctf")));
}
BENCHMARK(BM_ToolsSave)->Unit(benchmark::kMillisecond);

// The same document written by pugixml alone: element tree, number texts, file.
void BM_ToolsSavePugi(benchmark::State& state) {
  TNGCTools tools;
  FillTools(tools);
  const std::string file = Path("tools_ref_out.ctf");
  static const char* const kParams[] = {"tool_param_01", "tool_param_02", "tool_param_03", "tool_param_04",
                                        "tool_param_05", "tool_param_06", "tool_param_07", "tool_param_08",
                                        "tool_param_09", "tool_param_10", "tool_param_51", "tool_param_52",
                                        "tool_param_53", "tool_param_54", "tool_param_55", "tool_param_56",
                                        "tool_param_57", "tool_param_58", "tool_param_59", "tool_param_60"};
  // Runs parallel to kParams, index by index: position 10 pairs "tool_param_51" with number 51.
  // Change both together, along with the 20 in the loop below.
  static const int kNumbers[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60};
  for (auto _ : state) {
    // A new tree for each iteration, so building the elements and turning numbers into text is
    // timed together with the file write.
    pugi::xml_document doc;
    pugi::xml_node element = doc.append_child("ngc_tools_root").append_child("ngc_tools");
    element.append_attribute("version") = 4;
    element.append_child("settings");
    for (int i = 0; i < tools.Count(); ++i) {
      const TNGCToolInfo t = tools.GetToolInfo(i);
      pugi::xml_node e = element.append_child("tool");
      e.append_attribute("tool_id") = t.ToolID;
      e.append_attribute("slot_id") = t.SlotID;
      e.append_attribute("diameter") = t.Diameter;
      e.append_attribute("offset_x") = t.OffsetX;
      e.append_attribute("offset_y") = t.OffsetY;
      e.append_attribute("offset_z") = t.OffsetZ;
      e.append_attribute("tool_type") = int(t.ToolType);
      for (size_t p = 0; p < 20; ++p) e.append_attribute(kParams[p]) = t.GetToolParam(kNumbers[p]);
      // The temporary byte array lives until the end of the statement, which is enough because
      // pugixml copies the text.
      e.append_attribute("description") = t.Description.toUtf8().constData();
    }
    benchmark::DoNotOptimize(doc.save_file(file.c_str(), "  ", pugi::format_default | pugi::format_write_bom));
  }
}
BENCHMARK(BM_ToolsSavePugi)->Unit(benchmark::kMillisecond);

// ---- Parameters library ----

void BM_ParametersLoad(benchmark::State& state) {
  TNGCParameters parameters;
  FillParameters(parameters);
  parameters.SaveToFile(QPath("parameters.cpf"));
  for (auto _ : state) benchmark::DoNotOptimize(parameters.LoadFromFile(QPath("parameters.cpf")));
}
BENCHMARK(BM_ParametersLoad)->Unit(benchmark::kMillisecond);

void BM_ParametersLoadPugi(benchmark::State& state) {
  TNGCParameters parameters;
  FillParameters(parameters);
  parameters.SaveToFile(QPath("parameters_ref.cpf"));
  PugiRead(state, Path("parameters_ref.cpf"), "ngc_parameters_root", "ngc_parameters");
}
BENCHMARK(BM_ParametersLoadPugi)->Unit(benchmark::kMillisecond);

void BM_ParametersSave(benchmark::State& state) {
  TNGCParameters parameters;
  FillParameters(parameters);
  for (auto _ : state) benchmark::DoNotOptimize(parameters.SaveToFile(QPath("parameters_out.cpf")));
}
BENCHMARK(BM_ParametersSave)->Unit(benchmark::kMillisecond);

void BM_ParametersSavePugi(benchmark::State& state) {
  TNGCParameters parameters;
  FillParameters(parameters);
  const std::string file = Path("parameters_ref_out.cpf");
  for (auto _ : state) {
    pugi::xml_document doc;
    pugi::xml_node element = doc.append_child("ngc_parameters_root").append_child("ngc_parameters");
    element.append_attribute("version") = 3;
    for (int id = 100; id <= 7999; ++id) {
      // Numbers in the range that hold no defined value are left out of the document.
      if (parameters.GetState(id) != npstDefined) continue;
      pugi::xml_node e = element.append_child("parameter");
      e.append_attribute("id") = id;
      e.append_attribute("value") = parameters.GetValue(id);
      // Numbers found in ParametersInfo() are written with id and value alone; the rest also carry
      // units and description.
      if (parameters.ParametersInfo().Find(id)) continue;
      e.append_attribute("units") = int(parameters.GetUnits(id));
      e.append_attribute("description") = parameters.GetDescription(id).toUtf8().constData();
    }
    benchmark::DoNotOptimize(doc.save_file(file.c_str(), "  ", pugi::format_default | pugi::format_write_bom));
  }
}
BENCHMARK(BM_ParametersSavePugi)->Unit(benchmark::kMillisecond);

// ---- Tool table ----

void BM_ToolTableExportImport(benchmark::State& state) {
  TNGCTools tools;
  FillTools(tools);
  // Export and import share one time, as writing and reading do in the reference. From the second
  // iteration on, the export works on the library as the last import left it.
  for (auto _ : state) {
    benchmark::DoNotOptimize(tools.ExportValuesToFile(QPath("board.tol"), 1, true));
    benchmark::DoNotOptimize(tools.ImportValuesFromFile(QPath("board.tol"), false));
  }
}
BENCHMARK(BM_ToolTableExportImport)->Unit(benchmark::kMillisecond);

// The same lines written with fprintf and read back with fgets and sscanf.
void BM_ToolTableFprintfFgets(benchmark::State& state) {
  TNGCTools tools;
  FillTools(tools);
  const std::string file = Path("board_ref.tol");
  for (auto _ : state) {
    // Binary mode keeps the "\r\n" of the rows as written on every platform.
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return state.SkipWithError("cannot write the table");
    std::fputs(
        "Slot\tToolId\tToolType\tDiameter[mm]\tToolOffsetX[mm]\tToolOffsetY[mm]\tToolOffsetZ[mm]\t"
        "ToolParam1\tToolParam2\tToolParam3\r\n\r\n",
        f);
    // Starts at -1 to write one extra row before the tools: slot 0 with the data of the first
    // tool. With 9999 tools the table has 10000 rows.
    for (int i = -1; i < tools.Count(); ++i) {
      const TNGCToolInfo t = tools.GetToolInfo(i < 0 ? 0 : i);
      std::fprintf(f, "%d\t\t%d\t\t%d\t\t%.6f\t\t%.6f\t\t%.6f\t\t%.6f\t\t%.6f\t\t%.6f\t\t%.6f\r\n",
                   i < 0 ? 0 : t.SlotID, t.ToolID, int(t.ToolType), t.Diameter, t.OffsetX, t.OffsetY, t.OffsetZ,
                   t.ToolParam01, t.ToolParam02, t.ToolParam03);
    }
    // Closing flushes the buffered rows, so the read below sees the complete table.
    std::fclose(f);
    f = std::fopen(file.c_str(), "rb");
    if (!f) return state.SkipWithError("cannot read the table");
    char line[512];
    double sum = 0;
    while (std::fgets(line, sizeof line, f)) {
      int k, id, type;
      double v[7];
      // A space in the format skips any run of white space, so the doubled tabs need no special
      // care. Requiring all 10 fields leaves out the heading, where the first %d fails, and the
      // empty line after it.
      if (std::sscanf(line, "%d %d %d %lf %lf %lf %lf %lf %lf %lf", &k, &id, &type, &v[0], &v[1], &v[2], &v[3], &v[4],
                      &v[5], &v[6]) == 10)
        sum += v[0];
    }
    std::fclose(f);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ToolTableFprintfFgets)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  TRatioReporter reporter;
  if (!RunBenchmarks(argc, argv, reporter)) return 1;
  // Each row pairs a label with the names of two registered benchmarks, written exactly as the
  // functions are called. Both of a pair must report in the same unit, here milliseconds, for the
  // ratio to mean anything.
  const struct {
    const char* Label;
    const char* Own;
    const char* Reference;
  } ratios[] = {
      {"tools library load / pugixml parse and read", "BM_ToolsLoad", "BM_ToolsLoadPugi"},
      {"tools library save / pugixml write", "BM_ToolsSave", "BM_ToolsSavePugi"},
      {"parameters library load / pugixml parse and read", "BM_ParametersLoad", "BM_ParametersLoadPugi"},
      {"parameters library save / pugixml write", "BM_ParametersSave", "BM_ParametersSavePugi"},
      {"tool table export + import / fprintf + fgets", "BM_ToolTableExportImport", "BM_ToolTableFprintfFgets"},
  };
  // The exact lookup relies on the reported name being the bare function name; an option such as
  // UseRealTime() would append "/real_time" to it.
  for (const auto& r : ratios) {
    // Time() takes the first name with the prefix: BM_ToolsLoad must not answer for BM_ToolsLoadPugi.
    TRatioReporter::PrintRatio(r.Label, reporter.ExactTime(r.Own), reporter.Time(r.Reference));
  }
  benchmark::Shutdown();
  return 0;
}
