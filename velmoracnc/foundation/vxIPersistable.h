// Loading and saving of the whole document behind a memento.
#pragma once

#include "vxIMemento.h"

#include <QString>

#include <memory>

class QIODevice;

// Encodings of the saved document.
constexpr int MementoEncodingASCII = 0;  // "us-ascii"; characters outside ASCII as character references
constexpr int MementoEncodingUTF8 = 1;   // "utf-8" with a byte-order mark
constexpr int MementoEncodingUTF16 = 2;  // "utf-16" little-endian with a byte-order mark

class IPersistable {
 public:
  virtual ~IPersistable() = default;

  // Parses the file (plain form only) into the document, replacing its content; the memento then stands on the new
  // root element. False when the file cannot be read or does not parse (the document is then unchanged).
  virtual bool LoadFromFile(const QString& FileName) = 0;
  // The whole stream from its start; its byte-order mark or declaration gives the encoding.
  virtual bool LoadFromStream(QIODevice& Stream) = 0;
  virtual bool LoadFromString(const QString& Text) = 0;
  // Writes the document from its root element (safely: temporary file, then renamed into place), optionally in
  // the program's scrambled form. False on any error; the old file is then left as it was.
  virtual bool SaveToFile(const QString& FileName, int Encoding, bool Scrambled) = 0;
  // Writes the document's bytes at the stream's position.
  virtual bool SaveToStream(QIODevice& Stream, int Encoding) = 0;
  // The document as text (the declaration names the chosen encoding; no byte-order mark).
  virtual bool SaveToString(QString& Text, int Encoding) = 0;
};

using IPersistablePtr = std::shared_ptr<IPersistable>;

// The IPersistable of a memento (nullptr for none).
IPersistablePtr AsPersistable(const IMementoPtr& Memento);
