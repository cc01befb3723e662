// The command line: matching of flag, text and integer switches, the API-server switch with its default, the
// switches that set others, and the options forced after parsing.
#include <gtest/gtest.h>

#include "vxModuleInfo.h"
#include "vxSysUtils.h"

#include <functional>
#include <ostream>

// GoogleTest finds this overload through the namespace of QString, so it stands in the global
// namespace and not in the unnamed one below; a failing comparison then prints the text itself.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Holds one command line for the length of a scope: the constructor replaces the arguments and
// parses them into the module's shared options. O() returns those shared options and not a copy,
// so only one object should be alive at a time, and a reference taken from it shows the next parse
// once this one ends.
struct ParsedLine {
  explicit ParsedLine(const QStringList& args, bool underCompatibilityLayer = false) {
    SetCmdLineParams(args);
    ParseCommandLine(underCompatibilityLayer);
  }
  // Parsing again after the reset keeps the options of this case from leaking into the next test.
  ~ParsedLine() {
    ResetCmdLineParams();
    ParseCommandLine(false);
  }
  const TCommandLineOptions& O() const { return CmdLine(); }
};

// One table row: the arguments, the option they aim at as a member pointer, so that one loop can
// check different switches, and the result expected in it.
struct IntegerCase {
  QStringList Args;
  TCmdLineInteger TCommandLineOptions::*Option;
  bool Given;
  int32_t Value;
};

// The rows probe both sides of the table's limits: /ibs takes 10000 and refuses 10001, /ist takes
// 10 and refuses 0. A refused value must also leave the right fallback behind, which is 0 for a
// plain integer and the default mask for the API-server switch.
TEST(CommandLine, IntegerSwitchesAcceptOnlyTrimmedValuesInTheirRange) {
  using O = TCommandLineOptions;
  const IntegerCase cases[] = {
      {{"/asp=8001"}, &O::Asp, true, 8001},
      {{"/ASP= 8002 "}, &O::Asp, true, 8002},
      {{"/asp=0"}, &O::Asp, false, 0},
      {{"/asp=70000"}, &O::Asp, false, 0},
      {{"/asp=abc"}, &O::Asp, false, 0},
      {{"/asp"}, &O::Asp, false, 0},
      {{"/ist=0"}, &O::Ist, false, 0},
      {{"/ist=10"}, &O::Ist, true, 10},
      {{"/ibs=10000"}, &O::Ibs, true, 10000},
      {{"/ibs=10001"}, &O::Ibs, false, 0},
      {{"/left=-20000"}, &O::Left, true, -20000},
      {{"/state=3"}, &O::State, false, 0},
      // The first argument of that name decides alone, also when it carries no value.
      {{"/ist=2", "/ist=3"}, &O::Ist, true, 2},
      {{"/ist", "/ist=3"}, &O::Ist, false, 0},
      // The API-server switch: long name first, then the short one; empty value = the default mask.
      {{"/raapis="}, &O::RunAsApiServer, true, kRunAsAPIServerDefaultMask},
      {{"/raapis=5"}, &O::RunAsApiServer, true, 5},
      {{"/RUN_AS_API_SERVER=0"}, &O::RunAsApiServer, true, 0},
      {{"/raapis=70000"}, &O::RunAsApiServer, false, kRunAsAPIServerDefaultMask},
      {{"/raapis=abc"}, &O::RunAsApiServer, false, kRunAsAPIServerDefaultMask},
      {{"/run_as_api_server"}, &O::RunAsApiServer, false, kRunAsAPIServerDefaultMask},
      {{"/run_as_api_server", "/raapis=7"}, &O::RunAsApiServer, true, 7},
      {{}, &O::RunAsApiServer, false, kRunAsAPIServerDefaultMask},
  };
  for (const IntegerCase& c : cases) {
    ParsedLine p(c.Args);
    SCOPED_TRACE(c.Args.join(' ').toStdString());
    // The parentheses are needed because the member access after Option would otherwise bind first
    // and be applied to the pointer instead of the option it selects.
    EXPECT_EQ((p.O().*c.Option).Given, c.Given);
    EXPECT_EQ((p.O().*c.Option).Value, c.Value);
  }
}

