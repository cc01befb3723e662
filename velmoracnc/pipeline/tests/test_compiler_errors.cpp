// Compile error texts: the form belongs to the code, the message passes through untouched, unknown codes take the
// default message. No catalogue is loaded, so every text reads in English.
#include <gtest/gtest.h>

#include "vxCompileMessageMarkup.h"
#include "vxVelmoraCNCCompilerErrors.h"

namespace {

// Compares compiler error texts with exact expected strings, first as composed from a code and its
// position, then as a window shows them. Table rows hold the inputs and the whole expected text,
// so a change in the prefix, the line part or the message fails a row. The markup test builds its
// messages from the same composing function and appends the emphasis itself, which ties the two
// conversions to the wording of those messages.
struct Case {
  int32_t Line;
  int32_t Code;
  int32_t FileLine;
  const char* FileName;
  const char* Expected;
};

const char* const NoErrors =
    "no errors, but if you see this message you can contact the cnc board supplier to report it";

}  // namespace

TEST(CompilerErrorTexts, EachCodeInItsForm) {
  const Case cases[] = {
      {0, 0, 0, "",
       "[E0000] no errors, but if you see this message you can contact the cnc board supplier to report it"},
      {9, 3, 0, "",
       "[E0003] no errors, but if you see this message you can contact the cnc board supplier to report it"},
      {0, -1, 0, "",
       "[E-0001] no errors, but if you see this message you can contact the cnc board supplier to report it"},
      {4, 65, 0, "", "[E0065] unknown error. If you see this message please contact the cnc board supplier"},
      {4, 9999, 0, "", "[E9999] unknown error. If you see this message please contact the cnc board supplier"},
      {4, -2, 0, "", "[E-0002] unknown error. If you see this message please contact the cnc board supplier"},
      {12, 16, 0, "", "[E0016] in line 12 - code not g0 or g1"},
      {12, 16, 3, "/home/cnc/macros/probe.ngc", "[E0016] in line 12 (probe, line 3) - code not g0 or g1"},
      {12, 88, 0, "", "[E0088] in line 12 - i word with no g code hat uses it"},
      {7, 215, 3, "/x/y.ngc", "[E0215] cannot open log file"},
      {7, 405, 3, "/x/y.ngc", "[E0405] error during compiler initialization"},
      {0, 672, 0, "", "[E0672] in line 0 - dynamics: check module"},
      {5, 1001, 0, "", "[E1001] in line 5 - error initializing Canon CNC abstraction layer"},
      {0, 645, 0, "", "[E0645] in line 0 - parameters axis Z"},
      {2, 648, 0, "", "[E0648] in line 2 - parameters axis C"},
      {0, 640, 0, "", "[E0640] in line 0 - generic"},
      {0, 503, 0, "", "[E0503] generic"},
      {0, 530, 0, "", "[E0530] error in compiling process"},
      {0, 531, 0, "", "[E0531] error in compiling process: "},
      {3, 373, 0, "", "[E0373] in line 3 - rtcp not supported"},
      {4, 377, 0, "", "[E0377] in line 4 - tool diameter not set"},
      {4, 378, 0, "", "[E0378] in line 4 - tool offset not set"},
      {3, 656, 0, "", "[E0656] in line 3 - rtcp not supported"},
      {0, 402, 0, "", "[E0402] unknown error. If you see this message please contact the cnc board supplier"},
      {0, 313, 0, "", "[E0313] unknown error. If you see this message please contact the cnc board supplier"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Code);
    EXPECT_EQ(GetCompilerErrorText(c.Line, c.Code, c.FileLine, QString::fromUtf8(c.FileName)),
              QString::fromUtf8(c.Expected));
  }
  // Leaves out the file arguments, so the defaults must give the same form as an empty file name.
  EXPECT_EQ(GetCompilerErrorText(0, 1), QStringLiteral("[E0001] ") + QLatin1String(NoErrors));
}

