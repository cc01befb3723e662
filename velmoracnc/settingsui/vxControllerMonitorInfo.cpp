/*
 * Decodes the board's feature words, four bits at a time, into the order code and an HTML feature
 * list. Each field goes through a small lookup, and some lookups also depend on the CPU id, since
 * the same digit can mean different things on different boards. Values without an entry show as
 * "Unknown" rather than being dropped.
 */
#include "vxControllerMonitorInfo.h"

#include "vxGNUGetTextUtils.h"

#include <initializer_list>
#include <utility>

namespace {

constexpr int32_t kCPUIdN = 78, kCPUIdR = 82, kCPUIdS = 83, kCPUIdU = 85;
constexpr const char* kIndent = "<BR><IND x=\"12\">";

// K counts from the least significant digit, 0 to 7: for 0x53000000, K = 7 gives 5 and K = 6 gives
// 3.
uint32_t Nibble(uint32_t Word, int K) { return (Word >> (4 * K)) & 0xF; }

// A value from a table of (nibble, text); "Unknown" for any other nibble. Untranslated texts are marked.
struct TChoice {
  uint32_t Value;
  const char* Text;
  bool Translate = true;
};
QString Choose(uint32_t Value, std::initializer_list<TChoice> Table) {
  for (const TChoice& c : Table)
    if (c.Value == Value) return c.Translate ? _(c.Text) : QString::fromLatin1(c.Text);
  return _("Unknown");
}

QString AxisControlType(uint32_t V) {
  return Choose(V, {{0, "STEP/DIR at 125 kHz for Axis"},
                    {1, "STEP/DIR at 200 kHz for Axis"},
                    {2, "STEP/DIR at 300 kHz for Axis"},
                    {3, "STEP/DIR at 500 kHz for Axis"},
                    {4, "STEP/DIR at 1 MHz for Axis"},
                    {5, "STEP/DIR at 2 MHz for Axis"},
                    {10, "Position Control Loop"},
                    {14, "EtherCAT", false}});
}

// The digit 1 reads "Base Expansion" on R boards but names connectors on U boards. Other boards
// get "Unknown" even for 0.
QString IOExpansion(uint32_t V, int32_t CPUID) {
  if (CPUID == kCPUIdR)
    return Choose(V,
                  {{0, "Not Present"}, {1, "Base Expansion"}, {2, "Analog Inputs Expansion"}, {3, "Full Expansion"}});
  if (CPUID == kCPUIdU) return Choose(V, {{0, "Not Present"}, {1, "CN21-CN22-CN24", false}});
  return _("Unknown");
}

// Group B: a set of three functions on N, S and U boards (3 and 8..15 are not valid sets), two on R boards.
QString FunctionsGroupB(uint32_t V, int32_t CPUID) {
  if (CPUID == kCPUIdR) return Choose(V, {{0, "None Function Enabled"}, {1, "Laser Acquisition"}, {2, "Internal THC"}});
  if (CPUID != kCPUIdN && CPUID != kCPUIdS && CPUID != kCPUIdU) return _("Unknown");
  // Handled apart, because no bit is set and the joined list would be empty.
  if (V == 0) return _("None Function Enabled");
  if (V == 3 || V > 7) return _("Unknown");
  const char* names[] = {"Laser Acquisition", "Internal THC", "Head-Head AB"};
  QStringList set;
  // Each bit adds one name: 5 is binary 101 and gives "Laser Acquisition" and "Head-Head AB", each
  // on its own indented line.
  for (int bit = 0; bit < 3; ++bit)
    if (V & (1u << bit)) set.append(_(names[bit]));
  return set.join(QLatin1String(kIndent));
}

}  // namespace

QString ControllerOrderCodeText(uint32_t FeatureInfo1, uint32_t FeatureInfo2) {
  QStringList digits;
  for (int k = 7; k >= 0; --k) digits.append(QString::number(Nibble(FeatureInfo1, k), 16).toUpper());
  // Only the top two digits count here; the lower 24 bits of FeatureInfo2 do not affect the code.
  for (int k = 7; k >= 6; --k) digits.append(QString::number(Nibble(FeatureInfo2, k), 16).toUpper());
  return digits.join(QLatin1String(" / "));
}

// Uses digits 7 down to 2 of the word; the lowest two appear only in the order code. The axis
// count is printed in decimal, so a digit A reads "10" here.
QString ControllerFeaturesText(uint32_t FeatureInfo1, int32_t KyronCPUID) {
  const uint32_t f = FeatureInfo1;
  const std::pair<QString, QString> entries[] = {
      {_("Number of Axes"), QString::number(Nibble(f, 7)) + QLatin1Char(' ') + _("Axes")},
      {_("Axis Control Type"), AxisControlType(Nibble(f, 6))},
      {QStringLiteral("I/O Expansion"), IOExpansion(Nibble(f, 5), KyronCPUID)},
      {_("Remote Communication"),
       Choose(Nibble(f, 4), {{0, "No Communication"}, {1, "OPC"}, {2, "OPC + Data Exchange 4.0"}})},
      {_("Functions Group A"),
       Choose(Nibble(f, 3),
              {{0, "No Function Enabled"}, {1, "RTCP"}, {2, "Jerk Control"}, {3, "RTCP + Jerk Control"}})},
      {_("Functions Group B"), FunctionsGroupB(Nibble(f, 2), KyronCPUID)},
  };
  QString text;
  // kIndent begins with a line break, so the value starts below its label, and further names of a
  // Group B set line up under the first.
  for (const auto& [label, value] : entries)
    text += QStringLiteral("<B> · ") + label + QStringLiteral(":") + QLatin1String(kIndent) +
            QStringLiteral("<FONT color=\"#0080FF\">") + value + QStringLiteral("</FONT></B><BR>");
  return text;
}
