/*
 * Translates texts through a gettext catalogue held by one shared engine, and rewrites the
 * captions of Qt object trees when the language changes. UseLanguage finds, loads and swaps in a
 * catalogue, and _() looks texts up in the current one. The tree walk stores each caption's
 * English source on the object itself, so that a later pass starts from English again. The manager
 * adds registered windows with notifications, and a language record that other threads read as a
 * snapshot. Updated catalogue files must be renamed into place before the engine's first use loads
 * one.
 */
#include "vxGNUGetTextUtils.h"

#include "vxExceptionUtils.h"
#include "vxFoundationLog.h"
#include "vxSysPath.h"
#include "vxUiHooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMetaProperty>
#include <QVariant>

#include <filesystem>
#include <system_error>

namespace {

const char* const MarkerName = "GNUgettextMarker";
const QString CatalogueName = QStringLiteral("default.mo");

// The English name of a locale's language ("it_IT" gives "Italian"); empty when unknown.
QString LocaleDescription(const QString& Locale) {
  QString description = GetLanguageName(Locale);
  // GetLanguageName refuses codes longer than three letters, so "it_IT" gets its name through "it"
  // here.
  if (description.isEmpty() && Locale.size() == 5) description = GetLanguageName(Locale.left(2));
  return description;
}

QString CataloguePath(const QString& Folder, const QString& Locale) {
  return QDir(Folder).filePath(Locale + QStringLiteral("/LC_MESSAGES/") + CatalogueName);
}

// Text properties that hold captions. Objects that hold the operator's own data keep their "text".
bool IsCaptionProperty(const QObject* Object, const char* Name) {
  static const char* const captions[] = {"title",           "windowTitle", "toolTip", "statusTip", "whatsThis",
                                         "placeholderText", "iconText",    "prefix",  "suffix",    "specialValueText"};
  // These names count on every object, so an editor's placeholderText is translated although its
  // "text" is not.
  for (const char* caption : captions) {
    if (qstrcmp(Name, caption) == 0) return true;
  }
  if (qstrcmp(Name, "text") == 0) {
    static const char* const editors[] = {"QLineEdit", "QTextEdit", "QPlainTextEdit", "QAbstractSpinBox", "QComboBox"};
    for (const char* editor : editors) {
      if (Object->inherits(editor)) return false;
    }
    return true;
  }
  return false;
}

// Translates the caption properties of one object. The English text and the text last written are kept as
// dynamic properties, so that a text the program changed in between is taken as the new English text.
void TranslateObjectProperties(QObject* Object) {
  const QMetaObject* meta = Object->metaObject();
  for (int i = 0; i < meta->propertyCount(); ++i) {
    const QMetaProperty property = meta->property(i);
    if (property.typeId() != QMetaType::QString || !property.isReadable() || !property.isWritable()) continue;
    if (!IsCaptionProperty(Object, property.name())) continue;
    // Each property has its own pair of keys, such as "_vx_gt_orig_toolTip", because one object
    // can carry several captions.
    const QByteArray origKey = QByteArray("_vx_gt_orig_") + property.name();
    const QByteArray doneKey = QByteArray("_vx_gt_done_") + property.name();
    const QString current = property.read(Object).toString();
    const QVariant orig = Object->property(origKey.constData());
    const QVariant done = Object->property(doneKey.constData());
    QString english = current;
    // With "Open" shown as "Apri", the next pass reads "Apri", finds it equal to the text last
    // written and translates "Open" again. Had the program set "Close" meanwhile, the two would
    // differ and "Close" would become the source.
    if (orig.isValid() && done.isValid() && done.toString() == current) english = orig.toString();
    if (english.isEmpty()) continue;
    const QString translated = _(english);
    Object->setProperty(origKey.constData(), english);
    Object->setProperty(doneKey.constData(), translated);
    if (translated != current) property.write(Object, translated);
  }
}

void TranslateTree(QObject* Component) {
  TranslateObjectProperties(Component);
  const QList<QObject*> children = Component->findChildren<QObject*>();
  for (QObject* child : children) {
    if (child->objectName() == QLatin1String(MarkerName)) continue;
    TranslateObjectProperties(child);
  }
}

QString SystemLocaleName() {
  QString name = QLocale::system().name();
  return name;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------

TGnuGettextInstance::TGnuGettextInstance() = default;

// Holds the lock just long enough to copy the shared pointer; the copy keeps the catalogue alive
// during the lookup even if UseLanguage replaces it meanwhile.
QString TGnuGettextInstance::gettext(const QString& Msgid) const {
  if (Msgid.isEmpty()) return Msgid;
  std::shared_ptr<const TMoCatalogue> catalogue;
  {
    QReadLocker locker(&FLock);
    catalogue = FCatalogue;
  }
  return catalogue ? catalogue->Translate(Msgid) : Msgid;
}

QString TGnuGettextInstance::CatalogueFileFor(const QString& LocaleName) const {
  QString folder;
  {
    QReadLocker locker(&FLock);
    folder = FDomainDirectory;
  }
  if (folder.isEmpty() || LocaleName.isEmpty()) return {};
  // Candidates run from most to least specific: "it_IT.UTF-8@euro" gives itself, then
  // "it_IT.UTF-8", "it_IT" and "it", and the first one with a file on disk wins.
  QStringList candidates{LocaleName};
  QString base = LocaleName;
  for (const QChar cut : {QChar(u'@'), QChar(u'.')}) {
    const int pos = base.indexOf(cut);
    if (pos > 0) {
      base = base.left(pos);
      candidates << base;
    }
  }
  const int underscore = base.indexOf(u'_');
  if (underscore > 0) candidates << base.left(underscore);
  for (const QString& candidate : candidates) {
    const QString path = CataloguePath(folder, candidate);
    if (QFileInfo::exists(path)) return path;
  }
  return {};
}

void TGnuGettextInstance::UseLanguage(const QString& LocaleName) {
  const QString name = LocaleName.trimmed().isEmpty() ? SystemLocaleName() : LocaleName.trimmed();
  // CatalogueFileFor takes the read lock itself, so it must run before the write lock below, which
  // is not recursive. Loading the file out here also spares translating threads a wait for the
  // disk.
  const QString file = CatalogueFileFor(name);
  std::shared_ptr<const TMoCatalogue> catalogue;
  if (!file.isEmpty()) {
    if (auto loaded = TMoCatalogue::FromFile(file))
      catalogue = std::make_shared<const TMoCatalogue>(std::move(*loaded));
  }
  QWriteLocker locker(&FLock);
  // The name is stored even when no catalogue was found; gettext then returns the English texts
  // unchanged.
  FLocaleName = name;
  FCatalogue = catalogue;
  FHeader = catalogue ? ParseMoHeaderText(catalogue->HeaderText()) : QMap<QString, QString>();
}

QString TGnuGettextInstance::GetCurrentLocaleName() const {
  QReadLocker locker(&FLock);
  return FLocaleName;
}

QString TGnuGettextInstance::GetTranslationProperty(const QString& Name) const {
  QReadLocker locker(&FLock);
  return FHeader.value(Name.trimmed().toUpper());
}

QStringList TGnuGettextInstance::GetListOfLanguages() const {
  const QString folder = DomainDirectory();
  QStringList result;
  const QStringList subfolders = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& sub : subfolders) {
    if (QFileInfo::exists(CataloguePath(folder, sub))) result << sub;
  }
  return result;
}

void TGnuGettextInstance::SetDomainDirectory(const QString& Folder) {
  QWriteLocker locker(&FLock);
  // The catalogue in use stays loaded until the next UseLanguage call searches the new folder.
  FDomainDirectory = Folder;
}

QString TGnuGettextInstance::DomainDirectory() const {
  QReadLocker locker(&FLock);
  return FDomainDirectory;
}

TGnuGettextInstance& DefaultInstance() {
  // Built on the first call and never deleted, so texts can still be translated while static
  // objects are destroyed. The folder must be set before UseLanguage, which searches it.
  static TGnuGettextInstance* instance = [] {
    auto* created = new TGnuGettextInstance();
    created->SetDomainDirectory(GetLocaleFolder());
    created->UseLanguage(QString());
    return created;
  }();
  return *instance;
}

QString _(const QString& Msgid) { return DefaultInstance().gettext(Msgid); }

QString _(const char* Msgid) { return DefaultInstance().gettext(QString::fromUtf8(Msgid)); }

QString GetLocaleFolder() {
  const QString home = GetHomeDirectory();
  if (home.isEmpty()) return {};
  // No separator is added after the home folder, so GetHomeDirectory has to return one at its end.
  return home + QStringLiteral("VelmoraCNC-1/locale/");
}

void ApplyUpdatedTranslations() { ApplyUpdatedTranslations(GetLocaleFolder()); }

void ApplyUpdatedTranslations(const QString& LocaleFolder) {
  // An empty path would make QDir scan the working directory.
  if (LocaleFolder.isEmpty()) return;
  const QDir root(LocaleFolder);
  const QStringList subfolders = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& sub : subfolders) {
    const QString target = CataloguePath(LocaleFolder, sub);
    const QString fresh = target + QStringLiteral("_NEW");
    if (!QFileInfo::exists(fresh)) continue;
    // A rename replaces the old catalogue in one step and removes the _NEW file with it; a failure keeps
    // the old catalogue.
    std::error_code ec;
    // The error_code form does not throw, so one file that cannot be replaced does not keep the
    // other languages from being updated.
    std::filesystem::rename(std::filesystem::path(fresh.toStdString()), std::filesystem::path(target.toStdString()),
                            ec);
  }
}

