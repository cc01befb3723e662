/*
 * Decides whether numbered features may be used, from a current level that passwords raise.
 * Passwords are kept as hash records; text goes through FoldPassword before it is hashed or
 * checked, and both sides must keep doing so. Starting records come from process-wide defaults,
 * taken from the installation file or set by SetAccessLevelDefaults. An empty master password
 * record means the level passwords are not in force and features below alvl_VEKStaff are open.
 * Loading only sets levels of features already registered, so register them before calling
 * LoadFromMemento.
 */
#include "vxAccessLevelManager.h"

#include "vxDialogUtils.h"
#include "vxExceptionUtils.h"
#include "vxFoundationLog.h"
#include "vxGNUGetTextUtils.h"
#include "vxInstallationFile.h"
#include "vxPasswordHash.h"
#include "vxSEncDec.h"

#include <QCoreApplication>
#include <QDir>

#include <mutex>
#include <optional>

namespace {

// Hash records of the factory values (no password is kept in clear text in the program).
const char* const BuiltInL2 =
    "pbkdf2-sha256$10000$1OwVaqIIJ24vgG36N5yXbg==$tk4MoUhKyrSwZNHjWt43rjGoisbz5/5hbFR/B40waYk=";
const char* const BuiltInL3 =
    "pbkdf2-sha256$10000$zd4qpBtl4j82zyZmCmzy3Q==$h5hxnQwm6/ePllkq75GFI5z+fAMOU2j3Oi6GXDnwWx0=";
const char* const BuiltInL4 =
    "pbkdf2-sha256$10000$wdss1kH7YaeBbJGusrbJ6w==$1Q+a0Cluf5y+YyLsXIn5wVRBhjSTAOij26OKi3FiCZA=";

std::mutex gDefaultsLock;
// The slot is empty until the defaults are first needed or set. Hold gDefaultsLock while using it.
std::optional<TAccessLevelDefaults>& DefaultsSlot() {
  static std::optional<TAccessLevelDefaults> slot;
  return slot;
}

// An empty record matches nothing, not even an empty password.
bool Matches(const QString& Record, const QString& Folded) {
  return !Record.isEmpty() && VerifyPasswordHash(Record, Folded);
}

}  // namespace

void TAccessLevelFeatureInfo::Init(int32_t Id, TAccessLevel level, const QString& description) {
  ID = Id;
  Level = level;
  Description = description;
}

void TAccessLevelFeatureInfo::Assign(const TAccessLevelFeatureInfo& Source) { *this = Source; }

TAccessLevelDefaults TAccessLevelDefaults::BuiltIn() {
  return {QString::fromLatin1(BuiltInL2), QString::fromLatin1(BuiltInL3), QString::fromLatin1(BuiltInL4)};
}

// Starts from the built-in records and replaces each one separately, so a file may give just one
// of the three.
TAccessLevelDefaults TAccessLevelDefaults::FromInstallationFile(const QString& FileName) {
  TAccessLevelDefaults defaults = BuiltIn();
  if (FileName.isEmpty()) return defaults;
  const TIniValues values = ReadInstallationFile(FileName);
  auto take = [&values](const char* key, QString& target) {
    const QString value = values.value(QStringLiteral("access_levels/") + QLatin1String(key)).trimmed();
    // A missing or malformed entry, such as a password in clear text, is passed over and the
    // built-in record stays.
    if (IsPasswordHashRecord(value)) target = value;
  };
  take("l2_factory_password", defaults.L2FactoryPassword);
  take("l3_factory_password", defaults.L3FactoryPassword);
  take("l4_staff_code", defaults.L4StaffCode);
  return defaults;
}

QString AccessLevelInstallationFile() {
  // The application's directory is known only once the application object exists; before that the
  // path is empty.
  if (QCoreApplication::instance() == nullptr) return {};
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("velmoracnc-installation.ini"));
}

TAccessLevelDefaults GetAccessLevelDefaults() {
  std::lock_guard<std::mutex> guard(gDefaultsLock);
  // The first call decides for the whole run: made before the application object exists, it stores
  // the built-in records. The file is read under the lock, which is not recursive, so that reading
  // must not call back into these two functions.
  if (!DefaultsSlot()) DefaultsSlot() = TAccessLevelDefaults::FromInstallationFile(AccessLevelInstallationFile());
  return *DefaultsSlot();
}

