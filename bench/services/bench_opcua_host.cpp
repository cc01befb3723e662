// Requests per second of cnc_direct_access.api_server_request, called by a script in the OPC UA host's embedded
// interpreter, against the same requests sent over the remote API's TCP server by a Python socket client in that same
// interpreter, same run, same engine tables: "enabled.commands" (answered on the calling thread) and "cnc.info"
// (handed to the main thread). Main prints both rates and the ratios in-process / TCP.
#include "APITestHandlers.h"
#include "vxAPITCPEngineServer.h"
#include "vxOPCUAServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int Requests = 4000;

// %1: the API port, %2: the number of requests of each kind.
constexpr const char* kScript = R"(import json, os, socket, time
import cnc_direct_access

REQUESTS = ['{"get":"enabled.commands"}', '{"get":"cnc.info"}']
N = %2
rates = {}
for request in REQUESTS:
    start = time.perf_counter()
    for _ in range(N):
        cnc_direct_access.api_server_request(request)
    rates["in-process " + request] = N / (time.perf_counter() - start)
    s = socket.create_connection(("127.0.0.1", %1))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    f = s.makefile("rb")
    line = (request + "\n").encode()
    start = time.perf_counter()
    for _ in range(N):
        s.sendall(line)
        f.readline()
    rates["tcp " + request] = N / (time.perf_counter() - start)
    f.close()
    s.close()
with open(os.path.join(os.path.dirname(__file__), "rates.json"), "w") as out:
    json.dump(rates, out)
)";

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Without a machine manager "cnc.info" is refused on the main thread, and the engine says so each time: not what is
  // measured.
  QLoggingCategory::setFilterRules(QStringLiteral("vx.services.api.engine*=false"));
  TTestEngineHost host;
  TAPITCPEngineServer server(&host);
  server.SetListenAddress(QHostAddress(QHostAddress::LocalHost));
  server.SetListenPort(0);
  if (!server.Start()) {
    std::fprintf(stderr, "bench_opcua_host: the API server does not start\n");
    return 1;
  }
  QTemporaryDir userData;
  TOPCUAServer opcua(&host);
  opcua.SetUserDataPath(userData.path());
  opcua.SetPythonModulePath(QStringLiteral(VX_OPCUA_PYTHON_MODULE));
  QDir().mkpath(opcua.ScriptFolder());
  QFile script(opcua.ScriptFile());
  if (!script.open(QIODevice::WriteOnly) ||
      script.write(QString::fromLatin1(kScript).arg(server.ServerPort()).arg(Requests).toUtf8()) < 0) {
    std::fprintf(stderr, "bench_opcua_host: the script cannot be written\n");
    return 1;
  }
  script.close();
  if (!opcua.Start()) {
    std::fprintf(stderr, "bench_opcua_host: the OPC UA host does not start\n");
    return 1;
  }
  // The main thread serves the requests handed to it until the script has ended.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&]() {
    if (!opcua.Active()) app.quit();
  });
  poll.start(10);
  app.exec();
  opcua.Stop();
  server.Stop();

  QFile results(opcua.ScriptFolder() + QStringLiteral("/rates.json"));
  if (!results.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "bench_opcua_host: the script ended without its figures\n");
    return 1;
  }
  const QJsonObject rates = QJsonDocument::fromJson(results.readAll()).object();
  for (auto it = rates.begin(); it != rates.end(); ++it)
    std::printf("%-45s %10.0f requests/s\n", qUtf8Printable(it.key()), it.value().toDouble());
  for (const char* request : {"{\"get\":\"enabled.commands\"}", "{\"get\":\"cnc.info\"}"}) {
    const double inProcess = rates.value(QStringLiteral("in-process ") + request).toDouble();
    const double tcp = rates.value(QStringLiteral("tcp ") + request).toDouble();
    if (inProcess > 0 && tcp > 0) std::printf("ratio in-process / TCP %s: %.2f\n", request, inProcess / tcp);
  }
  return 0;
}
