/*
 * Reads and edits named parts of the 3D machine model as JSON. Both handlers first go through
 * LoadedModel and PartsArray, and a nullptr from either ends the request before any part is looked
 * up or changed. Reading turns each looked-up record into an object with PartObject; editing lays
 * the given members over a copy of the current record with ReadPartMembers and writes it back only
 * when it differs.
 */
#include "vxAPIMachineModelRequests.h"

#include "vxAPIHandlerSupport.h"
#include "vxAPIReplyBuilder.h"
#include "vxCNCManager.h"
#include "vxIVMGeometry.h"
#include "vxServicesLog.h"

#include <nlohmann/json.hpp>

namespace {

// The machine model of the attached 3D view with a part loaded; nullptr (the reason logged) otherwise.
IVMGeometry* LoadedModel(TAPIRequestsManager& Engine, const char* Request) {
  ISceneViewLink* project = APIManager(Engine).ProjectManager();
  IVMGeometry* model = project ? project->MachineModel() : nullptr;
  if (!model) {
    qCWarning(lcAPIEngine) << Request << "refused: no 3D view with a machine model";
    return nullptr;
  }
  if (!model->MachineAvailable()) {
    qCWarning(lcAPIEngine) << Request << "refused: no machine model is loaded";
    return nullptr;
  }
  return model;
}

// A non-empty array member; nullptr (the reason logged) otherwise.
const nlohmann::json* PartsArray(const TAPIRequest& Request, std::string_view Member, const char* Name) {
  const nlohmann::json* array = Request.Member({Member});
  if (array && array->is_array() && !array->empty()) return array;
  qCWarning(lcAPIEngine).noquote() << Name << "refused: the member" << Member.data() << "is not an array of parts";
  return nullptr;
}

// The keys other than "name" are the ones ReadPartMembers reads, so an object from a read can be
// sent back in an edit.
QString PartObject(const TAPIRequestsManager& Engine, const TVMPartGeometry& Part) {
  return TAPIJSONObject()
      .Add("name", APIQuoted(Engine, Part.Name))
      .Add("x", FloatToJSONText(Part.X))
      .Add("y", FloatToJSONText(Part.Y))
      .Add("z", FloatToJSONText(Part.Z))
      .Add("color", APIInt(Part.Color))
      .Add("scale", FloatToJSONText(static_cast<double>(Part.Scale)))
      .Add("visible", BooleanToJSONText(Part.Visible))
      .Add("edges.angle", FloatToJSONText(static_cast<double>(Part.EdgesAngle)))
      .Add("edges.visible", BooleanToJSONText(Part.EdgesVisible))
      .Text();
}

// The members given in Element replace the values of Part.
void ReadPartMembers(const nlohmann::json& Element, TVMPartGeometry& Part) {
  // Serves double and float fields alike by casting to the field's own type. A member that is
  // absent or not readable as a number leaves the field as it was.
  const auto number = [&](const char* Name, auto& Field) {
    double value = 0;
    if (const auto it = Element.find(Name); it != Element.end() && TAPIRequest::ReadDouble(*it, value))
      Field = static_cast<std::remove_reference_t<decltype(Field)>>(value);
  };
  // Only a JSON true or false counts; 1 or "true" leaves the flag unchanged.
  const auto flag = [&](const char* Name, bool& Field) {
    if (const auto it = Element.find(Name); it != Element.end() && it->is_boolean()) Field = it->get<bool>();
  };
  number("x", Part.X);
  number("y", Part.Y);
  number("z", Part.Z);
  int64_t color = 0;
  if (const auto it = Element.find("color"); it != Element.end() && TAPIRequest::ReadInt64(*it, color))
    Part.Color = static_cast<TColor>(color);
  number("scale", Part.Scale);
  flag("visible", Part.Visible);
  number("edges.angle", Part.EdgesAngle);
  flag("edges.visible", Part.EdgesVisible);
}

// Closes the model's update batch on every way out.
class TModelUpdate {
 public:
  explicit TModelUpdate(IVMGeometry& Model) : FModel(Model) { FModel.BeginUpdate(); }
  ~TModelUpdate() { FModel.EndUpdate(); }
  // A copy would call EndUpdate a second time for a single BeginUpdate.
  TModelUpdate(const TModelUpdate&) = delete;
  TModelUpdate& operator=(const TModelUpdate&) = delete;

 private:
  IVMGeometry& FModel;
};

}  // namespace

void DoGetVMGeometryInfo(TAPIRequestsManager& Engine, const TAPICall& Call) {
  IVMGeometry* model = LoadedModel(Engine, "vm.geometry.info");
  if (!model) return;
  const nlohmann::json* names = PartsArray(Call.Request, "name", "vm.geometry.info");
  if (!names) return;
  TAPIJSONArray parts;
  for (const nlohmann::json& element : *names) {
    // Declared inside the loop, so an element that is no text leaves the name empty instead of
    // repeating the one before it.
    QString name;
    TAPIRequest::ReadText(element, name);  // anything but a text names no part
    TVMPartGeometry part;
    model->FindPart(name, part);
    parts.Add(PartObject(Engine, part));
  }
  APIAnswerData(Engine, parts.Text());
}

void DoSetVMGeometryInfo(TAPIRequestsManager& Engine, const TAPICall& Call) {
  IVMGeometry* model = LoadedModel(Engine, "vm.geometry.info");
  if (!model) return;
  const nlohmann::json* elements = PartsArray(Call.Request, "data", "vm.geometry.info");
  if (!elements) return;
  // Opened only after both checks, so a refused request starts no batch.
  TModelUpdate update(*model);
  for (const nlohmann::json& element : *elements) {
    QString name;
    const auto member = element.is_object() ? element.find("name") : element.end();
    if (member == element.end() || !TAPIRequest::ReadText(*member, name)) continue;
    TVMPartGeometry current;
    if (!model->FindPart(name, current)) {
      qCWarning(lcAPIEngine) << "vm.geometry.info refused: no part is named" << name;
      return;
    }
    // Starting from the current record keeps the members the element leaves out: with x 10 and y
    // 20 stored, an element giving only y 25 writes back x 10 and y 25, and one giving only x 10
    // writes nothing.
    TVMPartGeometry wanted = current;
    ReadPartMembers(element, wanted);
    if (wanted != current) model->ModifyPart(name, wanted);
  }
  // Reached also when elements were skipped or changed nothing, so true means that no unknown name
  // was met.
  APIAnswer(Engine, true);
}
