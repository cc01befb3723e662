/*
 * Builds variants of one shader pair and sets their uniforms. A key describes the variant: SlotOf
 * turns it into a place in FPrograms and Defines into the preprocessor lines put before both
 * sources. ProgramOf compiles a variant on first need and keeps it, failed or not; Use binds it
 * and uploads the values, and FCurrent remembers what is bound so that a repeated bind is skipped.
 * Initialize comes first, and the GL context must be current for building, using and releasing.
 */
#include "vxGLShaderPrograms.h"

#include "vxView3DLog.h"

#include <QOpenGLFunctions_2_1>

#include <glm/gtc/type_ptr.hpp>

namespace {

// Subtracting bias times w moves the depth after the division by exactly the bias: z 5 and w 10
// give 0.5, and a bias of 0.01 makes it 0.49, nearer to the eye. An attenuated point of size 4 is
// drawn at 8 pixels at a distance of 50, at 2 at 200, and never below 1.
const char* const VertexShader = R"(
attribute vec3 aPosition;
attribute vec3 aNormal;
attribute vec4 aColor;
attribute vec2 aTexCoord;
uniform mat4 uModelView;
uniform mat4 uProjection;
uniform mat3 uNormalMatrix;
uniform bool uUseVertexColor;
uniform vec4 uColor;
uniform float uPointSize;
uniform bool uPointAttenuation;
uniform float uDepthBias;
varying vec4 vColor;
varying vec2 vTexCoord;
varying vec3 vEyePos;
varying vec3 vNormal;
void main() {
  vec4 eye = uModelView * vec4(aPosition, 1.0);
  vEyePos = eye.xyz;
  vNormal = uNormalMatrix * aNormal;
  vColor = uUseVertexColor ? aColor : uColor;
  vTexCoord = aTexCoord;
  gl_Position = uProjection * eye;
  // A shift of the normalized depth only: the vertex stays where it is on the screen.
  gl_Position.z -= uDepthBias * gl_Position.w;
  // Attenuated points shrink with the distance, as fixed-function point parameters do.
  gl_PointSize = uPointAttenuation ? max(1.0, uPointSize * 100.0 / max(1.0, -eye.z)) : uPointSize;
}
)";

// Features are chosen by #if, so a variant does not pay for what its key leaves out. Lighting is
// two-sided: a back face takes the back colours and a turned normal. Attenuation (1, 0.1, 0) at
// distance 10 gives a factor of 0.5. A light behind the surface adds at most its ambient part, and
// a shininess of 0 gives no highlight. The alpha is the diffuse one. Texture mode 1 replaces the
// computed colour, lit or not; mode 2 multiplies it. The small lower bounds avoid division by
// zero.
const char* const FragmentShader = R"(
uniform bool uUseVertexColor;
uniform sampler2D uTexture;
varying vec4 vColor;
varying vec2 vTexCoord;
#if LIGHTING
uniform vec4 uSceneAmbient;
uniform vec4 uFrontAmbient, uFrontDiffuse, uFrontSpecular, uFrontEmission;
uniform vec4 uBackAmbient, uBackDiffuse, uBackSpecular, uBackEmission;
uniform float uFrontShininess, uBackShininess;
#if LIGHT_COUNT > 0
uniform vec3 uLightPos[LIGHT_COUNT];
uniform vec4 uLightAmbient[LIGHT_COUNT];
uniform vec4 uLightDiffuse[LIGHT_COUNT];
uniform vec4 uLightSpecular[LIGHT_COUNT];
uniform vec3 uLightAttenuation[LIGHT_COUNT];
#endif
varying vec3 vEyePos;
varying vec3 vNormal;
#endif
void main() {
#if ROUND_POINTS
  if (length(gl_PointCoord - vec2(0.5)) > 0.5) discard;
#endif
  vec4 color = vColor;
#if LIGHTING
  bool front = gl_FrontFacing;
  // Vertex colours stand for the ambient and diffuse colours of both sides (a scan mesh coloured by height).
  vec4 ambient = uUseVertexColor ? vColor : front ? uFrontAmbient : uBackAmbient;
  vec4 diffuse = uUseVertexColor ? vColor : front ? uFrontDiffuse : uBackDiffuse;
  vec4 emission = front ? uFrontEmission : uBackEmission;
#if SPECULAR
  vec4 specular = front ? uFrontSpecular : uBackSpecular;
  float shininess = front ? uFrontShininess : uBackShininess;
#endif
  vec3 n = normalize(vNormal);
  if (!front) n = -n;
  vec3 v = normalize(-vEyePos);
  vec3 c = emission.rgb + ambient.rgb * uSceneAmbient.rgb;
#if LIGHT_COUNT > 0
  for (int i = 0; i < LIGHT_COUNT; ++i) {
    vec3 l = uLightPos[i] - vEyePos;
    float d = length(l);
    l = l / max(d, 1e-6);
#if ATTENUATED
    vec3 att = uLightAttenuation[i];
    float k = 1.0 / max(att.x + att.y * d + att.z * d * d, 1e-6);
#else
    // Attenuation (1, 0, 0): the factor is exactly 1.
    const float k = 1.0;
#endif
    float nl = dot(n, l);
#if LIGHTS_AMBIENT
    c += k * uLightAmbient[i].rgb * ambient.rgb;
#endif
    if (nl > 0.0) {
      c += k * nl * uLightDiffuse[i].rgb * diffuse.rgb;
#if SPECULAR
      float nh = max(dot(n, normalize(l + v)), 0.0);
      if (shininess > 0.0) c += k * pow(nh, shininess) * uLightSpecular[i].rgb * specular.rgb;
#endif
    }
  }
#endif
  color = vec4(c, diffuse.a);
#endif
#if TEXTURE_MODE == 1
  color = texture2D(uTexture, vTexCoord);
#elif TEXTURE_MODE == 2
  color *= texture2D(uTexture, vTexCoord);
#endif
  gl_FragColor = color;
}
)";

