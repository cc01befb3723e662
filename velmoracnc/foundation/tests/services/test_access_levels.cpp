// Access levels: the rule table, passwords and their uniqueness, persistence and the installation defaults.
#include "ServicesTestSupport.h"

#include "vxAccessLevel.h"
#include "vxAccessLevelManager.h"
#include "vxPasswordHash.h"
#include "vxSEncDec.h"
#include "vxXMLMemento.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Quick hashes and known factory passwords for the length of a test.
class AccessLevelTest : public ::testing::Test {
 protected:
  // The old iteration count and defaults are read before anything is replaced, because TearDown
  // puts them back. The new defaults must be in place before the manager is built, so that its
  // level passwords are the three known ones, and the features are registered last because they
  // need the manager.
  void SetUp() override {
    FOldIterations = PasswordHashIterations();
    FOldDefaults = GetAccessLevelDefaults();
    SetPasswordHashIterations(16);
    SetAccessLevelDefaults({MakePasswordHash("2222"), MakePasswordHash("3333"), MakePasswordHash("44444444")});
    FManager.emplace();
    RegisterAccessLevelFeatures(&*FManager);
  }
  // GoogleTest also runs this after a failed ASSERT in the test body, so the process-wide hash
  // cost and defaults don't leak into later tests.
  void TearDown() override {
    SetAccessLevelDefaults(FOldDefaults);
    SetPasswordHashIterations(FOldIterations);
  }

  // Valid only after SetUp has filled the optional.
  TAccessLevelManager& M() { return *FManager; }

  // The "access_levels" element of a memento written by hand (older files).
  static IMementoPtr LegacyElement(int Version, const QString& Master, const QString& L2, const QString& L3,
                                   const std::vector<std::pair<QString, QString>>& Features = {}) {
    // The passwords are stored exactly as given, so the caller scrambles them for version 3 and
    // passes plain text for version 2. Feature data is text rather than a number, which lets a
    // test write an empty or malformed value. The child is returned, not the root, because
    // LoadFromMemento expects the "access_levels" element itself.
    IMementoPtr root = CreateXMLMemento("program_settings");
    IMementoPtr element = root->CreateChild("access_levels");
    element->PutInteger("version", Version);
    IMementoPtr general = element->CreateChild("general");
    general->PutString("master_password", Master);
    general->PutString("l2_password", L2);
    general->PutString("l3_password", L3);
    for (const auto& [id, data] : Features) {
      IMementoPtr feature = general->CreateChild("feature");
      feature->PutString("id", id);
      feature->PutString("data", data);
    }
    return element;
  }

  // Optional because fixture members are constructed before SetUp runs, and the manager has to
  // wait for the test defaults.
  std::optional<TAccessLevelManager> FManager;
  TRecordingMessageHost FBoxes;
  int FOldIterations = 0;
  TAccessLevelDefaults FOldDefaults;
};

}  // namespace

// Feature 1 keeps its registered level while features 2 to 5 are given one level each, so each
// column of the table stands for one required level. GetInfo takes a position, 0 to 10 for 11
// features, while GetInfoFromID takes the feature's id.
TEST_F(AccessLevelTest, RuleTable) {
  ASSERT_EQ(M().Count(), 11);
  EXPECT_EQ(M().GetInfo(10)->Description, "Delete a Work Order");
  EXPECT_EQ(M().GetInfo(11), nullptr);
  M().GetInfoFromID(2)->Level = alvl_Technical;
  M().GetInfoFromID(3)->Level = alvl_Installer;
  M().GetInfoFromID(4)->Level = alvl_VEKStaff;
  // 7 lies outside the named levels. The F5 column expects such a feature to stay closed even to
  // staff.
  M().GetInfoFromID(5)->Level = static_cast<TAccessLevel>(7);

  struct TRow {
    bool Master;
    const char* Entered;  // the password entered to change the level
    TAccessLevel Level;
    bool F1, F2, F3, F4, F5;  // features at EndUser, Technical, Installer, staff, out of range
  };
  // The rows run on one manager, so each starts from the level the row before left. The fourth row
  // follows a staff login and shows that an empty entry drops back to EndUser; the last row shows
  // the same for a wrong password. Without a master password features 2 and 3 are open to
  // everybody, but the staff feature still needs the staff password.
  const TRow rows[] = {
      {false, "", alvl_EndUser, true, true, true, false, false},
      {false, "2222", alvl_EndUser, true, true, true, false, false},  // levels 2, 3 need a master password
      {false, "44444444", alvl_VEKStaff, true, true, true, true, false},
      {true, "", alvl_EndUser, true, false, false, false, false},
      {true, "2222", alvl_Technical, true, true, false, false, false},
      {true, "3333", alvl_Installer, true, true, true, false, false},
      {true, "44444444", alvl_VEKStaff, true, true, true, true, false},
      {true, "wrong", alvl_EndUser, true, false, false, false, false},
  };
  for (const TRow& row : rows) {
    // The master password is set before the level is entered, since levels 2 and 3 can be reached
    // only while one exists.
    M().ChangeMasterPassowrd(row.Master ? "Secret" : "");
    M().ChangeAccessLevel(row.Entered);
    EXPECT_EQ(M().Level(), row.Level) << row.Master << " " << row.Entered;
    const bool expected[] = {row.F1, row.F2, row.F3, row.F4, row.F5};
    for (int id = 1; id <= 5; ++id)
      EXPECT_EQ(M().IsFeatureEnabled(id), expected[id - 1]) << row.Master << " " << row.Entered << " #" << id;
  }
  // An id that was never registered counts as disabled.
  EXPECT_FALSE(M().IsFeatureEnabled(99));
  // Neither a wrong entry nor setting the same master password again brings up an error box.
  EXPECT_TRUE(FBoxes.Errors.empty());
}

