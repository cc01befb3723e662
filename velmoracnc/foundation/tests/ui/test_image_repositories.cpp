// The picture repositories hold every collection the controls ask for, by the names, order, counts and sizes they
// use; the jog pad masks carry their button numbers exactly where the pad texts stand; disabled pictures are grey.
#include <gtest/gtest.h>

#include "FoundationUiTestApp.h"
#include "vxImageRepositories.h"

#include <QColor>
#include <QStringList>

#include <set>

namespace {

// The position of a name in this list is the index of its picture: "connection-state-01" is 0,
// "cnc-start" is 8 and "alarms" is 37. The list is compared as a whole with the first 213 keys of
// SVGImages(), so inserting, removing or swapping a name moves every later index and breaks the
// match. A new name goes in at the same place here and in the collection, and the totals 213 and
// 219 used by the tests change with it. In the "tools" names the doubled backslash is one
// backslash character in the key.
const QStringList kSVGImageNames = {"connection-state-01",
                                    "connection-state-02",
                                    "connection-state-03",
                                    "connection-state-04",
                                    "camera",
                                    "cnc-pause",
                                    "cnc-continue",
                                    "cnc-resume",
                                    "cnc-start",
                                    "cnc-stop",
                                    "folder",
                                    "gcode-analysis",
                                    "gcode-folder",
                                    "log",
                                    "machine-homing",
                                    "machine-zero",
                                    "macro-folder",
                                    "menu",
                                    "network",
                                    "ok",
                                    "probing",
                                    "save-file",
                                    "save-file-as",
                                    "settings-b",
                                    "settings-m",
                                    "settings-p",
                                    "work",
                                    "work-3d",
                                    "work-part-zero",
                                    "world",
                                    "data-cancel",
                                    "data-save",
                                    "data-export",
                                    "data-import",
                                    "sort",
                                    "macro",
                                    "back",
                                    "alarms",
                                    "warnings",
                                    "machine",
                                    "alarms-warnings",
                                    "work-simulate",
                                    "tool-management",
                                    "ethercat",
                                    "monitor-b",
                                    "tool-edit",
                                    "parameters-folder",
                                    "parameters-edit",
                                    "goto-next",
                                    "goto-prev",
                                    "tools\\ball-nose-end-mill",
                                    "tools\\drill",
                                    "tools\\flat-end-mill",
                                    "tools\\generic",
                                    "tools\\plasma",
                                    "tools\\probe",
                                    "spindle-cw",
                                    "spindle-ccw",
                                    "flood",
                                    "mist",
                                    "edit",
                                    "reset-line",
                                    "reset-all",
                                    "back-to-menu",
                                    "delete-file",
                                    "drives",
                                    "default-path",
                                    "mru-files",
                                    "file-save",
                                    "file-save-as",
                                    "file-new",
                                    "file-open",
                                    "jog",
                                    "jog-mode-at",
                                    "jog-mode-i",
                                    "jog-mode-n",
                                    "probe-off",
                                    "probe-on",
                                    "mode-dark",
                                    "mode-light",
                                    "jog-dw",
                                    "jog-up",
                                    "3d-views",
                                    "3d-options",
                                    "tools-library",
                                    "atc-setup",
                                    "access-level-0",
                                    "access-level-1",
                                    "access-level-2",
                                    "access-level-3",
                                    "access-level-4",
                                    "firmware-manager",
                                    "ethercat-logo",
                                    "close-application",
                                    "file-size",
                                    "file-date",
                                    "element-add",
                                    "element-delete",
                                    "element-insert",
                                    "about",
                                    "samples-path",
                                    "plasma-torch",
                                    "thc-disable-off",
                                    "thc-disable-on",
                                    "desktop-path",
                                    "show-grid",
                                    "show-model",
                                    "show-tcp",
                                    "show-guide-a",
                                    "show-guide-b",
                                    "show-guide-c",
                                    "update-program",
                                    "cnc-step-bw",
                                    "cnc-step-fw",
                                    "simulator-place-start",
                                    "simulator-place-pause",
                                    "mdi-commands",
                                    "geometry-add",
                                    "geometry-delete",
                                    "geometry-replace",
                                    "geometry-move-to",
                                    "vm-setup",
                                    "open-gl",
                                    "external-programs",
                                    "quick-support-anydesk",
                                    "quick-support-teamviewer",
                                    "work-edit",
                                    "edit-cut",
                                    "edit-redo",
                                    "edit-undo",
                                    "edit-paste",
                                    "edit-copy",
                                    "edit-find",
                                    "edit-replace",
                                    "edit-goto",
                                    "checkbox-off",
                                    "checkbox-on",
                                    "cnc-resume-from-line",
                                    "cnc-start-from-line",
                                    "aux-1-off",
                                    "aux-1-on",
                                    "aux-2-off",
                                    "aux-2-on",
                                    "aux-3-off",
                                    "aux-3-on",
                                    "aux-4-off",
                                    "aux-4-on",
                                    "machining-info",
                                    "minus",
                                    "plus",
                                    "back-home-page",
                                    "aux-5-off",
                                    "aux-5-on",
                                    "aux-6-off",
                                    "aux-6-on",
                                    "aux-7-off",
                                    "aux-7-on",
                                    "aux-8-off",
                                    "aux-8-on",
                                    "editor-current-block",
                                    "editor-start-resume-point",
                                    "scan-planarity-with-probe",
                                    "scan-planarity-with-laser",
                                    "scan-surface-with-laser",
                                    "scan-surface-with-probe",
                                    "scan-analysis",
                                    "alarms-history",
                                    "warnings-history",
                                    "define-tool-in-spindle",
                                    "functions",
                                    "axis-origin-xm",
                                    "axis-origin-xp",
                                    "axis-origin-ym",
                                    "axis-origin-yp",
                                    "goto-position",
                                    "radiobutton-off",
                                    "radiobutton-on",
                                    "work-plasma",
                                    "work-part-zero-a",
                                    "work-part-zero-b",
                                    "work-part-zero-c",
                                    "work-part-zero-x",
                                    "work-part-zero-y",
                                    "work-part-zero-z",
                                    "spindle-analog-mode-a",
                                    "spindle-analog-mode-b",
                                    "minimize-application",
                                    "plasma-scope",
                                    "show-3d-view",
                                    "external-program-01",
                                    "external-program-02",
                                    "external-program-03",
                                    "external-program-04",
                                    "external-program-05",
                                    "external-program-06",
                                    "external-program-07",
                                    "external-program-08",
                                    "jog-space-mode-free",
                                    "jog-space-mode-step",
                                    "quick-support-rustdesk",
                                    "scan-3d",
                                    "printer-temperature",
                                    "printer-home",
                                    "printer-jog",
                                    "printer-diagnostics-settings",
                                    "printer-fan",
                                    "printer-exit",
                                    "printer-connect",
                                    "printer-extra",
                                    "printer-parking-xy",
                                    "printer-parking-z",
                                    "printer-parking-back",
                                    "cnc-oscilloscope"};

// ISO 3166-1 alpha-2, in alphabetical order.
const char* const kCountryCodes =
    "ad ae af ag ai al am ao aq ar as at au aw ax az ba bb bd be bf bg bh bi bj bl bm bn bo bq br bs bt bv bw by bz "
    "ca cc cd cf cg ch ci ck cl cm cn co cr cu cv cw cx cy cz de dj dk dm do dz ec ee eg eh er es et fi fj fk fm fo fr "
    "ga gb gd ge gf gg gh gi gl gm gn gp gq gr gs gt gu gw gy hk hm hn hr ht hu id ie il im in io iq ir is it je jm jo "
    "jp ke kg kh ki km kn kp kr kw ky kz la lb lc li lk lr ls lt lu lv ly ma mc md me mf mg mh mk ml mm mn mo mp mq mr "
    "ms mt mu mv mw mx my mz na nc ne nf ng ni nl no np nr nu nz om pa pe pf pg ph pk pl pm pn pr ps pt pw py qa re ro "
    "rs ru rw sa sb sc sd se sg sh si sj sk sl sm sn so sr ss st sv sx sy sz tc td tf tg th tj tk tl tm tn to tr tt tv "
    "tw tz ua ug um us uy uz va vc ve vg vi vn vu wf ws ye yt za zm zw";

// GoogleTest builds a new fixture object for each TEST_F and destroys it afterwards, so every test
// in this group runs with a Scope of its own. References taken from the accessors are used only
// inside the test body, while that Scope is alive.
class ImageRepositories : public ::testing::Test {
 protected:
  // Members are initialised before a constructor body runs, so Scope already exists when
  // FoundationUiTestApp() is called here.
  ImageRepositories() { FoundationUiTestApp(); }
  TImageRepositoriesScope Scope;
  // Both accessors dereference the pointer they get without checking it, so the repository must
  // exist whenever a test calls them. They hand out a reference and own nothing. The customised
  // and work order repositories have no accessor here; the tests call their global functions
  // directly.
  TImagesRepository& Images() { return *ImagesRepository(); }
  TSVGImagesRepository& SVG() { return *SVGImagesRepository(); }
};

// Decides by pixels whether a picture has no visible colour. One coloured pixel is enough to
// return false. A null image has no rows to scan and therefore counts as grey, so a true result
// alone doesn't show that a picture exists; the count and size test is where missing pictures are
// caught.
bool IsGrey(const QImage& Image) {
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x) {
      const QRgb p = Image.pixel(x, y);
      // Fully transparent pixels are skipped, because their colour components are never seen. Red
      // is compared with green and green with blue, each with a tolerance of 2: (100, 102, 104)
      // still passes as grey, although red and blue differ by 4, while (100, 103, 103) doesn't.
      if (qAlpha(p) > 0 && (std::abs(qRed(p) - qGreen(p)) > 2 || std::abs(qGreen(p) - qBlue(p)) > 2)) return false;
    }
  return true;
}

}  // namespace

