// What the project manager asks of the 3D scene frame of the main window: batched updates while a compilation runs,
// the workpiece model that may lie beside a program file, the frame's tool-path manager, the head-up message and the
// machine model that the remote API reads and edits.
//
// The frame implements it; the project manager holds it without owning it (the main window attaches it once and
// keeps it for the program's life). Headless runs attach none. Every operation is called on the main thread.
#pragma once

#include <QString>

class IVMGeometry;
class TToolPathManager;

class IGLSceneFrame {
 public:
  // Nested: the scene is drawn again once the outermost update ends.
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  // Empties the workpiece model; ModelAvailable is false afterwards.
  virtual void ClearModel() = 0;
  // Loads a workpiece mesh (OBJ or STL); any failure leaves the model cleared.
  virtual void LoadModel(const QString& FileName) = 0;
  virtual bool ModelAvailable() = 0;
  // The frame's tool-path manager, which takes over the tool paths of the compilations once the frame is attached.
  virtual TToolPathManager* ToolPathManager() = 0;
  // Shows the text as the head-up message of the 3D view; an empty text hides it.
  virtual void SetUserMessage(const QString& Text) = 0;
  // The frame's virtual machine model; it lives as long as the frame.
  virtual IVMGeometry* VMGeometry() = 0;

 protected:
  // Holders never free the frame through the interface.
  ~IGLSceneFrame() = default;
};
