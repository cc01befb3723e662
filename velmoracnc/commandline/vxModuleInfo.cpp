/*
 * Turns the program's arguments into one shared set of options and explains the arguments that
 * gave nothing. ParseCommandLine fills a local set from the value rows and then the flag rows, and
 * only then calls FindMistakes, which walks the arguments instead of the tables and applies the
 * matching rules a second time to say why one was ignored. A changed rule therefore has to be
 * changed in both passes. The finished set replaces the one kept by Options, which CmdLine hands
 * out by reference and SetCmdLineFlag changes in place.
 */
#include "vxModuleInfo.h"

#include "vxSysUtils.h"
#include "vxVMCheck.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

using O = TCommandLineOptions;

// Names must be in lower case, because FindMistakes lowers an argument's name and then compares
// exactly. The kind must agree with the type of the target member: ReadValueSwitch picks the
// target by kind, and a mismatch throws std::bad_variant_access. Min and Max have no effect for
// text, and Default and the short name are read only for cvkIntegerWithDefault, so a short name on
// another kind would be recognised by FindValueSwitch but not read.
const TCmdLineValueSwitch kValueSwitches[] = {
    {"/asp", nullptr, cvkInteger, 1, 65535, 0, &O::Asp,
     "TCP port of the remote-API server, used instead of the program setting"},
    {"/cip", nullptr, cvkText, 0, 0, 0, &O::Cip, "board IP address used instead of the configured one"},
    {"/ibs", nullptr, cvkInteger, 1, 10000, 0, &O::Ibs, "interpolator buffer size"},
    {"/ist", nullptr, cvkInteger, 1, 10, 0, &O::Ist, "interpolator sample time"},
    {"/log_cnc_info_file", nullptr, cvkText, 0, 0, 0, &O::LogCncInfoFile,
     "file that receives the latest joint positions every 500 ms at most"},
    {"/machine", nullptr, cvkText, 0, 0, 0, &O::Machine, "name (or %CUSTOM% / %DEMO% folder) of the machine"},
    {"/user_data_path", nullptr, cvkText, 0, 0, 0, &O::UserDataPath,
     "base folder of the user data instead of the user's data folder"},
    {"/run_as_api_server", "/raapis", cvkIntegerWithDefault, 0, 65535, kRunAsAPIServerDefaultMask, &O::RunAsApiServer,
     "headless API-server mode; the value is the mask of the tray actions offered"},
    {"/left", nullptr, cvkInteger, -20000, 20000, 0, &O::Left, "main window left edge"},
    {"/top", nullptr, cvkInteger, -20000, 20000, 0, &O::Top, "main window top edge"},
    {"/width", nullptr, cvkInteger, -20000, 20000, 0, &O::Width, "main window width"},
    {"/height", nullptr, cvkInteger, -20000, 20000, 0, &O::Height, "main window height"},
    {"/state", nullptr, cvkInteger, 0, 2, 0, &O::State, "main window state: 0 normal, 1 minimised, 2 maximised"},
};

