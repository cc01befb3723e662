// Code templates of the editor's dictionary file: reading the format, skipping bad parts, expanding a template.
#include "TestCommon.h"
#include "vxGCodeTemplates.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Checks how templates are read from lines or a file, looked up by name and expanded at the caret.
// A load turns each well-formed, first-seen header and the lines under it into one item; Find then
// ignores case, and Expand works on a single item. Loads that fail must return false and leave no
// items behind, even those of an earlier load.
TEST(GCodeTemplates, ReadsTemplatesAndSkipsBadParts) {
  TGCodeTemplates t;
  t.LoadFromLines({
      "// comment before",
      "stray text",
      "[drill|peck drilling]",
      "G83 X| Y0 Z-5 R2 Q1",
      "// comment inside",
      "G80",
      "",
      "",
      "[bad name]",
      "skipped",
      "[DRILL]",
      "repeated name, skipped",
      "[noend",
      "[home]",
      "G28",
      "[empty]",
  });
  // Three of the six headers survive: the name with a blank, the repeat that differs only in case
  // and the header without its bracket give no item, nor does their text join the template before.
  ASSERT_EQ(t.Items().size(), 3u);
  EXPECT_EQ(t.Items()[0].Name, "drill");
  EXPECT_EQ(t.Items()[0].Comment, "peck drilling");
  // The caret mark stays in the stored text; only Expand takes it out.
  EXPECT_EQ(t.Items()[0].Text, "G83 X| Y0 Z-5 R2 Q1\nG80");
  EXPECT_EQ(t.Items()[1].Text, "G28");
  EXPECT_EQ(t.Items()[2].Text, "");
  ASSERT_NE(t.Find("Drill"), nullptr);
  EXPECT_EQ(t.Find("Drill")->Name, "drill");
  EXPECT_EQ(t.Find("dril"), nullptr);
}

TEST(GCodeTemplates, ExpansionIndentsAndPlacesTheCaret) {
  const TGCodeTemplate withMark{"drill", {}, "G83 X| Y0\nG80"};
  const TGCodeTemplateExpansion e = TGCodeTemplates::Expand(withMark, "  ");
  // The indent goes before the second line only, since the first continues the line the caret is
  // already on.
  EXPECT_EQ(e.Text, "G83 X Y0\n  G80");
  // The mark stood at index 5, just after "G83 X", so removing it leaves the caret there.
  EXPECT_EQ(e.CaretOffset, 5);
  const TGCodeTemplate noMark{"home", {}, "G28\nM5"};
  const TGCodeTemplateExpansion end = TGCodeTemplates::Expand(noMark, "");
  EXPECT_EQ(end.Text, "G28\nM5");
  EXPECT_EQ(end.CaretOffset, end.Text.size());
}

TEST(GCodeTemplates, FilesAndTheShippedExample) {
  QTemporaryDir dir;
  TGCodeTemplates t;
  EXPECT_FALSE(t.LoadFromFile(dir.filePath("missing.dic")));
  EXPECT_TRUE(t.Items().empty());

  QFile file(dir.filePath("a.dic"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Mixes CR LF, a lone CR and LF: were the lone CR no line end, "[two]" would stay inside the
  // first template.
  file.write("[one]\r\nG0 X1\r\nG1 X2\r[two]\nM3");
  file.close();
  ASSERT_TRUE(t.LoadFromFile(file.fileName()));
  ASSERT_EQ(t.Items().size(), 2u);
  EXPECT_EQ(t.Items()[0].Text, "G0 X1\nG1 X2");

  ASSERT_TRUE(t.LoadFromFile(QStringLiteral(VX_EXAMPLES_DIR "/autocomplete.dic")));
  EXPECT_GE(t.Items().size(), 3u);
  for (const TGCodeTemplate& item : t.Items()) EXPECT_FALSE(item.Text.isEmpty()) << item.Name.toStdString();
}

// A FIFO nobody writes or a link to /dev/zero in the templates file's place is refused at once, named with its kind.
TEST(GCodeTemplates, FilesThatAreNoRegularFilesAreRefusedWithTheirName) {
  QTemporaryDir dir;
  const TNonRegularFiles files(dir.path(), QStringLiteral(".dic"));
  ASSERT_TRUE(files.Made);
  for (const auto& [name, kind] : files.Cases()) {
    TLogCapture log;
    TGCodeTemplates t;
    // Loaded first, so that the empty list below shows the refusal cleared it.
    t.LoadFromLines({"[home]", "G28"});
    EXPECT_FALSE(t.LoadFromFile(name)) << kind;
    EXPECT_TRUE(t.Items().empty()) << kind;
    EXPECT_TRUE(log.HasLineWith({name, QStringLiteral("not read: not a regular file but %1").arg(kind)})) << log.Dump();
  }
  EXPECT_FALSE(files.Fifo.ReleasedByWatchdog);
}
