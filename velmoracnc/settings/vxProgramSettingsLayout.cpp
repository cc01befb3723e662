/*
 * Reads and writes the program settings by walking a layout: a list of sections, each with an
 * element path and, for a group, keys that carry their own read and write functions. Reading is
 * tolerant, so a bad value costs one setting and adds a line to the warnings, while writing raises
 * at the first step that it finds failed. The editing helpers change a layout in place and raise
 * when the group, key or section they look up is absent. LayoutOfVersion gives out the finished
 * layouts, the older ones built once and kept.
 */
#include "vxProgramSettingsLayout.h"

#include <QLoggingCategory>

#include <array>

Q_LOGGING_CATEGORY(lcProgramSettings, "vx.settings.program")

namespace ProgramSettingsLayout {

namespace {

QString PathText(const QStringList& Path) { return Path.join(u'/'); }

// Logs and lists the same text, so the log and LoadWarnings() agree; noquote keeps Qt from putting
// the string in quotes and escaping it.
void Warn(QStringList& Warnings, const QString& Text) {
  qCWarning(lcProgramSettings).noquote() << Text;
  Warnings.append(Text);
}

// Descends one child per path part and creates nothing; an empty path gives Root itself, and the
// first missing part gives null.
IMementoPtr FindElement(const IMementoPtr& Root, const QStringList& Path) {
  IMementoPtr e = Root;
  for (const QString& name : Path) {
    e = e->GetChild(name);
    if (!e) return nullptr;
  }
  return e;
}

// A missing group is no error: its settings keep what they hold, which is the default after
// LoadDefaults. The try stands inside the loop so that the keys after a bad one are still read;
// exceptions of other kinds pass through and fail the whole load.
void ReadGroup(TProgramSettings& Settings, const IMementoPtr& Element, const TSection& Section, QStringList& Warnings) {
  const IMementoPtr e = FindElement(Element, Section.Path);
  if (!e) return;
  for (const TKey& key : Section.Keys) {
    try {
      key.Read(Settings, *e, key.Name);
    } catch (const ESettingKeepsDefault& error) {
      // Comes from RaiseNoMember or RaiseNotDecrypted: the text could be read, but its value
      // cannot be used.
      Warn(Warnings,
           QStringLiteral("%1/%2: %3; the default is kept").arg(PathText(Section.Path), key.Name, error.Message()));
    } catch (const EConvertError& error) {
      // Text that is no number costs only its own setting, as a missing attribute would.
      Warn(Warnings,
           QStringLiteral("%1/%2: %3; the default is kept").arg(PathText(Section.Path), key.Name, error.Message()));
    }
  }
}

// Needs the manager that LoadDefaults has made. A missing element is passed over without a warning
// and leaves that manager as it is.
void ReadAccessLevels(TProgramSettings& Settings, const IMementoPtr& Element, QStringList& Warnings) {
  const IMementoPtr e = Element->GetChild(QStringLiteral("access_levels"));
  if (e && !Settings.AccessLevelManager->LoadFromMemento(e))
    Warn(Warnings, QStringLiteral("access_levels: the element was not read; the access levels are at their "
                                  "defaults"));
}

// A template so that one list serves both directions: pointers to const views for writing, to
// mutable ones for reading. The order fixes the element names, index 0 being "view_1".
template <typename TSettings>
auto Views(TSettings& S) {
  return std::array{&S.SceneCameraViewInfo01, &S.SceneCameraViewInfo02, &S.SceneCameraViewInfo03,
                    &S.SceneCameraViewInfo04};
}

// Each view needs all seven attributes; the first one missing or unreadable ends that view, inactive, with the values
// read before it kept. A view never fails the load.
void ReadCameraViews(TProgramSettings& Settings, const IMementoPtr& Element, QStringList& Warnings) {
  const IMementoPtr group = Element->GetChild(QStringLiteral("scene_camera_views_info"));
  const auto views = Views(Settings);
  for (int i = 0; i < 4; ++i) {
    TGLSceneCameraViewInfo& view = *views[static_cast<size_t>(i)];
    const QString name = QStringLiteral("view_%1").arg(i + 1);
    // Without the group every view comes out null here, so all four are made inactive, with no
    // warning.
    const IMementoPtr e = group ? group->GetChild(name) : nullptr;
    if (!e) {
      view.Active = false;
      continue;
    }
    const std::array<std::pair<const char*, float*>, 6> coordinates{{{"cx", &view.CameraX},
                                                                     {"cy", &view.CameraY},
                                                                     {"cz", &view.CameraZ},
                                                                     {"tx", &view.TargetX},
                                                                     {"ty", &view.TargetY},
                                                                     {"tz", &view.TargetZ}}};
    // Names the attribute being read; it is declared outside the try so that the handler can put
    // it in the warning.
    const char* current = "active";
    try {
      bool active = false;
      if (!e->GetBoolean(QStringLiteral("active"), active))
        throw EConvertError(QStringLiteral("the attribute is missing"));
      // Set before the coordinates are read, so the handler has to take it back. If "tz" is
      // missing from view_2, the camera position, TargetX and TargetY hold the new values, TargetZ
      // keeps its old one, Active is false, and the warning names
      // scene_camera_views_info/view_2/tz.
      view.Active = active;
      for (const auto& [key, target] : coordinates) {
        current = key;
        double v = 0;
        if (!e->GetDouble(QLatin1String(key), v)) throw EConvertError(QStringLiteral("the attribute is missing"));
        *target = static_cast<float>(v);
      }
    } catch (const EConvertError& error) {
      view.Active = false;
      Warn(Warnings, QStringLiteral("scene_camera_views_info/%1/%2: %3; the view is inactive")
                         .arg(name, QLatin1String(current), error.Message()));
    }
  }
}

// Inactive views are written with all seven attributes too, because the reader warns about any
// attribute missing from a view that is present.
void WriteCameraViews(const TProgramSettings& Settings, const IMementoPtr& Element) {
  const IMementoPtr group = Element->CreateChild(QStringLiteral("scene_camera_views_info"));
  const auto views = Views(Settings);
  for (int i = 0; i < 4; ++i) {
    const TGLSceneCameraViewInfo& view = *views[static_cast<size_t>(i)];
    const IMementoPtr e = group->CreateChild(QStringLiteral("view_%1").arg(i + 1));
    e->PutBoolean(QStringLiteral("active"), view.Active);
    e->PutDouble(QStringLiteral("cx"), view.CameraX);
    e->PutDouble(QStringLiteral("cy"), view.CameraY);
    e->PutDouble(QStringLiteral("cz"), view.CameraZ);
    e->PutDouble(QStringLiteral("tx"), view.TargetX);
    e->PutDouble(QStringLiteral("ty"), view.TargetY);
    e->PutDouble(QStringLiteral("tz"), view.TargetZ);
  }
}

// Finds groups only, so the access-level and camera-view sections cannot be reached through
// SectionAt or RemoveSection. It raises instead of returning end(), which lets callers use the
// result unchecked.
std::vector<TSection>::iterator FindSection(TLayout& Layout, const QStringList& Path) {
  for (auto it = Layout.begin(); it != Layout.end(); ++it)
    if (it->Kind == TSectionKind::Group && it->Path == Path) return it;
  throw Exception(QStringLiteral("program settings layout: no group %1").arg(PathText(Path)));
}

std::vector<TKey>::iterator FindKey(TSection& Section, const QString& Name) {
  for (auto it = Section.Keys.begin(); it != Section.Keys.end(); ++it)
    if (it->Name == Name) return it;
  throw Exception(QStringLiteral("program settings layout: no key %1/%2").arg(PathText(Section.Path), Name));
}

}  // namespace

// The text becomes the middle of ReadGroup's warning: for 9 it reads "9 is not a member of the
// enumeration; the default is kept".
void RaiseNoMember(int32_t Number) {
  throw ESettingKeepsDefault(QStringLiteral("%1 is not a member of the enumeration").arg(Number));
}

void RaiseNotDecrypted() {
  throw ESettingKeepsDefault(QStringLiteral("the protected value does not decrypt with this installation's key"));
}

// Maps a yes/no attribute to a policy: true gives TLS 1.2, false gives none. When the attribute is
// missing the policy stays as it is.
void ReadTLSEnabled(TProgramSettings& S, const IMemento& E, const QString& K) {
  bool v = false;
  if (E.GetBoolean(K, v)) S.APIServerSecurityPolicy = v ? cnsp_sslvTLSv1_2 : cnsp_None;
}

TSection Group(QStringList Path, std::vector<TKey> Keys) {
  return {TSectionKind::Group, std::move(Path), std::move(Keys)};
}

// Keeps the order of the parts and of the keys within them; a key that occurs in two parts is kept
// twice.
std::vector<TKey> Join(std::initializer_list<std::vector<TKey>> Parts) {
  std::vector<TKey> keys;
  for (const std::vector<TKey>& part : Parts) keys.insert(keys.end(), part.begin(), part.end());
  return keys;
}

// The path here only serves to locate the section, as in InsertSection; ReadAccessLevels names its
// element itself.
TSection AccessLevelsSection() { return {TSectionKind::AccessLevels, {QStringLiteral("access_levels")}, {}}; }

TSection CameraViewsSection() { return {TSectionKind::CameraViews, {QStringLiteral("scene_camera_views_info")}, {}}; }

// The reference points into the layout's vector, so inserting or removing a section invalidates
// it.
TSection& SectionAt(TLayout& Layout, const QStringList& Path) { return *FindSection(Layout, Path); }

void RemoveKey(TLayout& Layout, const QStringList& Path, const QString& Name) {
  TSection& section = SectionAt(Layout, Path);
  section.Keys.erase(FindKey(section, Name));
}

// An empty Before appends. Otherwise the new key goes directly in front of the named one, and
// since keys are written in this order, that also sets its place in the output.
void InsertKey(TLayout& Layout, const QStringList& Path, TKey Key, const QString& Before) {
  TSection& section = SectionAt(Layout, Path);
  const auto at = Before.isEmpty() ? section.Keys.end() : FindKey(section, Before);
  section.Keys.insert(at, std::move(Key));
}

// The new key takes the old one's position and brings its own name, which may differ from Name.
void ReplaceKey(TLayout& Layout, const QStringList& Path, const QString& Name, TKey Key) {
  TSection& section = SectionAt(Layout, Path);
  *FindKey(section, Name) = std::move(Key);
}

// Changes the first path part only, so a group and its sub-groups move together: renaming a to x
// turns a/b into x/b. Unlike the other helpers it does not raise when nothing matches.
void RenameGroup(TLayout& Layout, const QString& From, const QString& To) {
  for (TSection& section : Layout)
    if (section.Kind == TSectionKind::Group && !section.Path.isEmpty() && section.Path.front() == From)
      section.Path.front() = To;
}

// Compares paths whatever the kind of section, so a section can also be placed before the access
// levels or the camera views. An empty Before appends.
void InsertSection(TLayout& Layout, TSection Section, const QStringList& Before) {
  auto at = Layout.end();
  if (!Before.isEmpty()) {
    for (at = Layout.begin(); at != Layout.end() && at->Path != Before; ++at) {}
    if (at == Layout.end())
      throw Exception(QStringLiteral("program settings layout: no section %1").arg(PathText(Before)));
  }
  Layout.insert(at, std::move(Section));
}

void RemoveSection(TLayout& Layout, const QStringList& Path) { Layout.erase(FindSection(Layout, Path)); }

// Touches only what the layout lists, so the caller must set the defaults first. Sections are read
// in order; if two keys set the same member, the later one wins.
void ReadLayout(TProgramSettings& Settings, const IMementoPtr& Element, const TLayout& Layout, QStringList& Warnings) {
  if (!Element) RaiseAbort();
  for (const TSection& section : Layout) {
    switch (section.Kind) {
      case TSectionKind::Group: ReadGroup(Settings, Element, section, Warnings); break;
      case TSectionKind::AccessLevels: ReadAccessLevels(Settings, Element, Warnings); break;
      case TSectionKind::CameraViews: ReadCameraViews(Settings, Element, Warnings); break;
    }
  }
}

void WriteLayout(const TProgramSettings& Settings, const IMementoPtr& Element, const TLayout& Layout) {
  if (!Element) RaiseAbort();
  // Elements made so far, by path, so that sub-groups land in the element of their group.
  std::vector<std::pair<QStringList, IMementoPtr>> made;
  // Returns the element for a path, creating only the parts not made yet. For camera_view/ip,
  // depth 1 finds or makes camera_view and depth 2 makes ip inside it; without the list, each
  // sub-group would append another camera_view. An empty path gives Element itself.
  auto elementFor = [&](const QStringList& Path) {
    IMementoPtr parent = Element;
    for (qsizetype depth = 1; depth <= Path.size(); ++depth) {
      const QStringList prefix = Path.first(depth);
      IMementoPtr e;
      for (const auto& [p, m] : made)
        if (p == prefix) e = m;
      if (!e) {
        e = parent->CreateChild(Path[depth - 1]);
        if (!e) RaiseAbort();
        made.emplace_back(prefix, e);
      }
      parent = e;
    }
    return parent;
  };
  for (const TSection& section : Layout) {
    switch (section.Kind) {
      case TSectionKind::Group: {
        const IMementoPtr e = elementFor(section.Path);
        for (const TKey& key : section.Keys) {
          // A key may have no write function and so be readable only; meeting one here raises, so
          // that a setting is not silently left out of the saved element.
          if (!key.Write)
            throw Exception(
                QStringLiteral("program settings layout: %1/%2 is not written").arg(PathText(section.Path), key.Name));
          key.Write(Settings, *e, key.Name);
        }
        break;
      }
      case TSectionKind::AccessLevels:
        // The manager is given the parent element here, whereas ReadAccessLevels hands it the
        // access_levels child.
        if (!Settings.AccessLevelManager || !Settings.AccessLevelManager->SaveToMemento(Element)) RaiseAbort();
        break;
      case TSectionKind::CameraViews: WriteCameraViews(Settings, Element); break;
    }
  }
}

// Callers may keep the reference to an older layout, since it points into a static that is built
// on the first call and lasts until the program ends.
const TLayout& LayoutOfVersion(int Version) {
  static const std::array<TLayout, 12> older = [] {
    std::array<TLayout, 12> layouts;
    // Version v is stored at index v - 1: version 7 is built by BuildLayoutVersion5to8 and stands
    // at index 6.
    for (int v = 1; v <= 12; ++v)
      layouts[static_cast<size_t>(v - 1)] = v <= 4   ? BuildLayoutVersion1to4(v)
                                            : v <= 8 ? BuildLayoutVersion5to8(v)
                                                     : BuildLayoutVersion9to12(v);
    return layouts;
  }();
  if (Version == 13) return LayoutVersion13();
  if (Version < 1 || Version > 12)
    throw Exception(QStringLiteral("program settings layout: no version %1").arg(Version));
  return older[static_cast<size_t>(Version - 1)];
}

}  // namespace ProgramSettingsLayout
