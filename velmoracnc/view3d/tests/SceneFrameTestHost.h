// What the scene frame's headless tests embed it in: a host whose rendering context and visibility the tests switch,
// with a viewer buffer of 800 x 600 pixels, counted repaints and a picture reader of a tiny text format, so that the
// frame's logic runs without a display.
//
// Picture files of the tests: "PIC <width> <height> <red> <green> <blue>"; anything else is no picture.
#pragma once

#include "vxGLMaterial.h"
#include "vxGLSceneFrame.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <memory>

// The application object of the test program (the hand-over tests need the main thread's event queue).
inline QCoreApplication& SceneTestApp() {
  if (QCoreApplication* existing = QCoreApplication::instance()) return *existing;
  static int argc = 1;
  static char name[] = "view3d_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

class TSceneTestHost : public IGLSceneFrameHost {
 public:
  TSceneTestHost() { Buffer.Resize(800, 600); }
  TGLSceneBuffer& SceneBuffer() override { return Buffer; }
  bool HasRenderingContext() override { return Context; }
  bool HardwareAccelerated() override { return Accelerated; }
  bool FrameVisible() override { return Visible; }
  void SetFrameColor(TColor Color) override { FrameColor = Color; }
  void Repaint() override { ++Repaints; }
  void ApplyAntiAliasing() override { ++AntiAliasingApplied; }
  bool LoadPicture(const QString& FileName, TGLTextureImage& Image) override {
    ++PictureLoads;
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QStringList w = QString::fromLatin1(f.readAll()).split(QLatin1Char(' '));
    if (w.size() != 6 || w[0] != QLatin1String("PIC")) return false;
    const int width = w[1].toInt(), height = w[2].toInt();
    if (width <= 0 || height <= 0) return false;
    std::vector<uint8_t> px(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
      px[i] = uint8_t(w[3].toInt());
      px[i + 1] = uint8_t(w[4].toInt());
      px[i + 2] = uint8_t(w[5].toInt());
      px[i + 3] = 255;
    }
    return Image.Assign(width, height, std::move(px));
  }

  TGLSceneBuffer Buffer;
  bool Context = true;
  bool Visible = true;
  bool Accelerated = true;
  TColor FrameColor = clNone;
  int Repaints = 0;
  int AntiAliasingApplied = 0;
  int PictureLoads = 0;
};

// Options of a frame built where the overlay is allowed (or not), whatever the test machine reports.
inline TGLSceneFrameOptions SceneTestOptions(bool OriginArrows = true) {
  TGLSceneFrameOptions o;
  o.HypervisorDetected = !OriginArrows;
  return o;
}

// A frame in a shown host with a context, as in the running program.
struct TSceneFrameFixture {
  TSceneFrameFixture() { SceneTestApp(); }
  TSceneTestHost Host;
  std::unique_ptr<TGLSceneFrame> Frame = std::make_unique<TGLSceneFrame>(&Host, SceneTestOptions());
  TGLSceneFrame& F() { return *Frame; }
  const TGLSceneFrameObjects& O() { return Frame->Objects(); }
};