void TranslateComponent(QObject* Component) {
  if (Component == nullptr) return;
  TranslateTree(Component);
  if (!IsComponentTranslated(Component)) {
    // The component owns the marker as its parent, so the mark lives exactly as long as the
    // component needs it.
    auto* marker = new QObject(Component);
    marker->setObjectName(QLatin1String(MarkerName));
  }
}

void RetranslateComponent(QObject* Component) { TranslateComponent(Component); }

bool IsComponentTranslated(const QObject* Component) {
  if (Component == nullptr) return false;
  // Looks at direct children only, so a marked frame inside a window does not make the window
  // count as translated.
  const QList<QObject*> children = Component->children();
  for (const QObject* child : children) {
    if (child->objectName() == QLatin1String(MarkerName)) return true;
  }
  return false;
}

QString GetLanguageName(const QString& Code) {
  const QString c = Code.trimmed().toLower();
  if (c.size() < 2 || c.size() > 3) return {};
  for (const QChar ch : c) {
    if (ch < u'a' || ch > u'z') return {};
  }
  const QLocale::Language language = QLocale::codeToLanguage(c);
  if (language == QLocale::AnyLanguage || language == QLocale::C) return {};
  return QLocale::languageToString(language);
}

void TGNULocaleInfos::Clear() {
  LocaleName.clear();
  Description.clear();
  List.clear();
}