// Walks through a table of lists, checking first the count, then that each picture exists, then
// its size. The totals agree with the other tests: 219 is 213 named icons plus 6 banners, 250 is
// "international" plus 249 country codes, and the jog pads' 7, 11 and 15 are 3 + 2 * buttons for
// 2, 4 and 6 buttons.
TEST_F(ImageRepositories, ImageListsHaveTheirCountsAndSizes) {
  struct Row {
    // A reference, so a row looks at the repository's own list and makes no copy of it.
    TPictureList& List;
    int Count, Width, Height;
  };
  TCustomizedRepository& custom = *CustomizedRepository();
  TSVGWorkOrderImagesRepository& orders = *SVGWorkOrderImagesRepository();
  // Each row gives the count, width and height in pixels. A width of 0 means that only the count
  // is checked in the loop, as for the customised pictures, which have no common size. Adding a
  // picture to one of these lists means raising its count here.
  const Row rows[] = {
      {Images().MainMenuEImageList(), 22, 16, 16},
      {Images().MainMenuDImageList(), 22, 16, 16},
      {Images().ToolBarImageList(), 154, 32, 32},
      {Images().ToolBarLeftImageList(), 15, 24, 24},
      {Images().GCodelImageList(), 15, 16, 16},
      {Images().CommandsImageList(), 18, 32, 32},
      {Images().ViewModeImageList(), 18, 16, 16},
      {Images().CAEditorImageList(), 3, 16, 16},
      {Images().AnimationImageList(), 15, 130, 130},
      {Images().JogXYImageList(), 11, 162, 162},
      {Images().JogXYZImageList(), 15, 162, 162},
      {Images().JogAImageList(), 7, 162, 52},
      {Images().JogABImageList(), 11, 162, 78},
      {Images().JogABCImageList(), 15, 162, 78},
      {SVG().SVGImages(), 219, 32, 32},
      {SVG().SVGFlagsImages(), 250, 32, 32},
      {SVG().SVGIconImageList(), 4, 32, 32},
      {custom.ImagesCollection(), 3, 0, 0},
      {orders.SVGWorkOrderImages(), 11, 32, 32},
      {orders.SVGViewWorkOrderImages(), 4, 32, 32},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.List.Name().toStdString());
    // The fatal form is used because the loop below runs to the expected count and not to the real
    // one. A mismatch ends the whole test, so the lists in later rows are not checked in that run.
    ASSERT_EQ(r.List.Count(), r.Count);
    if (r.Width == 0) continue;
    for (int i = 0; i < r.Count; ++i) {
      const QImage image = r.List.Image(i);
      ASSERT_FALSE(image.isNull()) << i;
      // The banners leave the loop only after the null check, so they must still exist; just their
      // size is free.
      if (r.List.Key(i).startsWith("brand-banner")) continue;  // wide pictures of their own size
      EXPECT_EQ(image.size(), QSize(r.Width, r.Height)) << i;
    }
  }
  // The customised pictures have the sizes the main window and the about window expect.
  EXPECT_EQ(custom.ImagesCollection().Keys(), QStringList({"BannerImage", "AboutImage", "PngImage2"}));
  // These pictures are fetched through the cuim_ constants, while the check above fixes the order
  // of the keys. Reordering the collection therefore has to go together with those constants, or a
  // picture of the wrong size turns up here.
  EXPECT_EQ(custom.ImagesCollection().Image(cuim_Banner).size(), QSize(327, 44));
  EXPECT_EQ(custom.ImagesCollection().Image(cuim_About).size(), QSize(474, 272));
  // Only the presence of this picture is required, not its size.
  EXPECT_FALSE(custom.ImagesCollection().Image(cuim_Splash).isNull());
}

