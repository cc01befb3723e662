#include "vxCompileHashes.h"

#include "vxSysUtils.h"

void TCompileHashes::Init() { Init(0, 0, 0, 0); }

void TCompileHashes::Init(uint32_t ANGC, uint32_t APAR, uint32_t ATOL, uint32_t ASTP) {
  NGC = ANGC;
  PAR = APAR;
  TOL = ATOL;
  STP = ASTP;
  CalculateCRC();
}

void TCompileHashes::CalculateCRC() {
  uint32_t crc;
  CRC32Init(crc);
  CRC32AddCardinal(crc, NGC);
  CRC32AddCardinal(crc, PAR);
  CRC32AddCardinal(crc, TOL);
  CRC32AddCardinal(crc, STP);
  CRC32Final(crc);
  CRC = crc;
}
