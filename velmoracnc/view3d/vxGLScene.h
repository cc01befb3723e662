// A scene: the root of an object tree, its update bracket and its change notice.
//
// Objects tell the scene when something drawn changed; the scene counts the change (Revision) and calls OnChange at
// once, or once at the outermost EndUpdate when changes came inside an update bracket. A viewer hooks OnChange to
// schedule a repaint. Main thread only.
#pragma once

#include "vxGLSceneObject.h"

#include <functional>
#include <memory>
#include <vector>

class TGLCamera;
class TGLLightSource;

class TGLScene {
 public:
  TGLScene();
  ~TGLScene();
  TGLScene(const TGLScene&) = delete;
  TGLScene& operator=(const TGLScene&) = delete;

  // The root object; the scene owns it and the whole tree below it.
  TGLBaseSceneObject* Objects() const { return FObjects.get(); }

  void BeginUpdate() { ++FUpdateCount; }
  // Closes one bracket; the outermost close sends a change notice. An unbalanced close does nothing.
  void EndUpdate();
  bool IsUpdating() const { return FUpdateCount > 0; }
  int UpdateCount() const { return FUpdateCount; }

  void SetOnChange(std::function<void()> Handler) { FOnChange = std::move(Handler); }
  // Grows with every change notice an object sends.
  uint64_t Revision() const { return FRevision; }
  void NotifyChange();

  // First object of that name anywhere in the tree; nullptr when none.
  TGLBaseSceneObject* FindSceneObject(const QString& Name) const;
  // Every light source of the tree, in tree order (visible or not: a light shines while Shining is set).
  std::vector<TGLLightSource*> Lights() const;

  TGLCamera* CurrentCamera() const;
  void SetCurrentCamera(TGLCamera* Camera);

  // Fog colour of the scene (the background colour when fog is on).
  void SetFogColor(const TGLColor& Value);

 private:
  std::unique_ptr<TGLBaseSceneObject> FObjects;
  int FUpdateCount = 0;
  bool FChangePending = false;
  uint64_t FRevision = 0;
  std::function<void()> FOnChange;
  TGLObjectRef<TGLCamera> FCurrentCamera;
  TGLColor FFogColor{0, 0, 0, 1};
};