TEST_F(AccessLevelTest, PasswordChangesIgnoreCaseAndRefuseDuplicates) {
  M().ChangeMasterPassowrd("Master1");
  // The surrounding spaces are dropped and case is ignored, so "abc9" opens level 2 below.
  M().ChangeL2Password("  AbC9 ");
  M().ChangeAccessLevel("abc9");
  EXPECT_EQ(M().Level(), alvl_Technical);
  EXPECT_TRUE(M().IsMasterPassword("MASTER1"));

  struct TCase {
    void (TAccessLevelManager::*Change)(const QString&);
    const char* Value;
    const char* Content;  // nullptr: accepted
  };
  // Order matters, as the cases share one manager. The two "3333" cases rely on level 3 still
  // having its factory password, so they must come before the case that changes it to "xyz".
  const TCase cases[] = {
      {&TAccessLevelManager::ChangeL3Password, "ABC9", "Entered an already used password !"},  // L2 in other case
      {&TAccessLevelManager::ChangeL3Password, "master1", "Entered an already used password !"},
      {&TAccessLevelManager::ChangeL2Password, "   ", "Entered an empty password !"},
      {&TAccessLevelManager::ChangeL2Password, "44444444", "Entered an already used password !"},
      {&TAccessLevelManager::ChangeL2Password, "3333", "Entered an already used password !"},
      {&TAccessLevelManager::ChangeMasterPassowrd, "3333", "Entered an already used password !"},
      {&TAccessLevelManager::ChangeL3Password, "xyz", nullptr},
      {&TAccessLevelManager::ChangeL2Password, "AbC9", nullptr},  // its own password again
  };
  for (const TCase& c : cases) {
    // Emptied for each case, so that the count below covers this change alone.
    FBoxes.Clear();
    (M().*c.Change)(c.Value);
    if (c.Content == nullptr) {
      EXPECT_TRUE(FBoxes.Errors.empty()) << c.Value;
      continue;
    }
    ASSERT_EQ(FBoxes.Errors.size(), 1u) << c.Value;
    EXPECT_EQ(FBoxes.Errors[0].Title, "Invalid Password");
    EXPECT_EQ(FBoxes.Errors[0].Content, QLatin1String(c.Content)) << c.Value;
  }
  // The last case was accepted, so the box read next can only come from the refused master
  // password change.
  EXPECT_EQ(FBoxes.Errors.size(), 0u);
  M().ChangeMasterPassowrd("xyz");
  EXPECT_EQ(FBoxes.Errors.back().ExpandedText,
            "A valid password must be a not an already used password for other access levels !");
  M().ChangeAccessLevel("XYZ");
  EXPECT_EQ(M().Level(), alvl_Installer);
  EXPECT_TRUE(M().IsLevelPassword(alvl_Technical, "abc9"));

  // An empty text removes the master password: every feature below staff level is open again.
  M().ChangeMasterPassowrd("");
  EXPECT_FALSE(M().HasMasterPassword());
  // With no master password set, empty input must not pass as a match.
  EXPECT_FALSE(M().IsMasterPassword(""));
}