// Compares whole key lists, so a missing, additional, renamed or moved entry fails in the same
// way. Most of the collections checked here also have their count in the size test, but the
// kinematics pictures are checked only here, by name.
TEST_F(ImageRepositories, NamedCollectionsKeepTheirNamesInOrder) {
  // The named icons in their order; six brand banners follow them.
  const QStringList keys = SVG().SVGImages().Keys();
  // Stops the test unless the total is right, so that the two slices below are exactly 213 icons
  // and 6 banners.
  ASSERT_EQ(keys.size(), 219);
  EXPECT_EQ(keys.mid(0, 213), kSVGImageNames);
  // The banners need only the common prefix; the rest of each name and their order among
  // themselves are left open.
  for (const QString& banner : keys.mid(213)) EXPECT_TRUE(banner.startsWith("brand-banner-")) << banner.toStdString();

  const QStringList flags = SVG().SVGFlagsImages().Keys();
  EXPECT_EQ(flags.first(), "international");
  // The first key has no country code, so the codes start at index 1: "ad" is 1, "ae" is 2, "af"
  // is 3. The split works on one long string joined from several literals, and each literal except
  // the last must end in a single space. Without it two codes would merge, as in "bzca"; with two
  // spaces the split would give an empty entry, since it keeps empty parts.
  EXPECT_EQ(flags.mid(1), QString(kCountryCodes).split(' '));

  // These four names also occur in the large icon list, but the indexes are not interchangeable:
  // "alarms" is 0 here and 37 there.
  EXPECT_EQ(SVG().SVGIconImageList().Keys(), QStringList({"alarms", "alarms-history", "warnings", "warnings-history"}));
  const QStringList kinematics = Images().KinematicsModelImageCollection().Keys();
  // The order is not alphabetical: the four "ht" names stand after the "tt" ones, and
  // "kinematics-none" is at index 6 in the middle. Sorting the collection would move these
  // indexes.
  EXPECT_EQ(kinematics,
            QStringList({"kinematics-h-a", "kinematics-h-b", "kinematics-hh-ab", "kinematics-hh-ba", "kinematics-hh-ca",
                         "kinematics-hh-cb", "kinematics-none", "kinematics-t-a", "kinematics-t-b", "kinematics-tt-ab",
                         "kinematics-tt-ac", "kinematics-tt-ba", "kinematics-tt-bc", "kinematics-ht-ac",
                         "kinematics-ht-bc", "kinematics-ht-ab", "kinematics-ht-ba"}));
  // The "_dev" ending on two of these names is part of the key and has to match as well.
  EXPECT_EQ(SVGWorkOrderImagesRepository()->SVGWorkOrderImages().Keys(),
            QStringList({"work-order-add", "work-order-delete", "work-order-edit", "work-order-confirm",
                         "work-order-activate", "work-order-deactivate", "work-order-base_dev", "work-order-archive",
                         "view-work-order-list_dev", "work-order-file-close", "work-order-file-open"}));
  EXPECT_EQ(SVGWorkOrderImagesRepository()->SVGViewWorkOrderImages().Keys(),
            QStringList({"view-work-order-active", "view-work-order-archive", "view-work-order-list",
                         "view-work-order-reports"}));
}

