// Reader of the controller settings file ("controller_settings") into an interpolator handle.
#include <mxml.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "interp_handle.h"
#include "mk_interpolator_results.h"

namespace {

const char* const kAxisNames[6] = {"X", "Y", "Z", "A", "B", "C"};

// Loads all values as opaque text, which keeps a text run whole with its whitespace; one_root
// depends on this when it looks at text with mxmlGetOpaque.
mxml_type_t opaque_type(mxml_node_t*) { return MXML_OPAQUE; }
void quiet_errors(const char*) {}

// A well-formed document has one root element; around it only whitespace, comments, processing instructions and
// its document type. (Loaded below a node of our own, Mini-XML itself no longer refuses a second root.)
bool one_root(mxml_node_t* document) {
  int roots = 0;
  for (mxml_node_t* c = mxmlGetFirstChild(document); c; c = mxmlGetNextSibling(c)) {
    if (mxmlGetType(c) != MXML_ELEMENT) {
      const char* text = mxmlGetOpaque(c);
      // Skips leading whitespace; if the text does not end there, something readable stands
      // outside the root element.
      if (text && text[std::strspn(text, " \t\r\n")] != '\0') return false;
      continue;
    }
    const char* name = mxmlGetElement(c);
    // These constructs arrive as elements whose name starts with their markup, so they must be
    // passed over before roots are counted.
    if (name[0] == '?' || std::strncmp(name, "!--", 3) == 0 || std::strncmp(name, "!DOCTYPE", 8) == 0) continue;
    if (name[0] == '!') return false;  // character data outside the root
    ++roots;
  }
  return roots == 1;
}

// Decimal integer: the text up to the first character that is not part of the number.
long long read_integer(const char* text) {
  // strtoll sets errno on overflow but never clears it, so a stale ERANGE would make a good number
  // look out of range.
  errno = 0;
  const long long v = std::strtoll(text, nullptr, 10);
  // Half the limit is still far outside the 32-bit range, so as_i32 saturates it as it would the
  // full value.
  if (errno == ERANGE) return v < 0 ? LLONG_MIN / 2 : LLONG_MAX / 2;
  return v;
}

// Owns the parsed tree and frees it on every return path of the loader. settings and infos only
// point into that tree, and read_axis takes the Reader by reference because a copy would delete
// the tree a second time.
struct Reader {
  mxml_node_t* tree = nullptr;
  mxml_node_t* settings = nullptr;
  mxml_node_t* infos = nullptr;

  ~Reader() {
    if (tree) mxmlDelete(tree);
  }

  // Value text of the item `name`, or null when the item or its value is missing.
  const char* item(const std::string& name) const {
    // With duplicate names the first match in document order wins. The returned text belongs to
    // the tree and lives no longer than the Reader.
    mxml_node_t* n = mxmlFindElement(infos, infos, "info", "name", name.c_str(), MXML_DESCEND);
    return n ? mxmlElementGetAttr(n, "value") : nullptr;
  }

