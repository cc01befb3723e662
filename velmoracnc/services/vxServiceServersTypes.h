// Types shared by the service servers (remote API, FTP, OPC UA) and their settings.
#pragma once

#include <cstdint>

// How a server secures its connections. The numbers are stored in the program settings.
enum TConnectionSecurityPolicy : uint8_t {
  cnsp_None,         // plain TCP
  cnsp_sslvTLSv1_2,  // TLS, lowest accepted version 1.2
  cnsp_sslvTLSv1_3   // TLS, lowest accepted version 1.3
};