TEST_F(AccessLevelTest, SavedSettingsHoldNoPasswordInClearText) {
  M().ChangeMasterPassowrd("Master-7");
  M().ChangeL2Password("t3ch");
  M().GetInfoFromID(6)->Level = alvl_Installer;
  IMementoPtr root = CreateXMLMemento("program_settings");
  ASSERT_TRUE(M().SaveToMemento(root));
  QString xml;
  ASSERT_TRUE(std::dynamic_pointer_cast<IPersistable>(root)->SaveToString(xml, 1));
  // Both the typed and the upper-case spelling are searched for, since matching ignores case. The
  // last two were never changed in this test, so factory passwords must stay out of the file too.
  // The scrambled forms are checked as well because DecodeText can turn them back into the
  // password.
  for (const char* secret : {"Master-7", "MASTER-7", "t3ch", "T3CH", "3333", "44444444"}) {
    EXPECT_FALSE(xml.contains(secret)) << secret;
    EXPECT_FALSE(xml.contains(EncodeText(secret, AccessLevelMementoKey))) << secret;
  }
  EXPECT_TRUE(xml.contains("version=\"4\""));

  TAccessLevelManager loaded;
  // The features are registered before loading, so that the saved level of feature 6 has an entry
  // to go to.
  RegisterAccessLevelFeatures(&loaded);
  ASSERT_TRUE(loaded.LoadFromMemento(root->GetChild("access_levels")));
  EXPECT_TRUE(loaded.IsMasterPassword("master-7"));
  EXPECT_EQ(loaded.GetInfoFromID(6)->Level, alvl_Installer);
  loaded.ChangeAccessLevel("T3CH");
  EXPECT_EQ(loaded.Level(), alvl_Technical);
  loaded.ChangeAccessLevel("3333");
  EXPECT_EQ(loaded.Level(), alvl_Installer);
  loaded.ChangeAccessLevel("44444444");
  EXPECT_EQ(loaded.Level(), alvl_VEKStaff);
}

TEST_F(AccessLevelTest, OlderSettingsFiles) {
  const auto enc = [](const char* t) { return EncodeText(t, AccessLevelMementoKey); };
  struct TCase {
    const char* Name;
    IMementoPtr Element;
    bool Loads;
  };
  // Version 2 holds plain passwords, version 3 scrambled ones and version 4 hashes. An empty
  // master password is valid and means none, while an empty level password fails the load. In the
  // first case the unknown feature 99 is passed over and the out-of-range level 7 is accepted.
  const TCase cases[] = {
      {"version 3", LegacyElement(3, enc("boss"), enc("tech"), enc("inst"), {{"2", "1"}, {"3", "7"}, {"99", "2"}}),
       true},
      {"version 2", LegacyElement(2, "", "tech", "inst"), true},
      {"version 3, same level passwords", LegacyElement(3, "", enc("same"), enc("same")), false},
      {"version 3, master equals a level", LegacyElement(3, enc("tech"), enc("tech"), enc("inst")), false},
      {"staff code as a level password", LegacyElement(2, "", "44444444", "inst"), false},
      {"empty level password", LegacyElement(2, "", "", "inst"), false},
      {"version 5", LegacyElement(5, "", "tech", "inst"), false},
      {"feature without data", LegacyElement(2, "", "tech", "inst", {{"2", ""}}), false},
      {"feature data not a number", LegacyElement(2, "", "tech", "inst", {{"2", "x"}}), false},
      {"version 4 without hashes", LegacyElement(4, "", "tech", "inst"), false},
  };
  for (const TCase& c : cases) {
    TAccessLevelManager manager;
    RegisterAccessLevelFeatures(&manager);
    // Gives the manager something to lose: without it, the check for a missing master password
    // would pass on a fresh manager even if a failed load reset nothing.
    manager.ChangeMasterPassowrd("left over");
    EXPECT_EQ(manager.LoadFromMemento(c.Element), c.Loads) << c.Name;
    if (!c.Loads) {
      // Factory state: no master password, factory level passwords, every feature open.
      EXPECT_FALSE(manager.HasMasterPassword()) << c.Name;
      EXPECT_TRUE(manager.IsLevelPassword(alvl_Technical, "2222")) << c.Name;
      EXPECT_TRUE(manager.IsFeatureEnabled(2)) << c.Name;
    }
  }
  TAccessLevelManager manager;
  RegisterAccessLevelFeatures(&manager);
  ASSERT_TRUE(manager.LoadFromMemento(cases[0].Element));
  EXPECT_TRUE(manager.IsMasterPassword("boss"));
  EXPECT_EQ(manager.GetInfoFromID(2)->Level, alvl_Technical);
  EXPECT_FALSE(manager.IsFeatureEnabled(3));  // data 7: no level reaches it
  // Even staff level does not open the feature stored with 7.
  manager.ChangeAccessLevel("44444444");
  EXPECT_FALSE(manager.IsFeatureEnabled(3));
  manager.ChangeAccessLevel("TECH");
  EXPECT_EQ(manager.Level(), alvl_Technical);
  EXPECT_FALSE(manager.LoadFromMemento(nullptr));
  EXPECT_FALSE(manager.LoadFromMemento(CreateXMLMemento("other")));
}

