#include "vxServiceDesktopFile.h"

#include "vxCNCManager.h"
#include "vxDialogUtils.h"
#include "vxFileUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxIPersistable.h"
#include "vxMRUManager.h"
#include "vxProgramSettings.h"
#include "vxServicesLog.h"
#include "vxXMLMemento.h"

#include <QFile>
#include <QFileInfo>

#include <pugixml.hpp>

#include <cerrno>
#include <string>

#include <sys/stat.h>

namespace {

constexpr const char* kProgramSettingsElement = "program_settings";
constexpr const char* kMRUElement = "mru";
constexpr const char* kDesktopElement = "desktop";
constexpr const char* kLanguageElement = "language_info";

bool Parse(pugi::xml_document& Document, const QByteArray& Bytes) {
  return Document.load_buffer(Bytes.constData(), static_cast<size_t>(Bytes.size()),
                              pugi::parse_default | pugi::parse_declaration | pugi::parse_comments,
                              pugi::encoding_auto);
}

// The plain UTF-8 bytes of a memento's document.
QByteArray BytesOf(const IMementoPtr& Memento) {
  auto* xml = dynamic_cast<TXMLMemento*>(Memento.get());
  return xml ? xml->SaveToBytes(MementoEncodingUTF8) : QByteArray();
}

void RemoveChildren(pugi::xml_node Parent, const char* Name) {
  while (pugi::xml_node child = Parent.child(Name)) Parent.remove_child(child);
}

}  // namespace

IMementoPtr LoadServiceDesktopFile(const QString& FileName) {
  IMementoPtr root = LoadXMLMemento(FileName);
  if (!root || root->GetName() != QLatin1String(kDesktopRootName)) return nullptr;
  return root;
}

bool SaveServiceDesktopFile(const QString& FileName, const TServiceDesktopParts& Parts) {
  // The module's parts, written by their owners.
  IMementoPtr fresh = CreateXMLMemento(QLatin1String(kDesktopRootName));
  fresh->PutString(QStringLiteral("version"), QLatin1String(kDesktopFileVersion));
  if (Parts.ProgramSettings && !Parts.ProgramSettings->SaveToMemento(fresh)) return false;
  if (Parts.MRU && !Parts.MRU->SaveToMemento(fresh)) return false;
  fresh->ForceChild(QLatin1String(kDesktopElement))
      ->ForceChild(QLatin1String(kLanguageElement))
      ->PutString(QStringLiteral("name"), Parts.LanguageName);
  pugi::xml_document mine;
  if (!Parse(mine, BytesOf(fresh))) return false;
  pugi::xml_document window;
  if (Parts.WindowParts) {
    IMementoPtr parts = CreateXMLMemento(QLatin1String(kDesktopRootName));
    Parts.WindowParts(parts);
    if (!Parse(window, BytesOf(parts))) return false;
  }

  // The file as it is, when it is a desktop file: its other parts stay where they are.
  pugi::xml_document merged;
  const IMementoPtr old = QFileInfo::exists(FileName) ? LoadServiceDesktopFile(FileName) : nullptr;
  if (!old || !Parse(merged, BytesOf(old)) || !merged.document_element()) {
    merged.reset(mine);
  } else {
    pugi::xml_node root = merged.document_element();
    const pugi::xml_node ownRoot = mine.document_element();
    pugi::xml_attribute version = root.attribute("version");
    if (!version) version = root.prepend_attribute("version");
    version.set_value(kDesktopFileVersion);
    // The module's own elements replace the file's, first under the root as the main window writes them.
    pugi::xml_node after;
    for (const char* name : {kProgramSettingsElement, kMRUElement}) {
      const pugi::xml_node own = ownRoot.child(name);
      if (!own) continue;
      RemoveChildren(root, name);
      after = after ? root.insert_copy_after(own, after) : root.prepend_copy(own);
    }
    pugi::xml_node desktop = root.child(kDesktopElement);
    if (!desktop)
      desktop = after ? root.insert_child_after(kDesktopElement, after) : root.prepend_child(kDesktopElement);
    RemoveChildren(desktop, kLanguageElement);
    desktop.prepend_copy(ownRoot.child(kDesktopElement).child(kLanguageElement));
  }
  if (pugi::xml_node parts = window.document_element()) {
    pugi::xml_node root = merged.document_element();
    for (pugi::xml_node part = parts.first_child(); part; part = part.next_sibling()) {
      if (part.type() != pugi::node_element) continue;
      RemoveChildren(root, part.name());
      root.append_copy(part);
    }
  }

  struct TWriter final : pugi::xml_writer {
    std::string Text;
    void write(const void* Data, size_t Size) override { Text.append(static_cast<const char*>(Data), Size); }
  } writer;
  merged.save(writer, "  ", pugi::format_raw, pugi::encoding_utf8);
  // Back through the memento, so that the file has the layout every memento file has.
  IMementoPtr out = CreateXMLMemento(QLatin1String(kDesktopRootName));
  auto* xml = dynamic_cast<TXMLMemento*>(out.get());
  if (!xml || !xml->LoadFromBytes(QByteArray::fromStdString(writer.Text))) return false;
  return AsPersistable(out)->SaveToFile(FileName, MementoEncodingUTF8, false);
}

