// The XML memento: IMemento and IPersistable over a pugixml document, the memento file format and the program's
// scrambled form of it.
//
// File layout written with encoding 1: UTF-8 byte-order mark, <?xml version="1.0" encoding="utf-8"?>, CR LF, then
// the root element indented with CR LF and two spaces per level; an element holding only text stays on one line, an
// element without children is written empty; nothing follows the root element.
#pragma once

#include "vxIMemento.h"
#include "vxIPersistable.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

// Elements nest at most this deep in a memento: a deeper file does not load, and a deeper document does not save
// (its indentation alone would grow with the square of the depth). The program's own files nest a handful of levels.
constexpr int MaxMementoDepth = 1000;

// ---------------------------------------------------------------------------------------------------------------------
// Unit functions

// A new document with the declaration and a root element named RootName; the memento stands on the root.
IMementoPtr CreateXMLMemento(const QString& RootName);
// The file's root element, or nullptr when the file is missing, is no regular file of at most kMachineFileMaxSize
// bytes (vxRegularFile.h), does not parse or has no root element; every failure but a missing file is logged with the
// file's name and the reason. Plain and scrambled files are both read (told apart by content). A document type
// declaration is skipped and entities are never expanded.
IMementoPtr LoadXMLMemento(const QString& FileName);
// The same without logging: the reason of a failure goes to Error for the caller to report ("the file does not
// exist", "not a regular file but a FIFO", "not a well-formed XML document", ...).
IMementoPtr LoadXMLMemento(const QString& FileName, QString* Error);
// LoadXMLMemento, or a new document when that fails or the root element is not named RootName (case counts).
IMementoPtr LoadOrCreateXMLMemento(const QString& FileName, const QString& RootName);

// ---------------------------------------------------------------------------------------------------------------------
// The scrambled form: a byte-wise running-key scrambler. Both directions take the same starting key.

constexpr int32_t MementoScrambleKey = 0x3A5C9E17;

QByteArray ScrambleBytes(const QByteArray& Plain, int32_t StartKey = MementoScrambleKey);
QByteArray UnscrambleBytes(const QByteArray& Scrambled, int32_t StartKey = MementoScrambleKey);
inline QByteArray ScrambleText(const QByteArray& Plain) { return ScrambleBytes(Plain); }
// True when the bytes are taken as a scrambled file (longer than 4 bytes and not "<?xml" after an optional mark).
bool IsScrambledContent(const QByteArray& Data);

// ---------------------------------------------------------------------------------------------------------------------
// Typed value texts (as the memento writes and reads them).

// General format with at most 15 significant digits and "." ("NAN", "INF", "-INF" for the special values).
QString MementoFormatDouble(double Value);
// "NAN", "INF", "+INF", "-INF" in any case, or a decimal number; raises EConvertError for other text.
double MementoParseDouble(const QString& Text);

// ---------------------------------------------------------------------------------------------------------------------

class TXMLDocument;
namespace pugi {
struct xml_node_struct;
struct xml_attribute_struct;
}  // namespace pugi

class TXMLMemento final : public IMemento, public IPersistable {
 public:
  // A memento on one element of a document (the unit's own constructor; use the unit functions).
  TXMLMemento(std::shared_ptr<TXMLDocument> Document, pugi::xml_node_struct* Element);
  ~TXMLMemento() override;

  // Memento on the root element of the XML text S; nullptr when S does not parse or has no root element.
  static IMementoPtr CreateFromString(const QString& S);

  using IMemento::GetEnum;
  using IMemento::PutEnum;

  IMementoPtr CreateChild(const QString& Name) override;
  IMementoPtr ForceChild(const QString& Name) override;
  bool GetBoolean(const QString& Name, bool& Value) const override;
  bool GetCardinal(const QString& Name, uint32_t& Value) const override;
  IMementoPtr GetChild(const QString& Name) const override;
  IMementoPtr GetChild() const override;
  IMementoArray GetChildren(const QString& Name) const override;
  IMementoArray GetChildren() const override;
  bool GetColor(const QString& Name, int32_t& Value) const override;
  bool GetDateTime(const QString& Name, double& Value) const override;
  bool GetDouble(const QString& Name, double& Value) const override;
  bool GetEnum(const QString& Name, uint8_t& Value) const override;
  bool GetGUID(const QString& Name, QUuid& Value) const override;
  bool GetInt64(const QString& Name, int64_t& Value) const override;
  bool GetInteger(const QString& Name, int32_t& Value) const override;
  QString GetName() const override;
  IMementoPtr GetParent() const override;
  IMementoPtr GetRoot() const override;
  bool GetString(const QString& Name, QString& Value) const override;
  bool GetTextData(QString& Value) const override;
  void PutBoolean(const QString& Name, bool Value) override;
  void PutCardinal(const QString& Name, uint32_t Value) override;
  void PutColor(const QString& Name, int32_t Value) override;
  void PutDateTime(const QString& Name, double Value) override;
  void PutDouble(const QString& Name, double Value) override;
  void PutEnum(const QString& Name, uint8_t Value) override;
  void PutGUID(const QString& Name, const QUuid& Value) override;
  void PutInt64(const QString& Name, int64_t Value) override;
  void PutInteger(const QString& Name, int32_t Value) override;
  void PutString(const QString& Name, const QString& Value) override;
  void PutTextData(const QString& Value) override;

  bool LoadFromFile(const QString& FileName) override;
  bool LoadFromStream(QIODevice& Stream) override;
  bool LoadFromString(const QString& Text) override;
  bool SaveToFile(const QString& FileName, int Encoding, bool Scrambled) override;
  bool SaveToStream(QIODevice& Stream, int Encoding) override;
  bool SaveToString(QString& Text, int Encoding) override;

  // The bytes SaveToFile writes in plain form (byte-order mark, declaration, CR LF, root element). Raises Exception
  // for a document nested deeper than MaxMementoDepth.
  QByteArray SaveToBytes(int Encoding) const;
  // Parses bytes (plain form) into the document, as LoadFromFile does.
  bool LoadFromBytes(const QByteArray& Data);

 private:
  pugi::xml_node_struct* Element() const;  // nullptr once the document was replaced by a load
  IMementoPtr Wrap(pugi::xml_node_struct* Node) const;
  const char* Attribute(const QString& Name) const;  // nullptr when the attribute is absent
  // The value of the first attribute whose name Matches, searched from the hint; nullptr when none does.
  template <typename Match>
  const char* FindAttribute(const pugi::xml_node_struct* Element, const Match& Matches) const;
  void SetAttribute(const QString& Name, const QByteArray& Utf8Value);
  // Parses Data (UTF-8, or any encoding it declares by its first bytes) into the document, which moves to a new
  // generation with this memento on its root element; false leaves the document as it was.
  bool Reload(const QByteArray& Data, bool Utf8);

  std::shared_ptr<TXMLDocument> FDocument;
  pugi::xml_node_struct* FElement = nullptr;
  uint64_t FGeneration = 0;
  // The attribute after the one last read (an attribute of FElement, or nullptr): where the next search starts.
  mutable pugi::xml_attribute_struct* FAttributeHint = nullptr;
};