// A row names one target as a rule, and the places left out of the array are null; /lall fills all
// three. Names must be in lower case here too.
const TCmdLineFlagSwitch kFlagSwitches[] = {
    {"/can_force_board_default_ip", "/cfbdi", {&O::CanForceBoardDefaultIp}, "board configurator offers \"Force\""},
    {"/create_canon_hex_file", "/cchf", {&O::CreateCanonHexFile}, "compiler debug file of the canonical stream (hex)"},
    {"/create_gcode_can_file", "/cgcf", {&O::CreateGcodeCanFile}, "compiler canonical-command file"},
    {"/create_gcode_err_file", "/cgef", {&O::CreateGcodeErrFile}, "compiler error file"},
    {"/create_gcode_hex_file", "/cghf", {&O::CreateGcodeHexFile}, "compiler debug file (hex)"},
    {"/df", nullptr, {&O::Df}, "memento files as plain XML (always on)"},
    {"/dt", nullptr, {&O::Dt}, "development-team options"},
    {"/disable_dimmer_on_show_modal", "/ddsm", {&O::DisableDimmerOnShowModal}, "no dimming behind modal dialogs"},
    {"/disable_encrypt_compact_mode", "/decm", {&O::DisableEncryptCompactMode}, "macros enciphered without compacting"},
    {"/disable_focus_helper", "/dfh", {&O::DisableFocusHelper}, "no focus frame"},
    {"/disable_gl_antialiasing", "/dglaa", {&O::DisableGlAntialiasing}, "3D view ignores anti-aliasing"},
    {"/disable_gl_hud_sprites", "/dglhs", {&O::DisableGlHudSprites}, "3D view without HUD sprites"},
    {"/disable_hid_management", "/dhm", {&O::DisableHidManagement}, "operator accessory (HID) not managed"},
    {"/disable_toolpath_simulation_data_generation",
     "/dtsdg",
     {&O::DisableToolpathSimulationDataGeneration},
     "no simulator data"},
    {"/force_toolpath_store", "/fts", {&O::ForceToolpathStore}, "tool path also written to the remote-API store"},
    {"/hide_about_view", "/hav", {&O::HideAboutView}, "About window without its product picture"},
    {"/hide_banner_view", "/hbv", {&O::HideBannerView}, "main window banner hidden"},
    {"/hide_carousel_view", "/hcv", {&O::HideCarouselView}, "no busy window during compiles and scans"},
    {"/hide_splash_view", "/hsv", {&O::HideSplashView}, "no splash window"},
    {"/log_api_server_activity", "/lasa", {&O::LogApiServerActivity}, "remote-API requests in the CNC log"},
    {"/log_block_type_cti", "/lbt_cti", {&O::LogBlockTypeCti}, "block types logged while tool data is calculated"},
    {"/log_block_type_gtp", "/lbt_gtp", {&O::LogBlockTypeGtp}, "block types logged while the tool path is made"},
    {"/log_board_search", "/lbs", {&O::LogBoardSearch}, "board discovery logged"},
    {"/log_clean_at_start", "/lcas", {&O::LogCleanAtStart}, "CNC log emptied at start"},
    {"/log_compile_debug", "/lcd", {&O::LogCompileDebug}, "compile debug lines logged"},
    {"/log_compile_timing", "/lct", {&O::LogCompileTiming}, "compile timings logged"},
    {"/log_machining_info", "/lmi", {&O::LogMachiningInfo}, "machining information logged"},
    {"/log_mesh_data", "/lmd", {&O::LogMeshData}, "machine model mesh data logged"},
    {"/log_milliseconds_in_timestamps", "/lmit", {&O::LogMillisecondsInTimestamps}, "log time stamps with ms"},
    {"/log_model_functions", "/lmf", {&O::LogModelFunctions}, "tool-path model calls logged"},
    {"/log_operator_request_response", "/lorr", {&O::LogOperatorRequestResponse}, "operator requests logged"},
    {"/log_program_load", "/lpl", {&O::LogProgramLoad}, "program loading logged"},
    {"/lall",
     nullptr,
     {&O::LogCompileTiming, &O::LogMachiningInfo, &O::LogProgramLoad},
     "sets /log_compile_timing, /log_machining_info and /log_program_load"},
    {"/not_check_cpu_state", "/nccs", {&O::NotCheckCpuState}, "no disconnect on an invalid board CPU state"},
    {"/opcua_show_server_info_node", "/ossin", {&O::OpcuaShowServerInfoNode}, "OPC UA server information node"},
    {"/open_as_minimized", "/oam", {&O::OpenAsMinimized}, "main window minimised at its first refresh"},
    {"/scaled", nullptr, {&O::Scaled}, "main window scales with the screen's pixels per inch"},
    {"/show_full_screen", "/sfs", {&O::ShowFullScreen}, "full screen when first shown"},
    {"/show_parsed_canons_at_second", "/spcs", {&O::ShowParsedCanonsAtSecond}, "title shows canons per second"},
    {"/show_resolution", "/sr", {&O::ShowResolution}, "title shows the screen resolution"},
    {"/show_runtime_data_waiting_for_info",
     "/srdwfi",
     {&O::ShowRuntimeDataWaitingForInfo},
     "runtime-data view shows waiting requests"},
    {"/show_simulator_plot", "/ssp", {&O::ShowSimulatorPlot}, "simulator oscilloscope offered"},
    {"/show_used_memory", "/sum", {&O::ShowUsedMemory}, "title shows the memory in use"},
    {"/simulator_unlimited_time", "/sut", {&O::SimulatorUnlimitedTime}, "no 10-hour limit of the simulator data"},
    {"/skip_is_wine_check", "/siwc", {&O::SkipIsWineCheck}, "compatibility options not forced"},
    {"/use_fast_way", "/ufw", {&O::UseFastWay}, "fast variant of the compile pipeline"},
    {"/use_main_menu_popup", "/ummp", {&O::UseMainMenuPopup}, "main menu drops down from the first toolbar button"},
    {"/use_thread_realtime_dynamics",
     "/utrd",
     {&O::UseThreadRealtimeDynamics},
     "real-time dynamics of the compile-runtime thread"},
};