QString ServiceDesktopFileName(TCNCManager& Manager) { return Manager.MachinePath() + QLatin1String(kDesktopFileName); }

namespace {

// The desktop file as it stands, when it is one: nullptr with the reason in Error otherwise (Missing when there is no
// file of that name at all).
IMementoPtr ReadDesktopFile(const QString& FileName, QString& Error, bool& Missing) {
  Missing = false;
  IMementoPtr root = LoadXMLMemento(FileName, &Error);
  if (!root) {
    struct stat st {};
    Missing = ::lstat(QFile::encodeName(FileName).constData(), &st) != 0 && errno == ENOENT;
    return nullptr;
  }
  if (root->GetName() != QLatin1String(kDesktopRootName)) {
    Error = QStringLiteral("the root element is '%1', not '%2'").arg(root->GetName(), QLatin1String(kDesktopRootName));
    return nullptr;
  }
  return root;
}

// A copy of a desktop file is only worth keeping as the backup when its program settings load.
bool SettingsLoad(const IMementoPtr& Root) {
  TProgramSettings settings;
  return settings.LoadFromMemento(Root);
}

void WriteBackupCopy(const IMementoPtr& Root, const QString& Backup) {
  if (Backup.isEmpty()) return;
  const IPersistablePtr persistable = AsPersistable(Root);
  if (!persistable || !persistable->SaveToFile(Backup, MementoEncodingUTF8, false))
    qCWarning(lcServiceModule).noquote() << "Desktop file backup copy" << Backup << "not written";
}

// Reads the desktop file; a file that is there but cannot be read (no regular file, not XML, another root) is renamed
// aside and reported, and the backup copy, when it loads, takes its place (FromFile false). Nullptr when neither gives
// a desktop file (the caller then starts from the defaults); Damaged then tells where the damaged file was kept.
IMementoPtr LoadDesktopWithBackup(TCNCManager& Manager, const QString& Backup, QString& Damaged, bool& FromFile) {
  const QString fileName = ServiceDesktopFileName(Manager);
  const QString& backup = Backup;
  QString error;
  bool missing = false;
  FromFile = true;
  if (IMementoPtr root = ReadDesktopFile(fileName, error, missing)) return root;
  FromFile = false;
  if (!missing) {
    QString moveError;
    const QString aside = MoveFileAside(fileName, QStringLiteral("damaged"), &moveError);
    const QString report =
        aside.isEmpty() ? QStringLiteral("Program settings file %1 cannot be read (%2) and could not be kept aside: %3")
                              .arg(fileName, error, moveError)
                        : QStringLiteral("Program settings file %1 cannot be read (%2); it is kept as %3")
                              .arg(fileName, error, aside);
    qCWarning(lcServiceModule).noquote() << report;
    if (TCNCLogManager* log = Manager.CNCLogManager()) log->AddError(report);
    Damaged = aside;
  }
  if (backup.isEmpty()) return nullptr;
  bool backupMissing = false;
  IMementoPtr root = ReadDesktopFile(backup, error, backupMissing);
  if (!root) {
    if (!backupMissing)
      qCWarning(lcServiceModule).noquote() << "Desktop file backup copy" << backup << "not loaded:" << error;
    return nullptr;
  }
  qCInfo(lcServiceModule).noquote() << "Desktop file loaded from the backup copy" << backup
                                    << "; the file is rewritten";
  const IPersistablePtr persistable = AsPersistable(root);
  if (!persistable || !persistable->SaveToFile(fileName, MementoEncodingUTF8, false))
    qCWarning(lcServiceModule).noquote() << "Desktop file" << fileName << "not rewritten from its backup copy";
  return root;
}

}  // namespace

