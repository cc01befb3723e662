// The scene frame with a tool path of a million vertices, in the same run as plain references:
// - SetToolPath of the path up to its first drawn frame (the old path freed, the new one placed, uploaded and drawn),
//   against one glBufferData of the same vertices and one draw call in the same OpenGL context;
// - GetSceneBounds over the scene holding it, against a plain min/max loop over the vertex array.
// Needs a display (run under xvfb-run); the frame's window is shown for the whole run.
#include "RatioReporter.h"
#include "vxGLLineSetObject.h"
#include "vxGLSceneFrameView.h"
#include "vxGLSceneHelpers.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int PathVertices = 1000000;

// A spiral of feed moves, as a tool path manager builds it: a root, one section, one polyline coloured per node.
std::unique_ptr<TGLLines> MakePath() {
  auto root = std::make_unique<TGLLines>();
  TGLLines* section = root->AddChild();
  TGLLines* feed = section->AddChild();
  feed->UseNodeColorForLines = true;
  feed->NodesAspect = lnaInvisible;
  feed->AntiAliased = true;
  feed->LineWidth = 1;
  for (int i = 0; i < PathVertices; ++i) {
    const double a = i * 0.01, r = 10 + i * 0.0002;
    feed->AddNode(float(r * std::cos(a)), float(r * std::sin(a)), float(-i * 0.00001), {0, 1, 0, 1});
  }
  return root;
}

// The frame's window, shown once for the whole run.
TGLSceneFrameView& View() {
  static TGLSceneFrameView* view = [] {
    TGLSceneFrameOptions options;
    auto* v = new TGLSceneFrameView(nullptr, options);
    v->resize(800, 600);
    v->show();
    if (!QTest::qWaitForWindowExposed(v)) std::fprintf(stderr, "the window was not shown\n");
    return v;
  }();
  return *view;
}

void Finish(TGLSceneFrameView& V) {
  V.Viewer().makeCurrent();
  V.Viewer().context()->functions()->glFinish();
}

void BM_SetToolPathToFirstFrame(benchmark::State& state) {
  TGLSceneFrameView& v = View();
  v.Frame().ZoomToFit(glzm_ISO_1);
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TGLLines> path = MakePath();
    state.ResumeTiming();
    v.Frame().SetToolPath(std::move(path));
    v.Viewer().repaint();
    Finish(v);
  }
  if (!v.Viewer().ErrorText().isEmpty()) state.SkipWithError(qPrintable(v.Viewer().ErrorText()));
  v.Frame().SetToolPath(nullptr);
  state.SetItemsProcessed(int64_t(state.iterations()) * PathVertices);
}
BENCHMARK(BM_SetToolPathToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

// The same vertices as the renderer takes them (position and colour), uploaded and drawn as one strip.
void BM_PlainBufferDataAndDraw(benchmark::State& state) {
  TGLSceneFrameView& v = View();
  std::vector<float> vertices;
  vertices.reserve(size_t(PathVertices) * 7);
  {
    const std::unique_ptr<TGLLines> path = MakePath();
    for (const TCNCLinesNode& n : path->Children()[0]->Children()[0]->Nodes())
      vertices.insert(vertices.end(), {n.X, n.Y, n.Z, n.Color.R, n.Color.G, n.Color.B, n.Color.A});
  }
  v.Viewer().makeCurrent();
  QOpenGLFunctions* gl = v.Viewer().context()->functions();
  QOpenGLShaderProgram program;
  program.addShaderFromSourceCode(QOpenGLShader::Vertex,
                                  "attribute vec3 aPos; attribute vec4 aColor; varying vec4 vColor;\n"
                                  "void main() { gl_Position = vec4(aPos * 0.001, 1.0); vColor = aColor; }\n");
  program.addShaderFromSourceCode(QOpenGLShader::Fragment,
                                  "varying vec4 vColor; void main() { gl_FragColor = vColor; }\n");
  if (!program.link()) {
    state.SkipWithError("the reference shader does not link");
    return;
  }
  const int pos = program.attributeLocation("aPos"), color = program.attributeLocation("aColor");
  for (auto _ : state) {
    v.Viewer().makeCurrent();
    program.bind();
    GLuint buffer = 0;
    gl->glGenBuffers(1, &buffer);
    gl->glBindBuffer(GL_ARRAY_BUFFER, buffer);
    gl->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    gl->glEnableVertexAttribArray(GLuint(pos));
    gl->glEnableVertexAttribArray(GLuint(color));
    gl->glVertexAttribPointer(GLuint(pos), 3, GL_FLOAT, GL_FALSE, 7 * sizeof(float), nullptr);
    gl->glVertexAttribPointer(GLuint(color), 4, GL_FLOAT, GL_FALSE, 7 * sizeof(float),
                              reinterpret_cast<const void*>(3 * sizeof(float)));
    gl->glDrawArrays(GL_LINE_STRIP, 0, PathVertices);
    gl->glFinish();
    gl->glDisableVertexAttribArray(GLuint(pos));
    gl->glDisableVertexAttribArray(GLuint(color));
    gl->glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl->glDeleteBuffers(1, &buffer);
    program.release();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * PathVertices);
}
BENCHMARK(BM_PlainBufferDataAndDraw)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_GetSceneBounds(benchmark::State& state) {
  TGLSceneFrameView& v = View();
  v.Frame().SetToolPath(MakePath());
  TGLBoundingBox box;
  for (auto _ : state) {
    if (!GetSceneBounds(v.Frame().Objects().World, box)) state.SkipWithError("no bounds");
    benchmark::DoNotOptimize(box);
  }
  v.Frame().SetToolPath(nullptr);
  state.SetItemsProcessed(int64_t(state.iterations()) * PathVertices);
}
BENCHMARK(BM_GetSceneBounds)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

void BM_PlainMinMaxLoop(benchmark::State& state) {
  const std::unique_ptr<TGLLines> path = MakePath();
  const std::vector<TCNCLinesNode>& nodes = path->Children()[0]->Children()[0]->Nodes();
  for (auto _ : state) {
    float lo[3] = {nodes[0].X, nodes[0].Y, nodes[0].Z}, hi[3] = {lo[0], lo[1], lo[2]};
    for (const TCNCLinesNode& n : nodes) {
      lo[0] = std::min(lo[0], n.X);
      hi[0] = std::max(hi[0], n.X);
      lo[1] = std::min(lo[1], n.Y);
      hi[1] = std::max(hi[1], n.Y);
      lo[2] = std::min(lo[2], n.Z);
      hi[2] = std::max(hi[2], n.Z);
    }
    benchmark::DoNotOptimize(lo);
    benchmark::DoNotOptimize(hi);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * PathVertices);
}
BENCHMARK(BM_PlainMinMaxLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!View().HasRenderingContext()) {
    std::fprintf(stderr, "no OpenGL context: %s\n", qPrintable(View().Viewer().ErrorText()));
    return 1;
  }
  std::printf("%s\n", qPrintable(View().Viewer().GLVersionText()));
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double set = reporter.Time("BM_SetToolPathToFirstFrame"), plain = reporter.Time("BM_PlainBufferDataAndDraw");
  if (set > 0 && plain > 0)
    std::printf("ratio SetToolPath to its first frame / glBufferData and one draw: %.2f\n", set / plain);
  const double bounds = reporter.Time("BM_GetSceneBounds"), loop = reporter.Time("BM_PlainMinMaxLoop");
  if (bounds > 0 && loop > 0) std::printf("ratio GetSceneBounds / a plain min-max loop: %.2f\n", bounds / loop);
  benchmark::Shutdown();
  delete &View();
  return 0;
}