// Where a program reads its uniforms (-1: the program does not read it).
struct TLocations {
  // The order of these fields is the order of the list in ProgramOf that fills them. They are
  // plain ints, so a field moved here alone still compiles and sends values to the wrong uniforms.
  int ModelView, Projection, NormalMatrix, UseVertexColor, Color, PointSize, PointAttenuation, DepthBias, Texture;
  int SceneAmbient, FrontAmbient, FrontDiffuse, FrontSpecular, FrontEmission, FrontShininess;
  int BackAmbient, BackDiffuse, BackSpecular, BackEmission, BackShininess;
  int LightPos, LightAmbient, LightDiffuse, LightSpecular, LightAttenuation;
};

// Packs the key as digits of a mixed-radix number, so that different programs get different slots.
// Lighting with 2 lights starts at 3; specular alone makes it 7, 14, 28; texture 1 and square
// points give (28 * 3 + 1) * 2 = 170. Without lighting the light count and the three features are
// ignored, so such keys share a program. The factor 3 requires texture values 0 to 2, and a new
// feature needs a digit here as well as a line in Defines.
int SlotOf(const TGLShaderKey& K) {
  int slot = K.Lighting ? 1 + K.LightCount : 0;
  for (bool feature : {K.Lighting && K.Specular, K.Lighting && K.Attenuated, K.Lighting && K.LightsAmbient})
    slot = slot * 2 + (feature ? 1 : 0);
  return (slot * 3 + K.Texture) * 2 + (K.RoundPoints ? 1 : 0);
}

// Ignores the light settings of an unlit key just as SlotOf does; if the two differed, one slot
// could stand for two different sources. The version line has to come first in the source, and
// every name is given a number because the shaders test it with #if.
QByteArray Defines(const TGLShaderKey& K) {
  return QByteArray("#version 120\n#define LIGHTING ") + (K.Lighting ? "1" : "0") + "\n#define LIGHT_COUNT " +
         QByteArray::number(K.Lighting ? K.LightCount : 0) + "\n#define SPECULAR " +
         (K.Lighting && K.Specular ? "1" : "0") + "\n#define ATTENUATED " + (K.Lighting && K.Attenuated ? "1" : "0") +
         "\n#define LIGHTS_AMBIENT " + (K.Lighting && K.LightsAmbient ? "1" : "0") + "\n#define TEXTURE_MODE " +
         QByteArray::number(int(K.Texture)) + "\n#define ROUND_POINTS " + (K.RoundPoints ? "1" : "0") + "\n";
}

}  // namespace

// Owned by its slot in FPrograms; FCurrent points at one of these without owning it.
struct TGLShaderPrograms::TProgram {
  QOpenGLShaderProgram Program;
  TLocations At{};
  bool Failed = false;  // could not be built: not tried again
};

// Defaulted here, where TProgram is complete, because the unique pointers must be able to delete
// it.
TGLShaderPrograms::TGLShaderPrograms() = default;
TGLShaderPrograms::~TGLShaderPrograms() = default;