// Unlike integers, text keeps its surrounding spaces, and only the first "=" separates, so
// "/machine=a=b" gives "a=b". The name must match as a whole: "/machines=X" does not reach
// /machine.
TEST(CommandLine, TextSwitchesKeepTheValueAsWritten) {
  struct Case {
    QStringList Args;
    bool Given;
    QString Value;
  };
  const Case cases[] = {
      {{"/MaChInE=My Mill"}, true, "My Mill"},
      {{"/machine= spaced "}, true, " spaced "},
      {{"/machine="}, true, ""},
      {{"/machine"}, false, ""},
      {{"/machine=A", "/machine=B"}, true, "A"},
      {{"/machine", "/machine=B"}, false, ""},
      {{"/machine=a=b"}, true, "a=b"},
      {{"/machines=X"}, false, ""},
  };
  for (const Case& c : cases) {
    ParsedLine p(c.Args);
    SCOPED_TRACE(c.Args.join(' ').toStdString());
    // Given has to be checked beside Value, since "/machine=" and "/machine" both leave an empty
    // text and differ only here.
    EXPECT_EQ(p.O().Machine.Given, c.Given);
    EXPECT_EQ(p.O().Machine.Value, c.Value);
  }
}

TEST(CommandLine, FlagsByEitherNameAndOnlyWrittenExactly) {
  {
    ParsedLine p({"/DHM", "/hide_splash_view", "/sfs=1", "/lct"});
    EXPECT_TRUE(p.O().DisableHidManagement);
    EXPECT_TRUE(p.O().HideSplashView);
    EXPECT_FALSE(p.O().ShowFullScreen);  // a flag with "=" is not the flag
    EXPECT_TRUE(p.O().LogCompileTiming);
    EXPECT_FALSE(p.O().LogProgramLoad);
  }
  {
    // /lall covers three log switches only; the two others checked here must stay off although
    // they are log switches too.
    ParsedLine p({"/lall"});
    EXPECT_TRUE(p.O().LogCompileTiming);
    EXPECT_TRUE(p.O().LogMachiningInfo);
    EXPECT_TRUE(p.O().LogProgramLoad);
    EXPECT_FALSE(p.O().LogCompileDebug);
    EXPECT_FALSE(p.O().LogApiServerActivity);
  }
  {
    // With a value the combined flag counts as not written, so none of its three targets may be
    // set.
    ParsedLine p({"/lall=1"});
    EXPECT_FALSE(p.O().LogCompileTiming);
    EXPECT_FALSE(p.O().LogMachiningInfo);
    EXPECT_FALSE(p.O().LogProgramLoad);
  }
}

TEST(CommandLine, ForcedOptionsAfterParsing) {
  // The same five options as kCompatibilityOptions in the module, written out by hand; an option
  // added there needs a line here to be tested. Each entry takes the options as an argument, so
  // one list serves the three parses below.
  const std::function<bool(const TCommandLineOptions&)> compat[] = {
      [](const TCommandLineOptions& o) { return o.DisableDimmerOnShowModal; },
      [](const TCommandLineOptions& o) { return o.DisableFocusHelper; },
      [](const TCommandLineOptions& o) { return o.DisableGlAntialiasing; },
      [](const TCommandLineOptions& o) { return o.DisableGlHudSprites; },
      [](const TCommandLineOptions& o) { return o.DisableHidManagement; },
  };
  {
    ParsedLine p({});
    EXPECT_TRUE(p.O().Df);
    for (const auto& f : compat) EXPECT_FALSE(f(p.O()));
    EXPECT_FALSE(p.O().ProgramFolder.isEmpty());
    EXPECT_TRUE(p.O().ProgramFolder.endsWith('/'));
    EXPECT_FALSE(p.O().ProgramFolder.endsWith("//"));
  }
  {
    ParsedLine p({}, true);
    for (const auto& f : compat) EXPECT_TRUE(f(p.O()));
  }
  {
    // /siwc must win over the compatibility layer, which works only if the flags are read before
    // the forcing step.
    ParsedLine p({"/siwc"}, true);
    for (const auto& f : compat) EXPECT_FALSE(f(p.O()));
  }
}

