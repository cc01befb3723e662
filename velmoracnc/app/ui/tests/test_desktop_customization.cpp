// The machine builder's pictures and the embedded fonts: customisation files are taken only at their exact size (the
// banner 327 x 44, a toolbar picture 32 x 32), an action already showing a replaced picture takes the new one, and the
// fonts the editors ask for by name resolve to the embedded families, also with one font resource missing, and are all
// removed again.
#include "DesktopTestSupport.h"
#include "vxCustomizationImages.h"
#include "vxEmbeddedFonts.h"
#include "vxGCodeEditor.h"
#include "vxPictureList.h"

#include <Qsci/qscilexer.h>

#include <QAction>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>

#include <algorithm>
#include <set>

using namespace apptest;

namespace {

// These tests write pictures into the machine's customize folder and look at what the window then
// shows. StartMachine comes first because the folder's path is asked of the machine, and the files
// are written before CreateView.
class DesktopCustomization : public DesktopFixture {
 protected:
  // Fills the picture with one colour, so a single pixel is enough to recognise it later. A failed
  // assertion leaves only this helper, not the test that called it.
  void SavePicture(const QString& Name, QSize Size, QColor Colour) {
    QImage image(Size, QImage::Format_ARGB32);
    image.fill(Colour);
    QDir().mkpath(M().MachineCustomizePath());
    ASSERT_TRUE(image.save(M().MachineCustomizePath() + Name, "PNG"));
  }
  QImage Banner() { return View->findChild<QLabel*>(QStringLiteral("BannerImage"))->pixmap().toImage(); }
  void CheckSizes(QSize BannerSize, QSize HomingSize, bool Taken);
};

// PNG is lossless, so this colour can be compared exactly after saving and loading.
const QColor kCustom(12, 200, 34);

}  // namespace

// Fixture of a customize folder with a banner and the homing pictures of the given sizes.
void DesktopCustomization::CheckSizes(QSize BannerSize, QSize HomingSize, bool Taken) {
  StartMachine();
  SavePicture("banner.png", BannerSize, kCustom);
  SavePicture("homing_enabled.png", HomingSize, kCustom);
  // The homing button shows its disabled picture: a replacement of it reaches the action at once.
  SavePicture("homing_disabled.png", HomingSize, kCustom);
  // Taken before the window exists, as the reference for the case in which the files are ignored.
  const QImage builtIn = ImagesRepository()->ToolBarImageList().Image(24);
  CreateView(false);
  EXPECT_EQ(Banner().size(), Taken ? QSize(327, 44) : CustomizedRepository()->ImagesCollection().Image(0).size());
  // Comparing the match with Taken checks both directions: the colour must appear at the right
  // size and be absent at a wrong one.
  EXPECT_EQ(Banner().pixelColor(5, 5) == kCustom, Taken);
  const QImage homing = ImagesRepository()->ToolBarImageList().Image(24);
  EXPECT_EQ(homing.pixelColor(16, 16) == kCustom, Taken);
  if (!Taken) {
    // The whole picture is compared, so an ignored file must not have altered a single pixel.
    EXPECT_EQ(homing, builtIn);
  }
  QAction* action = View->Action(QStringLiteral("CNCTHomingAction"));
  EXPECT_EQ(action->icon().pixmap(32, 32).toImage().pixelColor(16, 16) == kCustom, Taken);
}

// The banner is one pixel too wide and the toolbar picture has exactly twice the side: neither may
// be cropped or scaled to fit.
TEST_F(DesktopCustomization, PicturesOfAnotherSizeAreIgnored) { CheckSizes({328, 44}, {64, 64}, false); }

TEST_F(DesktopCustomization, PicturesOfTheExactSizeReplaceTheBuiltInOnes) { CheckSizes({327, 44}, {32, 32}, true); }

TEST_F(DesktopCustomization, AnUnreadableFileAndTheHiddenBannerAreSilent) {
  StartMachine({QStringLiteral("/hide_banner_view")});
  QDir().mkpath(M().MachineCustomizePath());
  QFile bad(M().MachineCustomizePath() + "state_error.png");
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("not a picture");
  bad.close();
  // This banner has the accepted size, so its label is hidden because of the switch and not for
  // want of a picture.
  SavePicture("banner.png", {327, 44}, kCustom);
  const QImage builtIn = ImagesRepository()->ToolBarImageList().Image(3);
  CreateView(false);
  EXPECT_TRUE(View->findChild<QLabel*>(QStringLiteral("BannerImage"))->isHidden());
  EXPECT_EQ(ImagesRepository()->ToolBarImageList().Image(3), builtIn);
  EXPECT_TRUE(Boxes->Errors.isEmpty());
}

