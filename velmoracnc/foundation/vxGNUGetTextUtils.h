// Run-time translation with GNU gettext catalogues (domain "default") and re-translation of windows after a
// language change.
//
// Catalogues live in <user data folder>/locale/<locale>/LC_MESSAGES/default.mo. Every text of the program passes
// through _() (any thread). Windows and frames register with the retranslate manager and are translated again when
// the language changes.
#pragma once

#include "vxMoFile.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The translation engine of the text domain "default".
class TGnuGettextInstance {
 public:
  TGnuGettextInstance();

  // Translates one English text; the text itself when the catalogue in use has no translation.
  QString gettext(const QString& Msgid) const;

  // Switches to the catalogue of the locale ("it_IT" falls back to "it"); an empty name takes the system's.
  void UseLanguage(const QString& LocaleName);
  QString GetCurrentLocaleName() const;
  // A header field of the catalogue in use ("LANGUAGE", "LANGUAGE-TEAM", ...); empty when unknown.
  QString GetTranslationProperty(const QString& Name) const;
  // Locales that have a catalogue of the domain under the domain folder.
  QStringList GetListOfLanguages() const;

  void SetDomainDirectory(const QString& Folder);
  QString DomainDirectory() const;
  // The catalogue file that serves the locale, empty when none does.
  QString CatalogueFileFor(const QString& LocaleName) const;

 private:
  mutable QReadWriteLock FLock;
  QString FDomainDirectory;
  QString FLocaleName;
  std::shared_ptr<const TMoCatalogue> FCatalogue;
  QMap<QString, QString> FHeader;
};

// The program's one translation instance (domain folder = GetLocaleFolder(), language = the system's).
TGnuGettextInstance& DefaultInstance();

// Translates a text (any thread).
QString _(const QString& Msgid);
QString _(const char* Msgid);

// The catalogue folder: <user data folder>/locale/ with a trailing delimiter.
QString GetLocaleFolder();

// Installs updated catalogues: each <locale>/LC_MESSAGES/default.mo_NEW replaces its default.mo. Errors are
// ignored (the old catalogue stays). Run once at start-up before the first translation.
void ApplyUpdatedTranslations();
void ApplyUpdatedTranslations(const QString& LocaleFolder);

// Translates every text property of a window or frame and of everything it contains; remembers the English texts
// so that RetranslateComponent can translate them again after a language change.
void TranslateComponent(QObject* Component);
void RetranslateComponent(QObject* Component);
// True once the component was translated (it holds the marker child "GNUgettextMarker").
bool IsComponentTranslated(const QObject* Component);

// The English name of an ISO 639 language code ("it" gives "Italian"); empty when unknown.
QString GetLanguageName(const QString& Code);

struct TGNULocaleInfo {
  QString LocaleName;          // "LANGUAGE"
  QString Description;         // English name of the language
  QString TranslationOwner;    // "LANGUAGE-TEAM"
  QString TranslationRevisor;  // "LAST-TRANSLATOR"
  QString TranslationVersion;  // "PROJECT-ID-VERSION"
  QString TranslationDate;     // "PO-REVISION-DATE"
  QString TranslationProgram;  // "X-GENERATOR"
};

struct TGNULocaleInfos {
  QString LocaleName;   // language in use
  QString Description;  // its English name
  QList<TGNULocaleInfo> List;
  void Clear();
};

// Notification after (re-)translation; Sender is nullptr.
using TRetranslateEvent = std::function<void(QObject* sender)>;

class TGNURetranslateManager {
 public:
  // Registers the component with its notification; ignored for nullptr or an empty notification.
  void Add(QObject* Component, TRetranslateEvent Event);
  // Removes the first registration of the component.
  void Remove(QObject* component);
  void Clear();
  int Count() const { return static_cast<int>(FInfos.size()); }

  // Translates every registered window without a parent the first time and re-translates it later, then calls
  // each notification in registration order.
  void Retranslate();

  // Switches the language of the whole application and translates every top-level window again; the locale record
  // then names the new language.
  void ChangeCurrentLanguage(const QString& LocaleName);

  // Rebuilds the language list from the catalogues under path (or the domain folder when path does not exist).
  bool UpdateLocaleInfos(const QString& Path);
  bool IsLanguageAvailable(const QString& Language) const;

  QString CurrentLocaleName() const;
  // The locale record (main thread).
  const TGNULocaleInfos& LocaleInfos() const { return FLocaleInfos; }
  // The locale record for any thread: an immutable copy, replaced as a whole after every rebuild or language change,
  // so that a reader never sees a record half rebuilt.
  std::shared_ptr<const TGNULocaleInfos> LocaleInfosSnapshot() const;

 private:
  struct TInfo {
    bool Translated = false;
    QPointer<QObject> Component;
    TRetranslateEvent Event;
  };
  void PublishLocaleInfos();

  std::vector<TInfo> FInfos;
  TGNULocaleInfos FLocaleInfos;
  mutable std::mutex FSnapshotLock;
  std::shared_ptr<const TGNULocaleInfos> FSnapshot = std::make_shared<const TGNULocaleInfos>();
};

TGNURetranslateManager& GNURetranslateManager();

// Switches the language without a manager.
void ChangeApplicationLanguage(const QString& LocaleName);