// Walks the module's own tables, so a new row is covered without a change here.
TEST(CommandLine, HelpListsEverySwitchOfTheTables) {
  const QString help = CommandLineHelp();
  for (const auto& s : CmdLineValueSwitches()) EXPECT_TRUE(help.contains(QString::fromLatin1(s.Long))) << s.Long;
  for (const auto& s : CmdLineFlagSwitches()) {
    EXPECT_TRUE(help.contains(QString::fromLatin1(s.Long))) << s.Long;
    if (s.Short) {
      EXPECT_TRUE(help.contains(QString::fromLatin1(s.Short))) << s.Short;
    }
  }
}

// Covers the reports for ignored arguments. Each row yields either no mistake or exactly one, and
// the expected text is just the beginning of the report.
TEST(CommandLine, ArgumentsThatGiveNoSwitchAreNamedAndStillIgnored) {
  struct MistakeCase {
    QStringList Args;
    QString Mistake;  // empty: the line has no mistake
  };
  const MistakeCase cases[] = {
      {{"/raapis=", "/machine=Mill", "/ASP=8000", "/Hsv", "/lall", "/cip="}, QString()},
      {{"/machine=Mill", "/home/op/part.ngc"}, QString()},
      {{"/run_as_api_server", "/raapis=7"}, QStringLiteral("/run_as_api_server is ignored: it lacks its \"=\"")},
      {{"/raapis"}, QStringLiteral("/raapis is ignored: it lacks its \"=\"")},
      {{"/machine"}, QStringLiteral("/machine is ignored: it lacks its \"=\"")},
      {{"--machine=Mill"}, QStringLiteral("--machine=Mill is ignored: switches start with \"/\" (/machine=Mill)")},
      {{"-hsv"}, QStringLiteral("-hsv is ignored: switches start with \"/\" (/hsv)")},
      {{"--bogus"}, QStringLiteral("unknown switch --bogus is ignored")},
      {{"/bogus=1"}, QStringLiteral("unknown switch /bogus=1 is ignored")},
      {{"program.txt"}, QStringLiteral("program.txt is ignored: it is not a switch")},
      // Program files: the windowed program opens the first one, the headless one none.
      {{"/home/op/Part.NGC", "relative.ngc"}, QStringLiteral("relative.ngc is ignored: only the first program file")},
      {{"/raapis=", "/home/op/part.ngc"}, QStringLiteral("/home/op/part.ngc is ignored: the headless program opens")},
      {{"/asp=70000"}, QStringLiteral("/asp=70000 is ignored: its value must be an integer within 1..65535")},
      {{"/raapis=x"}, QStringLiteral("/raapis=x is ignored: its value must be empty or an integer within 0..65535")},
      {{"/hsv=1"}, QStringLiteral("/hsv=1 is ignored: the flag /hsv takes no value")},
      {{"/machine=A", "/Machine=B"}, QStringLiteral("/Machine=B is ignored: an earlier /machine decides")},
  };
  for (const MistakeCase& c : cases) {
    ParsedLine p(c.Args);
    const QString line = c.Args.join(QLatin1Char(' '));
    if (c.Mistake.isEmpty()) {
      EXPECT_TRUE(p.O().Mistakes.isEmpty()) << line.toStdString() << ": " << p.O().Mistakes.join('|').toStdString();
      continue;
    }
    // A fatal check, because Mistakes[0] below must not be read from an empty list; it ends the
    // whole test, so the rows after a failing one are not run.
    ASSERT_EQ(p.O().Mistakes.size(), 1) << line.toStdString() << ": " << p.O().Mistakes.join('|').toStdString();
    // Only the beginning is compared, since the report goes on with a hint: for "/machine" it ends
    // in "(/machine=text)", which the row leaves out.
    EXPECT_TRUE(p.O().Mistakes[0].startsWith(c.Mistake)) << p.O().Mistakes[0].toStdString();
  }
  // The matching rules are unchanged: the dash form gives nothing, the first /machine wins.
  ParsedLine p({"--machine=Mill", "/machine=A", "/machine=B", "/raapis"});
  EXPECT_FALSE(p.O().Machine.Value == QStringLiteral("Mill"));
  EXPECT_EQ(p.O().Machine.Value, QStringLiteral("A"));
  // A bare "/raapis" is reported as a mistake and must not start the headless mode either.
  EXPECT_FALSE(p.O().RunAsApiServer.Given);
}

}  // namespace
