// On a real display server: the origin arrows rendered into their sprite, the OpenGL report of the viewer's context,
// and the virtual machine editor's window kept on the screen.
#include "vxCNCLogManager.h"
#include "vxGLOriginArrows.h"
#include "vxGLSceneFrameView.h"
#include "vxOpenGLInfoView.h"
#include "vxVMSetupView.h"
#include "vxXMLMemento.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// The scene frame's window, shown, with a context.
std::unique_ptr<TGLSceneFrameView> ShownFrameView() {
  auto view = std::make_unique<TGLSceneFrameView>(nullptr, TGLSceneFrameOptions());
  // The arrow placement numbers checked further down rest on this size: 755 is 800 - 45 and 555 is
  // 600 - 45.
  view->resize(800, 600);
  view->show();
  // Exposure comes first and then the context, since the callers need both. Null comes back when
  // either wait runs out, and their ASSERT_TRUE ends the test there instead of going on with a
  // half-ready window.
  if (!QTest::qWaitForWindowExposed(view.get()) || !QTest::qWaitFor([&] { return view->HasRenderingContext(); }))
    return nullptr;
  return view;
}

// Opened without the Text flag, so line ends stay as the log wrote them and the check for "\r\n"
// means something. A file that cannot be opened reads as an empty string, so the check that
// nothing was logged also holds when no log file exists.
QString ReadText(const QString& Path) {
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

TEST(GLOriginArrows, TheSpriteShowsTheThreeArrowsAndIsRenderedOnlyForANewDirection) {
  auto view = ShownFrameView();
  ASSERT_TRUE(view);
  TGLSceneFrame& f = view->Frame();
  TGLOriginArrows* arrows = f.OriginArrows();
  ASSERT_NE(arrows, nullptr);
  // The first picture is made by the running window, not by a call of the test, so the event loop
  // has to turn until the counter shows it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return arrows->PictureRenders() >= 1; }));

  // Placement by mode in the 800 x 600 viewer.
  f.SetOriginArrowsMode(gloa_BottomRight);
  // Called directly, so the position can be read at once without waiting for a frame to place the
  // sprite.
  arrows->PlaceSprite();
  EXPECT_EQ(arrows->HUDSprite()->Position(), glm::vec3(755, 555, 0));
  f.SetOriginArrowsMode(gloa_TopRight);
  f.SetOriginArrowsOffsetX(-100);
  arrows->PlaceSprite();
  // The offset adds to the mode's place: 800 - 45 - 100 = 655 across, and 45 from the top.
  EXPECT_EQ(arrows->HUDSprite()->Position(), glm::vec3(655, 45, 0));
  f.SetOriginArrowsMode(gloa_None);
  EXPECT_FALSE(arrows->Visible());
  // The arrows have to be visible again before the renders are counted below; hidden ones would
  // prove nothing about the counter.
  f.SetOriginArrowsMode(gloa_TopLeft);
  EXPECT_TRUE(arrows->Visible());

  // Frames drawn without a camera move render no new picture.
  const int renders = arrows->PictureRenders();
  // update() only asks for a paint, so each round waits 50 ms to let the event loop carry it out
  // before the next request.
  for (int i = 0; i < 2; ++i) {
    view->Viewer().update();
    QTest::qWait(50);
  }
  EXPECT_EQ(arrows->PictureRenders(), renders);
  f.Objects().Camera->MoveAroundTarget(10, 20);
  view->Viewer().update();
  // The counter has to stand at exactly one more: a single camera move is worth a single new
  // picture.
  ASSERT_TRUE(QTest::qWaitFor([&] { return arrows->PictureRenders() == renders + 1; }));

  // The picture: opaque red, green and blue pixels (the X, Y and Z arrows) on a transparent background.
  const TGLTextureImage& picture = *arrows->HUDSprite()->Material().Texture.Image;
  ASSERT_EQ(picture.Width(), TGLOriginArrows::PictureSize);
  int red = 0, green = 0, blue = 0;
  const std::vector<uint8_t>& px = picture.Pixels();
  // Four bytes a pixel in the order red, green, blue, alpha, hence the step of 4 and alpha at i +
  // 3.
  for (size_t i = 0; i < px.size(); i += 4) {
    // Pixels that are not nearly opaque are passed over, so soft arrow edges mixed with the
    // background do not blur the colour counts.
    if (px[i + 3] < 200) continue;
    const int r = px[i], g = px[i + 1], b = px[i + 2];
    red += r > 150 && g < 80 && b < 80;
    // Green is accepted from 80 on where red and blue need more than 150, so a darker green arrow
    // still counts.
    green += g > 80 && r < 60 && b < 60;
    blue += b > 150 && r < 80 && g < 80;
  }
  EXPECT_GT(red, 20);
  EXPECT_GT(green, 20);
  EXPECT_GT(blue, 20);
  EXPECT_EQ(px[3], 0);  // a corner stays transparent
  // Each arrow where the navigation camera sees the middle of its axis.
  const struct {
    glm::vec3 Axis;
    std::function<bool(int, int, int)> IsColour;
  } axes[] = {{{1, 0, 0}, [](int r, int g, int b) { return r > 150 && g < 80 && b < 80; }},
              {{0, 1, 0}, [](int r, int g, int b) { return g > 80 && r < 60 && b < 60; }},
              {{0, 0, 1}, [](int r, int g, int b) { return b > 150 && r < 80 && g < 80; }}};
  for (const auto& a : axes) {
    const glm::vec3 s = arrows->MemoryViewer().WorldToScreen(a.Axis * 0.3f);
    // The projection counts Y from the bottom and the picture's rows from the top: s.y = 0 lands
    // in the last row, PictureSize - 1.
    const int cx = int(s.x), cy = TGLOriginArrows::PictureSize - 1 - int(s.y);
    bool found = false;
    // A square of 5 x 5 pixels round the projected point is searched, which allows for rounding
    // and for a thin arrow.
    for (int y = cy - 2; y <= cy + 2 && !found; ++y)
      for (int x = cx - 2; x <= cx + 2 && !found; ++x) {
        // A point near the border would otherwise index outside the pixel array.
        if (x < 0 || y < 0 || x >= picture.Width() || y >= picture.Height()) continue;
        const size_t i = (size_t(y) * size_t(picture.Width()) + size_t(x)) * 4;
        found = px[i + 3] > 200 && a.IsColour(px[i], px[i + 1], px[i + 2]);
      }
    EXPECT_TRUE(found) << "axis " << a.Axis.x << a.Axis.y << a.Axis.z << " at " << cx << "," << cy;
  }
}

TEST(GLOpenGLReport, TheViewersContextIsReportedAndLoggedANDWithoutOneNothing) {
  auto view = ShownFrameView();
  ASSERT_TRUE(view);
  QTemporaryDir dir;
  const QString logFile = dir.filePath(QStringLiteral("cnc.log"));
  {
    // Declared before the report that is given its address, so it is destroyed after it. The block
    // ends before the file is read, which closes both.
    TCNCLogManager log(logFile);
    TOpenGLInfoView report;
    report.SetSceneViewer(&view->Viewer());
    report.SetLog(&log);
    report.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&report));
    // Ties the test to a display server whose OpenGL comes from Mesa; another vendor's driver
    // fails here.
    EXPECT_TRUE(report.Value(QStringLiteral("OpenGLVendorValue"))->text().contains(QStringLiteral("Mesa")));
    EXPECT_FALSE(report.Value(QStringLiteral("RendererValue"))->text().isEmpty());
    EXPECT_NE(report.Value(QStringLiteral("TextureSizeValue"))->text(), QStringLiteral("???"));
    EXPECT_GT(report.Extensions()->count(), 10);
    EXPECT_EQ(report.Pages()->currentIndex(), 0);
    QUrl opened;
    // Catches the address that the double click asks for, so it can be compared below.
    report.OnOpenUrl = [&](const QUrl& Url) { opened = Url; };
    const auto items = report.Extensions()->findItems(QStringLiteral("GL_ARB_multitexture"), Qt::MatchExactly);
    // A driver need not list this extension; the double click is then left untested rather than
    // failed.
    if (!items.isEmpty()) {
      // The double click handler takes no argument and works on the current item, so the item is
      // selected first.
      report.Extensions()->setCurrentItem(items.first());
      report.ExtensionsDblClick();
      EXPECT_TRUE(opened.toString().endsWith(QStringLiteral("registry/specs/ARB/multitexture.txt")));
    }
    report.close();
    log.Flush();
  }
  const QString text = ReadText(logFile);
  EXPECT_TRUE(text.contains(QStringLiteral("Begin OpenGL Info:")));
  // Matched letter for letter, padding included: a change to the report's labels has to be made
  // here too.
  EXPECT_TRUE(text.contains(QStringLiteral(" · Movelview Stack      : ")));
  EXPECT_TRUE(text.contains(QStringLiteral("End OpenGL info\r\n")));

  // Without a viewer: "???" everywhere, no extensions, nothing logged.
  const QString emptyLog = dir.filePath(QStringLiteral("empty.log"));
  {
    TCNCLogManager log(emptyLog);
    // SetSceneViewer is left out on purpose: this is the state under test.
    TOpenGLInfoView report;
    report.SetLog(&log);
    report.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&report));
    EXPECT_EQ(report.Value(QStringLiteral("OpenGLVendorValue"))->text(), QStringLiteral("???"));
    EXPECT_EQ(report.Extensions()->count(), 0);
    log.Flush();
  }
  EXPECT_FALSE(ReadText(emptyLog).contains(QStringLiteral("OpenGL")));
}

