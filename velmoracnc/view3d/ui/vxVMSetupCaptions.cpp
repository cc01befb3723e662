// The captions of the rotary groups in the virtual machine editor, by kinematics model.
#include "vxVMSetupFrame.h"

#include "vxGNUGetTextUtils.h"

#include <array>

namespace {

// A role, alone or with the axis that plays it. The table stores these words instead of texts, so
// that translation happens at each request and follows the language in use.
enum TCaptionWord : uint8_t {
  cw_Unused,
  cw_Primary,
  cw_Secondary,
  cw_APrimary,
  cw_BPrimary,
  cw_CPrimary,
  cw_ASecondary,
  cw_BSecondary,
  cw_CSecondary
};

// One kinematics model with the words for its master and its slave group.
struct TModelCaptions {
  int Model;
  TCaptionWord Master;
  TCaptionWord Slave;
};

// Models not listed (0, 100 and any other) have no rotary groups in use.
constexpr std::array<TModelCaptions, 19> ModelCaptions = {{
    {1, cw_Primary, cw_Secondary},    {10, cw_APrimary, cw_Unused},     {20, cw_APrimary, cw_Unused},
    {11, cw_BPrimary, cw_Unused},     {21, cw_BPrimary, cw_Unused},     {30, cw_APrimary, cw_BSecondary},
    {31, cw_BPrimary, cw_ASecondary}, {32, cw_APrimary, cw_CSecondary}, {33, cw_BPrimary, cw_CSecondary},
    {40, cw_APrimary, cw_BSecondary}, {41, cw_BPrimary, cw_ASecondary}, {42, cw_CPrimary, cw_ASecondary},
    {43, cw_CPrimary, cw_BSecondary}, {50, cw_APrimary, cw_BSecondary}, {51, cw_APrimary, cw_CSecondary},
    {52, cw_BPrimary, cw_ASecondary}, {53, cw_BPrimary, cw_CSecondary}, {0, cw_Unused, cw_Unused},
    {100, cw_Unused, cw_Unused},
}};

// Each word is translated on its own.
QString CaptionText(TCaptionWord Word) {
  const auto joined = [](const char* Axis, const char* Role) { return _(Axis) + QStringLiteral(" - ") + _(Role); };
  switch (Word) {
    case cw_Primary: return _("Primary");
    case cw_Secondary: return _("Secondary");
    case cw_APrimary: return joined("A-axis", "Primary");
    case cw_BPrimary: return joined("B-axis", "Primary");
    case cw_CPrimary: return joined("C-axis", "Primary");
    case cw_ASecondary: return joined("A-axis", "Secondary");
    case cw_BSecondary: return joined("B-axis", "Secondary");
    case cw_CSecondary: return joined("C-axis", "Secondary");
    default: return _("Unused axis");
  }
}

// Gives nullptr for a model that is not listed; both callers turn that into cw_Unused. The pointer
// refers to the constant table and stays valid.
const TModelCaptions* FindModel(int Model) {
  for (const TModelCaptions& c : ModelCaptions)
    if (c.Model == Model) return &c;
  return nullptr;
}

}  // namespace

// Model 31 gives "B-axis - Primary" here and "A-axis - Secondary" from VMSlaveCaption. Model 10
// has a master only, so its slave reads "Unused axis"; an unlisted model such as 7 reads so for
// both.
QString VMMasterCaption(int KinematicsModel) {
  const TModelCaptions* c = FindModel(KinematicsModel);
  return CaptionText(c ? c->Master : cw_Unused);
}

// Same lookup as for the master, so both captions come from one table row.
QString VMSlaveCaption(int KinematicsModel) {
  const TModelCaptions* c = FindModel(KinematicsModel);
  return CaptionText(c ? c->Slave : cw_Unused);
}