TEST(CustomizationImages, EveryToolBarEntryHasOneFileExceptTheUncustomisableOnes) {
  std::set<int32_t> indices;
  std::set<std::string> files;
  for (const TCustomToolBarImage& row : CustomToolBarImages()) {
    // The second member of insert's result is false for a value already present, so a repeated
    // index or file name fails.
    EXPECT_TRUE(indices.insert(row.Index).second) << row.Index;
    EXPECT_TRUE(files.insert(row.FileName).second) << row.FileName;
  }
  for (int32_t i = 0; i < 154; ++i) {
    // Nine indices, 93 and 122 to 129, must have no file; the other 145 of the 154 need one.
    const bool none = i == 93 || (i >= 122 && i <= 129);
    EXPECT_EQ(indices.count(i), none ? 0u : 1u) << i;
  }
  const auto indexOf = [](const char* Name) {
    for (const TCustomToolBarImage& row : CustomToolBarImages())
      if (std::string(row.FileName) == Name) return row.Index;
    return -1;
  };
  // Uniqueness alone would not notice two names swapped, so a few names are pinned to their index.
  EXPECT_EQ(indexOf("aux_5_disabled_off.png"), 138);
  EXPECT_EQ(indexOf("macro_8_E01.png"), 86);
  EXPECT_EQ(indexOf("external_program_1_E01.png"), 130);
  EXPECT_EQ(indexOf("custom_state_8_E02.png"), 121);
}

TEST(EmbeddedFonts, TheEditorsFontNamesResolveToEmbeddedFamilies) {
  RegisterEmbeddedFonts();
  const std::vector<QString> all = RegisteredEmbeddedFonts();
  EXPECT_EQ(all, (std::vector<QString>{"CASCADIA", "CONSOLAS", "INCONSOLATA", "HACK_REGULAR", "KLARTEXT"}));
  const struct {
    const char* Asked;
    const char* Embedded;
  } names[] = {{"Consolas", "Inconsolata"}, {"Cascadia Mono", "Hack"}, {"Klartext Mono", "Hack"}, {"Hack", "Hack"}};
  // QFontInfo gives the family really used, whereas QFont would only repeat the name asked for.
  for (const auto& n : names) EXPECT_EQ(QFontInfo(QFont(n.Asked)).family(), n.Embedded) << n.Asked;
  // Fonts and substitutions belong to the whole process and would otherwise reach later tests.
  UnregisterEmbeddedFonts();
  EXPECT_TRUE(RegisteredEmbeddedFonts().empty());
  EXPECT_TRUE(QFont::substitutes(QStringLiteral("Consolas")).isEmpty());
}

TEST(EmbeddedFonts, OneMissingResourceLeavesTheOthersRegisteredAndAllAreRemoved) {
  // A copy is changed, so the built-in table stays intact for other tests.
  std::vector<TEmbeddedFont> fonts(EmbeddedFonts().begin(), EmbeddedFonts().end());
  fonts[2].FontFile = ":/vxfonts/missing.otf";  // INCONSOLATA
  // The count before registration shows at the end whether a family was left behind.
  const int families = QFontDatabase::families().size();
  RegisterEmbeddedFonts(fonts);
  EXPECT_EQ(RegisteredEmbeddedFonts(), (std::vector<QString>{"CASCADIA", "CONSOLAS", "HACK_REGULAR", "KLARTEXT"}));
  EXPECT_EQ(QFontInfo(QFont("Cascadia Mono")).family(), "Hack");
  UnregisterEmbeddedFonts();
  EXPECT_TRUE(RegisteredEmbeddedFonts().empty());
  EXPECT_TRUE(QFont::substitutes(QStringLiteral("Cascadia Mono")).isEmpty());
  EXPECT_EQ(QFontDatabase::families().size(), families);
}

TEST_F(DesktopCustomization, TheProgramEditorsFontIsAnEmbeddedFamily) {
  RegisterEmbeddedFonts();
  StartMachine();
  CreateView(false);
  // Resolved while the fonts are still registered; after their removal the same font could resolve
  // to another family.
  const QString family = QFontInfo(View->GCodeEditor()->lexer()->defaultFont()).family();
  UnregisterEmbeddedFonts();
  EXPECT_EQ(family, "Inconsolata");
}