  // Leaves *out untouched when the item is missing, so callers must test the result before using
  // the value. Text without digits counts as present and gives 0.
  bool integer(const std::string& name, long long* out) const {
    const char* t = item(name);
    if (!t) return false;
    *out = read_integer(t);
    return true;
  }
};

// Decimal floating-point number, independent of the process locale.
double read_double(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
  // from_chars does not accept a leading plus sign.
  if (*text == '+') ++text;
  double v = 0.0;
  const char* end = text + std::strlen(text);
  // Text without a number, or a number out of range, reads as 0.0; characters after the number are
  // ignored.
  if (std::from_chars(text, end, v).ec != std::errc()) return 0.0;
  return v;
}

double as_double(long long v) { return static_cast<double>(v); }

// Saturates instead of wrapping: 3000000000 becomes 2147483647.
int32_t as_i32(long long v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

bool model_has_rtcp(int32_t m) {
  return m == 10 || m == 11 || m == 20 || m == 21 || (m >= 30 && m <= 33) || (m >= 40 && m <= 43) ||
         (m >= 50 && m <= 53) || m == 100;
}

// Reads one axis's items; 0, -1 for a missing item, -2 for a ParallelTo out of range.
int read_axis(InterpolatorHandle* h, const Reader& r, int n, long long version) {
  const std::string a = kAxisNames[n];
  AxisParameters& ax = h->axes[n];
  long long v;
  if (!r.integer(a + "Measure", &v)) return VELMORA_CNC_INTERP_FAILED;
  ax.Measure = as_double(v);
  if (!r.integer(a + "MaxVelocity", &v)) return VELMORA_CNC_INTERP_FAILED;
  ax.MaxVelocity = as_double(v);
  // The device limits are not read from the file; they are opened wide here, apart from MaxLimit
  // and MinLimit.
  ax.device_max_limit = kBig;
  ax.device_min_limit = -kBig;
  if (!r.integer(a + "MaxLimit", &v)) return VELMORA_CNC_INTERP_FAILED;
  ax.MaxLimit = as_double(v);
  if (!r.integer(a + "MinLimit", &v)) return VELMORA_CNC_INTERP_FAILED;
  ax.MinLimit = as_double(v);
  if (!r.integer(a + "Acceleration", &v)) return VELMORA_CNC_INTERP_FAILED;
  ax.Acceleration = as_double(v);
  if (!r.integer(a + "Pulse", &v)) return VELMORA_CNC_INTERP_FAILED;
  ax.Pulse = as_double(v);
  if (!r.integer(a + "HomeOffset", &v)) return VELMORA_CNC_INTERP_FAILED;
  ax.HomeOffset = as_double(v);
  if (!r.integer(a + "HomeVelocity", &v)) return VELMORA_CNC_INTERP_FAILED;
  ax.HomeVelocity = as_double(v);
  if (!r.integer(a + "HomeDirection", &v)) return VELMORA_CNC_INTERP_FAILED;
  ax.HomeDirection = as_double(v);
  // Either name is accepted, for X HomeXLogic or HomeXInputLogic; the second is looked up only if
  // the first is missing.
  if (!r.integer("Home" + a + "Logic", &v) && !r.integer("Home" + a + "InputLogic", &v))
    return VELMORA_CNC_INTERP_FAILED;
  ax.home_input_logic = as_double(v);
  if (n < 3) {
    // From version 7 on the caller has already set the type, so only the presence of the item is
    // checked here.
    if (version >= 7) return r.item(a + "AxisType") ? VELMORA_CNC_INTERP_OK : VELMORA_CNC_INTERP_FAILED;
    ax.AxisType = 1;
    h->axis_kind[n] = 0;
    return 0;
  }
  RotaryAxisGeometry& g = h->rotary[n];
  if (!r.integer(a + "AxisOriginX", &v)) return VELMORA_CNC_INTERP_FAILED;
  g.AxisOriginX = as_double(v);
  if (!r.integer(a + "AxisOriginY", &v)) return VELMORA_CNC_INTERP_FAILED;
  g.AxisOriginY = as_double(v);
  if (!r.integer(a + "AxisOriginZ", &v)) return VELMORA_CNC_INTERP_FAILED;
  g.AxisOriginZ = as_double(v);
  if (r.integer(a + "AxisConvention", &v)) {
    // The stored flag has the opposite sense below version 5: a stored 0 becomes 1 there. A
    // missing item also gives 1 below version 5, but is an error from 5 on.
    g.AxisConvention = version >= 5 ? (v != 0) : (v == 0);
  } else {
    if (version >= 5) return VELMORA_CNC_INTERP_FAILED;
    g.AxisConvention = 1;
  }
  if (!r.integer(a + "ParallelTo", &v)) return VELMORA_CNC_INTERP_FAILED;
  // Checked on the full-width value, before the cast to 32 bits could change it.
  if (v < 0 || v > 2) return VELMORA_CNC_INTERP_PARALLEL_TO_RANGE;
  g.ParallelTo = static_cast<int32_t>(v);
  if (version >= 7) return r.item(a + "AxisType") ? VELMORA_CNC_INTERP_OK : VELMORA_CNC_INTERP_FAILED;
  if (version == 2) {
    const bool present = r.integer(a + "DisableRotation", &v);
    // v still holds the ParallelTo value if the item is missing, hence the test of present. A
    // missing or zero item gives AxisType 4.
    const bool free_axis = present && v != 0;
    ax.AxisType = free_axis ? 2 : 4;
    h->axis_kind[n] = free_axis ? 1 : 3;
    return 0;
  }
  // Here a nonzero item selects AxisType 4, the reverse of DisableRotation in version 2. As
  // elsewhere in this reader, axis_kind is AxisType minus 1.
  const char* mode_item = version == 3 ? "IsARotaryTable" : "RotaryMode";
  const bool present = r.integer(a + mode_item, &v);
  const bool table = present && v != 0;
  ax.AxisType = table ? 4 : 2;
  h->axis_kind[n] = table ? 3 : 1;
  return 0;
}

}  // namespace

// Settles the axis types first, since they decide which axes read_axis is called for, then reads
// the common items, the axes and, from version 7 on, the kinematics. Values go straight into the
// handle, so a failure part way leaves those already read in place.
int interp_load_settings_file(InterpolatorHandle* h, const char* path) {
  if (!h || !path) return VELMORA_CNC_INTERP_FAILED;
  FILE* fp = std::fopen(path, "r");
  if (!fp) return VELMORA_CNC_INTERP_FAILED;
  Reader r;
  mxmlSetErrorCallback(quiet_errors);
  // The document is loaded below a node of our own: Mini-XML drops a document it refuses without freeing all of
  // it, but what it parsed below our node goes with the node.
  r.tree = mxmlNewElement(MXML_NO_PARENT, "document");
  const bool loaded = r.tree && mxmlLoadFile(r.tree, fp, opaque_type);
  std::fclose(fp);
  if (!loaded || !one_root(r.tree)) return VELMORA_CNC_INTERP_FAILED;
  r.settings = mxmlFindElement(r.tree, r.tree, "controller_settings", nullptr, nullptr, MXML_DESCEND);
  if (!r.settings) return VELMORA_CNC_INTERP_FAILED;
  r.infos = mxmlFindElement(r.settings, r.settings, "infos", nullptr, nullptr, MXML_DESCEND);
  if (!r.infos) return VELMORA_CNC_INTERP_FAILED;
  const char* vtext = mxmlElementGetAttr(r.infos, "version");
  if (!vtext) return VELMORA_CNC_INTERP_FAILED;
  // A version text without digits reads as 0 and takes the branches for low versions.
  const long long version = read_integer(vtext);

  long long v = 0;
  if (version >= 7) {
    bool any = false;
    for (int n = 0; n < 6; ++n) {
      if (r.integer(std::string(kAxisNames[n]) + "AxisEnabled", &v) && v != 0) {
        h->axes[n].AxisType = n < 3 ? 1 : 2;
        h->axis_kind[n] = n < 3 ? 0 : 1;
        any = true;
      }
    }
    // Only when no axis is enabled through AxisEnabled do the AxisType items supply the types.
    // Types 1 to 4 map to kinds 0 to 3; a type of 7 is kept as it is, but with kind -1.
    if (!any) {
      for (int n = 0; n < 6; ++n) {
        if (r.integer(std::string(kAxisNames[n]) + "AxisType", &v)) {
          h->axes[n].AxisType = as_i32(v);
          h->axis_kind[n] = (v >= 1 && v <= 4) ? static_cast<int32_t>(v - 1) : -1;
        } else {
          h->axes[n].AxisType = 0;
          h->axis_kind[n] = -1;
        }
      }
    }
  } else {
    if (!r.integer("AxisNumber", &v)) return VELMORA_CNC_INTERP_FAILED;
    // Keeps the low byte only: 260 counts as 4 axes, and -1 becomes 255, which the loop below cuts
    // to six. The unsigned cast keeps the remainder from going negative.
    const int count = static_cast<int>(static_cast<unsigned long long>(v) % 256);
    // Type 2 is provisional for A, B and C; read_axis settles it as 2 or 4.
    for (int n = 0; n < count && n < 6; ++n) h->axes[n].AxisType = n < 3 ? 1 : 2;
  }
  int axis_count = 0;
  // One past the last axis in use, not the number of axes in use: with only X and Z set it is 3.
  for (int n = 0; n < 6; ++n)
    if (h->axes[n].AxisType != 0) axis_count = n + 1;

  if (version <= 4) {
    if (!r.integer("BezierLength", &v)) return VELMORA_CNC_INTERP_FAILED;
    h->BezierLength = as_i32(v);
    h->SmoothType = 2;
  }
  if (!r.integer("SpindleMaxSpeed", &v)) return VELMORA_CNC_INTERP_FAILED;
  h->SpindleMaxSpeed = as_i32(v);
  if (!r.integer("HomeVelocityDivider", &v)) return VELMORA_CNC_INTERP_FAILED;
  h->HomeVelocityDivider = as_i32(v);

  for (int n = 0; n < 6; ++n) {
    // Up to version 6 the axes are a run from X on; later versions may leave gaps, so each axis is
    // tested by its own type.
    const bool take = version <= 6 ? n < axis_count : h->axes[n].AxisType != 0;
    if (!take) continue;
    const int res = read_axis(h, r, n, version);
    if (res != 0) return res;
  }
  if (version <= 6) return 0;

  if (!r.integer("KinematicsModel", &v)) {
    h->kinematics_model = 0;
    return VELMORA_CNC_INTERP_FAILED;
  }
  h->kinematics_model = as_i32(v);
  // Searched under the settings element, not infos, and required even when the model takes no
  // values from it.
  mxml_node_t* rtcp = mxmlFindElement(r.settings, r.settings, "rtcp_parameters", nullptr, nullptr, MXML_DESCEND);
  if (!rtcp) return VELMORA_CNC_INTERP_FAILED;
  if (model_has_rtcp(h->kinematics_model)) {
    for (int id = 1; id <= 6; ++id) {
      const std::string key = std::to_string(id);
      double value = 0.0;
      for (mxml_node_t* c = mxmlGetFirstChild(rtcp); c; c = mxmlGetNextSibling(c)) {
        if (mxmlGetType(c) != MXML_ELEMENT) continue;
        const char* cid = mxmlElementGetAttr(c, "id");
        // Ids are compared as text, so "01" does not match 1. The first matching child wins, and
        // an id that is not found stores 0.0.
        if (!cid || key != cid) continue;
        const char* t = mxmlElementGetAttr(c, "value");
        value = t ? read_double(t) : 0.0;
        break;
      }
      // Ids 1 to 3 fill kinematics_h and 4 to 6 fill kinematics_j, so id 5 lands in
      // kinematics_j[1].
      if (id <= 3)
        h->kinematics_h[id - 1] = value;
      else
        h->kinematics_j[id - 4] = value;
    }
  }
  return 0;
}