// The lookup takes the key exactly as it is stored. Letter case counts, the folder part is
// required, and a slash is not accepted in place of the backslash: "tools\drill" is found, while
// "tools/drill" and "drill" are not. An unknown name gives an empty text, which is how callers can
// tell that nothing was found.
TEST_F(ImageRepositories, SVGTextIsFoundByTheWholeNameOnly) {
  struct Case {
    const char* Name;
    bool Found;
  };
  const Case cases[] = {{"cnc-start", true},       {"tools\\drill", true}, {"tools/drill", false},
                        {"drill", false},          {"CNC-START", false},   {"", false},
                        {"no-such-picture", false}};
  for (const Case& c : cases) {
    const QString text = SVG().GetSVGImageText(c.Name);
    EXPECT_EQ(!text.isEmpty(), c.Found) << c.Name;
    if (c.Found) {
      // The text must begin directly with the svg element, so a picture file with an XML
      // declaration, a comment or blank space in front of it would fail.
      EXPECT_TRUE(text.startsWith("<svg")) << c.Name;
    }
  }
}

// Checks each mask in two ways: a scan of every pixel shows that only valid button numbers occur
// and that none is missing, and single points then show that the numbers lie in the right places.
// The scan alone would accept a mask with two buttons exchanged.
TEST_F(ImageRepositories, PadMasksCarryTheButtonUnderEachAxisText) {
  // Picture 2 of each pad is its mask: the button number in the blue component, nothing else. The points are the
  // centres of the axis texts the jog frame draws over the pads.
  struct Probe {
    // X and Y are pixels from the top left corner of the mask. Button 0 stands for a place that
    // belongs to no button.
    int X, Y, Button;
  };
  struct Pad {
    TPictureList& List;
    int Buttons;
    std::vector<Probe> Probes;
  };
  // The second value is the number of buttons, and buttons are numbered from 1. On the AB and ABC
  // pads the numbers run down each column before moving right: 1 above 2, then 3 above 4. The XY
  // pad has 0 at its centre, while the XYZ pad has buttons 5 and 6 one above the other in the
  // middle.
  const Pad pads[] = {
      {Images().JogAImageList(), 2, {{55, 28, 1}, {101, 28, 2}, {81, 26, 0}}},
      {Images().JogABImageList(), 4, {{52, 27, 1}, {52, 49, 2}, {110, 27, 3}, {110, 49, 4}, {5, 40, 0}}},
      {Images().JogABCImageList(), 6, {{26, 27, 1}, {26, 49, 2}, {81, 27, 3}, {81, 49, 4}, {136, 27, 5}, {136, 49, 6}}},
      {Images().JogXYImageList(), 4, {{16, 79, 1}, {77, 16, 2}, {139, 79, 3}, {79, 142, 4}, {81, 81, 0}, {5, 5, 0}}},
      {Images().JogXYZImageList(),
       6,
       {{16, 79, 1}, {77, 16, 2}, {139, 79, 3}, {79, 142, 4}, {78, 62, 5}, {78, 99, 6}, {5, 155, 0}}},
  };
  for (const Pad& pad : pads) {
    SCOPED_TRACE(pad.List.Name().toStdString());
    // Ties the length of the list to the number of buttons: 2 buttons give 7 pictures, 4 give 11
    // and 6 give 15. It also makes sure that index 2, read next, exists.
    ASSERT_EQ(pad.List.Count(), 3 + 2 * pad.Buttons);
    const QImage mask = pad.List.Image(2);
    std::set<int> seen;
    for (int y = 0; y < mask.height(); ++y)
      for (int x = 0; x < mask.width(); ++x) {
        const QRgb p = mask.pixel(x, y);
        // Fatal checks stop at the first bad pixel; a wrong 162 by 162 mask could otherwise report
        // up to 26244 failures. The blue values are numbers and not shades, so a mask must not be
        // smoothed or scaled with blending: halfway between 0 and 4 lies 2, which is another
        // button.
        ASSERT_EQ(qRed(p), 0);
        ASSERT_EQ(qGreen(p), 0);
        ASSERT_LE(qBlue(p), pad.Buttons);
        seen.insert(qBlue(p));
      }
    // No value exceeds the number of buttons, so finding Buttons + 1 different values means that
    // each number from 0 up to it occurs. For the A pad the set has to be 0, 1 and 2.
    EXPECT_EQ(int(seen.size()), pad.Buttons + 1);  // every button, and the space between them
    for (const Probe& probe : pad.Probes)
      EXPECT_EQ(qBlue(mask.pixel(probe.X, probe.Y)), probe.Button) << probe.X << "," << probe.Y;
  }
}

