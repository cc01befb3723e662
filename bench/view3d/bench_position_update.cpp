// The 3D view's position update cycle: an idle tick (the owner's handler and the two record comparisons, nothing
// changed) against two plain record comparisons in a raw loop, and one applied update of a table-on-table machine
// (model 32: the machine, the guides and the tool placed) against one forward transform of motionkernel for the same
// joints, all in the same run.
#include "RatioReporter.h"
#include "mk_interpolator.h"
#include "vxGLSceneFrame.h"
#include "vxVMManager.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Step 0 gives X 10, A 15 and C 40; step 1 gives 11, 16 and 39. The two records differ in three
// axes, while two calls with the same Step give the same values. B is left at its default here.
TGLSceneAxesPositions Joints(double Step) {
  TGLSceneAxesPositions p;
  p.X = 10 + Step, p.Y = -20, p.Z = 30, p.A = 15 + Step, p.C = 40 - Step;
  p.TZ = 50;
  p.ToolVisible = true;
  return p;
}

TGLSceneToolInfo Tool() {
  TGLSceneToolInfo t;
  t.Visible = true;
  t.Info.ToolType = ngctty_FlatEndMill;
  t.Info.Diameter = 6;
  t.Info.OffsetZ = 50;
  return t;
}

// The forward transform benchmark fills its handle from this same record, so both sides of the
// ratio work on one geometry; a change here reaches both.
TGLSceneKinematicsInfo TableTableAC() {
  TGLSceneKinematicsInfo k;
  k.Model = km_TableTableAC;
  k.AAxisType = k.CAxisType = gsat_RotaryTable;
  k.AAxisConvention = k.CAxisConvention = true;
  k.H = {0, 0, 40, 0};
  k.J = {5, -5, 0, 0};
  return k;
}

// A frame without a window whose owner answers fixed positions and tool.
struct TIdleFrame {
  TGLSceneFrame Frame;
  TGLSceneAxesPositions Positions = Joints(0);
  TGLSceneToolInfo ToolInfo = Tool();
  TIdleFrame() {
    // The kinematics, the master root's axis and the handler are all in place before the forced
    // update at the end, so that first update already works on the complete machine.
    Frame.SetKinematicsInfo(TableTableAC());
    Frame.VMManager().MachinePartsList().MasterRoot()->SlaveOf = TAxisSlaveOf{axsl_Y};
    // The handler captures this and reads the members at each call, so a benchmark can change
    // Positions between updates. For the same reason a TIdleFrame must stay where it was built: a
    // copy's handler would still read the old object.
    Frame.OnUpdatePositionsAndToolInfo = [this](QObject*, TGLSceneAxesPositions& P, TGLSceneToolInfo& T) {
      P = Positions;
      T = ToolInfo;
    };
    // This forced update brings the counter of applied updates to 1, the starting value that
    // BM_IdleTick relies on.
    Frame.UpdatePositions(true);
  }
};

void BM_IdleTick(benchmark::State& state) {
  TIdleFrame idle;
  for (auto _ : state) idle.Frame.UpdatePositions(false);
  // The constructor accounts for the single update allowed here. Any higher count means that a
  // tick took unchanged records for changed ones, and the time would no longer be that of an idle
  // tick.
  if (idle.Frame.OnUpdatePositionsAndToolInfoDone() != 1) state.SkipWithError("an idle tick applied an update");
}
BENCHMARK(BM_IdleTick);

void BM_TwoRecordCompares(benchmark::State& state) {
  const TGLSceneAxesPositions a = Joints(0);
  TGLSceneAxesPositions b = Joints(0);
  const TGLSceneToolInfo c = Tool();
  TGLSceneToolInfo d = Tool();
  for (auto _ : state) {
    // Marking b and d as possibly modified in each pass keeps the compiler from computing the
    // comparison once and moving it out of the loop.
    benchmark::DoNotOptimize(b);
    benchmark::DoNotOptimize(d);
    // The second comparison runs only if the first finds its records equal, so equal inputs are
    // needed for both to be timed.
    bool equal = a.IsEqualTo(b) && c.IsEqualTo(d);
    benchmark::DoNotOptimize(equal);
  }
}
BENCHMARK(BM_TwoRecordCompares);

void BM_AppliedUpdateModel32(benchmark::State& state) {
  TIdleFrame idle;
  int step = 0;
  for (auto _ : state) {
    // The step runs 1, 0, 1, 0 and so on. The first pass already differs from the constructor's
    // Joints(0), and each later pass differs from the one before, so no pass offers the frame
    // unchanged positions.
    idle.Positions = Joints(double(++step & 1));
    idle.Frame.UpdatePositions(false);
  }
  if (idle.Frame.OnUpdatePositionsAndToolInfoDone() < int(state.iterations())) state.SkipWithError("not applied");
}
BENCHMARK(BM_AppliedUpdateModel32);

void BM_ForwardKinematicsModel32(benchmark::State& state) {
  void* h = VelmoraCncGetHandle();
  const TGLSceneKinematicsInfo k = TableTableAC();
  const auto set = [&](const std::string& Name, double Value) { VelmoraCncSetParam(h, Name.c_str(), Value); };
  for (const char* axis : {"X", "Y", "Z", "A", "C"}) {
    const std::string a(axis);
    set(a + "AxisType", a == "A" || a == "C" ? gsat_RotaryTable : gsat_Linear);
    set(a + "Measure", 1000);
    set(a + "Pulse", 1000);
    set(a + "MaxVelocity", 6000);
    set(a + "Acceleration", 1000000);
    set(a + "MaxLimitJog", 1000000);
    set(a + "MinLimitJog", -1000000);
  }
  set("AAxisConvention", 1);
  set("CAxisConvention", 1);
  set("Kinematics:H:Z", k.H.Z * 1000);
  set("Kinematics:J:X", k.J.X * 1000);
  set("Kinematics:J:Y", k.J.Y * 1000);
  set("Kinematics:Model", k.Model);
  // The parameters are committed before the first transform. If that fails, SkipWithError keeps
  // the loop from running and the handle is still freed below.
  if (VelmoraCncAllParametersSet(h, 4, 20) != 0) state.SkipWithError("the handle does not commit");
  // Lengths and angles go to the handle multiplied by 1000: the tool's OffsetZ of 50 becomes 50000
  // here, and X 10 becomes 10000 in the loop.
  const double tool[3] = {0, 0, 50000};
  int step = 0;
  for (auto _ : state) {
    const TGLSceneAxesPositions p = Joints(double(++step & 1));
    const double q[6] = {p.X * 1000, p.Y * 1000, p.Z * 1000, p.A * 1000, p.B * 1000, p.C * 1000};
    double tip[6];
    benchmark::DoNotOptimize(VelmoraCncForwardKinematics(h, q, tool, tip));
    benchmark::DoNotOptimize(tip);
  }
  VelmoraCncFreeHandle(h);
}
BENCHMARK(BM_ForwardKinematicsModel32);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  TRatioReporter reporter;
  if (!RunBenchmarks(argc, argv, reporter)) return 1;
  TRatioReporter::PrintRatio("idle tick / two record compares", reporter.Time("BM_IdleTick"),
                             reporter.Time("BM_TwoRecordCompares"));
  TRatioReporter::PrintRatio("applied update of model 32 / forward kinematics",
                             reporter.Time("BM_AppliedUpdateModel32"), reporter.Time("BM_ForwardKinematicsModel32"));
  benchmark::Shutdown();
  return 0;
}
