/*
 * Keeps four job hashes and a CRC-32 derived from them, and stores the hashes in a memento tree.
 * Both Init overloads end in CalculateCRC, so the CRC matches the hashes after either call. Code
 * that writes a hash field directly has to call CalculateCRC itself. Saving leaves the CRC out,
 * and loading rebuilds it through Init.
 */
#include "vxCompileHashes.h"

#include <exception>

#include <QLoggingCategory>

#include "vxSysUtils.h"

namespace {

Q_LOGGING_CATEGORY(lcCompileHashes, "velmoracnc.boardlink.compilehashes")

constexpr int32_t CompileHashesVersion = 1;

}  // namespace

void TCompileHashes::Init() { Init(0, 0, 0, 0); }

void TCompileHashes::Init(uint32_t ANGC, uint32_t APAR, uint32_t ATOL, uint32_t ASTP) {
  NGC = ANGC;
  PAR = APAR;
  TOL = ATOL;
  STP = ASTP;
  CalculateCRC();
}

// The order NGC, PAR, TOL, STP is part of the result: swapping two different hashes gives another
// CRC.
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

bool TCompileHashes::SaveToMemento(const IMementoPtr& Memento) const {
  if (!Memento) return false;
  try {
    IMementoPtr element = Memento->CreateChild(QStringLiteral("compile_hashes"));
    if (!element) return false;
    element->PutInteger(QStringLiteral("version"), CompileHashesVersion);
    IMementoPtr hashes = element->CreateChild(QStringLiteral("hashes"));
    if (!hashes) return false;
    hashes->PutCardinal(QStringLiteral("ngc"), NGC);
    hashes->PutCardinal(QStringLiteral("par"), PAR);
    hashes->PutCardinal(QStringLiteral("tol"), TOL);
    hashes->PutCardinal(QStringLiteral("stp"), STP);
    return true;
  } catch (const std::exception& e) {
    qCWarning(lcCompileHashes) << "SaveToMemento:" << e.what();
    return false;
  }
}

// Resets first, so the early returns leave the values of Init behind, not those of an earlier job.
bool TCompileHashes::LoadFromMemento(const IMementoPtr& Memento) {
  Init();
  if (!Memento) return false;
  try {
    const IMementoPtr element = Memento->GetChild(QStringLiteral("compile_hashes"));
    int32_t version = 0;
    // The version must match exactly; an element with version 2 is refused.
    if (!element || !element->GetInteger(QStringLiteral("version"), version) || version != CompileHashesVersion)
      return false;
    const IMementoPtr hashes = element->GetChild(QStringLiteral("hashes"));
    // Collected in a local array first, so a missing fourth hash cannot leave three new values in
    // the object.
    uint32_t v[4] = {};
    if (!hashes || !hashes->GetCardinal(QStringLiteral("ngc"), v[0]) ||
        !hashes->GetCardinal(QStringLiteral("par"), v[1]) || !hashes->GetCardinal(QStringLiteral("tol"), v[2]) ||
        !hashes->GetCardinal(QStringLiteral("stp"), v[3]))
      return false;
    Init(v[0], v[1], v[2], v[3]);
    return true;
  } catch (const std::exception& e) {
    qCWarning(lcCompileHashes) << "LoadFromMemento:" << e.what();
    Init();
    return false;
  }
}
