// The texts of a running program's requests to the operator: tool tags in a user message and the confinement of a
// user media file to the machine's media folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "vxNGCTools.h"
#include "vxSysUtils.h"
#include "vxUserRequestTexts.h"

TEST(UserRequestTexts, ToolTagsAreReplacedByTheLibrarysTexts) {
  TNGCTools tools;
  const int32_t index = tools.Add();
  tools.SetToolID(index, 5);
  tools.SetDescription(index, QStringLiteral("Flat end mill"));
  const QString info = tools.GetToolInfoAsText(index, QStringLiteral("<BR>"));
  ASSERT_FALSE(info.isEmpty());

  struct TCase {
    const char* Text;
    QString Expected;
  };
  const TCase cases[] = {
      {"Insert <@TI=5> now", QStringLiteral("Insert ") + info + QStringLiteral(" now")},
      {"<@td = 5>", QStringLiteral("Flat end mill")},
      {"Insert <@TI=6>", QStringLiteral("Insert Tool Not Found in Library !")},
      {"<@xx>", QStringLiteral("XX")},                 // not a tool tag: upper-cased, brackets gone
      {"<@TI=>", QStringLiteral("TI=")},               // no value
      {"<@TI=five>", QStringLiteral("TI=FIVE")},       // not an integer
      {"a<b and c>d", QStringLiteral("a<b and c>d")},  // no "@" after "<"
      {"ends <@TI=5", QStringLiteral("ends <@TI=5")},  // never closed
      {"last <", QStringLiteral("last <")},
      {"", QString()},
  };
  for (const TCase& c : cases) EXPECT_EQ(ExpandToolTags(QString::fromUtf8(c.Text), &tools), c.Expected) << c.Text;
  EXPECT_EQ(ExpandToolTags(QStringLiteral("<@TD=5>"), nullptr), QLatin1String(ToolNotFoundText));
}

// The program names the file, and in the API-server mode the file goes to remote clients: only files inside the
// media folder are found.
TEST(UserRequestTexts, AMediaFileMustLieInsideTheMediaFolder) {
  QTemporaryDir root;
  const QString media = root.path() + QStringLiteral("/media/");
  ASSERT_TRUE(QDir().mkpath(media + QStringLiteral("sub")));
  ASSERT_TRUE(QDir().mkpath(root.path() + QStringLiteral("/media2")));
  auto touch = [](const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
  };
  ASSERT_TRUE(touch(media + QStringLiteral("pic.png")));
  ASSERT_TRUE(touch(media + QStringLiteral("sub/deep.png")));
  ASSERT_TRUE(touch(root.path() + QStringLiteral("/secret.png")));
  ASSERT_TRUE(touch(root.path() + QStringLiteral("/media2/next.png")));
  ASSERT_TRUE(QFile::link(root.path() + QStringLiteral("/secret.png"), media + QStringLiteral("out.png")));
  ASSERT_TRUE(QFile::link(media + QStringLiteral("pic.png"), media + QStringLiteral("in.png")));
  const QString canonicalMedia = QDir(media).canonicalPath() + QLatin1Char('/');

  struct TCase {
    QString Name;
    QString Expected;  // empty: not found
  };
  const TCase cases[] = {
      {QStringLiteral("pic.png"), canonicalMedia + QStringLiteral("pic.png")},
      {QStringLiteral("sub/deep.png"), canonicalMedia + QStringLiteral("sub/deep.png")},
      {QStringLiteral("sub/../pic.png"), canonicalMedia + QStringLiteral("pic.png")},
      {QStringLiteral("in.png"), canonicalMedia + QStringLiteral("pic.png")},  // a link that stays inside
      {QStringLiteral("../secret.png"), QString()},
      {QStringLiteral("../media2/next.png"), QString()},  // a neighbour whose name begins like the folder's
      {root.path() + QStringLiteral("/secret.png"), QString()},
      {media + QStringLiteral("pic.png"), QString()},  // absolute, even inside
      {QStringLiteral("out.png"), QString()},          // a link that leads out
      {QStringLiteral("missing.png"), QString()},
      {QStringLiteral("sub"), QString()},  // a folder is no media file
      {QString(), QString()},
  };
  for (const TCase& c : cases) {
    const QString found = MachineMediaFileName(media, c.Name);
    if (c.Name == QStringLiteral("sub")) {
      // The folder itself lies inside; it is the data-URI reader that refuses it.
      EXPECT_EQ(FileToDataURI(found), QStringLiteral("data:none"));
      continue;
    }
    EXPECT_EQ(found, c.Expected) << c.Name.toStdString();
    if (c.Expected.isEmpty()) {
      EXPECT_EQ(FileToDataURI(found), QStringLiteral("data:none")) << c.Name.toStdString();
    }
  }
}