// Options forced on under a compatibility layer, where the windowing and device features they switch off misbehave.
constexpr TCmdLineFlag O::*kCompatibilityOptions[] = {&O::DisableDimmerOnShowModal, &O::DisableFocusHelper,
                                                      &O::DisableGlAntialiasing, &O::DisableGlHudSprites,
                                                      &O::DisableHidManagement};

// The one set of options, created with its defaults at the first call, so reading before the first
// parse is defined. A later parse assigns into the same object, and references handed out by
// CmdLine stay valid.
TCommandLineOptions& Options() {
  static TCommandLineOptions options;
  return options;
}

QString ExecutableFolder() {
  QString file;
  // Qt knows the path only once the application object exists; a parse before that follows the
  // link of the running process instead.
  if (QCoreApplication::instance() != nullptr)
    file = QCoreApplication::applicationFilePath();
  else
    file = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  if (file.isEmpty()) return QString();
  // Any delimiter at the end is removed before one is added, so a folder that already ends in one,
  // such as "/", does not get two.
  return PathWithDelimiter(PathWithoutDelimiter(QFileInfo(file).absolutePath()));
}

// Reads one row into its target member. The helpers fill Given and Value together, so a switch
// that is absent or refused also leaves a defined value.
void ReadValueSwitch(const TCmdLineValueSwitch& s, TCommandLineOptions& o) {
  const QString name = QString::fromLatin1(s.Long);
  if (s.Kind == cvkText) {
    TCmdLineText& t = o.*std::get<TCmdLineText O::*>(s.Target);
    GetCmdLineValue(name, t.Given, t.Value);
    return;
  }
  TCmdLineInteger& i = o.*std::get<TCmdLineInteger O::*>(s.Target);
  if (s.Kind == cvkInteger) {
    GetCmdLineInteger(name, i.Given, i.Value, s.Min, s.Max);
    return;
  }
  // Both names go in one call, long name first, so that the helper can choose between them:
  // "/run_as_api_server" without "=" does not block "/raapis=7", which gives 7.
  QStringList names{name};
  if (s.Short != nullptr) names << QString::fromLatin1(s.Short);
  GetCmdLineIntegerEx(names, i.Given, i.Value, s.Min, s.Max, s.Default);
}

bool FlagGiven(const TCmdLineFlagSwitch& s) {
  return HasCmdLineSwitch(QString::fromLatin1(s.Long)) ||
         (s.Short != nullptr && HasCmdLineSwitch(QString::fromLatin1(s.Short)));
}

const TCmdLineValueSwitch* FindValueSwitch(const QString& Name) {
  for (const TCmdLineValueSwitch& s : kValueSwitches)
    if (Name == QLatin1String(s.Long) || (s.Short != nullptr && Name == QLatin1String(s.Short))) return &s;
  return nullptr;
}

const TCmdLineFlagSwitch* FindFlagSwitch(const QString& Name) {
  for (const TCmdLineFlagSwitch& s : kFlagSwitches)
    if (Name == QLatin1String(s.Long) || (s.Short != nullptr && Name == QLatin1String(s.Short))) return &s;
  return nullptr;
}

// Repeats the acceptance rule of the integer readers for the report only and stores nothing. With
// the range 1..65535, " 8002 " is trimmed and accepted and 70000 is refused; an empty text passes
// only for the kind with a default. If this differs from what the readers accept, a value could be
// used and still be reported as ignored.
bool ValueAccepted(const TCmdLineValueSwitch& s, const QString& Value) {
  if (s.Kind == cvkText) return true;
  const QString text = Value.trimmed();
  if (s.Kind == cvkIntegerWithDefault && text.isEmpty()) return true;
  int32_t v = 0;
  return TryStrToInt(text, v) && v >= s.Min && v <= s.Max;
}