TEST(GLOpenGLReport, ExtensionStringsSplitAtEachBlankAndOnlyGLPrefixesHaveAPage) {
  // Two blanks in a row give an empty entry between them, while the blank at the end gives none:
  // four entries, not five.
  EXPECT_EQ(SplitOpenGLExtensions(QStringLiteral("GL_A GL_B  GL_C ")),
            (QStringList{QStringLiteral("GL_A"), QStringLiteral("GL_B"), QString(), QStringLiteral("GL_C")}));
  // A run of 300 characters without a blank is cut: the first entry holds 254 of them.
  EXPECT_EQ(SplitOpenGLExtensions(QString(300, QLatin1Char('x'))).first().size(), 254);
  EXPECT_EQ(OpenGLExtensionRegistryUrl(QStringLiteral("GL_ARB_multitexture")).path(),
            QStringLiteral("/registry/specs/ARB/multitexture.txt"));
  // The whole GLX_ prefix is dropped like GL_; the next word names the folder and the rest the
  // file.
  EXPECT_EQ(OpenGLExtensionRegistryUrl(QStringLiteral("GLX_EXT_texture_from_pixmap")).path(),
            QStringLiteral("/registry/specs/EXT/texture_from_pixmap.txt"));
  EXPECT_TRUE(OpenGLExtensionRegistryUrl(QStringLiteral("EGL_KHR_image")).isEmpty());
}

