// The stored layouts of the "program_settings" element as tables: which elements hold which attributes, of what
// kind, for which field. One generic reader and one writer walk a table; each version of the element is one table
// (vxProgramSettingsV13.cpp for the current one, the other vxProgramSettingsV*.cpp for the older ones).
//
// Internal to the settings library.
#pragma once

#include "vxExceptionUtils.h"
#include "vxIMemento.h"
#include "vxProgramSettings.h"
#include "vxProgramSettingsSecrets.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <type_traits>
#include <utility>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcProgramSettings)

namespace ProgramSettingsLayout {

// Reads one attribute into its field. Leaves the field when the attribute is absent; raises EConvertError when the
// attribute's text is no value of its kind, ESettingKeepsDefault when the value cannot be used. Either way the field
// is left as it was.
using TReadFn = void (*)(TProgramSettings& Settings, const IMemento& Element, const QString& Key);
// Writes one field as an attribute. Null for keys that only older versions hold.
using TWriteFn = void (*)(const TProgramSettings& Settings, IMemento& Element, const QString& Key);

struct TKey {
  QString Name;
  TReadFn Read = nullptr;
  TWriteFn Write = nullptr;
};

enum class TSectionKind { Group, AccessLevels, CameraViews };

// One element of the layout: a group (or sub-group) with its attributes, the access levels, or the camera views.
struct TSection {
  TSectionKind Kind = TSectionKind::Group;
  QStringList Path;  // element names from the "program_settings" element down, e.g. {"gcode_view", "colors"}
  std::vector<TKey> Keys;
};

using TLayout = std::vector<TSection>;

// ---------------------------------------------------------------------------------------------------------------------
// Kinds of stored value, chosen by the type of the field.

template <auto Member>
using TFieldType = std::remove_cvref_t<decltype(std::declval<TProgramSettings&>().*Member)>;

// A stored value that is text of the right kind but cannot be used here (an ordinal outside its enumeration, a
// protected value of another installation). Like text that is no value of its kind at all (EConvertError), it leaves
// the field at its default and the rest of the element still loads.
class ESettingKeepsDefault : public Exception {
 public:
  using Exception::Exception;
};

[[noreturn]] void RaiseNoMember(int32_t Number);
[[noreturn]] void RaiseNotDecrypted();

template <auto Member>
void ReadField(TProgramSettings& S, const IMemento& E, const QString& K) {
  using T = TFieldType<Member>;
  if constexpr (std::is_same_v<T, bool>) {
    bool v = false;
    if (E.GetBoolean(K, v)) S.*Member = v;
  } else if constexpr (std::is_same_v<T, int32_t>) {
    int32_t v = 0;
    if (E.GetInteger(K, v)) S.*Member = v;
  } else if constexpr (std::is_same_v<T, uint32_t>) {  // a colour: the signed decimal of its 32 bits
    int32_t v = 0;
    if (E.GetInteger(K, v)) S.*Member = static_cast<uint32_t>(v);
  } else if constexpr (std::is_same_v<T, double>) {
    double v = 0;
    if (E.GetDouble(K, v)) S.*Member = v;
  } else if constexpr (std::is_same_v<T, QString>) {
    QString v;
    if (E.GetString(K, v)) S.*Member = v;
  } else {
    static_assert(std::is_enum_v<T> && EnumMemberCount<T> > 0, "field kind without a reader");
    int32_t v = 0;
    if (!E.GetInteger(K, v)) return;
    if (v < 0 || v >= EnumMemberCount<T>) RaiseNoMember(v);
    S.*Member = static_cast<T>(v);
  }
}

template <auto Member>
void WriteField(const TProgramSettings& S, IMemento& E, const QString& K) {
  using T = TFieldType<Member>;
  const T& v = S.*Member;
  if constexpr (std::is_same_v<T, bool>)
    E.PutBoolean(K, v);
  else if constexpr (std::is_same_v<T, int32_t>)
    E.PutInteger(K, v);
  else if constexpr (std::is_same_v<T, uint32_t>)
    E.PutInteger(K, static_cast<int32_t>(v));
  else if constexpr (std::is_same_v<T, double>)
    E.PutDouble(K, v);
  else if constexpr (std::is_same_v<T, QString>)
    E.PutString(K, v);
  else
    E.PutInteger(K, static_cast<int32_t>(v));
}

// A password: written protected, read protected or (older files) plain.
template <auto Member>
void ReadSecret(TProgramSettings& S, const IMemento& E, const QString& K) {
  static_assert(std::is_same_v<TFieldType<Member>, QString>);
  QString v;
  if (!E.GetString(K, v)) return;
  if (!IsProtectedSecret(v)) {
    S.*Member = v;
    return;
  }
  QString plain;
  if (!UnprotectSecret(v, K, plain)) RaiseNotDecrypted();
  S.*Member = plain;
}

template <auto Member>
void WriteSecret(const TProgramSettings& S, IMemento& E, const QString& K) {
  const QString& v = S.*Member;
  E.PutString(K, v.isEmpty() ? QString() : ProtectSecret(v, K));
}

// A Boolean stored negated (older versions' "enable_simulator_data_creation").
template <auto Member>
void ReadNegated(TProgramSettings& S, const IMemento& E, const QString& K) {
  bool v = false;
  if (E.GetBoolean(K, v)) S.*Member = !v;
}

// A length stored as an integer count of 1/Divisor (the first version).
template <auto Member, int Divisor>
void ReadScaled(TProgramSettings& S, const IMemento& E, const QString& K) {
  int32_t v = 0;
  if (E.GetInteger(K, v)) S.*Member = static_cast<double>(v) / Divisor;
}

// The API server's TLS switch of older versions: on is TLS 1.2 or higher, off no transport security.
void ReadTLSEnabled(TProgramSettings& S, const IMemento& E, const QString& K);

template <auto Member>
TKey Key(const char* Name) {
  return {QString::fromLatin1(Name), &ReadField<Member>, &WriteField<Member>};
}
template <auto Member>
TKey SecretKey(const char* Name) {
  return {QString::fromLatin1(Name), &ReadSecret<Member>, &WriteSecret<Member>};
}
template <auto Member>
TKey NegatedKey(const char* Name) {
  return {QString::fromLatin1(Name), &ReadNegated<Member>, nullptr};
}
template <auto Member, int Divisor>
TKey ScaledKey(const char* Name) {
  return {QString::fromLatin1(Name), &ReadScaled<Member, Divisor>, nullptr};
}
inline TKey TLSEnabledKey() { return {QStringLiteral("api_server_tls_enabled"), &ReadTLSEnabled, nullptr}; }

TSection Group(QStringList Path, std::vector<TKey> Keys);
TSection AccessLevelsSection();
TSection CameraViewsSection();

// The runs of keys in Parts joined into one, in the order given.
std::vector<TKey> Join(std::initializer_list<std::vector<TKey>> Parts);

// Runs of keys that several versions hold alike, in their stored order; defined with the current layout.
std::vector<TKey> ToolColorKeys();  // "toolxx0" to "toolxx9"
// The G-code view's "editor" up to the active-line colours; versions 1 to 8 spell the M-code colour
// "editor_mocde_color".
std::vector<TKey> EditorKeys(const char* MCodeColorName);
std::vector<TKey> AnalysisAndSimulationKeys();   // the G-code view's "analysis_and_simulation"
std::vector<TKey> DROViewKeys();                 // "dro_view"
std::vector<TKey> MachineButtonKeys();           // the homing type, spindle, coolant, torch and THC buttons
std::vector<TKey> AuxKeys(int First, int Last);  // the auxiliary outputs First to Last (of 1 to 8)
std::vector<TKey> MacroKeys();                   // the eight macro buttons
std::vector<TKey> CustomStateKeys();             // the eight custom states
std::vector<TKey> ExternalProgramKeys();         // the eight external programs
std::vector<TKey> LeftToolbarKeys();             // "left_toolbar"
std::vector<TKey> OverridesViewKeys();           // "overrides_view"
std::vector<TKey> IPCameraKeys();                // the camera view's "ip"
std::vector<TKey> CustomValueKeys();             // "custom_values"
// The group "api_server" of versions 6 to 10, with its TLS switch.
TSection APIServerSectionV6to10();

// ---------------------------------------------------------------------------------------------------------------------
// Editing a layout into the one of another version.

// The section with that path; raises when there is none (a table error).
TSection& SectionAt(TLayout& Layout, const QStringList& Path);
// Removes the key from the section; raises when it is not there.
void RemoveKey(TLayout& Layout, const QStringList& Path, const QString& Name);
// Inserts Key into the section before the key Before (at the end when Before is empty).
void InsertKey(TLayout& Layout, const QStringList& Path, TKey Key, const QString& Before = {});
// Replaces the key Name by Key at its place.
void ReplaceKey(TLayout& Layout, const QStringList& Path, const QString& Name, TKey Key);
// Renames the top-level group From (and its sub-groups) to To.
void RenameGroup(TLayout& Layout, const QString& From, const QString& To);
// Inserts Section before the section whose path is Before (at the end when Before is empty).
void InsertSection(TLayout& Layout, TSection Section, const QStringList& Before = {});
// Removes the section with that path.
void RemoveSection(TLayout& Layout, const QStringList& Path);

// ---------------------------------------------------------------------------------------------------------------------
// Walking a layout.

// Reads every section found under Element. A value that cannot be taken leaves its field and adds a line to
// Warnings. Raises the silent abort when Element is missing.
void ReadLayout(TProgramSettings& Settings, const IMementoPtr& Element, const TLayout& Layout, QStringList& Warnings);
// Writes every section under Element in the layout's order; raises on any failure.
void WriteLayout(const TProgramSettings& Settings, const IMementoPtr& Element, const TLayout& Layout);

// The layouts of every version (1 to 13).
const TLayout& LayoutVersion13();
const TLayout& LayoutOfVersion(int Version);
TLayout BuildLayoutVersion1to4(int Version);
TLayout BuildLayoutVersion5to8(int Version);
TLayout BuildLayoutVersion9to12(int Version);

}  // namespace ProgramSettingsLayout