// Declared ahead because FindMistakes uses it before its definition.
QString KindText(const TCmdLineValueSwitch& s);

// What is wrong with each argument that gives no switch (see TCommandLineOptions::Mistakes).
QStringList FindMistakes(const QStringList& Arguments, bool Headless) {
  static const QString kSeeHelp = QStringLiteral("velmoracnc --help lists the switches");
  QStringList mistakes;
  QStringList decided;  // names of value switches whose first argument was seen
  bool programFile = false;
  for (const QString& argument : Arguments) {
    // A program file (an absolute path starts with "/" too): the windowed program opens the first one.
    if (QFileInfo(argument).suffix().toLower() == QLatin1String("ngc")) {
      if (Headless)
        mistakes << QStringLiteral(
                        "%1 is ignored: the headless program opens no program file (the remote API loads "
                        "one)")
                        .arg(argument);
      else if (programFile)
        mistakes << QStringLiteral("%1 is ignored: only the first program file opens").arg(argument);
      // Set for every program file, so the first passes silently and each later one is reported:
      // of "/home/op/Part.NGC relative.ngc" only the second.
      programFile = true;
      continue;
    }
    // Only the first "=" separates name and value, so "/machine=a=b" has the name "/machine" and
    // the value "a=b". The name is lowered to match the tables, while the argument itself is kept
    // as typed for the report.
    const int eq = argument.indexOf(QLatin1Char('='));
    const QString name = (eq < 0 ? argument : argument.left(eq)).toLower();
    if (name.startsWith(QLatin1Char('-'))) {
      // Any number of leading dashes becomes one slash, so "-hsv" and "--hsv" both suggest "/hsv".
      QString slashed = argument;
      while (slashed.startsWith(QLatin1Char('-'))) slashed.remove(0, 1);
      slashed.prepend(QLatin1Char('/'));
      // The "=" has to be searched again, because replacing the dashes moves it: it is at index 9
      // in "--machine=Mill" but at 8 in "/machine=Mill".
      const QString slashedName = (eq < 0 ? slashed : slashed.left(slashed.indexOf(QLatin1Char('=')))).toLower();
      if (FindValueSwitch(slashedName) != nullptr || FindFlagSwitch(slashedName) != nullptr)
        mistakes << QStringLiteral("%1 is ignored: switches start with \"/\" (%2)").arg(argument, slashed);
      else
        mistakes << QStringLiteral("unknown switch %1 is ignored; %2").arg(argument, kSeeHelp);
      continue;
    }
    if (const TCmdLineValueSwitch* s = FindValueSwitch(name)) {
      // The first argument of a name decides alone, with its "=" or without.
      if (decided.contains(name)) {
        mistakes << QStringLiteral("%1 is ignored: an earlier %2 decides").arg(argument, name);
        continue;
      }
      // Recorded before the value is judged, since a refused first argument still decides: in
      // "/ist /ist=3" the first lacks its "=" and the second comes too late, which gives two
      // reports. The list holds the name as typed and not the row, so the long and the short name
      // of one switch do not block each other.
      decided << name;
      // The hint repeats the argument with the form it should have: "/asp" is answered with
      // "(/asp=1..65535)". For a value that is present but refused, the limits of the row are
      // named instead.
      if (eq < 0)
        mistakes << QStringLiteral("%1 is ignored: it lacks its \"=\" (%1%2)").arg(argument, KindText(*s));
      else if (!ValueAccepted(*s, argument.mid(eq + 1)))
        mistakes << QStringLiteral("%1 is ignored: its value must be %2an integer within %3..%4")
                        .arg(argument, s->Kind == cvkIntegerWithDefault ? QStringLiteral("empty or ") : QString())
                        .arg(s->Min)
                        .arg(s->Max);
      continue;
    }
    // A flag given twice is not reported, because the second one changes nothing; only an added
    // "=" makes it ignored.
    if (FindFlagSwitch(name) != nullptr) {
      if (eq >= 0) mistakes << QStringLiteral("%1 is ignored: the flag %2 takes no value").arg(argument, name);
      continue;
    }
    if (name.startsWith(QLatin1Char('/')))
      mistakes << QStringLiteral("unknown switch %1 is ignored; %2").arg(argument, kSeeHelp);
    else
      mistakes << QStringLiteral("%1 is ignored: it is not a switch; %2").arg(argument, kSeeHelp);
  }
  return mistakes;
}

