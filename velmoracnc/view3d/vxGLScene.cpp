/*
 * Owns a tree of scene objects and turns changes into calls of one handler. NotifyChange raises
 * the revision and calls the handler at once, unless an update bracket is open; then the outermost
 * EndUpdate makes the single call.
 */
#include "vxGLScene.h"

#include "vxGLCamera.h"
#include "vxGLPrimitives.h"

namespace {

// Adds a light before the lights below it; Object itself is not tested.
void CollectLights(TGLBaseSceneObject* Object, std::vector<TGLLightSource*>& Out) {
  for (int i = 0; i < Object->Count(); ++i) {
    TGLBaseSceneObject* c = Object->Child(i);
    if (c->Kind() == TGLObjectKind::Light) Out.push_back(static_cast<TGLLightSource*>(c));
    CollectLights(c, Out);
  }
}

}  // namespace

TGLScene::TGLScene() : FObjects(std::make_unique<TGLBaseSceneObject>()) {
  FObjects->SetName(QStringLiteral("Objects"));
  FObjects->FOwnerScene = this;
}

TGLScene::~TGLScene() {
  // No notices while the tree goes.
  FOnChange = nullptr;
  ++FUpdateCount;
  // Reset by hand: FObjects is declared first, so it would otherwise be destroyed last, after the
  // fields NotifyChange uses.
  FObjects.reset();
}

void TGLScene::EndUpdate() {
  if (FUpdateCount <= 0) return;
  // The outermost close always sends a notice: library materials and textures changed inside the bracket tell
  // nobody themselves.
  if (--FUpdateCount == 0) {
    FChangePending = false;
    if (FOnChange) FOnChange();
  }
}

void TGLScene::NotifyChange() {
  ++FRevision;
  if (FUpdateCount > 0) {
    FChangePending = true;
    return;
  }
  if (FOnChange) FOnChange();
}

TGLBaseSceneObject* TGLScene::FindSceneObject(const QString& Name) const { return FObjects->FindChild(Name); }

std::vector<TGLLightSource*> TGLScene::Lights() const {
  std::vector<TGLLightSource*> lights;
  CollectLights(FObjects.get(), lights);
  return lights;
}

TGLCamera* TGLScene::CurrentCamera() const { return FCurrentCamera.get(); }

// Sends a notice even when the same camera is set again, unlike SetFogColor with an equal colour.
void TGLScene::SetCurrentCamera(TGLCamera* Camera) {
  FCurrentCamera = Camera;
  NotifyChange();
}

void TGLScene::SetFogColor(const TGLColor& Value) {
  if (Value == FFogColor) return;
  FFogColor = Value;
  NotifyChange();
}