// Checks both directions, since a grey disabled picture tells the user something only if the
// enabled one has colour.
TEST_F(ImageRepositories, DisabledPicturesAreGrey) {
  // One index serves both menu lists, so the disabled and enabled versions of a picture must stand
  // at the same position in each.
  for (int i = 0; i < Images().MainMenuDImageList().Count(); ++i) {
    EXPECT_TRUE(IsGrey(Images().MainMenuDImageList().Image(i))) << i;
    // An enabled menu picture therefore needs at least one visible pixel with colour; a purely
    // black and white icon would fail here.
    EXPECT_FALSE(IsGrey(Images().MainMenuEImageList().Image(i))) << i;
  }
  // Disabled toolbar pictures (spindle, homing, probe, torch, disabled job commands) and their enabled twins.
  for (int i : {7, 11, 23, 64, 67}) EXPECT_TRUE(IsGrey(Images().ToolBarImageList().Image(i))) << i;
  // The toolbar keeps both versions in one list, and the enabled twin is not always the next
  // picture: 7 goes with 8, 11 with 12 and 23 with 24, but 64 goes with 66 and 67 with 68.
  for (int i : {8, 12, 24, 66, 68}) EXPECT_FALSE(IsGrey(Images().ToolBarImageList().Image(i))) << i;
  // In this list the first eight pictures alternate, grey at the even indexes and coloured at the
  // odd ones. Index 17 is grey too, although it stands far from the others.
  for (int i : {0, 2, 4, 6, 17}) EXPECT_TRUE(IsGrey(Images().CommandsImageList().Image(i))) << i;
  for (int i : {1, 3, 5, 7, 8}) EXPECT_FALSE(IsGrey(Images().CommandsImageList().Image(i))) << i;
}