TEST(GLVMSetupView, APlacementWiderThanTheScreenComesBackAtLeftZeroAndScreenWidth) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  TVMSetupView view{TVMSetupContext()};
  const IMementoPtr root = CreateXMLMemento(QStringLiteral("desktop"));
  const IMementoPtr info = root->CreateChild(QStringLiteral("vm_info"))->CreateChild(QStringLiteral("window_info"));
  info->PutInteger(QStringLiteral("left"), 200);
  info->PutInteger(QStringLiteral("top"), 100);
  // Wider than the screen whatever its size: on one of 1920 pixels this asks for 3000, starting at
  // 200.
  info->PutInteger(QStringLiteral("width"), screen.width() + 1080);
  info->PutInteger(QStringLiteral("height"), 500);
  info->PutBoolean(QStringLiteral("visible"), true);
  view.LoadFromMemento(root);
  EXPECT_TRUE(view.isVisible());
  EXPECT_EQ(view.geometry().left(), 0);
  EXPECT_EQ(view.geometry().width(), screen.width());
  EXPECT_EQ(view.windowTitle(), QStringLiteral(" Virtual Machine Editor"));

  // A fresh memento, so the values read back can only come from SaveToMemento and not from what
  // was loaded above.
  const IMementoPtr saved = CreateXMLMemento(QStringLiteral("desktop"));
  view.SaveToMemento(saved);
  // Starts at a value that the check below would refuse, so a read that leaves it alone cannot
  // pass.
  int32_t width = 0;
  bool visible = false;
  const IMementoPtr back = saved->GetChild(QStringLiteral("vm_info"))->GetChild(QStringLiteral("window_info"));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->GetInteger(QStringLiteral("width"), width));
  EXPECT_EQ(width, screen.width());
  EXPECT_TRUE(back->GetBoolean(QStringLiteral("visible"), visible) && visible);
}
