// The rich-text label's indentation: <IND x="n"> moves what follows on its line by n pixels, and nothing else.
#include "FoundationUiTestApp.h"
#include "vxHTMLStaticText.h"

#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

qreal RenderedWidth(const QString& Html) {
  QTextDocument document;
  document.setDocumentMargin(0);
  document.setHtml(THTMLStaticText::Render(Html, true));
  return document.idealWidth();
}

}  // namespace

TEST(HTMLStaticTextIndent, MovesTheRestOfTheLineByItsWidth) {
  FoundationUiTestApp();
  const qreal plain = RenderedWidth("Value");
  struct Case {
    QString Html;
    qreal Indent;
  };
  const Case cases[] = {
      {"<IND x=\"16\">Value", 16},
      {"<ind x=\"12\">Value", 12},
      {"<IND x=40>Value", 40},
      {"<B>Title</B><BR><IND x=\"16\">Value<BR>", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Html.toStdString());
    const QString rendered = THTMLStaticText::Render(c.Html, true);
    EXPECT_FALSE(rendered.contains("IND", Qt::CaseInsensitive));
    if (!c.Html.contains("Title")) {
      EXPECT_NEAR(RenderedWidth(c.Html) - plain, c.Indent, 1.0);
    }
  }
  // The indentation picture is drawn from the text itself (no resource to find), so it never shows as missing.
  QTextDocument document;
  document.setHtml(THTMLStaticText::Render("<IND x=\"16\">Value", true));
  document.idealWidth();
  const QString html = THTMLStaticText::Render("<IND x=\"16\">Value", true);
  const QString source = html.section('"', 1, 1);
  EXPECT_FALSE(document.resource(QTextDocument::ImageResource, QUrl(source)).isNull());
  // A malformed tag is left as written (Qt shows nothing for an unknown tag).
  EXPECT_EQ(THTMLStaticText::Render("<IND>Value", true), "<IND>Value");
}