// The form of the value as shown after a name, both in the help and in the report of a missing
// "=": /ist gives "=1..10" and /raapis gives "[=0..65535]".
QString KindText(const TCmdLineValueSwitch& s) {
  switch (s.Kind) {
    case cvkText: return QStringLiteral("=text");
    case cvkInteger: return QStringLiteral("=%1..%2").arg(s.Min).arg(s.Max);
    case cvkIntegerWithDefault: return QStringLiteral("[=%1..%2]").arg(s.Min).arg(s.Max);
  }
  // Reached only for a kind outside the three enumerators; a new kind needs its own case above.
  return QString();
}

}  // namespace

std::span<const TCmdLineValueSwitch> CmdLineValueSwitches() { return kValueSwitches; }
std::span<const TCmdLineFlagSwitch> CmdLineFlagSwitches() { return kFlagSwitches; }

// Works on a local set until the end, so each parse starts from the defaults and nothing of an
// earlier one survives, including flags changed by SetCmdLineFlag.
void ParseCommandLine(bool UnderCompatibilityLayer) {
  TCommandLineOptions o;
  o.ProgramFolder = ExecutableFolder();
  for (const TCmdLineValueSwitch& s : kValueSwitches) ReadValueSwitch(s, o);
  for (const TCmdLineFlagSwitch& s : kFlagSwitches) {
    if (!FlagGiven(s)) continue;
    // Flags are only ever switched on here, so the order of the rows does not matter and /lall
    // together with /lct gives the same as /lall alone.
    for (TCmdLineFlag O::*target : s.Targets)
      if (target != nullptr) o.*target = true;
  }
  // Must follow the value switches, because whether the program runs headless decides how a
  // program file is judged. With "/raapis=x" the switch is refused, Given stays false, and the
  // file is judged as for the windowed program.
  o.Mistakes = FindMistakes(CmdLineParams(), o.RunAsApiServer.Given);
  o.Df = true;
  // Comes after the flag loop, which has to have read /skip_is_wine_check by now. The forcing only
  // sets options, so without a compatibility layer they keep what the arguments gave.
  if (UnderCompatibilityLayer && !o.SkipIsWineCheck) {
    for (TCmdLineFlag O::*option : kCompatibilityOptions) o.*option = true;
  }
  // The texts and integers are plain members replaced without a lock, so a parse must be finished
  // before other threads read the options; only the flags are atomic.
  Options() = std::move(o);
}

void ParseCommandLine() { ParseCommandLine(RunningInWine()); }

const TCommandLineOptions& CmdLine() { return Options(); }

// Changes the shared set directly and touches that one flag only; the rules of the parser, such as
// the forced options, are not applied again. A null member pointer is ignored.
void SetCmdLineFlag(TCmdLineFlag TCommandLineOptions::*Flag, bool Value) {
  if (Flag != nullptr) (Options().*Flag).Set(Value);
}

QString CommandLineHelp() {
  QStringList lines;
  lines << QStringLiteral("Value switches:");
  for (const TCmdLineValueSwitch& s : kValueSwitches) {
    QString names = QString::fromLatin1(s.Long);
    if (s.Short != nullptr) names += QStringLiteral(", ") + QString::fromLatin1(s.Short);
    // All parts go in with one arg call, so a "%" inside a help text, as in that of /machine, is
    // not searched for place markers. A line reads "  /ist=1..10  interpolator sample time".
    lines << QStringLiteral("  %1%2  %3").arg(names, KindText(s), QString::fromLatin1(s.Help));
  }
  lines << QStringLiteral("Flag switches:");
  for (const TCmdLineFlagSwitch& s : kFlagSwitches) {
    QString names = QString::fromLatin1(s.Long);
    if (s.Short != nullptr) names += QStringLiteral(", ") + QString::fromLatin1(s.Short);
    lines << QStringLiteral("  %1  %2").arg(names, QString::fromLatin1(s.Help));
  }
  // The join puts line ends only between the lines, so the last one is added by hand.
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}