// Builds the program of the default key at once, so a driver that cannot compile the shaders shows
// it here and not in the middle of a frame. Other variants wait until they are used. GL is kept as
// a plain pointer and has to stay valid until Release.
bool TGLShaderPrograms::Initialize(QOpenGLFunctions_2_1* GL, QString* ErrorText) {
  Release();
  FGL = GL;
  TProgram* plain = ProgramOf(TGLShaderKey{});
  if (plain) return true;
  // The failed program is still in its slot, so its log has to be read before Release drops it.
  if (ErrorText)
    *ErrorText = QStringLiteral("the shaders do not build: %1").arg(FPrograms[SlotOf(TGLShaderKey{})]->Program.log());
  Release();
  return false;
}

// The stored GL pointer doubles as the flag: Initialize sets it, and Release or a failed start
// clears it.
bool TGLShaderPrograms::IsInitialized() const { return FGL != nullptr; }

// Done comes first because FCurrent points into the programs deleted next. Failed slots are
// emptied too, so a later Initialize gives them another try.
void TGLShaderPrograms::Release() {
  Done();
  for (auto& p : FPrograms) p.reset();
  FGL = nullptr;
}

// Gives null for a key with too many lights or a program that does not build. The light count is
// checked before the slot is computed, as a larger one could index past the array.
TGLShaderPrograms::TProgram* TGLShaderPrograms::ProgramOf(const TGLShaderKey& Key) {
  if (Key.LightCount > GLShaderMaxLights) return nullptr;
  std::unique_ptr<TProgram>& slot = FPrograms[size_t(SlotOf(Key))];
  if (slot) return slot->Failed ? nullptr : slot.get();
  // The slot is filled before compiling, so a failure stays recorded: the variant is logged once
  // and not compiled again at each draw.
  slot = std::make_unique<TProgram>();
  QOpenGLShaderProgram& p = slot->Program;
  const QByteArray defines = Defines(Key);
  // Attribute locations take effect at linking, so they are bound before it. Fixed numbers let the
  // same vertex set-up serve every variant.
  p.bindAttributeLocation("aPosition", AttrPosition);
  p.bindAttributeLocation("aNormal", AttrNormal);
  p.bindAttributeLocation("aColor", AttrColor);
  p.bindAttributeLocation("aTexCoord", AttrTexCoord);
  if (!p.addShaderFromSourceCode(QOpenGLShader::Vertex, defines + VertexShader) ||
      !p.addShaderFromSourceCode(QOpenGLShader::Fragment, defines + FragmentShader) || !p.link()) {
    qCWarning(lcView3D) << "3D view: a shader program does not build:" << defines << p.log();
    slot->Failed = true;
    return nullptr;
  }
  // A name that the linked program does not use gives -1, as the light uniforms do in an unlit
  // variant.
  const auto at = [&](const char* Name) { return p.uniformLocation(Name); };
  slot->At = {at("uModelView"),       at("uProjection"),    at("uNormalMatrix"),     at("uUseVertexColor"),
              at("uColor"),           at("uPointSize"),     at("uPointAttenuation"), at("uDepthBias"),
              at("uTexture"),         at("uSceneAmbient"),  at("uFrontAmbient"),     at("uFrontDiffuse"),
              at("uFrontSpecular"),   at("uFrontEmission"), at("uFrontShininess"),   at("uBackAmbient"),
              at("uBackDiffuse"),     at("uBackSpecular"),  at("uBackEmission"),     at("uBackShininess"),
              at("uLightPos"),        at("uLightAmbient"),  at("uLightDiffuse"),     at("uLightSpecular"),
              at("uLightAttenuation")};
  return slot.get();
}

