#include "vxServiceServersManager.h"

#include "vxAPIDeferredQueue.h"
#include "vxAPIMachineCommands.h"
#include "vxAPITCPEngineServer.h"
#include "vxAccessLevelManager.h"
#include "vxFTPServer.h"
#include "vxCNCLogManager.h"
#include "vxCNCManager.h"
#include "vxDialogUtils.h"
#include "vxExceptionUtils.h"
#include "vxFormatArgs.h"
#include "vxGNUGetTextUtils.h"
#include "vxInstallationFile.h"
#include "vxModuleInfo.h"
#include "vxOPCUAServer.h"
#include "vxProgramSettings.h"
#include "vxServiceDesktopFile.h"
#include "vxServicesLog.h"
#include "vxSysUtils.h"

#include <QHostAddress>

#include <array>
#include <cstdio>
#include <exception>
#include <utility>

namespace {

// The certificates of the API and FTP servers (and the OPC UA server's files) live in this folder of the user data.
constexpr const char* kCertificatesFolder = "certificates/";

// The product name in the OPC UA application name ("<product> OPC UA Server").
constexpr const char* kProductName = "VelmoraCNC";
// The OPC UA application and product URI: the bridge's page on the maker's web host (VX_OPCUA_BRIDGE_HOST, a build
// setting).
constexpr const char* kOPCUABridgeURI = "https://" VX_OPCUA_BRIDGE_HOST "/opc-ua/bridge";

// Which server a failure box names.
enum TServiceServerKind : uint8_t { sskAPI, sskFTP, sskOPCUA };

struct TFailureTexts {
  // The box when another program holds the port, formatted with the port.
  const char* Content;
  const char* Details;
  // The box for any other cause, formatted with the port and the cause.
  const char* OtherContent;
  const char* OtherDetails;
  // The server's name and where this build chooses its port, for the CNC log and the standard error: the menu the
  // box names belongs to a settings window that a build may lack.
  const char* Server;
  const char* PortChoice;
};

// One box per server: the content is formatted with the port that was tried.
constexpr std::array<TFailureTexts, 3> kFailureTexts = {{
    {"This application cannot bind the API Server listening port 127.0.0.1:%d because it is already in use by another "
     "program!",
     "Look for a localhost port not used by other programs and change its setting on the menu:\r\n\r\n"
     "\"Setup->Program Settings...\" at page \"API Server\".",
     "This application cannot start the API Server on port %d: %s",
     "Check its settings on the menu:\r\n\r\n\"Setup->Program Settings...\" at page \"API Server\".", "API server",
     "the switch /asp=PORT or the program setting \"api_server_listen_port\""},
    {"This application cannot bind the FTP Server listening port 127.0.0.1:%d because it is already in use by another "
     "program!",
     "Look for a localhost port not used by other programs and change its setting on the menu:\r\n\r\n"
     "\"Setup->Program Settings...\" at page \"FTP Server\".",
     "This application cannot start the FTP Server on port %d: %s",
     "Check its settings on the menu:\r\n\r\n\"Setup->Program Settings...\" at page \"FTP Server\".", "FTP server",
     "the program setting \"ftp_server_listen_port\""},
    {"This application cannot bind the OPC UA Server listening port 127.0.0.1:%d because it is already in use by "
     "another program!",
     "Look for a localhost port not used by other programs and change its setting on the menu:\r\n\r\n"
     "\"Setup->Program Settings...\" at page \"OPC UA Server\".",
     "This application cannot start the OPC UA Server on port %d: %s",
     "Check its settings on the menu:\r\n\r\n\"Setup->Program Settings...\" at page \"OPC UA Server\".",
     "OPC UA server", "the program setting \"opcua_server_listen_port\""},
}};

// Why a server did not start: another program holds its port, or the cause in Reason.
struct TStartFailure {
  bool PortInUse = false;
  QString Reason;
};

// The box names the port that was tried and the true cause: the "in use" text only when the port is taken.
void ShowStartFailure(TServiceServerKind Kind, uint32_t Port, const TStartFailure& Failure, TCNCManager& Manager) {
  const TFailureTexts& texts = kFailureTexts[Kind];
  const QString line =
      Failure.PortInUse
          ? QStringLiteral(
                "%1 on port %2 not served: another program holds the port; %3 (%4 in %5) chooses another "
                "port")
                .arg(QLatin1String(texts.Server))
                .arg(Port)
                .arg(QLatin1String(texts.PortChoice), QLatin1String(kDesktopFileName), Manager.MachinePath())
          : QStringLiteral("%1 on port %2 not served: %3")
                .arg(QLatin1String(texts.Server))
                .arg(Port)
                .arg(Failure.Reason);
  if (TCNCLogManager* log = Manager.CNCLogManager()) log->AddError(EscapeLogText(line));
  std::fprintf(stderr, "velmoracnc: %s\n", qUtf8Printable(line));
  const QString content = Failure.PortInUse
                              ? Format(_(texts.Content), {static_cast<int64_t>(Port)})
                              : Format(_(texts.OtherContent), {static_cast<int64_t>(Port), Failure.Reason});
  ShowErrorMessage(_("Important Message"), _("Press OK button to continue application"), content,
                   _(Failure.PortInUse ? texts.Details : texts.OtherDetails));
}

// The cause of a server's failed start, as the server tells it.
TStartFailure FailureOf(const TServiceServerBase& Server) {
  return {Server.LastErrorPortInUse(),
          Server.LastError().isEmpty() ? QStringLiteral("its start failed") : Server.LastError()};
}

// The cause of a start that raised (called inside the handler), for the box and the log.
TStartFailure CaughtFailure() { return {false, DescribeException(std::current_exception())}; }

// A policy value outside the enumeration is taken as no security.
TConnectionSecurityPolicy KnownPolicy(TConnectionSecurityPolicy Value) {
  switch (Value) {
    case cnsp_None:
    case cnsp_sslvTLSv1_2:
    case cnsp_sslvTLSv1_3: return Value;
  }
  return cnsp_None;
}

// A whole number of the installation file (beside the program) above 0, else Default.
int64_t InstallationInteger(const QString& Key, int64_t Default) {
  const QString file = AccessLevelInstallationFile();
  if (file.isEmpty()) return Default;
  bool ok = false;
  const qlonglong value = ReadInstallationFile(file).value(Key).toLongLong(&ok);
  return ok && value > 0 ? value : Default;
}

}  // namespace

