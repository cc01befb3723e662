// The remote API's requests: any bytes as what a client sends on one connection, cut into lines as the API server
// cuts them (LF ends a line, every CR is dropped), each line served by a request engine over the program's own request
// tables and handlers. The machine manager behind them runs on a scratch user-data folder and is never connected to a
// board; home and the desktop's folders lie in the scratch folder too. The engine's host defers nothing (the loads
// and saves of program files a request may ask for never run), and the one request that would open a network
// connection to the board has no handler here. Whatever comes in, every line gets one answer line that is a JSON
// object with a "res" member, and raw bytes follow only an answer that announces exactly their size.
#include "FuzzSupport.h"
#include "vxAPIEngineHost.h"
#include "vxAPIRequestTables.h"
#include "vxAPIRequestsManager.h"
#include "vxCNCManager.h"
#include "vxCNCManagerServices.h"
#include "vxDialogUtils.h"
#include "vxModuleInfo.h"
#include "vxSysUtils.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>

#include <stdlib.h>

namespace {

// The program's host minus the deferred operations and the jog manager.
class TFuzzEngineHost final : public IAPIEngineHost {
 public:
  explicit TFuzzEngineHost(TCNCManager& Manager) : FManager(Manager) {}
  TCNCLogManager* APICNCLogManager() override { return nullptr; }
  TCNCAvailableFeatures APIAvailableFeatures() override { return FManager.AvailableFeatures(); }
  TCNCManager* APICNCManager() override { return &FManager; }

 private:
  TCNCManager& FManager;
};

// The start-up's files check offers to create the missing files: its first button goes on.
class TFirstButtonBoxes final : public IMessageBoxHost {
 public:
  int32_t ShowCustomMessage(const TCustomMessageRequest&) override { return CustomButtonBase; }
  void ShowErrorMessage(const TErrorMessageRequest&) override {}
};

struct TUnconnectedMachine {
  TFirstButtonBoxes Boxes;
  std::unique_ptr<QCoreApplication> App;
  std::unique_ptr<TCNCManager> Manager;
  std::unique_ptr<TFuzzEngineHost> Host;
  std::shared_ptr<TAPIRequestTables> Tables;

  TUnconnectedMachine() {
    // Home and the desktop's data, settings and cache folders inside the scratch folder: a deleted work order goes
    // to the trash of the data folder, and on the same file system as the home folder, so no trash is made beside.
    for (const auto& [variable, folder] :
         {std::pair{"HOME", "home"}, std::pair{"XDG_DATA_HOME", "home/data"},
          std::pair{"XDG_CONFIG_HOME", "home/config"}, std::pair{"XDG_CACHE_HOME", "home/cache"}}) {
      const std::filesystem::path path = vxfuzz::ScratchDir() / folder;
      std::filesystem::create_directories(path);
      ::setenv(variable, path.c_str(), 1);
    }
    static int argc = 1;
    static char name[] = "fuzz_api_requests";
    static char* argv[] = {name, nullptr};
    App = std::make_unique<QCoreApplication>(argc, argv);
    // The handlers' warnings about refused requests would come thousands of times a second.
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    SetMessageBoxHost(&Boxes);
    const std::filesystem::path userData = vxfuzz::ScratchDir() / "user";
    std::filesystem::create_directories(userData);
    SetCmdLineParams({QStringLiteral("/user_data_path=") + QString::fromStdString(userData.string())});
    ParseCommandLine(false);
    TCNCManagerServices services = DefaultCNCManagerServices();
    services.OpenGLAvailable = []() { return true; };
    Manager = std::make_unique<TCNCManager>(services);
    if (Manager->InitAndCheckPaths() != csur_Ok || Manager->InitAndCheckModules() != csur_Ok) __builtin_trap();
    Host = std::make_unique<TFuzzEngineHost>(*Manager);
    Tables = std::make_shared<TAPIRequestTables>(*DefaultAPIRequestTables());
    // Opening the connection reaches for the board over the network.
    Tables->Find(TAPIGroup::Cmd, "cnc.connection.open")->Handler = nullptr;
  }
};

void CheckAnswer(const QString& answer, const QByteArray& raw) {
  if (answer.contains(QLatin1Char('\n')) || answer.contains(QLatin1Char('\r'))) __builtin_trap();
  const QByteArray bytes = answer.toUtf8();
  const nlohmann::json reply = nlohmann::json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
  if (!reply.is_object() || !reply.contains("res")) __builtin_trap();
  if (raw.isEmpty()) return;
  const nlohmann::json& res = reply["res"];
  if (!res.is_object() || !res.contains("data_size") || !res["data_size"].is_number_integer() ||
      res["data_size"].get<int64_t>() != raw.size())
    __builtin_trap();
}

}  // namespace

// The first byte switches the "cmd" and "set" groups and the request log; the rest is the connection's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TUnconnectedMachine machine;
  if (size == 0) return 0;
  TAPIRequestsManager engine(machine.Host.get(), machine.Tables);
  engine.SetCmdCommandsBlockEnabled((data[0] & 1) != 0);
  engine.SetSetCommandsBlockEnabled((data[0] & 2) != 0);
  engine.SetLogActivity((data[0] & 4) != 0);
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  for (qsizetype start = 0; start < bytes.size();) {
    qsizetype lf = bytes.indexOf('\n', start);
    if (lf < 0) lf = bytes.size();  // the last line is served as if its LF had come
    QByteArray line = bytes.mid(start, lf - start);
    start = lf + 1;
    line.replace('\r', QByteArray());
    const QString answer = engine.EvaluateRequestUtf8(line, QStringLiteral("127.0.0.1"), 1);
    CheckAnswer(answer, engine.ExtractResultRawData());
  }
  // Work the manager's own events (queued by handlers) so that they run against what the requests left.
  QCoreApplication::processEvents();
  return 0;
}