// Managers that already exist keep their records until their next ResetToFactory.
void SetAccessLevelDefaults(const TAccessLevelDefaults& Defaults) {
  std::lock_guard<std::mutex> guard(gDefaultsLock);
  DefaultsSlot() = Defaults;
}

// Raises only the letters a to z, so "aBc1é" becomes "ABC1é" whatever the system's language.
// Changing this rule would make records stored earlier stop matching.
QString FoldPassword(const QString& Password) {
  QString folded = Password;
  for (QChar& c : folded) {
    if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - (u'a' - u'A'));
  }
  return folded;
}

// ---------------------------------------------------------------------------------------------------------------------

TAccessLevelManager::TAccessLevelManager() { ResetToFactory(); }

// Keeps the registered features but puts each back to alvl_EndUser, ends any raised level and
// removes the master password. It also runs at the start of a load and again when a load fails.
void TAccessLevelManager::ResetToFactory() {
  for (TAccessLevelFeatureInfo& info : FInfos) info.Level = alvl_EndUser;
  const TAccessLevelDefaults defaults = GetAccessLevelDefaults();
  FL2Password = defaults.L2FactoryPassword;
  FL3Password = defaults.L3FactoryPassword;
  FL4Password = defaults.L4StaffCode;
  FLevel = alvl_EndUser;
  FMasterPassword.clear();
}

void TAccessLevelManager::AddFeatureInfo(int32_t Id, TAccessLevel Level, const QString& Description) {
  TAccessLevelFeatureInfo info;
  info.Init(Id, Level, Description);
  FInfos.push_back(info);
}

void TAccessLevelManager::RemoveFeatures() { FInfos.clear(); }

// The pointer leads into FInfos, so the caller can change the entry through it. Do not keep it
// past RemoveFeatures, Assign or a further AddFeatureInfo.
PAccessLevelFeatureInfo TAccessLevelManager::GetInfo(int32_t Index) {
  if (Index < 0 || Index >= Count()) return nullptr;
  return &FInfos[static_cast<size_t>(Index)];
}

// If a number was registered twice, the first entry is found, as in IsFeatureEnabled.
PAccessLevelFeatureInfo TAccessLevelManager::GetInfoFromID(int32_t Id) {
  for (TAccessLevelFeatureInfo& info : FInfos) {
    if (info.ID == Id) return &info;
  }
  return nullptr;
}

// Copies the current level along with the settings, so the copy is unlocked as far as the source
// is.
void TAccessLevelManager::Assign(const TAccessLevelManager& Source) {
  if (&Source == this) return;
  FInfos = Source.FInfos;
  FL2Password = Source.FL2Password;
  FL3Password = Source.FL3Password;
  FL4Password = Source.FL4Password;
  FLevel = Source.FLevel;
  FMasterPassword = Source.FMasterPassword;
}

bool TAccessLevelManager::IsFeatureEnabled(int32_t Id) const {
  for (const TAccessLevelFeatureInfo& info : FInfos) {
    if (info.ID != Id) continue;
    // A level above alvl_VEKStaff switches the feature off for everybody.
    if (info.Level > alvl_VEKStaff) return false;
    // Without a master password everything below staff level is open whatever FLevel is; staff
    // features still need the staff code.
    if (info.Level < alvl_VEKStaff && FMasterPassword.isEmpty()) return true;
    return FLevel >= info.Level;
  }
  // An unregistered number is refused.
  return false;
}

// Sets the level the password stands for. A text that matches nothing, an empty one included,
// brings the level down to alvl_EndUser, which is also how a raised level is given up.
void TAccessLevelManager::ChangeAccessLevel(const QString& Value) {
  const QString folded = FoldPassword(Value);
  if (!FMasterPassword.isEmpty()) {
    if (Matches(FL2Password, folded))
      FLevel = alvl_Technical;
    else if (Matches(FL3Password, folded))
      FLevel = alvl_Installer;
    else if (Matches(FL4Password, folded))
      FLevel = alvl_VEKStaff;
    else
      FLevel = alvl_EndUser;
    return;
  }
  // With no master password the two middle passwords are not tried; only the staff code raises the
  // level.
  FLevel = Matches(FL4Password, folded) ? alvl_VEKStaff : alvl_EndUser;
}

