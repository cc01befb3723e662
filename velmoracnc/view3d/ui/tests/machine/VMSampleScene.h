// A shipped sample machine in a lit scene, as the 3D view shows it: a camera looking at the machine from the front
// right above, four lights as the view places them, the machine manager linked under the machine root, the
// kinematics of the machine at rest and the machine opaque with the Phong shader. For the drawing tests and the
// screenshot tool.
#pragma once

#include "VMTestScene.h"
#include "vxGLCamera.h"
#include "vxGLPrimitives.h"
#include "vxVMManager.h"

class TVMSampleScene {
 public:
  TVMSampleScene(const char* Machine, TKinematicsModel Model) {
    TGLBaseSceneObject* root = S.Scene.Objects();
    Target = S.World->AddNewChild<TGLDummyCube>();
    Target->SetPosition(0, 80, 40);
    Camera = root->AddNewChild<TGLCamera>();
    Camera->SetTargetObject(Target);
    Camera->SetDirection({1, 0, 0});
    Camera->SetUp({0, 0, 1});
    Camera->SetFocalLength(200);
    Camera->SetDepthOfView(100000);
    Camera->SetNearPlaneBias(10);
    Camera->SetPosition(2200, -2500, 1500);
    S.Scene.SetCurrentCamera(Camera);
    const struct {
      glm::vec3 Position;
      float Diffuse;
      bool Shining;
    } lights[] = {{{0, 0, 4000}, 0.5f, true},
                  {{0, 4000, 0}, 0.5f, true},
                  {{0, -4000, 0}, 0.5f, true},
                  {{0, 0, -4000}, 0.2f, false}};
    auto* lightsRoot = root->AddNewChild<TGLDummyCube>();
    for (const auto& l : lights) {
      auto* light = lightsRoot->AddNewChild<TGLLightSource>();
      light->SetPosition(l.Position);
      light->SetDiffuse({l.Diffuse, l.Diffuse, l.Diffuse, 1});
      light->SetSpecular({0, 0, 0, 1});
      light->SetShining(l.Shining);
    }
    M.LinkScene(&S, S.MachineRoot);
    TGLSceneKinematicsInfo k;
    k.Model = Model;
    M.SetKinematicsInfo(k);
    M.SetShaderMode(scsm_Phong);
    M.SetMachineTransparency(100);
    M.LoadMachine(SampleMachineFile(Machine));
  }

  TVMTestScene S;
  TVMManager M;
  TGLDummyCube* Target = nullptr;
  TGLCamera* Camera = nullptr;
};
