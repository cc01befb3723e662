// Runs the machine manager's start-up and shutdown as the program entry does, for the tests that need a process of
// their own. Every message box is printed as one JSON line and answered by VX_PROBE_ANSWER (index of the button; -1
// or unset closes it). Then one line {"startup": "run" | "end", ...numbers as formatted now...}; after "run" the probe
// waits for "quit" (or the end of its input), detaches, shuts down and prints {"shutdown": true}.
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <unistd.h>

#include "vxApplicationStartUp.h"
#include "vxCNCManager.h"
#include "vxDialogUtils.h"
#include "vxModuleInfo.h"

namespace {

void Print(const QJsonObject& o) {
  std::cout << QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString() << std::endl;
}

class ProbeBoxes : public IMessageBoxHost {
 public:
  int32_t ShowCustomMessage(const TCustomMessageRequest& r) override {
    Print({{"box", "custom"}, {"title", r.Title}, {"content", r.Content}});
    const int answer =
        qEnvironmentVariableIsSet("VX_PROBE_ANSWER") ? qEnvironmentVariableIntValue("VX_PROBE_ANSWER") : -1;
    return answer < 0 ? CustomMessageCancelled : CustomButtonBase + answer;
  }
  void ShowErrorMessage(const TErrorMessageRequest& r) override {
    Print({{"box", "error"}, {"title", r.Title}, {"content", r.Content}, {"details", r.ExpandedText}});
  }
};

QJsonObject Numbers() {
  char printed[32];
  std::snprintf(printed, sizeof printed, "%.3f", 1.5);
  return {{"printf", QString::fromLatin1(printed)},
          {"qlocale", QLocale().toString(1.5)},
          {"strtod", std::strtod("2.25", nullptr)}};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ParseCommandLine();
  ProbeBoxes boxes;
  SetMessageBoxHost(&boxes);

  TCNCManagerServices services = DefaultCNCManagerServices();
  services.OpenGLAvailable = []() { return true; };
  const TApplicationStartUpResult result = ApplicationStartUp(services);
  QJsonObject line = Numbers();
  line.insert("startup", result == asur_Run ? "run" : "end");
  if (ApplicationCNCManager() != nullptr) line.insert("machine_path", ApplicationCNCManager()->MachinePath());
  Print(line);

  int code = 1;
  if (result == asur_Run) {
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&app, &input]() {
      std::string text;
      if (!std::getline(std::cin, text) || text == "quit") {
        input.setEnabled(false);
        app.quit();
      }
    });
    app.exec();
    if (ApplicationCNCManager() != nullptr) ApplicationCNCManager()->DetachActivities(false);
    code = 0;
  }
  const bool down = ApplicationShutDown();
  SetMessageBoxHost(nullptr);
  Print({{"shutdown", down}});
  return code;
}
