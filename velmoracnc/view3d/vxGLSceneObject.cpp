/*
 * Keeps the tree of scene objects and the placement of each one in its parent's coordinates.
 * Direction and up are held as perpendicular unit vectors, and the setters and rotations restore
 * that state, because the matrices are built straight from them. A change climbs the parent links
 * to the root, whose scene is told; a change of geometry first takes a new revision. Outside a
 * scene the climb ends without a notice.
 */
#include "vxGLSceneObject.h"

#include "vxGLScene.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Relaxed order is enough for both counters, since only the uniqueness of the numbers matters.
std::atomic<uint64_t> NextObjectId{1};
// Revisions are unique across all objects, so that a cache keyed by anything and a revision never mixes two objects.
std::atomic<uint64_t> NextStructureRevision{1};

// AxisInfo returns a reference, so the answer for a bad index needs an object that outlives the
// call.
const TGLAxisInfo HiddenAxis{};

// A unit vector perpendicular to V (V of unit length).
glm::dvec3 AnyPerpendicular(const glm::dvec3& V) {
  // The helper axis must not lie near V, or the cross product would vanish. Below 0.9 the product
  // with X is at least about 0.43 long; otherwise V.y is at most about 0.44 and Y serves.
  const glm::dvec3 other = std::abs(V.x) < 0.9 ? glm::dvec3(1, 0, 0) : glm::dvec3(0, 1, 0);
  return glm::normalize(glm::cross(V, other));
}

// B made perpendicular to the unit vector A and normalised; any perpendicular when B lies along A.
glm::dvec3 Orthogonalised(const glm::dvec3& A, const glm::dvec3& B) {
  // Subtracts the part of B along A: A (0, 0, 1) and B (0, 1, 1) leave (0, 1, 0).
  const glm::dvec3 p = B - A * glm::dot(A, B);
  const double len = glm::length(p);
  return len > 1e-9 ? p / len : AnyPerpendicular(A);
}

bool IsUsableVector(const glm::vec3& V) {
  return std::isfinite(V.x) && std::isfinite(V.y) && std::isfinite(V.z) && glm::length(glm::dvec3(V)) > 1e-12;
}

}  // namespace

TGLBaseSceneObject::TGLBaseSceneObject()
    : FId(NextObjectId.fetch_add(1, std::memory_order_relaxed)),
      FStructureRevision(NextStructureRevision.fetch_add(1, std::memory_order_relaxed)),
      FSelf(std::make_shared<TGLBaseSceneObject*>(this)) {}

// The shared cell is cleared first, so a TGLObjectRef to this object already reads nullptr while
// the children are being destroyed.
TGLBaseSceneObject::~TGLBaseSceneObject() {
  *FSelf = nullptr;
  // Children go first, while this object's links to its parent and scene still hold.
  while (!FChildren.empty()) FChildren.pop_back();
}

TGLBaseSceneObject* TGLBaseSceneObject::Child(int Index) const {
  return Index >= 0 && Index < Count() ? FChildren[static_cast<size_t>(Index)].get() : nullptr;
}

int TGLBaseSceneObject::IndexOf(const TGLBaseSceneObject* Object) const {
  for (size_t i = 0; i < FChildren.size(); ++i)
    if (FChildren[i].get() == Object) return static_cast<int>(i);
  return -1;
}

TGLBaseSceneObject* TGLBaseSceneObject::Insert(int Index, std::unique_ptr<TGLBaseSceneObject> Child) {
  if (!Child) return nullptr;
  // Kept for the return value, because the move below empties Child.
  TGLBaseSceneObject* c = Child.get();
  Index = std::clamp(Index, 0, Count());
  c->FParent = this;
  FChildren.insert(FChildren.begin() + Index, std::move(Child));
  NotifyChange();
  return c;
}

std::unique_ptr<TGLBaseSceneObject> TGLBaseSceneObject::TakeChild(TGLBaseSceneObject* Object) {
  const int i = IndexOf(Object);
  if (i < 0) return nullptr;
  // Ownership moves out before the erase, which would otherwise destroy the object.
  std::unique_ptr<TGLBaseSceneObject> taken = std::move(FChildren[static_cast<size_t>(i)]);
  FChildren.erase(FChildren.begin() + i);
  taken->FParent = nullptr;
  // Sent from this object, because the taken one no longer has a path to the scene.
  NotifyChange();
  return taken;
}

void TGLBaseSceneObject::DeleteChildren() {
  if (FChildren.empty()) return;
  while (!FChildren.empty()) FChildren.pop_back();
  NotifyChange();
}

bool TGLBaseSceneObject::IsAncestorOf(const TGLBaseSceneObject* Object) const {
  for (const TGLBaseSceneObject* p = Object ? Object->FParent : nullptr; p; p = p->FParent)
    if (p == this) return true;
  return false;
}

