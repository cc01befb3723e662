// Owns the three service servers of the program (remote API, FTP, OPC UA) and starts and stops them as one group.
// It holds their settings as the program settings give them, turns them into each server's properties at start,
// reports a server that cannot start in the program-wide error box, and serves the API engines as their host: the
// CNC log, the available features and the machine manager come from the one CNC manager that created it.
//
// Every operation runs on the main thread, except the host operations, which connection threads call.
#pragma once

#include "vxAPIEngineHost.h"
#include "vxCNCManagerServices.h"
#include "vxServiceServersTypes.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>

class TAPIDeferredQueue;
class TAPITCPEngineServer;
class TFTPServer;
class TOPCUAServer;
class TServiceServerBase;
class TCNCManager;
class TProgramSettings;

class TServiceServersManager final : public IServiceServersLink, public IAPIEngineHost {
 public:
  // Creates the API server and the OPC UA host (the FTP server at its first start) with every setting cleared:
  // Booleans false, ports 0, texts empty, policies cnsp_None.
  explicit TServiceServersManager(TCNCManager& Manager);
  // Stops the servers, then frees them.
  ~TServiceServersManager() override;
  TServiceServersManager(const TServiceServersManager&) = delete;
  TServiceServersManager& operator=(const TServiceServersManager&) = delete;

  // Starts the enabled servers with the stored settings; the API server also whenever the program runs headless.
  // False only when a server is already active (nothing changes then); true otherwise, also when a server could not
  // start (its box was shown and the next server started anyway).
  bool Start();
  // Stops the OPC UA host, the FTP server and the API server, in that order, serving pending synchronised calls while
  // the API connections end; false when a stop raised.
  bool Stop() override;
  // At least one server runs.
  bool Active() const;
  // Each server runs (the OPC UA host: its script runs).
  bool APIActive() const;
  bool FTPActive() const;
  bool OPCUAActive() const;
  // Copies the service-server settings of the program settings, one to one.
  void AssignSettings(const TProgramSettings& Settings);

  // Settings. A setter stores its value only while the server it concerns is not active; otherwise the value is
  // dropped.
  void SetAPIServerEnabled(bool Value);
  void SetAPIServerListenPort(uint32_t Value);
  void SetAPIServerCmdCommandsGroupEnabled(bool Value);
  void SetAPIServerSetCommandsGroupEnabled(bool Value);
  void SetAPIServerSecurityPolicy(TConnectionSecurityPolicy Value);
  // Empty: every local address; otherwise an IPv4 or IPv6 address (an address that does not parse keeps the API
  // server from starting, with the reason in the CNC log).
  void SetAPIServerListenAddress(const QString& Value);
  void SetFTPServerEnabled(bool Value);
  void SetFTPServerListenPort(uint32_t Value);
  void SetFTPServerUsername(const QString& Value);
  void SetFTPServerPassword(const QString& Value);
  void SetFTPServerRootFolder(const QString& Value);
  void SetFTPServerSecurityPolicy(TConnectionSecurityPolicy Value);
  void SetOPCUAServerEnabled(bool Value);
  void SetOPCUAServerListenPort(uint32_t Value);
  void SetOPCUAServerSPNoneEnabled(bool Value);
  void SetOPCUAServerSPBasic128Rsa15SignEnabled(bool Value);
  void SetOPCUAServerSPBasic128Rsa15SignEncryptEnabled(bool Value);
  void SetOPCUAServerSPBasic256Sha256SignEnabled(bool Value);
  void SetOPCUAServerSPBasic256Sha256SignEncryptEnabled(bool Value);
  void SetOPCUAServerSPAes128Sha256RsaOaepSignEnabled(bool Value);
  void SetOPCUAServerSPAes128Sha256RsaOaepSignEncryptEnabled(bool Value);
  void SetOPCUAServerSPAes256Sha256RsaPssSignEnabled(bool Value);
  void SetOPCUAServerSPAes256Sha256RsaPssSignEncryptEnabled(bool Value);

  // The sum of the mask bits of the enabled OPC UA policy and mode pairs; 0 when none is enabled.
  uint32_t OPCUAServerSecurityPoliciesMask() const;

  // The API server (for its port and state).
  TAPITCPEngineServer& APITCPServer() { return *FAPITCPServer; }
  // The OPC UA host (for where its interpreter module lies).
  TOPCUAServer& OPCUAServer() { return *FOPCUAServer; }
  // The OPC UA application and product URI of this build: "https://<host>/opc-ua/bridge".
  static QString OPCUABridgeURI();

  // ---- IAPIEngineHost ----
  TCNCLogManager* APICNCLogManager() override;
  TCNCAvailableFeatures APIAvailableFeatures() override;
  TCNCManager* APICNCManager() override { return &FManager; }
  bool APIDefer(const QString& Request, std::function<void()> Operation) override;
  void APIJogCommandSet(const TAPIRequestsManager& Engine, int32_t Command) override;
  void APIEngineEnded(const TAPIRequestsManager& Engine) override;

 private:
  struct TSettings {
    bool APIServerEnabled = false;
    uint32_t APIServerListenPort = 0;
    bool APIServerCmdCommandsGroupEnabled = false;
    bool APIServerSetCommandsGroupEnabled = false;
    TConnectionSecurityPolicy APIServerSecurityPolicy = cnsp_None;
    QString APIServerListenAddress;
    bool FTPServerEnabled = false;
    uint32_t FTPServerListenPort = 0;
    QString FTPServerUsername;
    QString FTPServerPassword;
    QString FTPServerRootFolder;
    TConnectionSecurityPolicy FTPServerSecurityPolicy = cnsp_None;
    bool OPCUAServerEnabled = false;
    uint32_t OPCUAServerListenPort = 0;
    uint32_t OPCUAServerPolicies = 0;  // TOPCUASecurityPolicyBit set
  };

  void StartAPIServer();
  void StartFTPServer();
  void StartOPCUAServer();
  // Every setting is guarded by its server's state.
  void SetOPCUAPolicy(TOPCUASecurityPolicyBit Bit, bool Value);
  // Without TLS a server reads no certificate files; with it, those of the user data folder.
  void SetTLSFiles(TServiceServerBase& Server, TConnectionSecurityPolicy Policy);

  TCNCManager& FManager;
  TSettings FSettings;
  std::unique_ptr<TAPITCPEngineServer> FAPITCPServer;
  // The program operations that API requests accepted; closed when the servers stop for good.
  std::unique_ptr<TAPIDeferredQueue> FDeferred;

  // The engine whose jog command is active, and that command; a jog from another engine or code 0 replaces it.
  std::mutex FJogLock;
  const TAPIRequestsManager* FJogOwner = nullptr;
  int32_t FJogCommand = 0;

  std::unique_ptr<TFTPServer> FFTPServer;  // made at the first start with the FTP server enabled
  std::unique_ptr<TOPCUAServer> FOPCUAServer;
};
