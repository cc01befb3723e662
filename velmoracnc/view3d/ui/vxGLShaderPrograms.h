// The shader programs of the renderer: one source, built into a program per combination of the features a draw uses
// (lighting and by how many lights, a specular term, a texture and how it applies, round points). Each program runs
// only the code whose result its draws use.
//
// Why not one program with uniforms that switch the features: a software rasteriser (Mesa's llvmpipe) runs every side
// of a branch and every turn of a loop under a mask, for each block of fragments, whatever a uniform says. There an
// unlit line paid for the lighting of eight lights, and a surface lit by four lights for eight with their specular
// powers: that was most of a frame's cost. A program built per combination computes exactly the same colour; the
// combinations a scene uses are few and built once, at their first use.
#pragma once

#include "vxGLSceneObject.h"  // TGLColor

#include <QOpenGLShaderProgram>
#include <QString>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <memory>

class QOpenGLFunctions_2_1;

// The most lights a surface is lit by.
inline constexpr int GLShaderMaxLights = 8;

// Texture applied to a draw's colour.
enum TGLShaderTexture : uint8_t { gstNone, gstReplace, gstModulate };

// What a draw uses, which picks its program.
struct TGLShaderKey {
  bool Lighting = false;
  uint8_t LightCount = 0;      // with Lighting: the lights it is lit by
  bool Specular = false;       // with Lighting: a specular term can add to the colour
  bool Attenuated = false;     // with Lighting: a light's strength falls with the distance
  bool LightsAmbient = false;  // with Lighting: a light adds an ambient colour of its own
  TGLShaderTexture Texture = gstNone;
  bool RoundPoints = false;  // points are discs (the corners of the square discarded)
  bool operator==(const TGLShaderKey&) const = default;
};

struct TGLShaderFaceColors {
  TGLColor Ambient, Diffuse, Specular, Emission;
  float Shininess = 0;
};

struct TGLShaderLight {
  glm::vec3 EyePosition{0};
  TGLColor Ambient, Diffuse, Specular;
  glm::vec3 Attenuation{1, 0, 0};  // constant, linear, quadratic
};

// The values of the uniforms of the next draw; a program takes those it reads when it is used.
struct TGLShaderUniforms {
  glm::mat4 ModelView{1}, Projection{1};
  glm::mat3 NormalMatrix{1};
  bool UseVertexColor = false;
  TGLColor Color{1, 1, 1, 1};
  float PointSize = 1;
  bool PointAttenuation = false;
  float DepthBias = 0;
  TGLShaderFaceColors Front, Back;
  TGLColor SceneAmbient{0.2f, 0.2f, 0.2f, 1};
  int LightCount = 0;
  std::array<TGLShaderLight, GLShaderMaxLights> Lights;
};

class TGLShaderPrograms {
 public:
  TGLShaderPrograms();
  ~TGLShaderPrograms();
  TGLShaderPrograms(const TGLShaderPrograms&) = delete;
  TGLShaderPrograms& operator=(const TGLShaderPrograms&) = delete;

  // The attribute locations, the same in every program.
  static constexpr int AttrPosition = 0, AttrNormal = 1, AttrColor = 2, AttrTexCoord = 3;

  // With the context current: builds the program of unlit draws, which any context that can draw the scene builds.
  // False with the reason when it cannot be built.
  bool Initialize(QOpenGLFunctions_2_1* GL, QString* ErrorText);
  bool IsInitialized() const;
  // With the context current: frees every program.
  void Release();
  // Binds the program of Key (built at its first use) and writes the uniforms it reads from Values; false when the
  // program cannot be built (logged once per combination), and then nothing is bound.
  bool Use(const TGLShaderKey& Key, const TGLShaderUniforms& Values);
  // Unbinds the program in use.
  void Done();
  // The programs built so far (for tests), and whether the program of Key is among them.
  int ProgramsBuilt() const;
  bool Built(const TGLShaderKey& Key) const;

 private:
  struct TProgram;
  TProgram* ProgramOf(const TGLShaderKey& Key);

  QOpenGLFunctions_2_1* FGL = nullptr;
  std::array<std::unique_ptr<TProgram>, 2 * (GLShaderMaxLights + 1) * 2 * 2 * 2 * 3 * 2> FPrograms;
  TProgram* FCurrent = nullptr;
};
