// Firmware update packages: reading, checking and ordering the packages of a folder. Packages are built with the
// system's zip program and its traditional password protection.
#include <gtest/gtest.h>

#include "ConnectTestSupport.h"
#include "vxFirmwareManager.h"
#include "vxZipFileSystem.h"

using namespace conntest;

namespace {

// Builds small update packages in a temporary directory, lets a firmware manager read the folder
// and checks which ones it lists and in what order. Tests put their packages in subfolders of
// their own, so a count refers just to what was built there. UpdateList has to run before Count
// and GetInfos mean anything; extraction then goes back to the archive with the password the
// manager holds at that moment.
class FirmwarePackagesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
  QString Folder(const QString& Name) const { return Dir.filePath(Name); }
  // Uses the password that applies when no installation file is named. The test of a site password
  // calls Package.Build directly to choose another one.
  bool Build(const TestPackage& Package, const QString& Folder, const QString& Name) {
    return Package.Build(Folder, Name, FirmwarePackagePassword());
  }

  QTemporaryDir Dir;
};

TEST_F(FirmwarePackagesTest, PackageIsReadCompletely) {
  TestPackage package;
  package.WithEtherCAT = true;
  package.HardwareIds = {"21", "2a"};
  ASSERT_TRUE(Build(package, Folder("one"), "pkg.zip"));
  TFirmwareManager manager;
  manager.UpdateList(Folder("one"));
  // Must be an ASSERT: with an empty list GetInfos(0) would return null and the lines below would
  // dereference it.
  ASSERT_EQ(manager.Count(), 1);
  PFirmwareInfo p = manager.GetInfos(0);
  EXPECT_EQ(p->FileName, QDir(Folder("one")).absoluteFilePath("pkg.zip"));
  EXPECT_EQ(p->InterfaceLevel, 14);
  EXPECT_EQ(p->Version, 4);
  EXPECT_EQ(p->Release, 13);
  EXPECT_EQ(p->Beta, 0);
  EXPECT_EQ(p->CPUID, 0x55);
  EXPECT_EQ(p->ProjectID, "VelmoraCNC-1");
  EXPECT_EQ(p->ProductName, "Emulated board firmware");
  EXPECT_TRUE(p->Changelog.startsWith("{\\rtf1"));
  ASSERT_EQ(p->HardwareInfos.size(), 2u);
  // The identifiers are hexadecimal text in the package, so "2a" becomes 0x2A, and they keep the
  // order in which the package names them.
  EXPECT_EQ(p->HardwareInfos[1].ID, 0x2A);
  EXPECT_EQ(p->HardwareInfos[0].UpdatePLD, "logic.pld");
  EXPECT_EQ(p->HardwareInfos[0].UpdateENI, "bus.eni");
  // With one package only index 0 is valid; an index past the end or below zero gives null.
  EXPECT_EQ(manager.GetInfos(1), nullptr);
  EXPECT_EQ(manager.GetInfos(-1), nullptr);

  QByteArray image;
  ASSERT_TRUE(manager.ExtractPackageFile(*p, "kyronos.frw", image));
  EXPECT_TRUE(image.startsWith("BEMUOS01"));
  EXPECT_FALSE(manager.ExtractPackageFile(*p, "missing.bin", image));
  // Another password opens nothing.
  manager.SetPackagePassword("another password");
  // The package is still in the list and p still describes it, so the failure shows that the
  // password is applied at each extraction and not only when the folder is read.
  EXPECT_FALSE(manager.ExtractPackageFile(*p, "kyronos.frw", image));
}