bool TGLBaseSceneObject::MoveTo(TGLBaseSceneObject* NewParent) {
  // Moving under a descendant would cut the subtree off from the tree and leave it owning itself.
  // A scene's root has no parent and so cannot be moved.
  if (!NewParent || !FParent || NewParent == this || IsAncestorOf(NewParent)) return false;
  // Already in place: the order of the children stays and no notice is sent.
  if (NewParent == FParent) return true;
  // The local pointer keeps this object alive between the two parents.
  std::unique_ptr<TGLBaseSceneObject> self = FParent->TakeChild(this);
  NewParent->AddChild(std::move(self));
  return true;
}

TGLScene* TGLBaseSceneObject::Scene() const {
  const TGLBaseSceneObject* o = this;
  while (o->FParent) o = o->FParent;
  return o->FOwnerScene;
}

TGLBaseSceneObject* TGLBaseSceneObject::FindChild(const QString& Name) const {
  for (const auto& c : FChildren) {
    if (c->FName == Name) return c.get();
    // The whole subtree of one child is searched before its next sibling, so a deep match there
    // wins over a later direct child.
    if (TGLBaseSceneObject* found = c->FindChild(Name)) return found;
  }
  return nullptr;
}

// ---- Transformation ----

void TGLBaseSceneObject::SetPosition(const glm::vec3& Value) {
  if (Value == FPosition) return;
  FPosition = Value;
  NotifyChange();
}

void TGLBaseSceneObject::SetDirection(const glm::vec3& Value) {
  if (!IsUsableVector(Value)) return;
  // Worked in double precision: the square of a component such as 1e30 would overflow a float.
  const glm::dvec3 d = glm::normalize(glm::dvec3(Value));
  FDirection = glm::vec3(d);
  // The new direction wins and up gives way. Direction (0, 1, 0) with up (0, 1, 0) leaves nothing
  // to project, so up becomes (0, 0, -1). The stored angles do not change.
  FUp = glm::vec3(Orthogonalised(d, glm::dvec3(FUp)));
  NotifyChange();
}

void TGLBaseSceneObject::SetUp(const glm::vec3& Value) {
  if (!IsUsableVector(Value)) return;
  const glm::dvec3 u = glm::normalize(glm::dvec3(Value));
  FUp = glm::vec3(u);
  FDirection = glm::vec3(Orthogonalised(u, glm::dvec3(FDirection)));
  NotifyChange();
}

void TGLBaseSceneObject::SetScale(const glm::vec3& Value) {
  if (Value == FScale) return;
  FScale = Value;
  NotifyChange();
}

glm::vec3 TGLBaseSceneObject::LeftVector() const { return glm::normalize(glm::cross(FUp, FDirection)); }

void TGLBaseSceneObject::RotateAbout(const glm::vec3& Axis, double Degrees) {
  if (Degrees == 0 || !std::isfinite(Degrees)) return;
  // Axis may refer to FUp or FDirection itself, so the rotation is built before either is
  // overwritten.
  const glm::dquat q = glm::angleAxis(glm::radians(Degrees), glm::normalize(glm::dvec3(Axis)));
  const glm::dvec3 d = glm::normalize(q * glm::dvec3(FDirection));
  // Making up perpendicular again after each turn keeps rounding errors from adding up over many
  // steps.
  const glm::dvec3 u = Orthogonalised(d, q * glm::dvec3(FUp));
  FDirection = glm::vec3(d);
  FUp = glm::vec3(u);
  NotifyChange();
}

// With the default orientation, Pitch(90) turns the direction from +Z to +Y and up from +Y to -Z.
void TGLBaseSceneObject::Pitch(float Degrees) { RotateAbout(LeftVector(), -double(Degrees)); }
void TGLBaseSceneObject::Turn(float Degrees) { RotateAbout(FUp, Degrees); }
void TGLBaseSceneObject::Roll(float Degrees) { RotateAbout(FDirection, Degrees); }

// The change of value is taken in double precision, where the difference of two floats is exact: however many steps an
// angle takes, the object stands turned by the stored value (a float difference would round at every step).
void TGLBaseSceneObject::SetPitchAngle(float Value) {
  // Only the difference is turned: from a stored 30 to 50, the object pitches by 20.
  RotateAbout(LeftVector(), -(double(Value) - double(FPitchAngle)));
  FPitchAngle = Value;
}

void TGLBaseSceneObject::SetTurnAngle(float Value) {
  RotateAbout(FUp, double(Value) - double(FTurnAngle));
  FTurnAngle = Value;
}

