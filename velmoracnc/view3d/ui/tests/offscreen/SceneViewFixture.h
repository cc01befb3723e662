// The scene frame's window with the gantry sample machine, its vm folder copied into a temporary machine folder, and
// the virtual machine editor working on it, on the offscreen platform: the input handlers and the editor run as in
// the program, without drawing.
#pragma once

#include "TestCommon.h"
#include "vxDialogUtils.h"
#include "vxGLSceneFrameView.h"
#include "vxVMManager.h"
#include "vxVMSetupFrame.h"

#include <QDir>
#include <QFile>
#include <QStandardItem>
#include <QTreeView>
#include <QTemporaryDir>

#include <memory>

// Records the error boxes instead of showing them.
class TRecordingBoxes : public IMessageBoxHost {
 public:
  TRecordingBoxes() { SetMessageBoxHost(this); }
  ~TRecordingBoxes() override { SetMessageBoxHost(nullptr); }
  int32_t ShowCustomMessage(const TCustomMessageRequest&) override { return CustomMessageCancelled; }
  void ShowErrorMessage(const TErrorMessageRequest& Request) override { Titles << Request.Title; }
  QStringList Titles;
};

inline QByteArray ReadBytes(const QString& Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class TSceneViewFixture {
 public:
  TSceneViewFixture() {
    VmPath = Dir.path() + QStringLiteral("/vm/");
    QDir().mkpath(VmPath);
    const QDir sample(QStringLiteral(VX_SAMPLE_MACHINES_DIR "/gantry_xyz"));
    for (const QString& f : sample.entryList(QDir::Files)) QFile::copy(sample.filePath(f), VmPath + f);
    View = std::make_unique<TGLSceneFrameView>(nullptr, TGLSceneFrameOptions());
    View->resize(800, 600);
    View->show();
    F().LoadMachine(VmPath + QStringLiteral("vm.xml"));
  }
  ~TSceneViewFixture() {
    Editor.reset();
    View.reset();
  }

  TGLSceneFrame& F() const { return View->Frame(); }
  TVMManager& M() const { return F().VMManager(); }
  TVMSetupFrame& E() {
    if (!Editor) {
      TVMSetupContext c;
      c.Manager = &M();
      c.VmPath = [this] { return VmPath; };
      c.KinematicsModel = [] { return 0; };
      Editor = std::make_unique<TVMSetupFrame>(c);
      Editor->resize(460, 460);
      Editor->show();
    }
    return *Editor;
  }

  QTemporaryDir Dir;
  QString VmPath;
  std::unique_ptr<TGLSceneFrameView> View;
  std::unique_ptr<TVMSetupFrame> Editor;
  TRecordingBoxes Boxes;
};