TServiceServersManager::TServiceServersManager(TCNCManager& Manager)
    : FManager(Manager),
      FAPITCPServer(std::make_unique<TAPITCPEngineServer>(this)),
      FDeferred(std::make_unique<TAPIDeferredQueue>()),
      FOPCUAServer(std::make_unique<TOPCUAServer>(this)) {}

TServiceServersManager::~TServiceServersManager() {
  Stop();
  FOPCUAServer.reset();
  FFTPServer.reset();
  FAPITCPServer.reset();
  FDeferred.reset();
}

bool TServiceServersManager::APIActive() const { return FAPITCPServer->Active(); }
bool TServiceServersManager::FTPActive() const { return FFTPServer && FFTPServer->Active(); }
QString TServiceServersManager::OPCUABridgeURI() { return QLatin1String(kOPCUABridgeURI); }

bool TServiceServersManager::OPCUAActive() const { return FOPCUAServer->Active(); }

bool TServiceServersManager::Active() const { return APIActive() || FTPActive() || OPCUAActive(); }

bool TServiceServersManager::Start() {
  if (Active()) return false;
  StartAPIServer();
  StartFTPServer();
  StartOPCUAServer();
  return true;
}

void TServiceServersManager::StartAPIServer() {
  const TCommandLineOptions& options = CmdLine();
  const bool headless = options.RunAsApiServer.Given;
  if (!FSettings.APIServerEnabled && !headless) return;
  // The port tried is the one every message names.
  const uint32_t port = options.Asp.Given ? static_cast<uint32_t>(options.Asp.Value) : FSettings.APIServerListenPort;
  try {
    TAPITCPEngineServer& server = *FAPITCPServer;
    server.SetListenPort(static_cast<uint16_t>(port));
    // Headless, the API is the only way to drive the machine: both groups are on whatever the settings say.
    server.SetCmdCommandsBlockEnabled(headless || FSettings.APIServerCmdCommandsGroupEnabled);
    server.SetSetCommandsBlockEnabled(headless || FSettings.APIServerSetCommandsGroupEnabled);
    server.SetLogActivity(options.LogApiServerActivity);
    server.SetMaxBufferedBytes(InstallationInteger(QStringLiteral("api_server/max_request_buffer_bytes"),
                                                   TAPITCPEngineServer::DefaultMaxBufferedBytes));
    const TConnectionSecurityPolicy policy = KnownPolicy(FSettings.APIServerSecurityPolicy);
    server.SetSecurityPolicy(policy);
    SetTLSFiles(server, policy);
    QHostAddress address(QHostAddress::Any);
    if (!FSettings.APIServerListenAddress.trimmed().isEmpty() &&
        !address.setAddress(FSettings.APIServerListenAddress.trimmed())) {
      // Listening everywhere instead would open the machine to hosts the setting meant to keep out.
      ShowStartFailure(
          sskAPI, port,
          {false, QStringLiteral("the listen address \"%1\" (program setting \"api_server_listen_address\") "
                                 "is not an IP address")
                      .arg(FSettings.APIServerListenAddress)},
          FManager);
      return;
    }
    server.SetListenAddress(address);
    if (!server.Start()) ShowStartFailure(sskAPI, port, FailureOf(server), FManager);
  } catch (...) {
    LogCaughtException(lcServiceServers, Q_FUNC_INFO);
    ShowStartFailure(sskAPI, port, CaughtFailure(), FManager);
  }
}