// Binds the key's program and uploads the values on each call, since they may have changed even
// when the program has not. False means that nothing was set up and no program of this class is
// bound, so the caller should not draw.
bool TGLShaderPrograms::Use(const TGLShaderKey& Key, const TGLShaderUniforms& V) {
  if (!FGL) return false;
  TProgram* program = ProgramOf(Key);
  if (!program) {
    Done();
    return false;
  }
  // FCurrent knows only binds made here. Code that binds another program itself has to call Done
  // before the next Use, or the bind is skipped and the values go to the wrong program.
  if (program != FCurrent) {
    program->Program.bind();
    FCurrent = program;
  }
  const TLocations& at = program->At;
  QOpenGLFunctions_2_1& gl = *FGL;
  // A location of -1 is ignored by the GL: what a program does not read is skipped without a test.
  gl.glUniformMatrix4fv(at.ModelView, 1, GL_FALSE, glm::value_ptr(V.ModelView));
  gl.glUniformMatrix4fv(at.Projection, 1, GL_FALSE, glm::value_ptr(V.Projection));
  gl.glUniformMatrix3fv(at.NormalMatrix, 1, GL_FALSE, glm::value_ptr(V.NormalMatrix));
  gl.glUniform1i(at.UseVertexColor, V.UseVertexColor ? 1 : 0);
  gl.glUniform4fv(at.Color, 1, glm::value_ptr(V.Color));
  gl.glUniform1f(at.PointSize, V.PointSize);
  gl.glUniform1i(at.PointAttenuation, V.PointAttenuation ? 1 : 0);
  gl.glUniform1f(at.DepthBias, V.DepthBias);
  // The sampler reads texture unit 0, so the caller's texture has to be bound there.
  gl.glUniform1i(at.Texture, 0);
  if (!Key.Lighting) return true;
  gl.glUniform4fv(at.SceneAmbient, 1, glm::value_ptr(V.SceneAmbient));
  const auto face = [&](const TGLShaderFaceColors& F, int Ambient, int Diffuse, int Specular, int Emission,
                        int Shininess) {
    gl.glUniform4fv(Ambient, 1, glm::value_ptr(F.Ambient));
    gl.glUniform4fv(Diffuse, 1, glm::value_ptr(F.Diffuse));
    gl.glUniform4fv(Specular, 1, glm::value_ptr(F.Specular));
    gl.glUniform4fv(Emission, 1, glm::value_ptr(F.Emission));
    gl.glUniform1f(Shininess, F.Shininess);
  };
  face(V.Front, at.FrontAmbient, at.FrontDiffuse, at.FrontSpecular, at.FrontEmission, at.FrontShininess);
  face(V.Back, at.BackAmbient, at.BackDiffuse, at.BackSpecular, at.BackEmission, at.BackShininess);
  const int n = Key.LightCount;
  // Light data is packed one light after another, as the uniform arrays expect: light 2 has its
  // position at 6 to 8 and its diffuse colour at 8 to 11. The arrays cannot overflow, because
  // ProgramOf has refused keys above GLShaderMaxLights.
  GLfloat pos[3 * GLShaderMaxLights], ambient[4 * GLShaderMaxLights], diffuse[4 * GLShaderMaxLights],
      specular[4 * GLShaderMaxLights], attenuation[3 * GLShaderMaxLights];
  for (int i = 0; i < n; ++i) {
    const TGLShaderLight& l = V.Lights[size_t(i)];
    for (int k = 0; k < 3; ++k) {
      pos[3 * i + k] = l.EyePosition[k];
      attenuation[3 * i + k] = l.Attenuation[k];
    }
    for (int k = 0; k < 4; ++k) {
      ambient[4 * i + k] = l.Ambient[k];
      diffuse[4 * i + k] = l.Diffuse[k];
      specular[4 * i + k] = l.Specular[k];
    }
  }
  // With no lights the shader declares no light arrays and the local ones hold no values, so
  // nothing is sent.
  if (n > 0) {
    gl.glUniform3fv(at.LightPos, n, pos);
    gl.glUniform4fv(at.LightAmbient, n, ambient);
    gl.glUniform4fv(at.LightDiffuse, n, diffuse);
    gl.glUniform4fv(at.LightSpecular, n, specular);
    gl.glUniform3fv(at.LightAttenuation, n, attenuation);
  }
  return true;
}

// Clearing FCurrent makes the next Use bind again. A second call in a row does nothing.
void TGLShaderPrograms::Done() {
  if (FCurrent) FCurrent->Program.release();
  FCurrent = nullptr;
}

// Failed variants keep their slot but are not counted.
int TGLShaderPrograms::ProgramsBuilt() const {
  int n = 0;
  for (const auto& p : FPrograms) n += p && !p->Failed ? 1 : 0;
  return n;
}

// Looks without building, unlike ProgramOf: a variant not used yet gives false, as does a failed
// one.
bool TGLShaderPrograms::Built(const TGLShaderKey& Key) const {
  if (Key.LightCount > GLShaderMaxLights) return false;
  const auto& p = FPrograms[size_t(SlotOf(Key))];
  return p && !p->Failed;
}
