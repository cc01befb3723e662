// The label's markup: the scanner and the rebuild (shown text, stretches with their style and colour, links, the
// three faults), and the label itself (faults thrown to the caller, format ranges in its layout, link clicks).
#include "vxHtmlLabel.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

struct TMarkupCase {
  const char* Source;
  const char* Shown;
  std::vector<THtmlRange> Ranges;
  std::vector<THtmlLink> Links;
  const char* Error = nullptr;
};

THtmlRange Styled(int Start, int Length, THtmlFontStyles Style) { return {Start, Length, {Style, std::nullopt}}; }
THtmlRange Colored(int Start, int Length, uint32_t Color) { return {Start, Length, {std::nullopt, Color}}; }

constexpr uint32_t Blue = 0xFF0000FFu;

}  // namespace

TEST(HtmlMarkup, ScannerAndRebuildCases) {
  const std::vector<TMarkupCase> cases = {
      {" <B>X:1.5</B>", " X:1.5", {Styled(1, 5, hfs_Bold)}, {}},
      // The whole in bold, the inner part bold and italic; the most recently closed stretch comes first.
      {"<b>a<i>b</i>c</b>", "abc", {Styled(0, 3, hfs_Bold), Styled(1, 1, hfs_Bold | hfs_Italic)}, {}},
      {"<strong>x</b> <em>y</I>", "x y", {Styled(2, 1, hfs_Italic), Styled(0, 1, hfs_Bold)}, {}},
      // Two different unknown tags match each other and leave the text plain.
      {"p<u>q</span>r", "pqr", {}, {}},
      {"<b>x</i>", nullptr, {}, {}, HtmlEndTagMismatch},
      {"x</b>", nullptr, {}, {}, HtmlEndTagWithoutStart},
      {"<b>x", nullptr, {}, {}, HtmlStartTagWithoutEnd},
      {"<b>x</font>", nullptr, {}, {}, HtmlEndTagMismatch},
      // A "<" that opens no readable tag ends the reading: the rest stays as written, later tags included.
      {"a < b <b>c</b>", "a < b <b>c</b>", {}, {}},
      {"<b>a</b> < <i>c</i>", "a < <i>c</i>", {Styled(0, 1, hfs_Bold)}, {}},
      {"<font color='#FF0000'>r</font>", "<font color='#FF0000'>r</font>", {}, {}},
      {"<font color=\"#FF0000\">r</font>", "r", {Colored(0, 1, 0xFFFF0000u)}, {}},
      {"<FONT size=\"2\" COLOR = \"255\">r</FONT>", "r", {Colored(0, 1, 0xFF0000FFu)}, {}},
      {"<font color=\"red\">r</font>", "r", {}, {}},
      {"<font color=\"#1FFFFFFFF\">r</font>", "r", {}, {}},
      {"<b x=\"1\">x</b>", "x", {Styled(0, 1, hfs_Bold)}, {}},
      {"<b x>x</b>", "<b x>x</b>", {}, {}},
      {"<b x=\"1>x</b>", "<b x=\"1>x</b>", {}, {}},
      {"&lt;<b>x</b>", "&lt;x", {Styled(4, 1, hfs_Bold)}, {}},
      // A link: its stretch in the link style and colour; its style ends with it.
      {"<a href=\"x1\">go</a> <b>n</b>",
       "go n",
       {Styled(3, 1, hfs_Bold), {0, 2, {hfs_Underline, Blue}}},
       {{0, 2, QStringLiteral("x1")}}},
      {"<b>t <a href=\"h\">l</a></b>",
       "t l",
       {Styled(0, 3, hfs_Bold), {2, 1, {hfs_Bold | hfs_Underline, Blue}}},
       {{2, 3, QStringLiteral("h")}}},
      // An "a" without a target is no link.
      {"<a name=\"n\">x</a>", "x", {}, {}},
  };
  for (const TMarkupCase& c : cases) {
    THtmlMarkup markup;
    if (c.Error) {
      try {
        ParseHtmlMarkup(QString::fromUtf8(c.Source), hfs_Underline, Blue, markup);
        ADD_FAILURE() << c.Source << ": no error";
      } catch (const THtmlMarkupError& e) {
        EXPECT_STREQ(e.what(), c.Error) << c.Source;
      }
      continue;
    }
    ParseHtmlMarkup(QString::fromUtf8(c.Source), hfs_Underline, Blue, markup);
    EXPECT_EQ(markup.Text, QString::fromUtf8(c.Shown)) << c.Source;
    EXPECT_EQ(markup.Ranges, c.Ranges) << c.Source;
    EXPECT_EQ(markup.Links, c.Links) << c.Source;
  }
}