// Covers replacing a picture by index: a valid call changes what Image() returns and leaves the
// count alone, and a refused call is reported by false.
TEST_F(ImageRepositories, AReplacedPictureStaysForTheRunAndTheListKeepsItsSize) {
  TPictureList& toolbar = Images().ToolBarImageList();
  // The same size as the toolbar pictures, and the fill gives every pixel a defined value, which a
  // newly made QImage doesn't have. A red 32 by 32 picture also meets what the other tests expect
  // at index 24: the right size and not grey.
  QImage red(32, 32, QImage::Format_ARGB32);
  red.fill(Qt::red);
  EXPECT_TRUE(toolbar.Replace(24, red));
  EXPECT_EQ(toolbar.Image(24).pixel(5, 5), QColor(Qt::red).rgba());
  EXPECT_EQ(toolbar.Count(), 154);
  // With 154 pictures the last valid index is 153. An index equal to the count is refused and
  // doesn't append a picture.
  EXPECT_FALSE(toolbar.Replace(154, red));
  EXPECT_FALSE(toolbar.Replace(-1, red));
  // The index is valid here, so it is the null image that is refused; a replacement can't be used
  // to blank out a picture.
  EXPECT_FALSE(toolbar.Replace(3, QImage()));
  // Reading past the end gives a null image, so a caller with a wrong index can test for it with
  // isNull().
  EXPECT_TRUE(toolbar.Image(154).isNull());
}
