// Hashes of a compiled job: the four file hashes and a CRC-32 over them that identifies
// the job on the board ("INTFMON.ISOFileCRC", reported back as the board's file CRC).
#pragma once

#include <cstdint>

#include "vxIMemento.h"

struct TCompileHashes {
  uint32_t NGC = 0;
  uint32_t PAR = 0;
  uint32_t TOL = 0;
  uint32_t STP = 0;
  uint32_t CRC = 0;

  TCompileHashes() { CalculateCRC(); }

  // The four hashes 0 (or the given ones), then CalculateCRC.
  void Init();
  void Init(uint32_t ANGC, uint32_t APAR, uint32_t ATOL, uint32_t ASTP);
  void Assign(const TCompileHashes& Source) { *this = Source; }
  void Assign(const TCompileHashes* Source) { Source != nullptr ? Assign(*Source) : Init(); }
  // Standard CRC-32 over NGC, PAR, TOL, STP, each most significant byte first.
  void CalculateCRC();

  // The element "compile_hashes" (version 1) with its child "hashes" ("ngc", "par", "tol", "stp"; the CRC is not
  // written). Loading needs every part, recomputes the CRC, and on any failure leaves Init's values and answers false.
  bool SaveToMemento(const IMementoPtr& Memento) const;
  bool LoadFromMemento(const IMementoPtr& Memento);

  bool operator==(const TCompileHashes&) const = default;
};
using PCompileHashes = TCompileHashes*;
