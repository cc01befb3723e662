// IPv4 addresses typed for the motion board, subnet broadcast addresses and the local network adapters.
#pragma once

#include <QString>
#include <QVector>
#include <cstdint>

// An IPv4 address with an optional port, as the operator types it ("192.168.0.10" or "192.168.0.10:5001").
struct TNetURI {
  bool HasIP = false;
  bool HasPort = false;
  QString Host;  // "%d.%d.%d.%d"
  uint8_t HostA = 0;
  uint8_t HostB = 0;
  uint8_t HostC = 0;
  uint8_t HostD = 0;
  int32_t Port = 0;  // 0..65535 when HasPort
  QString URI;       // Host, followed by ":%d" with the port when HasPort

  void Init();
  // Parses the text into the record; false with a cleared record on any error.
  bool InitFromString(const QString& Uri);
};

struct TNetworkAdapter {
  QString IP;    // dotted address
  QString Mask;  // dotted subnet mask
  QString Name;  // connection name of the adapter
};
using TNetworkAdapterArray = QVector<TNetworkAdapter>;

// The broadcast address of the subnet; "255.255.255.255" on any error.
QString GetBroadcastAddress(const QString& Ip, const QString& Mask);

// The IPv4 addresses of the local network adapters, in the system's order; empty on any error.
TNetworkAdapterArray GetNetworkAdapters();

// The name the system shows for the adapter with the given identifier (interface name); empty when unknown.
QString GetAdapterConnectionName(const QString& AdapterId);
