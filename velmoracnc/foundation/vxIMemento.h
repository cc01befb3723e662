// A memento: a handle on one element of an XML document, through which an object stores its state as typed
// attribute values, text content and child elements. Mementos of one document share it; the document lives as long
// as any of its mementos. Not thread-safe: one thread at a time per document.
//
// Attribute names are matched exactly (case counts), child element names ignoring ASCII case. Every Get returns true
// when the attribute exists and only then writes its variable; a present attribute whose text does not convert raises
// EConvertError. Every Put creates the attribute or replaces its value.
#pragma once

#include <QString>
#include <QUuid>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

class IMemento;
using IMementoPtr = std::shared_ptr<IMemento>;
using IMementoArray = std::vector<IMementoPtr>;

class IMemento {
 public:
  virtual ~IMemento() = default;

  // New child element appended at the end.
  virtual IMementoPtr CreateChild(const QString& Name) = 0;
  // GetChild(Name), or CreateChild(Name) when there is none.
  virtual IMementoPtr ForceChild(const QString& Name) = 0;
  virtual bool GetBoolean(const QString& Name, bool& Value) const = 0;
  virtual bool GetCardinal(const QString& Name, uint32_t& Value) const = 0;
  // First child element whose name equals Name ignoring ASCII case, or nullptr.
  virtual IMementoPtr GetChild(const QString& Name) const = 0;
  // Without a name: nullptr.
  virtual IMementoPtr GetChild() const = 0;
  // Child elements named Name (ignoring ASCII case) in document order; every child element for an empty Name.
  virtual IMementoArray GetChildren(const QString& Name) const = 0;
  // Without a name: an empty array.
  virtual IMementoArray GetChildren() const = 0;
  virtual bool GetColor(const QString& Name, int32_t& Value) const = 0;
  virtual bool GetDateTime(const QString& Name, double& Value) const = 0;
  virtual bool GetDouble(const QString& Name, double& Value) const = 0;
  virtual bool GetEnum(const QString& Name, uint8_t& Value) const = 0;
  virtual bool GetGUID(const QString& Name, QUuid& Value) const = 0;
  virtual bool GetInt64(const QString& Name, int64_t& Value) const = 0;
  virtual bool GetInteger(const QString& Name, int32_t& Value) const = 0;
  // The element's tag name.
  virtual QString GetName() const = 0;
  // The parent node (for the root element, the document node itself), nullptr when there is none.
  virtual IMementoPtr GetParent() const = 0;
  // The document's root element.
  virtual IMementoPtr GetRoot() const = 0;
  virtual bool GetString(const QString& Name, QString& Value) const = 0;
  // The element's text content, every LF turned into CR LF.
  virtual bool GetTextData(QString& Value) const = 0;
  virtual void PutBoolean(const QString& Name, bool Value) = 0;
  virtual void PutCardinal(const QString& Name, uint32_t Value) = 0;
  virtual void PutColor(const QString& Name, int32_t Value) = 0;
  virtual void PutDateTime(const QString& Name, double Value) = 0;
  virtual void PutDouble(const QString& Name, double Value) = 0;
  virtual void PutEnum(const QString& Name, uint8_t Value) = 0;
  virtual void PutGUID(const QString& Name, const QUuid& Value) = 0;
  virtual void PutInt64(const QString& Name, int64_t Value) = 0;
  virtual void PutInteger(const QString& Name, int32_t Value) = 0;
  virtual void PutString(const QString& Name, const QString& Value) = 0;
  virtual void PutTextData(const QString& Value) = 0;

  // Enumerations stored in one byte.
  template <typename E>
  requires(std::is_enum_v<E> && sizeof(E) == 1) bool GetEnum(const QString& Name, E& Value) const {
    uint8_t b = static_cast<uint8_t>(Value);
    if (!GetEnum(Name, b)) return false;
    Value = static_cast<E>(b);
    return true;
  }
  template <typename E>
  requires(std::is_enum_v<E> && sizeof(E) == 1) void PutEnum(const QString& Name, E Value) {
    PutEnum(Name, static_cast<uint8_t>(Value));
  }
};