// ---------------------------------------------------------------------------------------------------------------------

void TGNURetranslateManager::Add(QObject* Component, TRetranslateEvent Event) {
  // An empty std::function would throw when called and so end the whole Retranslate pass.
  if (Component == nullptr || !Event) return;
  FInfos.push_back(TInfo{false, Component, std::move(Event)});
}

void TGNURetranslateManager::Remove(QObject* component) {
  for (auto it = FInfos.begin(); it != FInfos.end(); ++it) {
    if (it->Component == component) {
      FInfos.erase(it);
      return;
    }
  }
}

void TGNURetranslateManager::Clear() { FInfos.clear(); }

void TGNURetranslateManager::Retranslate() {
  try {
    // A notification may register or remove windows: walk by index over a list that may change.
    for (size_t i = 0; i < FInfos.size(); ++i) {
      QObject* component = FInfos[i].Component.data();
      // A component with a parent is left to the walk from its top-level object; its notification
      // still runs.
      if (component != nullptr && component->parent() == nullptr) {
        if (FInfos[i].Translated)
          RetranslateComponent(component);
        else
          TranslateComponent(component);
      }
      // Set before the call, because the notification may change the list and index i could then
      // mean another entry.
      FInfos[i].Translated = true;
      // The copy keeps the function alive while it runs, even if the notification removes its own
      // registration or makes the vector reallocate.
      const TRetranslateEvent event = FInfos[i].Event;
      event(nullptr);
    }
  } catch (...) {
    LogCaughtException(lcFoundation, Q_FUNC_INFO);
    // The first failing registration ends the pass.
  }
}

