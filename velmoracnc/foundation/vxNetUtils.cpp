/*
 * Turns dotted IPv4 text into numbers, combines an address with a mask, and lists the IPv4
 * addresses that Qt reports for this machine. InitFromString sends the four parts and the port
 * through ParseBoundedInt, then builds its strings from the numbers. GetBroadcastAddress relies on
 * that parser for both of its arguments. GetNetworkAdapters works apart from it and takes its
 * names from GetAdapterConnectionName.
 */
#include "vxNetUtils.h"

#include "vxExceptionUtils.h"
#include "vxFoundationLog.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace {

// A decimal part of an address or a port: optional sign and digits only, within [lo, hi].
bool ParseBoundedInt(const QString& Text, int Lo, int Hi, int& Out) {
  if (Text.isEmpty()) return false;
  int i = 0;
  bool negative = false;
  if (Text[0] == u'+' || Text[0] == u'-') {
    negative = Text[0] == u'-';
    i = 1;
  }
  if (i >= Text.size()) return false;
  int64_t v = 0;
  for (; i < Text.size(); ++i) {
    const QChar c = Text[i];
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c.unicode() - u'0');
    // Stopping above 1000000 keeps a long run of digits from overflowing v. The real limit is Hi:
    // "70000" passes here and is then refused as a port.
    if (v > 1000000) return false;
  }
  if (negative) v = -v;
  if (v < Lo || v > Hi) return false;
  Out = static_cast<int>(v);
  return true;
}

}  // namespace

void TNetURI::Init() { *this = TNetURI(); }

bool TNetURI::InitFromString(const QString& Uri) {
  Init();
  QString address = Uri.trimmed();
  QString portText;
  bool hasPortText = false;
  const int colon = address.indexOf(u':');
  if (colon >= 0) {
    portText = address.mid(colon + 1);
    address = address.left(colon);
    hasPortText = true;
  }

  int parts[4] = {};
  for (int k = 0; k < 3; ++k) {
    const int dot = address.indexOf(u'.');
    if (dot < 0 || !ParseBoundedInt(address.left(dot), 0, 255, parts[k])) {
      Init();
      return false;
    }
    address = address.mid(dot + 1);
  }
  // Three dots are already used up, so another one here means a fifth part.
  if (address.contains(u'.') || !ParseBoundedInt(address, 0, 255, parts[3])) {
    Init();
    return false;
  }
  HostA = static_cast<uint8_t>(parts[0]);
  HostB = static_cast<uint8_t>(parts[1]);
  HostC = static_cast<uint8_t>(parts[2]);
  HostD = static_cast<uint8_t>(parts[3]);
  HasIP = true;

  if (hasPortText) {
    int port = 0;
    if (!ParseBoundedInt(portText, 0, 65535, port)) {
      Init();
      return false;
    }
    Port = port;
    HasPort = true;
  }
  Host = QString::asprintf("%d.%d.%d.%d", HostA, HostB, HostC, HostD);
  URI = HasPort ? Host + QString::asprintf(":%d", Port) : Host;
  return true;
}

QString GetBroadcastAddress(const QString& Ip, const QString& Mask) {
  TNetURI a;
  TNetURI m;
  if (!a.InitFromString(Ip) || !m.InitFromString(Mask) || !a.HasIP || a.HasPort || !m.HasIP || m.HasPort)
    return QStringLiteral("255.255.255.255");
  const auto b = [](uint8_t x, uint8_t y) {
    return static_cast<int>(static_cast<uint8_t>(x | static_cast<uint8_t>(~y)));
  };
  return QString::asprintf("%d.%d.%d.%d", b(a.HostA, m.HostA), b(a.HostB, m.HostB), b(a.HostC, m.HostC),
                           b(a.HostD, m.HostD));
}

TNetworkAdapterArray GetNetworkAdapters() {
  TNetworkAdapterArray result;
  try {
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
      const auto entries = iface.addressEntries();
      for (const QNetworkAddressEntry& entry : entries) {
        if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol) continue;
        TNetworkAdapter adapter;
        adapter.IP = entry.ip().toString();
        adapter.Mask = entry.netmask().toString();
        adapter.Name = GetAdapterConnectionName(iface.name());
        result.append(adapter);
      }
    }
  } catch (...) {
    LogCaughtException(lcFoundation, Q_FUNC_INFO);
    // Drops a half-filled list, so that callers get all the adapters or none.
    result.clear();
  }
  return result;
}

QString GetAdapterConnectionName(const QString& AdapterId) {
  if (AdapterId.isEmpty()) return {};
  const QNetworkInterface iface = QNetworkInterface::interfaceFromName(AdapterId);
  if (!iface.isValid()) return {};
  return iface.humanReadableName();
}