void TServiceServersManager::SetTLSFiles(TServiceServerBase& Server, TConnectionSecurityPolicy Policy) {
  if (Policy == cnsp_None) {
    Server.SetCertificatesPath(QString());
    Server.SetOpenSSLDLLPath(QString());
  } else {
    Server.SetCertificatesPath(FManager.UserDataPath() + QLatin1String(kCertificatesFolder));
    Server.SetOpenSSLDLLPath(FManager.OpenSSLDLLPath());
  }
}

void TServiceServersManager::StartFTPServer() {
  if (!FSettings.FTPServerEnabled) return;
  try {
    if (!FFTPServer) FFTPServer = std::make_unique<TFTPServer>(FManager.CNCLogManager());
    TFTPServer& server = *FFTPServer;
    server.SetListenPort(static_cast<uint16_t>(FSettings.FTPServerListenPort));
    server.SetUsername(FSettings.FTPServerUsername);
    server.SetPassword(FSettings.FTPServerPassword);
    server.SetRootPath(FSettings.FTPServerRootFolder);
    const TConnectionSecurityPolicy policy = KnownPolicy(FSettings.FTPServerSecurityPolicy);
    server.SetSecurityPolicy(policy);
    SetTLSFiles(server, policy);
    if (!server.Start()) ShowStartFailure(sskFTP, FSettings.FTPServerListenPort, FailureOf(server), FManager);
  } catch (...) {
    LogCaughtException(lcServiceServers, Q_FUNC_INFO);
    ShowStartFailure(sskFTP, FSettings.FTPServerListenPort, CaughtFailure(), FManager);
  }
}

void TServiceServersManager::StartOPCUAServer() {
  if (!FSettings.OPCUAServerEnabled) return;
  const uint32_t port = FSettings.OPCUAServerListenPort;
  try {
    TOPCUAServer& server = *FOPCUAServer;
    server.SetOPCUAServerApplicationName(QStringLiteral("%1 OPC UA Server").arg(QLatin1String(kProductName)));
    server.SetOPCUAServerApplicationURI(OPCUABridgeURI());
    server.SetOPCUAServerProductURI(OPCUABridgeURI());
    server.SetOPCUAServerDiscoveryURL(QStringLiteral("opc.tcp://0.0.0.0:%1/").arg(port));
    server.SetOPCUAServerCertificatesFolder(FManager.UserDataPath() + QLatin1String(kCertificatesFolder));
    server.SetOPCUAServerSecurityPoliciesMask(OPCUAServerSecurityPoliciesMask());
    server.SetUserDataPath(FManager.UserDataPath());
    server.SetLogActivity(CmdLine().LogApiServerActivity);
    // Binding the OPC UA port is the script's work: a port in use is not known here, and a failed start has
    // another cause.
    if (!server.Start()) ShowStartFailure(sskOPCUA, port, {false, server.LastError()}, FManager);
  } catch (...) {
    LogCaughtException(lcServiceServers, Q_FUNC_INFO);
    ShowStartFailure(sskOPCUA, port, CaughtFailure(), FManager);
  }
}

bool TServiceServersManager::Stop() {
  bool result = true;
  // Accepted program operations that have not started are dropped: they must not run while the program ends (the
  // stop below serves the main thread's pending calls).
  FDeferred->Close();
  try {
    // The script's requests reach the machine through the main thread: its host stops first, serving them.
    FOPCUAServer->Stop();
    if (FFTPServer) FFTPServer->Stop();
    FAPITCPServer->Stop();
  } catch (...) {
    LogCaughtException(lcServiceServers, Q_FUNC_INFO);
    result = false;
  }
  FDeferred->Reopen();
  return result;
}