bool LoadServiceDesktop(TCNCManager& Manager) {
  const QString backup = GetBackupFileName(Manager.MachineBackupPath(), ServiceDesktopFileName(Manager));
  QString damaged;
  bool fromFile = false;
  IMementoPtr desktop = LoadDesktopWithBackup(Manager, backup, damaged, fromFile);
  if (!desktop) {
    // The message box turns the catalogue's written "\\n" into line breaks.
    ShowCustomMessage(_("CNC Board Settings"), _("Press OK button to continue"),
                      _("The Control Software was not able to find or load program settings file.\\n\\n"
                        "Default settings will be loaded!"),
                      damaged.isEmpty() ? QString() : _("The file that could not be read is kept as %1").arg(damaged),
                      {_("OK")}, tiInformation);
    desktop = CreateXMLMemento(QLatin1String(kDesktopRootName));
  }
  TProgramSettings& settings = *Manager.ProgramSettings();
  const bool loaded = settings.LoadFromMemento(desktop);
  const bool unread = !loaded && desktop->GetChild(QLatin1String(kProgramSettingsElement)) != nullptr;
  // A file that loads whole refreshes its backup copy.
  if (fromFile && loaded) WriteBackupCopy(desktop, backup);
  Manager.PublishProgramSettings();
  Manager.MRUManager()->LoadFromMemento(desktop);
  Manager.SetToolPathMode(settings.ToolPathMode);
  if (IMementoPtr d = desktop->GetChild(QLatin1String(kDesktopElement)))
    if (IMementoPtr language = d->GetChild(QLatin1String(kLanguageElement))) {
      QString name;
      if (language->GetString(QStringLiteral("name"), name)) ChangeApplicationLanguage(name);
    }
  return unread;
}

bool SaveServiceDesktop(TCNCManager& Manager, bool WriteProgramSettings,
                        const std::function<void(const IMementoPtr& Root)>& WindowParts) {
  TServiceDesktopParts parts;
  parts.WindowParts = WindowParts;
  parts.ProgramSettings = WriteProgramSettings ? Manager.ProgramSettings() : nullptr;
  parts.MRU = Manager.MRUManager();
  parts.LanguageName = DefaultInstance().GetCurrentLocaleName();
  const QString fileName = ServiceDesktopFileName(Manager);
  if (!SaveServiceDesktopFile(fileName, parts)) return false;
  // The backup copy is what a start falls back on: only a file whose settings load again replaces it.
  const QString backup = GetBackupFileName(Manager.MachineBackupPath(), fileName);
  if (!backup.isEmpty() && WriteProgramSettings) {
    QString error;
    bool missing = false;
    const IMementoPtr written = ReadDesktopFile(fileName, error, missing);
    if (written && SettingsLoad(written))
      WriteBackupCopy(written, backup);
    else
      qCWarning(lcServiceModule).noquote()
          << "Desktop file" << fileName << "does not load again; the backup copy is kept";
  }
  return true;
}