void TGLBaseSceneObject::SetRollAngle(float Value) {
  RotateAbout(FDirection, double(Value) - double(FRollAngle));
  FRollAngle = Value;
}

glm::mat4 TGLBaseSceneObject::LocalMatrix() const {
  const glm::vec3 x = LeftVector() * FScale.x;
  const glm::vec3 y = FUp * FScale.y;
  const glm::vec3 z = FDirection * FScale.z;
  // The vectors are columns, so a point is scaled, then rotated, then moved: at scale 2 and
  // position (5, 0, 0), unrotated, (1, 0, 0) becomes (7, 0, 0).
  return glm::mat4(glm::vec4(x, 0), glm::vec4(y, 0), glm::vec4(z, 0), glm::vec4(FPosition, 1));
}

glm::mat4 TGLBaseSceneObject::AbsoluteMatrix() const {
  return FParent ? FParent->AbsoluteMatrix() * LocalMatrix() : LocalMatrix();
}

glm::vec3 TGLBaseSceneObject::AbsolutePosition() const {
  return FParent ? FParent->LocalToAbsolute(FPosition) : FPosition;
}

void TGLBaseSceneObject::SetAbsolutePosition(const glm::vec3& Value) {
  SetPosition(FParent ? FParent->AbsoluteToLocal(Value) : Value);
}

glm::vec3 TGLBaseSceneObject::LocalToAbsolute(const glm::vec3& Point) const {
  return glm::vec3(AbsoluteMatrix() * glm::vec4(Point, 1));
}

glm::vec3 TGLBaseSceneObject::AbsoluteToLocal(const glm::vec3& Point) const {
  // The inverse exists only while no scale factor of this object or its ancestors is zero.
  return glm::vec3(glm::inverse(AbsoluteMatrix()) * glm::vec4(Point, 1));
}

// Direction and up are kept in the parent's coordinates.
glm::vec3 TGLBaseSceneObject::AbsoluteDirection() const {
  // The 3x3 part leaves out translation, which must not affect a direction; normalising removes
  // the parents' scaling of its length.
  return FParent ? glm::normalize(glm::mat3(FParent->AbsoluteMatrix()) * FDirection) : FDirection;
}

glm::vec3 TGLBaseSceneObject::AbsoluteUp() const {
  return FParent ? glm::normalize(glm::mat3(FParent->AbsoluteMatrix()) * FUp) : FUp;
}

// ---- Display ----

void TGLBaseSceneObject::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  NotifyChange();
}

const TGLAxisInfo& TGLBaseSceneObject::AxisInfo(int Axis) const {
  return Axis >= 0 && Axis < 3 ? FAxisInfo[Axis] : HiddenAxis;
}

void TGLBaseSceneObject::SetAxisInfo(int Axis, const TGLAxisInfo& Value) {
  if (Axis < 0 || Axis >= 3 || FAxisInfo[Axis] == Value) return;
  FAxisInfo[Axis] = Value;
  NotifyChange();
}

void TGLBaseSceneObject::SetAxisVisible(int Axis, bool Value) {
  if (Axis < 0 || Axis >= 3) return;
  // Edited as a copy, because SetAxisInfo compares with the stored record and would see no change
  // if that were altered first.
  TGLAxisInfo info = FAxisInfo[Axis];
  info.Visible = Value;
  SetAxisInfo(Axis, info);
}

// ---- Changes ----

void TGLBaseSceneObject::StructureChanged() {
  // The revision advances even between BeginUpdate and EndUpdate; only the notice waits.
  FStructureRevision = NextStructureRevision.fetch_add(1, std::memory_order_relaxed);
  NotifyChange();
}

void TGLBaseSceneObject::NotifyChange() {
  // Only this object's own count is checked, so BeginUpdate on a parent does not hold back its
  // children's notices.
  if (FUpdateCount > 0) {
    FChangePending = true;
    return;
  }
  if (TGLScene* s = Scene()) s->NotifyChange();
}

void TGLBaseSceneObject::EndUpdate() {
  if (FUpdateCount <= 0) return;
  // Nested calls only count down; the outermost one sends a single notice however many changes
  // came. The count is already 0 here, so NotifyChange passes it on.
  if (--FUpdateCount == 0 && FChangePending) {
    FChangePending = false;
    NotifyChange();
  }
}

// ---- Dummy cube ----

void TGLDummyCube::SetCubeSize(float Value) {
  if (Value == FCubeSize) return;
  FCubeSize = Value;
  // The size is part of the geometry and needs a new revision, while the visibility below needs
  // only a redraw notice.
  StructureChanged();
}

void TGLDummyCube::SetVisibleAtRunTime(bool Value) {
  if (Value == FVisibleAtRunTime) return;
  FVisibleAtRunTime = Value;
  NotifyChange();
}