// Runs without the fixture, so it saves and restores the defaults itself. A new manager is built
// after each change of the defaults.
TEST(AccessLevelDefaults, FactoryValuesAndInstallationFile) {
  const TAccessLevelDefaults old = GetAccessLevelDefaults();
  SetAccessLevelDefaults(TAccessLevelDefaults::BuiltIn());
  {
    TAccessLevelManager manager;
    EXPECT_TRUE(manager.IsLevelPassword(alvl_Technical, "3917"));
    EXPECT_TRUE(manager.IsLevelPassword(alvl_Installer, "7148"));
    EXPECT_TRUE(manager.IsLevelPassword(alvl_VEKStaff, "91735528"));
  }
  QTemporaryDir dir;
  const QString file = dir.filePath("velmoracnc-installation.ini");
  // One valid and one malformed entry show that each is judged by itself. The low count of 16 is
  // passed explicitly because no SetUp has reduced the hash cost here.
  ASSERT_TRUE(WriteBytes(file, QStringLiteral("[access_levels]\nl2_factory_password=%1\n"
                                              "l3_factory_password=not a hash\n")
                                   .arg(MakePasswordHash("5150", 16))
                                   .toUtf8()));
  SetAccessLevelDefaults(TAccessLevelDefaults::FromInstallationFile(file));
  {
    TAccessLevelManager manager;
    EXPECT_TRUE(manager.IsLevelPassword(alvl_Technical, "5150"));
    EXPECT_FALSE(manager.IsLevelPassword(alvl_Technical, "3917"));
    EXPECT_TRUE(manager.IsLevelPassword(alvl_Installer, "7148"));  // a malformed entry keeps the factory value
  }
  SetAccessLevelDefaults(old);
}

TEST(TextScrambler, EncodeDecode) {
  for (const char* text : {"3917", "Contraseña", "a"}) {
    const QString encoded = EncodeText(QString::fromUtf8(text), 0x1234);
    // Two digits for each UTF-8 byte, not for each character: "Contraseña" has 10 characters but
    // 11 bytes, which gives 22 digits.
    EXPECT_EQ(encoded.size(), QString::fromUtf8(text).toUtf8().size() * 2);
    EXPECT_EQ(DecodeText(encoded, 0x1234), QString::fromUtf8(text));
    EXPECT_EQ(DecodeText(encoded.toLower(), 0x1234), QString::fromUtf8(text));
    EXPECT_EQ(DecodeText(encoded + "F", 0x1234), QString::fromUtf8(text));  // a last single digit is ignored
  }
  EXPECT_EQ(EncodeText("", 7), "");
  // G is not a hexadecimal digit, and the result is an empty text rather than a partly decoded
  // one.
  EXPECT_EQ(DecodeText("4G", 7), "");
  EXPECT_NE(EncodeText("3917", 1), EncodeText("3917", 2));
}

TEST(PasswordHash, Records) {
  const QString record = MakePasswordHash("3917", 32);
  // The record carries its own iteration count, here 32.
  EXPECT_TRUE(record.startsWith("pbkdf2-sha256$32$"));
  EXPECT_TRUE(VerifyPasswordHash(record, "3917"));
  EXPECT_FALSE(VerifyPasswordHash(record, "3918"));
  // Because two records of one password differ, they can't be compared as text; VerifyPasswordHash
  // has to do it.
  EXPECT_NE(MakePasswordHash("3917", 32), record);  // fresh salt
  EXPECT_FALSE(IsPasswordHashRecord("3917"));
  // Has the outline of a record, but an iteration count of zero is refused.
  EXPECT_FALSE(IsPasswordHashRecord("pbkdf2-sha256$0$AAAA$AAAA"));
  // An empty record matches nothing, not even an empty password.
  EXPECT_FALSE(VerifyPasswordHash("", ""));
}