void TGNURetranslateManager::ChangeCurrentLanguage(const QString& LocaleName) {
  ChangeApplicationLanguage(LocaleName);
  // Read back rather than taken from the argument, because an empty argument has been resolved to
  // the system's locale by now. Notifications registered with Add are not called here.
  FLocaleInfos.LocaleName = DefaultInstance().GetCurrentLocaleName();
  FLocaleInfos.Description = LocaleDescription(FLocaleInfos.LocaleName);
  PublishLocaleInfos();
}

void ChangeApplicationLanguage(const QString& LocaleName) {
  TBusyCursorScope busy;
  // The catalogue has to change before the walk, or the windows would be written in the old
  // language again.
  DefaultInstance().UseLanguage(LocaleName);
  const TUiHooks hooks = GetUiHooks();
  QList<QObject*> components;
  // Without a hook the application object's direct children are walked; with no application object
  // either, only the catalogue changes.
  if (hooks.TopLevelComponents)
    components = hooks.TopLevelComponents();
  else if (QCoreApplication::instance() != nullptr)
    components = QCoreApplication::instance()->children();
  for (QObject* component : components) {
    if (component == nullptr) continue;
    if (IsComponentTranslated(component))
      RetranslateComponent(component);
    else
      TranslateComponent(component);
  }
}

bool TGNURetranslateManager::UpdateLocaleInfos(const QString& Path) {
  return CallProtected(lcFoundation, Q_FUNC_INFO, [&] {
    QString folder = Path;
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = DefaultInstance().DomainDirectory();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return false;
    QStringList files;
    const QStringList subfolders = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& sub : subfolders) {
      const QString file = CataloguePath(folder, sub);
      if (QFileInfo::exists(file)) files << file;
    }
    if (files.isEmpty()) return false;
    // Filled apart from FLocaleInfos, so that an exception on the way leaves the previous record
    // in place.
    TGNULocaleInfos infos;
    for (const QString& file : files) {
      const auto header = ReadMoHeader(file);
      // Three files of which one has an unreadable header give a list of two, and the result is
      // still true.
      if (!header) continue;
      TGNULocaleInfo info;
      // The name comes from the catalogue's header, not from its folder, and IsLanguageAvailable
      // compares against it.
      info.LocaleName = header->value(QStringLiteral("LANGUAGE"));
      info.Description = LocaleDescription(info.LocaleName);
      info.TranslationOwner = header->value(QStringLiteral("LANGUAGE-TEAM"));
      info.TranslationRevisor = header->value(QStringLiteral("LAST-TRANSLATOR"));
      info.TranslationVersion = header->value(QStringLiteral("PROJECT-ID-VERSION"));
      info.TranslationDate = header->value(QStringLiteral("PO-REVISION-DATE"));
      info.TranslationProgram = header->value(QStringLiteral("X-GENERATOR"));
      infos.List.append(info);
    }
    infos.LocaleName = DefaultInstance().GetCurrentLocaleName();
    infos.Description = LocaleDescription(infos.LocaleName);
    FLocaleInfos = infos;
    PublishLocaleInfos();
    return true;
  });
}

// The match is exact, without the fallback of CatalogueFileFor: a list holding "it" does not make
// "it_IT" available.
bool TGNURetranslateManager::IsLanguageAvailable(const QString& Language) const {
  for (const TGNULocaleInfo& info : FLocaleInfos.List) {
    if (info.LocaleName == Language) return true;
  }
  return false;
}

QString TGNURetranslateManager::CurrentLocaleName() const { return DefaultInstance().GetCurrentLocaleName(); }

std::shared_ptr<const TGNULocaleInfos> TGNURetranslateManager::LocaleInfosSnapshot() const {
  std::lock_guard<std::mutex> guard(FSnapshotLock);
  return FSnapshot;
}

// Has to follow each change of FLocaleInfos, or other threads go on reading the old record. The
// copy is made before the lock is taken, which keeps the locked part short.
void TGNURetranslateManager::PublishLocaleInfos() {
  auto snapshot = std::make_shared<const TGNULocaleInfos>(FLocaleInfos);
  std::lock_guard<std::mutex> guard(FSnapshotLock);
  FSnapshot = std::move(snapshot);
}

TGNURetranslateManager& GNURetranslateManager() {
  static TGNURetranslateManager manager;
  return manager;
}