bool TAccessLevelManager::IsMasterPassword(const QString& Text) const {
  return Matches(FMasterPassword, FoldPassword(Text));
}

// Only tests the text and leaves the current level alone; alvl_EndUser has no password, so it
// answers false.
bool TAccessLevelManager::IsLevelPassword(TAccessLevel Level, const QString& Text) const {
  const QString folded = FoldPassword(Text);
  switch (Level) {
    case alvl_Technical: return Matches(FL2Password, folded);
    case alvl_Installer: return Matches(FL3Password, folded);
    case alvl_VEKStaff: return Matches(FL4Password, folded);
    default: return false;
  }
}

// Own is compared by address, so callers must pass the member itself, not a copy. Skipping it lets
// a user enter the same password again for the same level. Each record is verified against the
// text because salted hashes of equal passwords differ.
bool TAccessLevelManager::IsUsedElsewhere(const QString& Folded, const QString* Own) const {
  for (const QString* record : {&FMasterPassword, &FL2Password, &FL3Password, &FL4Password}) {
    if (record != Own && Matches(*record, Folded)) return true;
  }
  return false;
}

void TAccessLevelManager::ShowInvalidPassword(const QString& Content, const QString& Details) const {
  // Content and Details arrive as English source texts and are translated here, so callers pass
  // them untranslated.
  ShowErrorMessage(_("Invalid Password"), _("Press OK button to continue"), _(Content), _(Details));
}

namespace {
const char* const LevelPasswordDetails =
    "A valid password must be a not empty string and not an already used password for other access levels !";
const char* const MasterPasswordDetails =
    "A valid password must be a not an already used password for other access levels !";
}  // namespace

// Replaces Record only when the password is neither empty nor taken by another level; otherwise a
// message is shown and the old record stays. Text of blanks alone counts as empty.
void TAccessLevelManager::ChangeLevelPassword(const QString& Value, QString& Record) {
  const QString folded = FoldPassword(Value.trimmed());
  if (folded.isEmpty())
    ShowInvalidPassword(QStringLiteral("Entered an empty password !"), QLatin1String(LevelPasswordDetails));
  else if (IsUsedElsewhere(folded, &Record))
    ShowInvalidPassword(QStringLiteral("Entered an already used password !"), QLatin1String(LevelPasswordDetails));
  else
    Record = MakePasswordHash(folded);
}

void TAccessLevelManager::ChangeL2Password(const QString& Value) { ChangeLevelPassword(Value, FL2Password); }

void TAccessLevelManager::ChangeL3Password(const QString& Value) { ChangeLevelPassword(Value, FL3Password); }

void TAccessLevelManager::ChangeL4Password(const QString& Value) { ChangeLevelPassword(Value, FL4Password); }

// Unlike the level passwords, an empty text is valid here: it removes the master password, and
// with it the level checks below staff.
void TAccessLevelManager::ChangeMasterPassowrd(const QString& Value) {
  const QString folded = FoldPassword(Value.trimmed());
  if (folded.isEmpty())
    FMasterPassword.clear();
  else if (IsUsedElsewhere(folded, &FMasterPassword))
    ShowInvalidPassword(QStringLiteral("Entered an already used password !"), QLatin1String(MasterPasswordDetails));
  else
    FMasterPassword = MakePasswordHash(folded);
}

// Writes the hash records and one child element per feature. The staff code's record is not
// written, so after a load it comes from the defaults. The current level is not written either.
bool TAccessLevelManager::SaveToMemento(const IMementoPtr& Parent) const {
  return CallProtected(lcFoundation, Q_FUNC_INFO, [&] {
    if (!Parent) return false;
    IMementoPtr element = Parent->CreateChild(QStringLiteral("access_levels"));
    element->PutInteger(QStringLiteral("version"), MementoVersion);
    IMementoPtr general = element->CreateChild(QStringLiteral("general"));
    general->PutString(QStringLiteral("master_password"), FMasterPassword);
    general->PutString(QStringLiteral("l2_password"), FL2Password);
    general->PutString(QStringLiteral("l3_password"), FL3Password);
    for (const TAccessLevelFeatureInfo& info : FInfos) {
      IMementoPtr feature = general->CreateChild(QStringLiteral("feature"));
      feature->PutInteger(QStringLiteral("id"), info.ID);
      feature->PutInteger(QStringLiteral("data"), info.Level);
    }
    return true;
  });
}