TEST(CompilerErrorTexts, OpenPlaceholdersStayForTheCaller) {
  const QString t406 = GetCompilerErrorText(0, 406);
  EXPECT_EQ(t406, QStringLiteral("[E0406] macro file ' %s ' not found"));
  // QString::arg fills numbered markers such as %1 and ignores %s, so an unchanged result proves
  // that no numbered marker is left over.
  EXPECT_EQ(t406.arg(QString()), t406);  // not consumed by the composition
  EXPECT_EQ(QString(t406).replace(QStringLiteral("%s"), QStringLiteral("m6.ngc")),
            QStringLiteral("[E0406] macro file ' m6.ngc ' not found"));
  for (int32_t code : {400, 406, 620, 621, 622, 623, 671})
    EXPECT_TRUE(GetCompilerErrorText(4, code).contains(QStringLiteral("%s"))) << code;
  EXPECT_EQ(GetCompilerErrorText(9, 621),
            QStringLiteral("[E0621] in line 9 - axis %s feed movements extends out of machine bounds"));
}

// A window shows the pipeline's own emphasis as mark-up and every other character as text, so that neither the
// G-code, a file name nor an exception's text can bring mark-up of its own.
TEST(CompileMessageMarkup, OnlyThePipelinesOwnEmphasisStaysMarkUp) {
  const QString exception = GetCompilerErrorText(0, cec_CompilingExceptionWithText);
  const QString toolPath = GetCompilerErrorText(9, cec_ToolPathGeneration);
  // Ten integers, one of them negative. The row with only two, ": 1, 2", must be escaped instead.
  const QString values = QStringLiteral(": -3, 9, 4, 5, 6, 7, 8, 9, 10, 0");
  // Hides the file's other Case and owns its strings, because these texts are put together at run
  // time.
  struct Case {
    QString Message;
    QString Html;
    QString Plain;
  };
  // Where the emphasis is recognised, its tags survive in the HTML and vanish from the plain text,
  // while the text inside is still escaped: <I> becomes &lt;I&gt;. Where it is not, the HTML
  // escapes the tags too and the plain text keeps them letter for letter.
  const Case cases[] = {
      {exception + CompileEmphasis("BAD <I>ALLOC</I> & CO"),
       "[E0531] error in compiling process: " + CompileEmphasis("BAD &lt;I&gt;ALLOC&lt;/I&gt; &amp; CO"),
       "[E0531] error in compiling process: BAD <I>ALLOC</I> & CO"},
      {toolPath + CompileEmphasis(values), "[E0632] in line 9 - tool path generation" + CompileEmphasis(values),
       "[E0632] in line 9 - tool path generation" + values},
      // The emphasis after anything but the ten values, or after another message, is the message's own text.
      {"[E0016] in line 2 - x" + CompileEmphasis("<img src=x>"),
       "[E0016] in line 2 - x&lt;FONT color=&quot;#FF0000&quot;&gt;&lt;B&gt;&lt;img src=x&gt;&lt;/B&gt;&lt;/FONT&gt;",
       "[E0016] in line 2 - x" + CompileEmphasis("<img src=x>")},
      {toolPath + CompileEmphasis(": 1, 2"),
       "[E0632] in line 9 - tool path generation&lt;FONT color=&quot;#FF0000&quot;&gt;&lt;B&gt;: 1, "
       "2&lt;/B&gt;&lt;/FONT&gt;",
       toolPath + CompileEmphasis(": 1, 2")},
      {"[E0133] in line 3 (<b>a</b>, line 2) - x", "[E0133] in line 3 (&lt;b&gt;a&lt;/b&gt;, line 2) - x",
       "[E0133] in line 3 (<b>a</b>, line 2) - x"},
  };
  for (const Case& c : cases) {
    // Names the failing row by its message, as rows have no code of their own.
    SCOPED_TRACE(c.Message.toStdString());
    EXPECT_EQ(CompileMessageHtml(c.Message), c.Html);
    EXPECT_EQ(CompileMessagePlainText(c.Message), c.Plain);
  }
}
