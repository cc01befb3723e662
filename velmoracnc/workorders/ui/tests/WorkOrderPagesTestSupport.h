// Shared pieces of the work-order page tests: the application object, a message host that records the boxes and
// answers them, a page context with settable features and board state whose requests to the main window and the
// project are recorded, and drivers for the modal dialogs.
#pragma once

#include "WorkOrderTestSupport.h"
#include "vxDialogUtils.h"
#include "vxImageRepositories.h"
#include "vxWorkOrderEditFrame.h"
#include "vxWorkOrderPageContext.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <set>
#include <vector>

inline QApplication& PagesApp() {
  static int argc = 1;
  static char name[] = "workorders_ui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  static TImageRepositoriesScope repositories;
  return *app;
}

// Records the boxes instead of showing them; installed for the length of a scope.
class TAnsweringMessageHost final : public IMessageBoxHost {
 public:
  TAnsweringMessageHost() : FPrevious(GetMessageBoxHost()) { SetMessageBoxHost(this); }
  ~TAnsweringMessageHost() override { SetMessageBoxHost(FPrevious); }
  int32_t ShowCustomMessage(const TCustomMessageRequest& Request) override {
    Customs.push_back(Request);
    return Answer;
  }
  void ShowErrorMessage(const TErrorMessageRequest& Request) override { Errors.push_back(Request); }
  QStringList ErrorTitles() const {
    QStringList t;
    for (const auto& e : Errors) t << e.Title;
    return t;
  }

  std::vector<TCustomMessageRequest> Customs;
  std::vector<TErrorMessageRequest> Errors;
  int32_t Answer = CustomButtonBase;

 private:
  IMessageBoxHost* FPrevious;
};

// Orders on a temporary folder, a G-code folder beside them, and the page's view of the program.
class WorkOrderPages : public WorkOrdersOnDisk {
 protected:
  void SetUp() override {
    PagesApp();
    WorkOrdersOnDisk::SetUp();
    GCodeFolder = FRoot.path() + "/gcode";
    ASSERT_TRUE(QDir().mkpath(GCodeFolder));
    Context.Manager = &Manager;
    Context.IsFeatureEnabled = [this](int32_t F) { return Features.count(F) > 0; };
    Context.BoardState = [this] { return Board; };
    Context.GCodeFilesFolder = [this] { return GCodeFolder; };
    Context.SetMachineAreaVisible = [this](bool Visible) { MachineAreaCalls.push_back(Visible); };
    Context.ProjectFileLoad = [this](const QString& FileName) {
      Loaded << FileName;
      return LoadResult;
    };
    Context.ProjectClear = [this] { ++ProjectClears; };
  }

  // An order added with all its data (state included).
  void AddOrder(const QString& Code, TWorkOrderState State, bool Locked = false,
                const std::function<void(TWorkOrderData&)>& Fill = {}) {
    TWorkOrderData d;
    d.Init();
    d.OrderCode = Code;
    d.OrderState = State;
    d.OrderLocked = Locked;
    if (Fill) Fill(d);
    ASSERT_TRUE(Manager.AddWithWorkOrderData(d)) << Code.toStdString();
  }
  TWorkOrderData Order(const QString& Code) const {
    TWorkOrderData d;
    Manager.GetWorkOrderDataByOrderCode(Code, d);
    return d;
  }
  int32_t IndexOf(const QString& Code) const {
    for (int32_t i = 0; i < Manager.Count(); ++i) {
      TWorkOrderData d;
      if (Manager.GetWorkOrderDataByIndex(i, d) && d.OrderCode == Code) return i;
    }
    return -1;
  }

  QString GCodeFolder;
  TWorkOrderPageContext Context;
  std::set<int32_t> Features = {9, 10, 11};
  TStateMachine Board = smIdle;
  // What the pages asked of the main window and the project.
  std::vector<bool> MachineAreaCalls;
  QStringList Loaded;
  bool LoadResult = true;
  int ProjectClears = 0;
};

// Runs Act on the page Page of the next modal dialog once it is open; Act closes it, else Close does. The poll ends
// with the first dialog; delete the returned timer when no dialog may come.
template <class Page>
QTimer* WhenDialogOpens(const std::function<void(QDialog&, Page&)>& Act, const std::function<void(QDialog&)>& Close) {
  auto* poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, Act, Close] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    poll->stop();
    poll->deleteLater();
    Act(*dialog, *dialog->findChild<Page*>());
    if (dialog->isVisible()) Close(*dialog);
  });
  poll->start();
  return poll;
}

inline void WhenEditDialogOpens(const std::function<void(QDialog&, TWorkOrderEditFrame&)>& Act) {
  WhenDialogOpens<TWorkOrderEditFrame>(Act, [](QDialog& D) { D.reject(); });
}
