// Access levels: the features of the panel restricted by operator level, the level passwords, the optional master
// password and the current level, persisted in the program settings as the element "access_levels".
//
// Passwords are kept only as salted hashes (vxPasswordHash.h) of their ASCII upper-case form: every comparison
// ignores ASCII case, as logging in always did. The factory passwords of levels 2 and 3 and the staff code of
// level 4 are installation settings (hashes in the installation file, built-in hashes of the factory values when
// it has none); the staff code is never written to the program settings.
#pragma once

#include "vxIMemento.h"

#include <QString>

#include <cstdint>
#include <vector>

enum TAccessLevel : uint8_t { alvl_EndUser, alvl_Technical, alvl_Installer, alvl_VEKStaff };

struct TAccessLevelFeatureInfo {
  int32_t ID = 0;
  TAccessLevel Level = alvl_EndUser;
  QString Description;  // English; shown translated

  void Init(int32_t Id, TAccessLevel level, const QString& description);
  void Assign(const TAccessLevelFeatureInfo& Source);
};
using PAccessLevelFeatureInfo = TAccessLevelFeatureInfo*;

// The installation's factory passwords, as hash records.
struct TAccessLevelDefaults {
  QString L2FactoryPassword;
  QString L3FactoryPassword;
  QString L4StaffCode;

  // Hashes of the factory values 3917, 7148 and the staff code.
  static TAccessLevelDefaults BuiltIn();
  // The [access_levels] section of an installation file (keys l2_factory_password, l3_factory_password,
  // l4_staff_code, each a hash record); missing or malformed keys keep the built-in values.
  static TAccessLevelDefaults FromInstallationFile(const QString& FileName);
};

// <program folder>/velmoracnc-installation.ini
QString AccessLevelInstallationFile();
// The defaults in force: set explicitly, else read once from the installation file.
TAccessLevelDefaults GetAccessLevelDefaults();
void SetAccessLevelDefaults(const TAccessLevelDefaults& Defaults);
// Folds a password to the form that is hashed (ASCII letters upper-cased, trimmed as the caller gives it).
QString FoldPassword(const QString& Password);

class TAccessLevelManager {
 public:
  // Current format version of the "access_levels" element; readers accept 2 to 4.
  static constexpr int32_t MementoVersion = 4;

  TAccessLevelManager();

  void AddFeatureInfo(int32_t Id, TAccessLevel Level, const QString& Description);
  void RemoveFeatures();
  int32_t Count() const { return static_cast<int32_t>(FInfos.size()); }
  // The record at index, nullptr outside 0..Count-1; the caller may change Level in place.
  PAccessLevelFeatureInfo GetInfo(int32_t Index);
  PAccessLevelFeatureInfo GetInfoFromID(int32_t Id);

  void Assign(const TAccessLevelManager& Source);

  bool IsFeatureEnabled(int32_t Id) const;
  // Sets the level from an entered password; a wrong one gives alvl_EndUser (not reported).
  void ChangeAccessLevel(const QString& Value);
  // Each trims the value and refuses, with the error box, an empty password or one already used by another level
  // or the master password (ignoring ASCII case).
  void ChangeL2Password(const QString& Value);
  void ChangeL3Password(const QString& Value);
  void ChangeL4Password(const QString& Value);
  // Empty removes the master password; a password of a level is refused with the error box.
  void ChangeMasterPassowrd(const QString& Value);

  TAccessLevel Level() const { return FLevel; }
  bool HasMasterPassword() const { return !FMasterPassword.isEmpty(); }
  // True when the text is the master password (ignoring ASCII case); false without one.
  bool IsMasterPassword(const QString& Text) const;
  // True when the text is the password of that level (2, 3 or 4).
  bool IsLevelPassword(TAccessLevel Level, const QString& Text) const;

  bool SaveToMemento(const IMementoPtr& Parent) const;
  // Memento is the "access_levels" element itself. Any failure restores the factory state and answers false.
  bool LoadFromMemento(const IMementoPtr& Memento);

  // Back to the factory state: features to alvl_EndUser, factory passwords, level alvl_EndUser, no master.
  void ResetToFactory();

 private:
  bool IsUsedElsewhere(const QString& Folded, const QString* Own) const;
  void ShowInvalidPassword(const QString& Content, const QString& Details) const;
  // Sets a level password (the hash in record) unless the text is empty or another level's password.
  void ChangeLevelPassword(const QString& Value, QString& Record);

  std::vector<TAccessLevelFeatureInfo> FInfos;
  QString FL2Password;  // hash records
  QString FL3Password;
  QString FL4Password;
  QString FMasterPassword;  // empty = none
  TAccessLevel FLevel = alvl_EndUser;
};