void TServiceServersManager::AssignSettings(const TProgramSettings& S) {
  SetAPIServerEnabled(S.APIServerEnabled);
  SetAPIServerListenPort(static_cast<uint32_t>(S.APIServerListenPort));
  SetAPIServerCmdCommandsGroupEnabled(S.APIServerCmdCommandsGroupEnabled);
  SetAPIServerSetCommandsGroupEnabled(S.APIServerSetCommandsGroupEnabled);
  SetAPIServerSecurityPolicy(S.APIServerSecurityPolicy);
  SetAPIServerListenAddress(S.APIServerListenAddress);
  SetFTPServerEnabled(S.FTPServerEnabled);
  SetFTPServerListenPort(static_cast<uint32_t>(S.FTPServerListenPort));
  SetFTPServerUsername(S.FTPServerUsername);
  SetFTPServerPassword(S.FTPServerPassword);
  SetFTPServerRootFolder(S.FTPServerRootFolder);
  SetFTPServerSecurityPolicy(S.FTPServerSecurityPolicy);
  SetOPCUAServerEnabled(S.OPCUAServerEnabled);
  SetOPCUAServerListenPort(static_cast<uint32_t>(S.OPCUAServerListenPort));
  SetOPCUAServerSPNoneEnabled(S.OPCUAServerSPNoneEnabled);
  SetOPCUAServerSPBasic128Rsa15SignEnabled(S.OPCUAServerSPBasic128Rsa15SignEnabled);
  SetOPCUAServerSPBasic128Rsa15SignEncryptEnabled(S.OPCUAServerSPBasic128Rsa15SignEncryptEnabled);
  SetOPCUAServerSPBasic256Sha256SignEnabled(S.OPCUAServerSPBasic256Sha256SignEnabled);
  SetOPCUAServerSPBasic256Sha256SignEncryptEnabled(S.OPCUAServerSPBasic256Sha256SignEncryptEnabled);
  SetOPCUAServerSPAes128Sha256RsaOaepSignEnabled(S.OPCUAServerSPAes128Sha256RsaOaepSignEnabled);
  SetOPCUAServerSPAes128Sha256RsaOaepSignEncryptEnabled(S.OPCUAServerSPAes128Sha256RsaOaepSignEncryptEnabled);
  SetOPCUAServerSPAes256Sha256RsaPssSignEnabled(S.OPCUAServerSPAes256Sha256RsaPssSignEnabled);
  SetOPCUAServerSPAes256Sha256RsaPssSignEncryptEnabled(S.OPCUAServerSPAes256Sha256RsaPssSignEncryptEnabled);
}

// ---- Settings ----

