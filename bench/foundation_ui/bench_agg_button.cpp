// The aggregate button's paint: a whole paint of a 64 x 64 button with a recoloured SVG icon of the picture repository
// (the icon's raster already cached), against a plain QSvgRenderer render of the same icon into a QImage of that size
// in the same run. Printed: ratio agg button paint / svg render (aim below 1: the cache saves the render).
// Run with QT_QPA_PLATFORM=offscreen (set here when nothing else is).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QSvgRenderer>

#include "RatioReporter.h"
#include "vxAggButtons.h"
#include "vxImageRepositories.h"

namespace {

constexpr int kSize = 64;
const QString kIcon = QStringLiteral("connection-state-03");

void BM_AggButtonPaint(benchmark::State& State) {
  TAggButton button;
  button.resize(kSize, kSize);
  button.SetImageCollection(&SVGImagesRepository()->SVGImages());
  button.SetImageEnabledName(kIcon);
  button.SetImageEnabledColor(0x0000FF);
  button.SetButtonBorderRadius(8);
  button.SetCaption(QStringLiteral("Start"));
  button.show();
  QImage target(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
  button.render(&target);  // the icon's raster is made here
  for (auto _ : State) {
    button.render(&target);
    benchmark::DoNotOptimize(target.bits());
  }
  if (button.IconRenders() != 1) State.SkipWithError("the icon was rendered again");
}
BENCHMARK(BM_AggButtonPaint)->Unit(benchmark::kMicrosecond);

void BM_SvgRender(benchmark::State& State) {
  const QByteArray svg = SVGImagesRepository()->GetSVGImageText(kIcon).toUtf8();
  QImage target(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : State) {
    target.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter painter(&target);
    renderer.render(&painter, QRectF(0, 0, kSize, kSize));
    painter.end();
    benchmark::DoNotOptimize(target.bits());
  }
}
BENCHMARK(BM_SvgRender)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  TImageRepositoriesScope repositories;
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter(TRatioReporter::TClock::Cpu);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  TRatioReporter::PrintRatio("agg button paint (icon cached) / svg render of the icon",
                             reporter.Time("BM_AggButtonPaint"), reporter.Time("BM_SvgRender"));
  benchmark::Shutdown();
  return 0;
}
