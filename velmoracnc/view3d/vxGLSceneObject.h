// The scene graph that the 3D view is built on: objects with a local position, an orientation kept as a direction
// and an up vector, a scale, a visibility and an ordered list of children. Everything the view shows is such an
// object: group objects (dummies), line sets, meshes, primitives kept as parameters, lights, the camera and the
// overlay (HUD) objects. The graph holds no graphics-library type, so its logic runs headless; a viewer in view3d/ui
// draws it.
//
// Orientation: the local Z axis is the direction, the local Y axis the up vector and the local X axis up x direction.
// The angle setters (PitchAngle, TurnAngle, RollAngle) are incremental: each turns the object about its current local
// axis by the change of value and then stores the value, so the order of the calls matters and no Euler angles are
// kept. Pitch turns by -a about local X, turn and roll by +a about local Y and Z: with this choice an object of
// direction (1, 0, 0) and up (0, 1, 0) points along +Y after a pitch of 90 and along +Z after a further turn of -90,
// which lays the origin arrows along +X, +Y, +Z and the drawn tool on the drawn path in every kinematics model.
//
// Ownership: a parent owns its children. Objects refer to other objects (a camera to its target) through
// TGLObjectRef, which reads nullptr once the object is gone. Main thread only; nothing here locks.
#pragma once

#include <QString>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <memory>
#include <vector>

class TGLScene;

// A colour as the renderer takes it: red, green, blue and alpha, each 0..1.
using TGLColor = glm::vec4;

// What an object is, for whoever draws or walks the graph.
enum class TGLObjectKind : uint8_t {
  Base,
  Dummy,
  Camera,
  Light,
  Lines,
  LineSet,
  Points,
  FreeForm,
  Cube,
  Sphere,
  Cylinder,
  Cone,
  Disk,
  ArrowLine,
  XYZGrid,
  FlatText,
  HUDSprite,
  HUDText,
  DirectOpenGL,
};

// Display of one local axis of an object: a line along the axis through the object's origin, drawn in Color on the
// positive side and in Color2 on the negative side, with a stipple pattern and a width in pixels.
struct TGLAxisInfo {
  bool Visible = false;
  TGLColor Color{1, 1, 1, 1};
  TGLColor Color2{1, 1, 1, 1};
  uint16_t Pattern = 0xFFFF;
  float Width = 1;
  bool operator==(const TGLAxisInfo&) const = default;
};

class TGLBaseSceneObject {
 public:
  TGLBaseSceneObject();
  virtual ~TGLBaseSceneObject();
  TGLBaseSceneObject(const TGLBaseSceneObject&) = delete;
  TGLBaseSceneObject& operator=(const TGLBaseSceneObject&) = delete;

  virtual TGLObjectKind Kind() const { return TGLObjectKind::Base; }
  // A number no other object of this run has; the viewer keys its buffers by it.
  uint64_t Id() const { return FId; }

  const QString& Name() const { return FName; }
  void SetName(const QString& Value) { FName = Value; }
  intptr_t Tag() const { return FTag; }
  void SetTag(intptr_t Value) { FTag = Value; }

  // ---- Tree ----

  TGLBaseSceneObject* Parent() const { return FParent; }
  int Count() const { return static_cast<int>(FChildren.size()); }
  // nullptr outside 0 .. Count - 1.
  TGLBaseSceneObject* Child(int Index) const;
  // -1 when Child is not a child of this object.
  int IndexOf(const TGLBaseSceneObject* Child) const;
  // Inserts Child at Index (clamped to 0 .. Count) and answers it.
  TGLBaseSceneObject* Insert(int Index, std::unique_ptr<TGLBaseSceneObject> Child);
  TGLBaseSceneObject* AddChild(std::unique_ptr<TGLBaseSceneObject> Child) { return Insert(Count(), std::move(Child)); }
  // A new object of type T as the last child.
  template <class T, class... Args>
  T* AddNewChild(Args&&... args) {
    return static_cast<T*>(AddChild(std::make_unique<T>(std::forward<Args>(args)...)));
  }
  // Takes Child, with its own children, out of this object's list and hands it over; nullptr when it is no child.
  std::unique_ptr<TGLBaseSceneObject> TakeChild(TGLBaseSceneObject* Child);
  void DeleteChildren();
  // Moves this object, with its children, under NewParent as the last child; its local transformation stays. Refused
  // (false) for a null parent, the object itself or one of its descendants, and for an object without a parent.
  bool MoveTo(TGLBaseSceneObject* NewParent);
  bool IsAncestorOf(const TGLBaseSceneObject* Object) const;
  // The scene whose tree holds this object; nullptr while it is outside any scene.
  TGLScene* Scene() const;
  // First object of that name in this subtree (depth first, this object excluded).
  TGLBaseSceneObject* FindChild(const QString& Name) const;

  // ---- Local transformation ----

  const glm::vec3& Position() const { return FPosition; }
  void SetPosition(const glm::vec3& Value);
  void SetPosition(float X, float Y, float Z) { SetPosition(glm::vec3(X, Y, Z)); }
  const glm::vec3& Direction() const { return FDirection; }
  // The direction becomes Value (normalised) and the up vector is made perpendicular to it; a zero vector is ignored.
  void SetDirection(const glm::vec3& Value);
  const glm::vec3& Up() const { return FUp; }
  // The up vector becomes Value (normalised) and the direction is made perpendicular to it; a zero vector is ignored.
  void SetUp(const glm::vec3& Value);
  const glm::vec3& Scale() const { return FScale; }
  void SetScale(const glm::vec3& Value);
  void SetScale(float X, float Y, float Z) { SetScale(glm::vec3(X, Y, Z)); }
  // Local X axis, up x direction.
  glm::vec3 LeftVector() const;

