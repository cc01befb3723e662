// Types shared by the service servers (remote API, FTP, OPC UA) and their settings. The security policy is declared
// with the program settings, which store it; the OPC UA policy mask is defined here.
#pragma once

#include "vxProgramSettingsTypes.h"

#include <cstdint>

// The OPC UA security policy and mode pairs as bits of the mask the OPC UA server script receives
// ("/security_policies_mask"). Basic256 has no setting: the program never sets its two bits.
enum TOPCUASecurityPolicyBit : uint32_t {
  opsp_None = 1,
  opsp_Basic128Rsa15Sign = 2,
  opsp_Basic128Rsa15SignEncrypt = 4,
  opsp_Basic256Sign = 8,
  opsp_Basic256SignEncrypt = 16,
  opsp_Basic256Sha256Sign = 32,
  opsp_Basic256Sha256SignEncrypt = 64,
  opsp_Aes128Sha256RsaOaepSign = 128,
  opsp_Aes128Sha256RsaOaepSignEncrypt = 256,
  opsp_Aes256Sha256RsaPssSign = 512,
  // Not 1024: the script reads this pair from bit 14.
  opsp_Aes256Sha256RsaPssSignEncrypt = 16384,
};