void TServiceServersManager::SetAPIServerEnabled(bool Value) {
  if (!APIActive()) FSettings.APIServerEnabled = Value;
}
void TServiceServersManager::SetAPIServerListenPort(uint32_t Value) {
  if (!APIActive()) FSettings.APIServerListenPort = Value;
}
void TServiceServersManager::SetAPIServerCmdCommandsGroupEnabled(bool Value) {
  if (!APIActive()) FSettings.APIServerCmdCommandsGroupEnabled = Value;
}
void TServiceServersManager::SetAPIServerSetCommandsGroupEnabled(bool Value) {
  if (!APIActive()) FSettings.APIServerSetCommandsGroupEnabled = Value;
}
void TServiceServersManager::SetAPIServerSecurityPolicy(TConnectionSecurityPolicy Value) {
  if (!APIActive()) FSettings.APIServerSecurityPolicy = Value;
}
void TServiceServersManager::SetAPIServerListenAddress(const QString& Value) {
  if (!APIActive()) FSettings.APIServerListenAddress = Value;
}
void TServiceServersManager::SetFTPServerEnabled(bool Value) {
  if (!FTPActive()) FSettings.FTPServerEnabled = Value;
}
void TServiceServersManager::SetFTPServerListenPort(uint32_t Value) {
  if (!FTPActive()) FSettings.FTPServerListenPort = Value;
}
void TServiceServersManager::SetFTPServerUsername(const QString& Value) {
  if (!FTPActive()) FSettings.FTPServerUsername = Value;
}
void TServiceServersManager::SetFTPServerPassword(const QString& Value) {
  if (!FTPActive()) FSettings.FTPServerPassword = Value;
}
void TServiceServersManager::SetFTPServerRootFolder(const QString& Value) {
  if (!FTPActive()) FSettings.FTPServerRootFolder = Value;
}
void TServiceServersManager::SetFTPServerSecurityPolicy(TConnectionSecurityPolicy Value) {
  if (!FTPActive()) FSettings.FTPServerSecurityPolicy = Value;
}
void TServiceServersManager::SetOPCUAServerEnabled(bool Value) {
  if (!OPCUAActive()) FSettings.OPCUAServerEnabled = Value;
}
void TServiceServersManager::SetOPCUAServerListenPort(uint32_t Value) {
  if (!OPCUAActive()) FSettings.OPCUAServerListenPort = Value;
}
void TServiceServersManager::SetOPCUAPolicy(TOPCUASecurityPolicyBit Bit, bool Value) {
  if (OPCUAActive()) return;
  if (Value)
    FSettings.OPCUAServerPolicies |= Bit;
  else
    FSettings.OPCUAServerPolicies &= ~static_cast<uint32_t>(Bit);
}
void TServiceServersManager::SetOPCUAServerSPNoneEnabled(bool Value) { SetOPCUAPolicy(opsp_None, Value); }
void TServiceServersManager::SetOPCUAServerSPBasic128Rsa15SignEnabled(bool Value) {
  SetOPCUAPolicy(opsp_Basic128Rsa15Sign, Value);
}
void TServiceServersManager::SetOPCUAServerSPBasic128Rsa15SignEncryptEnabled(bool Value) {
  SetOPCUAPolicy(opsp_Basic128Rsa15SignEncrypt, Value);
}
void TServiceServersManager::SetOPCUAServerSPBasic256Sha256SignEnabled(bool Value) {
  SetOPCUAPolicy(opsp_Basic256Sha256Sign, Value);
}
void TServiceServersManager::SetOPCUAServerSPBasic256Sha256SignEncryptEnabled(bool Value) {
  SetOPCUAPolicy(opsp_Basic256Sha256SignEncrypt, Value);
}
void TServiceServersManager::SetOPCUAServerSPAes128Sha256RsaOaepSignEnabled(bool Value) {
  SetOPCUAPolicy(opsp_Aes128Sha256RsaOaepSign, Value);
}
void TServiceServersManager::SetOPCUAServerSPAes128Sha256RsaOaepSignEncryptEnabled(bool Value) {
  SetOPCUAPolicy(opsp_Aes128Sha256RsaOaepSignEncrypt, Value);
}
void TServiceServersManager::SetOPCUAServerSPAes256Sha256RsaPssSignEnabled(bool Value) {
  SetOPCUAPolicy(opsp_Aes256Sha256RsaPssSign, Value);
}
void TServiceServersManager::SetOPCUAServerSPAes256Sha256RsaPssSignEncryptEnabled(bool Value) {
  SetOPCUAPolicy(opsp_Aes256Sha256RsaPssSignEncrypt, Value);
}

uint32_t TServiceServersManager::OPCUAServerSecurityPoliciesMask() const { return FSettings.OPCUAServerPolicies; }

// ---- Host of the API engines ----

TCNCLogManager* TServiceServersManager::APICNCLogManager() { return FManager.CNCLogManager(); }

TCNCAvailableFeatures TServiceServersManager::APIAvailableFeatures() { return FManager.AvailableFeatures(); }

bool TServiceServersManager::APIDefer(const QString& Request, std::function<void()> Operation) {
  QString refusal;
  if (FDeferred->Enqueue(std::move(Operation), &refusal)) return true;
  const QString line = QStringLiteral("API %1 refused: %2").arg(Request, refusal);
  qCWarning(lcAPIEngine).noquote() << line;
  if (TCNCLogManager* log = FManager.CNCLogManager()) log->Add(EscapeLogText(line), etWarning);
  return false;
}

void TServiceServersManager::APIJogCommandSet(const TAPIRequestsManager& Engine, int32_t Command) {
  std::lock_guard<std::mutex> lock(FJogLock);
  FJogOwner = Command != 0 ? &Engine : nullptr;
  FJogCommand = Command;
}

void TServiceServersManager::APIEngineEnded(const TAPIRequestsManager& Engine) {
  {
    std::lock_guard<std::mutex> lock(FJogLock);
    if (FJogOwner != &Engine || FJogCommand == 0) return;
    FJogOwner = nullptr;
    FJogCommand = 0;
  }
  // The client that started the jog is gone and nobody else will end it: the axis must not go on moving.
  try {
    SynchronizeOnMainThread([this]() { APIStopJog(FManager); });
  } catch (...) {
    LogCaughtException(lcServiceServers, Q_FUNC_INFO);
  }
}