// Restores what SaveToMemento wrote, and also the older forms. It ends either fully loaded or at
// the factory settings with false returned; in both cases the current level is alvl_EndUser.
bool TAccessLevelManager::LoadFromMemento(const IMementoPtr& Memento) {
  // This also puts the default staff code in FL4Password, which the check of older passwords below
  // relies on.
  ResetToFactory();
  try {
    // A refusal names its reason in the log; the object then keeps the factory settings.
    auto refuse = [](const char* Reason) { throw Exception(QString::fromLatin1(Reason)); };
    if (!Memento || Memento->GetName() != QLatin1String("access_levels")) refuse("no access_levels element");
    int32_t version = 0;
    Memento->GetInteger(QStringLiteral("version"), version);
    // Versions 2 and 3 are converted below; version 4 and later are taken as hash records.
    if (version < 2 || version > MementoVersion) refuse("unknown version");
    IMementoPtr general = Memento->GetChild(QStringLiteral("general"));
    if (!general) refuse("no general element");
    QString master;
    QString l2;
    QString l3;
    if (!general->GetString(QStringLiteral("master_password"), master) ||
        !general->GetString(QStringLiteral("l2_password"), l2) ||
        !general->GetString(QStringLiteral("l3_password"), l3))
      refuse("a password is missing");

    if (version < 4) {
      // Older files hold the passwords themselves (scrambled in version 3): check them, then keep hashes.
      if (version == 3) {
        master = DecodeText(master, AccessLevelMementoKey);
        l2 = DecodeText(l2, AccessLevelMementoKey);
        l3 = DecodeText(l3, AccessLevelMementoKey);
      }
      // An empty master password is allowed and so is left out of the comparisons, while both
      // level passwords are required.
      if (l2.isEmpty() || l3.isEmpty() || l2 == l3 || (!master.isEmpty() && (master == l2 || master == l3)))
        refuse("passwords empty or alike");
      for (const QString* text : {&master, &l2, &l3}) {
        if (!text->isEmpty() && Matches(FL4Password, FoldPassword(*text))) refuse("a password is the staff code");
      }
      // Empty must stay empty: the hash of an empty text would be a non-empty record and would
      // turn the password checks on.
      master = master.isEmpty() ? QString() : MakePasswordHash(FoldPassword(master));
      l2 = MakePasswordHash(FoldPassword(l2));
      l3 = MakePasswordHash(FoldPassword(l3));
    } else {
      // Salted hashes cannot be compared with each other; their difference was checked when each was set.
      if (!IsPasswordHashRecord(l2) || !IsPasswordHashRecord(l3) ||
          (!master.isEmpty() && !IsPasswordHashRecord(master)) || l2 == l3)
        refuse("password records malformed or alike");
    }

    // Levels are collected first and applied only after every feature has been read.
    std::vector<std::pair<int32_t, int32_t>> levels;
    for (const IMementoPtr& feature : general->GetChildren(QStringLiteral("feature"))) {
      int32_t id = 0;
      int32_t data = 0;
      if (!feature->GetInteger(QStringLiteral("id"), id) || !feature->GetInteger(QStringLiteral("data"), data))
        refuse("feature without id or data");
      levels.emplace_back(id, data);
    }
    // Reached only when nothing was refused. The records are hashes by now, whichever version was
    // read.
    FMasterPassword = master;
    FL2Password = l2;
    FL3Password = l3;
    for (const auto& [id, data] : levels) {
      // Numbers that are not registered are ignored, and registered features absent from the file
      // keep alvl_EndUser from the reset.
      if (PAccessLevelFeatureInfo info = GetInfoFromID(id))
        info->Level = static_cast<TAccessLevel>(static_cast<uint8_t>(data));
    }
    return true;
  } catch (...) {
    LogCaughtException(lcFoundation, Q_FUNC_INFO);
    // Clears whatever had been set before the failure, so no half-loaded mixture remains.
    ResetToFactory();
    return false;
  }
}