  float PitchAngle() const { return FPitchAngle; }
  float TurnAngle() const { return FTurnAngle; }
  float RollAngle() const { return FRollAngle; }
  // Each turns the object about its current local axis by the change of value (degrees), then stores the value.
  void SetPitchAngle(float Value);
  void SetTurnAngle(float Value);
  void SetRollAngle(float Value);
  // Turns the object about its current local X (by -Degrees), Y or Z axis; the stored angles stay.
  void Pitch(float Degrees);
  void Turn(float Degrees);
  void Roll(float Degrees);

  glm::mat4 LocalMatrix() const;
  // The local matrices of every ancestor and this object, outermost first.
  glm::mat4 AbsoluteMatrix() const;
  glm::vec3 AbsolutePosition() const;
  // Moves the object so that its origin lies at Value in scene coordinates, through all parent transformations.
  void SetAbsolutePosition(const glm::vec3& Value);
  glm::vec3 LocalToAbsolute(const glm::vec3& Point) const;
  glm::vec3 AbsoluteToLocal(const glm::vec3& Point) const;
  glm::vec3 AbsoluteDirection() const;
  glm::vec3 AbsoluteUp() const;

  // ---- Display ----

  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  bool Pickable() const { return FPickable; }
  void SetPickable(bool Value) { FPickable = Value; }
  // Axis display of the local X, Y, Z axes (Axis 0, 1, 2); an axis outside 0..2 reads a hidden axis.
  const TGLAxisInfo& AxisInfo(int Axis) const;
  void SetAxisInfo(int Axis, const TGLAxisInfo& Value);
  void SetAxisVisible(int Axis, bool Value);
  // Length of the axis lines on each side of the origin, in local units.
  float AxesLength() const { return FAxesLength; }

  // ---- Changes ----

  // A new value whenever the object's own geometry changes (no two objects share a value); the viewer uploads its
  // buffers again when it sees a new one.
  uint64_t StructureRevision() const { return FStructureRevision; }
  // The object's geometry changed.
  void StructureChanged();
  // Something drawn changed (position, colour, visibility): the scene is told, unless held back.
  void NotifyChange();
  // Holds the notifications of this object back until the matching EndUpdate, which sends one if any came.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

  // A cell that reads this object while it lives and nullptr afterwards (see TGLObjectRef).
  const std::shared_ptr<TGLBaseSceneObject*>& SelfCell() const { return FSelf; }

 protected:
  // Setters of the derived objects: a parameter of the geometry, or one that only changes how it is drawn.
  template <class T>
  void SetGeometryParam(T& Field, const T& Value) {
    if (Field == Value) return;
    Field = Value;
    StructureChanged();
  }
  template <class T>
  void SetDrawParam(T& Field, const T& Value) {
    if (Field == Value) return;
    Field = Value;
    NotifyChange();
  }

 private:
  friend class TGLScene;
  void RotateAbout(const glm::vec3& Axis, double Degrees);

  uint64_t FId;
  uint64_t FStructureRevision;
  QString FName;
  intptr_t FTag = 0;
  TGLBaseSceneObject* FParent = nullptr;
  std::vector<std::unique_ptr<TGLBaseSceneObject>> FChildren;
  TGLScene* FOwnerScene = nullptr;  // set on a scene's root object only
  glm::vec3 FPosition{0, 0, 0};
  glm::vec3 FDirection{0, 0, 1};
  glm::vec3 FUp{0, 1, 0};
  glm::vec3 FScale{1, 1, 1};
  float FPitchAngle = 0, FTurnAngle = 0, FRollAngle = 0;
  bool FVisible = true;
  bool FPickable = true;
  TGLAxisInfo FAxisInfo[3];
  float FAxesLength = 1000;
  int FUpdateCount = 0;
  bool FChangePending = false;
  std::shared_ptr<TGLBaseSceneObject*> FSelf;
};

// A reference to an object that reads nullptr once the object is destroyed.
template <class T>
class TGLObjectRef {
 public:
  TGLObjectRef() = default;
  TGLObjectRef(T* Object) : FCell(Object ? Object->SelfCell() : nullptr) {}  // NOLINT: implicit on purpose
  T* get() const { return FCell ? static_cast<T*>(*FCell) : nullptr; }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }

 private:
  std::shared_ptr<TGLBaseSceneObject*> FCell;
};

// A group object that carries a position, an orientation and children; the cube of CubeSize around its origin is
// drawn (as a wire cube) only when VisibleAtRunTime is set.
class TGLDummyCube : public TGLBaseSceneObject {
 public:
  TGLObjectKind Kind() const override { return TGLObjectKind::Dummy; }
  float CubeSize() const { return FCubeSize; }
  void SetCubeSize(float Value);
  bool VisibleAtRunTime() const { return FVisibleAtRunTime; }
  void SetVisibleAtRunTime(bool Value);
  const TGLColor& EdgeColor() const { return FEdgeColor; }

 private:
  float FCubeSize = 1;
  bool FVisibleAtRunTime = false;
  TGLColor FEdgeColor{1, 1, 1, 1};
};
