// The XML memento reader and writer: any bytes as a settings file (plain or scrambled), every typed read of the
// root's and its children's attributes, and a save of what was read that must load again.
#include "vxExceptionUtils.h"
#include "vxXMLMemento.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <cstdint>

namespace {

// A typed read may refuse a text that is no value of its kind; that refusal is what the loaders handle.
template <class F>
void Read(F&& read) {
  try {
    read();
  } catch (const Exception&) {}
}

void ReadEverything(const IMementoPtr& m) {
  for (const char* a : {"version", "name", "value", "id", "data", "v"}) {
    const QString name = QString::fromLatin1(a);
    QString s;
    m->GetString(name, s);
    Read([&] {
      int32_t v = 0;
      m->GetInteger(name, v);
    });
    Read([&] {
      uint32_t v = 0;
      m->GetCardinal(name, v);
    });
    Read([&] {
      int64_t v = 0;
      m->GetInt64(name, v);
    });
    Read([&] {
      double v = 0;
      m->GetDouble(name, v);
    });
    Read([&] {
      double v = 0;
      m->GetDateTime(name, v);
    });
    Read([&] {
      bool v = false;
      m->GetBoolean(name, v);
    });
    Read([&] {
      int32_t v = 0;
      m->GetColor(name, v);
    });
    Read([&] {
      QUuid v;
      m->GetGUID(name, v);
    });
  }
  QString text;
  m->GetTextData(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  IMementoPtr root = CreateXMLMemento(QStringLiteral("fuzz"));
  auto* doc = dynamic_cast<TXMLMemento*>(root.get());
  if (!doc->LoadFromBytes(IsScrambledContent(bytes) ? UnscrambleBytes(bytes) : bytes)) return 0;
  ReadEverything(root);
  for (const IMementoPtr& child : root->GetChildren(QString())) ReadEverything(child);
  for (int encoding : {MementoEncodingUTF8, MementoEncodingASCII, MementoEncodingUTF16}) {
    QString saved;
    if (!AsPersistable(root)->SaveToString(saved, encoding)) __builtin_trap();  // what loaded must save
    if (!TXMLMemento::CreateFromString(saved)) __builtin_trap();                // and load again
  }
  return 0;
}