// Packages that must not be listed, each next to nothing else in its folder.
TEST_F(FirmwarePackagesTest, UnusablePackagesAreLeftOut) {
  struct Case {
    const char* Name;
    // Changes a package that would otherwise be accepted, so that a count of zero can be put down
    // to this one change.
    std::function<void(TestPackage&)> Change;
  };
  // The last two cases need strict number parsing: a reader that stops at the first bad character
  // would take "2G" as 2 and "3x" as 3, and would list both packages.
  const std::vector<Case> cases{
      {"another password", [](TestPackage& s) { s.Password = "Xq7mPz!xN2kd#Rw5"; }},
      {"no password", [](TestPackage& s) { s.Encrypt = false; }},
      {"update.xml version 2", [](TestPackage& s) { s.RootVersion = "2"; }},
      {"no info element", [](TestPackage& s) { s.WithInfo = false; }},
      {"no hardware element", [](TestPackage& s) { s.HardwareIds.clear(); }},
      {"missing PLD entry", [](TestPackage& s) { s.WithPld = false; }},
      {"board type 48", [](TestPackage& s) { s.CpuId = "48"; }},
      {"board type 5A", [](TestPackage& s) { s.CpuId = "5A"; }},
      {"other application", [](TestPackage& s) { s.ProjectId = "VelmoraCNC-A"; }},
      {"interface level 13", [](TestPackage& s) { s.InterfaceLevel = "13"; }},
      {"hardware id not hexadecimal", [](TestPackage& s) { s.HardwareIds = {"2G"}; }},
      {"format version not a number", [](TestPackage& s) { s.RootVersion = "3x"; }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TestPackage package;
    c.Change(package);
    // The counter gives every case its own folder, bad0 to bad11, so a package from an earlier
    // case cannot affect the count.
    const QString folder = Folder(QStringLiteral("bad%1").arg(n++));
    ASSERT_TRUE(Build(package, folder, "pkg.zip"));
    TFirmwareManager manager;
    manager.UpdateList(folder);
    EXPECT_EQ(manager.Count(), 0);
  }
  // Not an archive at all, and a folder that does not exist.
  QDir().mkpath(Folder("text"));
  // The name ends in .zip like that of a real package, so only the content gives it away.
  QFile junk(Folder("text/junk.zip"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("this is no zip archive");
  junk.close();
  TFirmwareManager manager;
  manager.UpdateList(Folder("text"));
  EXPECT_EQ(manager.Count(), 0);
  manager.UpdateList(Folder("does-not-exist"));
  EXPECT_EQ(manager.Count(), 0);
  EXPECT_FALSE(TZipFileSystem::IsZFSFile(Folder("text/junk.zip")));
}

TEST_F(FirmwarePackagesTest, AcceptedVariants) {
  TestPackage board52;
  board52.CpuId = "52";  // no EtherCAT files: empty update_ebk and update_eni
  ASSERT_TRUE(Build(board52, Folder("ok"), "a.zip"));
  TestPackage lower;
  lower.CpuId = "55";
  // Covers lower-case digits and the highest two-digit identifier, ff or 255.
  lower.HardwareIds = {"ff"};
  ASSERT_TRUE(Build(lower, Folder("ok"), "b.zip"));
  TFirmwareManager manager;
  manager.UpdateList(Folder("ok"));
  EXPECT_EQ(manager.Count(), 2);
}

// The package password is an installation setting: the installation file may name another one, and without it the
// packages open with the password they are made with.
TEST_F(FirmwarePackagesTest, PackagePasswordComesFromTheInstallation) {
  // An empty file name, a file that does not exist and, further down, a file without the firmware
  // entry all lead to the same default.
  EXPECT_EQ(FirmwarePackagePassword(QString()), "Tq7mPz!xN2kd#Rw5");
  EXPECT_EQ(FirmwarePackagePassword(Folder("missing.ini")), "Tq7mPz!xN2kd#Rw5");
  // Returns the full path for direct use as an argument. The file is closed when f goes out of
  // scope, so the text is on disk before anything reads it.
  auto write = [&](const QString& name, const QByteArray& text) {
    QFile f(Folder(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    return Folder(name);
  };
  EXPECT_EQ(FirmwarePackagePassword(write("other.ini", "[access]\nlevel4=1\n")), "Tq7mPz!xN2kd#Rw5");
  const QString site = write("site.ini", "[firmware]\npackage_password=Site-Secret-42\n");
  EXPECT_EQ(FirmwarePackagePassword(site), "Site-Secret-42");

  // A manager given that password lists only the packages made with it.
  TestPackage package;
  ASSERT_TRUE(package.Build(Folder("site"), "site.zip", "Site-Secret-42"));
  // A good package under the default password in the same folder. It must drop out of the list
  // now, which shows that the site password replaces the default instead of being tried along with
  // it.
  ASSERT_TRUE(Build(package, Folder("site"), "default.zip"));
  TFirmwareManager manager;
  manager.SetPackagePassword(FirmwarePackagePassword(site));
  manager.UpdateList(Folder("site"));
  ASSERT_EQ(manager.Count(), 1);
  EXPECT_TRUE(manager.GetInfos(0)->FileName.endsWith("site.zip"));
}

TEST_F(FirmwarePackagesTest, ListOrderAndLatestRelease) {
  struct Pkg {
    const char* File;
    int Release;
    int Beta;
    const char* Product;
    int Version;
  };
  // Release 9 occurs four times, with product names that differ in case and with different beta
  // numbers, to exercise the secondary sort keys. h.zip is the only package of version 5.
  const std::vector<Pkg> pkgs{
      {"a.zip", 7, 0, "Mill", 4},  {"b.zip", 9, 0, "mill", 4},  {"c.zip", 9, 2, "Lathe", 4},
      {"d.zip", 9, 1, "lathe", 4}, {"e.zip", 9, 0, "Lathe", 4}, {"f.zip", 12, 1, "Mill", 4},
      {"g.zip", 10, 0, "Mill", 4}, {"h.zip", 11, 0, "Mill", 5},
  };
  for (const Pkg& p : pkgs) {
    TestPackage package;
    package.Release = p.Release;
    package.Beta = p.Beta;
    package.ProductName = p.Product;
    package.Version = p.Version;
    ASSERT_TRUE(Build(package, Folder("list"), p.File));
  }
  TFirmwareManager manager;
  manager.UpdateList(Folder("list"));
  ASSERT_EQ(manager.Count(), int(pkgs.size()));
  QStringList order;
  for (int i = 0; i < manager.Count(); ++i) {
    PFirmwareInfo p = manager.GetInfos(i);
    order << QStringLiteral("%1/%2/%3").arg(p->Release).arg(p->ProductName).arg(p->Beta);
  }
  // Sorted by release, highest first, then by product name without regard to case, then by beta
  // number, lowest first. Within release 9 this gives Lathe 0, lathe 1, Lathe 2 and then mill 0.
  // The version does not group the list: 11 of version 5 stands between 12 and 10 of version 4.
  EXPECT_EQ(order, QStringList({"12/Mill/1", "11/Mill/0", "10/Mill/0", "9/Lathe/0", "9/lathe/1", "9/Lathe/2",
                                "9/mill/0", "7/Mill/0"}));
  // Betas do not count; another version neither.
  EXPECT_EQ(TFirmwareManager::GetLatestFirmware(Folder("list"), 0x55, 4), 10);
  // For version 4, release 12 is passed over as a beta and 11 as version 5, which leaves 10. For
  // version 5 only h.zip counts, so the answer is 11.
  EXPECT_EQ(TFirmwareManager::GetLatestFirmware(Folder("list"), 0x55, 5), 11);
  // Zero means that no package fits. These packages keep the default board type 0x55, so type 0x52
  // finds none, and a folder that does not exist gives zero as well.
  EXPECT_EQ(TFirmwareManager::GetLatestFirmware(Folder("list"), 0x52, 4), 0);
  EXPECT_EQ(TFirmwareManager::GetLatestFirmware(Folder("nothing"), 0x55, 4), 0);
}

}  // namespace