TEST(HtmlLabel, AFaultyTextIsThrownToTheCallerAndTheShownTextStays) {
  THtmlLabel label;
  label.setText(QStringLiteral("T1 - <B>X:1.5</B>"));
  EXPECT_EQ(label.ShownText(), QStringLiteral("T1 - X:1.5"));
  const QList<QTextLayout::FormatRange> formats = label.Formats();
  ASSERT_EQ(formats.size(), 1);
  EXPECT_EQ(formats[0].start, 5);
  EXPECT_EQ(formats[0].length, 5);
  EXPECT_EQ(formats[0].format.fontWeight(), QFont::Bold);

  EXPECT_THROW(label.setText(QStringLiteral("<a href=\"k\">k</a><b>x</i>")), THtmlMarkupError);
  EXPECT_EQ(label.ShownText(), QStringLiteral("T1 - X:1.5"));
  ASSERT_EQ(label.Links().size(), 1u);  // read before the fault
  EXPECT_EQ(label.Links()[0].HRef, QStringLiteral("k"));

  label.setText(QStringLiteral("<a href=\"k\">k</a>"));
  label.SetLinkColor(0xFF00FF00u);
  EXPECT_EQ(label.Formats()[0].format.foreground().color(), QColor::fromRgba(0xFF00FF00u));
}

TEST(HtmlLabel, ALeftClickOnALinkPassesItsTargetAndTheCursorShowsIt) {
  THtmlLabel label;
  label.resize(400, 30);
  label.setText(QStringLiteral("see <a href=\"x1\">the manual</a> here"));
  // A point over "manual" and one over "see".
  const QFontMetricsF metrics(label.font());
  const qreal y = label.height() / 2.0;
  const QPointF onLink(metrics.horizontalAdvance(QStringLiteral("see the ma")), y);
  const QPointF offLink(metrics.horizontalAdvance(QStringLiteral("s")), y);

  EXPECT_EQ(label.LinkAt(onLink), nullptr);  // no handler: no link under the mouse
  EXPECT_TRUE(label.testAttribute(Qt::WA_TransparentForMouseEvents));
  QStringList clicked;
  label.SetOnLinkClick([&](THtmlLabel* sender, const QString& href) {
    EXPECT_EQ(sender, &label);
    clicked << href;
  });
  EXPECT_FALSE(label.testAttribute(Qt::WA_TransparentForMouseEvents));

  auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button) {
    QMouseEvent e(type, at, label.mapToGlobal(at), button, type == QEvent::MouseMove ? Qt::NoButton : button,
                  Qt::NoModifier);
    QApplication::sendEvent(&label, &e);
  };
  send(QEvent::MouseMove, onLink, Qt::NoButton);
  EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
  send(QEvent::MouseMove, offLink, Qt::NoButton);
  EXPECT_EQ(label.cursor().shape(), Qt::ArrowCursor);
  send(QEvent::MouseButtonRelease, offLink, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, onLink, Qt::RightButton);
  EXPECT_TRUE(clicked.isEmpty());
  send(QEvent::MouseButtonRelease, onLink, Qt::LeftButton);
  EXPECT_EQ(clicked, QStringList{QStringLiteral("x1")});
}
