// The about window on a machine: the built-in picture with the scrolling credits, a machine's own about.png (used only
// at 1..800 pixels each way) or about.lottie, the dark grey area of /hide_about_view, the version line, and closing by
// any key or click.
#include "ToolsMachine.h"
#include "vxAboutView.h"
#include "vxImageRepositories.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTest>

using namespace toolstest;

namespace {

class AboutWindow : public ToolsMachine {
 protected:
  QString Customize() {
    QDir().mkpath(M().MachineCustomizePath());
    return M().MachineCustomizePath();
  }
  TImageRepositoriesScope Repositories;
};

}  // namespace

TEST_F(AboutWindow, PictureCreditsAndVersionLine) {
  EXPECT_EQ(TAboutView::VersionText(), "Version 1.0.0 [64 Bit] - Interface Level 14");
  {
    TAboutView view(M());
    EXPECT_TRUE(view.HasDefaultAboutInfo());
    EXPECT_TRUE(view.CreditsShown());
    EXPECT_FALSE(view.AboutImage()->pixmap().isNull());
    EXPECT_TRUE(view.VersionLabel()->text().contains("Interface Level 14"));
  }
  // A picture of 801 x 600: not shown, no credits; 800 x 600: shown.
  for (const auto& [width, shown] : std::vector<std::pair<int, bool>>{{801, false}, {800, true}}) {
    QImage picture(width, 600, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QDir(Customize()).filePath("about.png")));
    TAboutView view(M());
    EXPECT_FALSE(view.HasDefaultAboutInfo());
    EXPECT_FALSE(view.CreditsShown());
    EXPECT_EQ(!view.AboutImage()->pixmap().isNull(), shown) << width;
    if (shown) {
      EXPECT_EQ(view.size(), QSize(800, 600 + 64));
    }
  }
  // Any key closes it.
  TAboutView view(M());
  view.show();
  QTest::keyClick(&view, Qt::Key_A);
  EXPECT_FALSE(view.isVisible());
  EXPECT_EQ(view.result(), QDialog::Rejected);
}
