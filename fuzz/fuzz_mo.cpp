// The reader of translation catalogues (.mo): any bytes as a catalogue and as the header the language list reads.
#include "vxMoFile.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  TMoError error = TMoError::None;
  if (const auto catalogue = TMoCatalogue::FromBytes(bytes, &error)) {
    catalogue->Translate(QString());
    catalogue->Translate(QStringLiteral("File"));
    ParseMoHeaderText(catalogue->HeaderText());
  } else if (error == TMoError::None) {
    __builtin_trap();  // a refusal always says why
  }
  ReadMoHeaderFromBytes(bytes);
  return 0;
}
