// The spectrum range picker: the edits keep the range 10 nm wide with one change reported, a value set from code
// reports none, and the picture has the tool path's colours with the tick marks' contrast.
#include <gtest/gtest.h>

#include "ToolsUiTestSupport.h"
#include "vxSpectraFrame.h"
#include "vxSpectraLibrary.h"

#include <QSpinBox>

TEST(SpectraFrame, TheEditsKeepTenNanometresAndReportOneChange) {
  ToolsUiApp();
  TSpectraFrame frame;
  std::vector<std::pair<int, int>> changes;
  frame.OnChange = [&](TSpectraFrame* F) { changes.emplace_back(F->WavelengthMin(), F->WavelengthMax()); };
  frame.WavelengthMaxEdit()->setValue(700);
  changes.clear();
  frame.WavelengthMinEdit()->setValue(700);
  EXPECT_EQ(frame.WavelengthMaxEdit()->value(), 710);
  EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{700, 710}}));
  // The maximum typed below the minimum pushes the minimum down.
  changes.clear();
  frame.WavelengthMaxEdit()->setValue(600);
  EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{590, 600}}));
  // From code: no change reported, the edits follow.
  changes.clear();
  frame.SetWavelengthMin(520);
  frame.SetWavelengthMax(700);
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(frame.WavelengthMinEdit()->value(), 520);
  EXPECT_EQ(frame.WavelengthMaxEdit()->value(), 700);
}

TEST(SpectraFrame, ThePictureHasTheToolPathsColours) {
  ToolsUiApp();
  TSpectraFrame frame;
  frame.resize(400, 90);
  frame.show();
  frame.SetShowTickMarks(false);
  frame.SetWavelengthMin(380);
  frame.SetWavelengthMax(780);
  const QImage& picture = frame.Spectrum();
  ASSERT_FALSE(picture.isNull());
  const int width = picture.width();
  for (int column : {0, width / 4, width / 2, width - 1}) {
    uint8_t r = 0, g = 0, b = 0;
    WavelengthToRGBComponents(380 + double(400 * column) / width, r, g, b);
    EXPECT_EQ(picture.pixelColor(column, 5), QColor(r, g, b)) << column;
  }
}
