// The readers of the machine's settings files. The first byte picks the reader, the rest is the file:
//   0 board settings, 1 program settings, 2 tool library, 3 parameter library (XML mementos, plain or scrambled),
//   4 the interpreter's tool table and 5 its parameter file (text, imported into the libraries),
//   6 the board settings file as the motion library reads it, 7 the installation file (INI text).
#include "FuzzSupport.h"
#include "vxInstallationFile.h"
#include "mk_interpolator.h"
#include "vxControllerSettings.h"
#include "vxNGCParameters.h"
#include "vxNGCTools.h"
#include "vxPasswordHash.h"
#include "vxProgramSettings.h"
#include "vxProgramSettingsSecrets.h"
#include "vxXMLMemento.h"

#include <QCoreApplication>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

IMementoPtr Memento(const uint8_t* data, size_t size) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  IMementoPtr root = CreateXMLMemento(QStringLiteral("fuzz"));
  auto* doc = dynamic_cast<TXMLMemento*>(root.get());
  if (!doc->LoadFromBytes(IsScrambledContent(bytes) ? UnscrambleBytes(bytes) : bytes)) return nullptr;
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  // Quick password hashes, and a key of its own so that no key file of the user is read or made.
  SetPasswordHashIterations(1);
  SetProgramSettingsInstallationFile(QString::fromStdString((vxfuzz::ScratchDir() / "none.ini").string()));
  SetProgramSettingsKeyFile(QString::fromStdString((vxfuzz::ScratchDir() / "none" / "key").string()));
  SetProgramSettingsSecretKey(QByteArray(ProgramSettingsSecretKeySize, '\x5A'));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t reader = data[0] % 8;
  ++data;
  --size;
  switch (reader) {
    case 0:
      if (IMementoPtr m = Memento(data, size)) TControllerSettings().LoadFromMemento(m);
      break;
    case 1:
      if (IMementoPtr m = Memento(data, size)) TProgramSettings().LoadFromMemento(m);
      break;
    case 2:
      if (IMementoPtr m = Memento(data, size)) TNGCTools().LoadFromMemento(m);
      break;
    case 3:
      if (IMementoPtr m = Memento(data, size)) TNGCParameters().LoadFromMemento(m);
      break;
    case 4: {
      const QString file = QString::fromStdString(vxfuzz::WriteScratch("tools.tbl", data, size));
      TNGCTools tools;
      tools.ImportValuesFromFile(file, false);
      break;
    }
    case 5: {
      const QString file = QString::fromStdString(vxfuzz::WriteScratch("params.var", data, size));
      TNGCParameters parameters;
      parameters.ImportValuesFromFile(file);
      break;
    }
    case 7: {
      const TIniValues values =
          ParseIniText(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
      for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (it.key().isEmpty()) __builtin_trap();  // every value has a key
      break;
    }
    default: {
      const std::string file = vxfuzz::WriteScratch("settings.xml", data, size);
      void* handle = VelmoraCncGetHandle();
      VelmoraCncLoadSettingsFile(handle, file.c_str());
      VelmoraCncFreeHandle(handle);
      break;
    }
  }
  return 0;
}
