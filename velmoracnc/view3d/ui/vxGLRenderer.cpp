/*
 * Draws the scene of a TGLSceneBuffer with OpenGL 2.1. A frame clears the picture, runs the render
 * hooks, sorts the visible objects into lists by pass and draws these in a fixed order, overlays
 * last except for a leading backdrop. The Set methods only fill Key and Uniforms; Ready passes
 * both to the shader programs right before a draw. Buffers and textures are cached between frames,
 * renewed when their source changes and dropped after a drawn frame that did not use them.
 * Initialize has to succeed before Render, and these calls need the OpenGL context current.
 */
#include "vxGLRenderer.h"

#include "vxGLGeometry.h"
#include "vxGLHUDObjects.h"
#include "vxGLLineSetObject.h"
#include "vxGLMeshObjects.h"
#include "vxGLPrimitives.h"
#include "vxGLSceneLines.h"
#include "vxGLShaderPrograms.h"
#include "vxGLTextPainter.h"
#include "vxView3DLog.h"

#include <QOpenGLBuffer>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <QOpenGLTexture>
#include <QOpenGLVersionFunctionsFactory>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <span>
#include <unordered_map>
#include <vector>

namespace {

// Surfaces are pushed back by this much so that lines drawn on their edges stay in front.
constexpr float SurfaceOffsetFactor = 1.0f, SurfaceOffsetUnits = 1.0f;
// Raised lines are pulled toward the viewer by this many steps of the depth buffer, so that they win over plain lines
// at the same place (whose depths may differ by a rounding step or two) yet stay behind anything truly in front.
constexpr float RaisedLineDepthSteps = 8;
// Stands in when the context reports a depth size of zero or one above 32, so that the bias of
// raised lines stays a sensible number.
constexpr GLint DefaultDepthBits = 24;

// GL constants of the compatibility profile that the 2.1 headers may lack.
constexpr GLenum VertexProgramPointSize = 0x8642;
constexpr GLenum PointSprite = 0x8861;

// One geometry in buffers. A created Positions buffer marks the entry as built, even when there is
// nothing to draw (Count 0); the other buffers exist only when the source has such data.
struct TGpuGeometry {
  uint64_t Revision = 0;
  TGLPrimitiveType Type = TGLPrimitiveType::Triangles;
  QOpenGLBuffer Positions{QOpenGLBuffer::VertexBuffer};
  QOpenGLBuffer Normals{QOpenGLBuffer::VertexBuffer};
  QOpenGLBuffer Colors{QOpenGLBuffer::VertexBuffer};
  QOpenGLBuffer TexCoords{QOpenGLBuffer::VertexBuffer};
  QOpenGLBuffer Indices{QOpenGLBuffer::IndexBuffer};
  // Number of indices when Indexed, otherwise number of vertices.
  GLsizei Count = 0;
  bool Indexed = false;
  // Stamped with the frame number at each lookup; Prune drops entries that carry an older one.
  uint64_t UsedInFrame = 0;

  // Can be called on an entry that has no buffers yet, as Upload does for a new one. The context
  // has to be current.
  void Destroy() {
    for (QOpenGLBuffer* b : {&Positions, &Normals, &Colors, &TexCoords, &Indices})
      if (b->isCreated()) b->destroy();
  }
};

// A picture or a painted text as a texture. Revision serves the pictures only: a text's content is
// part of its key, so its texture does not go out of date.
struct TGpuTexture {
  std::unique_ptr<QOpenGLTexture> Texture;
  uint64_t Revision = 0;
  int Width = 0, Height = 0;
  uint64_t UsedInFrame = 0;
};

// The values index the item lists filled by Collect and drawn by Render. A new pass needs the
// array size of 4 raised in both and a place in Render's drawing order.
enum class TPass : uint8_t { Opaque, Lines, Texts, Transparent };

// Lives for one frame only: Object is a plain pointer, gathered after the render hooks have run,
// because these may change the tree.
struct TDrawItem {
  const TGLBaseSceneObject* Object;
  glm::mat4 Model;
  float EyeDepth;  // distance along the view direction, for sorting transparent surfaces
};

// The return after the switch is reached only by a value outside the enumeration.
GLenum GLPrimitive(TGLPrimitiveType Type) {
  switch (Type) {
    case TGLPrimitiveType::Triangles: return GL_TRIANGLES;
    case TGLPrimitiveType::Lines: return GL_LINES;
    case TGLPrimitiveType::LineStrip: return GL_LINE_STRIP;
    case TGLPrimitiveType::LineLoop: return GL_LINE_LOOP;
    case TGLPrimitiveType::Points: return GL_POINTS;
  }
  return GL_TRIANGLES;
}

// Decides more than the pass: SurfaceMaterial casts an object of these kinds to TGLSceneObject
// without a check, so a kind added here has to derive from that class.
bool IsSurface(TGLObjectKind Kind) {
  switch (Kind) {
    case TGLObjectKind::Cube:
    case TGLObjectKind::Sphere:
    case TGLObjectKind::Cylinder:
    case TGLObjectKind::Cone:
    case TGLObjectKind::Disk:
    case TGLObjectKind::ArrowLine:
    case TGLObjectKind::FreeForm: return true;
    default: return false;
  }
}

const TGLMaterial& SurfaceMaterial(const TGLBaseSceneObject& O) {
  return EffectiveMaterial(static_cast<const TGLSceneObject&>(O).Material());
}

}  // namespace

// State kept across frames (caches, programs, counters) beside state that Render sets anew for
// each frame (matrices, sizes, buffer). The drawing methods read the second kind, so they work
// only from within Render.
class TGLRendererPrivate {
 public:
  // Null before Initialize and again after Release.
  QOpenGLFunctions_2_1* GL = nullptr;
  TGLShaderPrograms Programs;
  // What the next draw uses and the values of its uniforms: the program is picked and its uniforms written right
  // before the draw (Ready).
  TGLShaderKey Key;
  TGLShaderUniforms Uniforms;
  bool LightsAttenuated = false, LightsAmbient = false;  // of the lights of the frame
  // By the object's Id. Elements of this map stay in place when others are added, so a pointer
  // from GeometryOf holds until Prune or Release.
  std::unordered_map<uint64_t, TGpuGeometry> Geometries;
  // The sets of tool-path line trees, by set; valid while the revision of the object holding them is the same (revisions
  // are never reused, so a set freed and another one made at its address cannot be taken for it).
  std::unordered_map<const TGLLines*, TGpuGeometry> SetGeometries;
  std::unordered_map<uint64_t, TGpuTexture> ImageTextures;  // by the object that shows the picture
  std::unordered_map<QString, TGpuTexture> TextTextures;
  // Raised before anything is drawn, so the first frame is 1 and a fresh entry's 0 does not pass
  // for used.
  uint64_t Frame = 0;
  // Counts geometries sent to buffers; empty and oversized ones are left out.
  uint64_t Uploads = 0;
  // Per frame.
  glm::mat4 View{1}, Projection{1};
  // Line widths and point sizes are given in window pixels and multiplied by this: a width of 2 at
  // a ratio of 1.5 draws 3 device pixels.
  double PixelRatio = 1;
  // The buffer's own size, which spans the overlay's coordinates. The viewport uses the size
  // handed to Render instead.
  int Width = 1, Height = 1;
  // The normalized depth by which raised lines are pulled toward the viewer, from the depth buffer's precision.
  float RaisedLineDepthBias = 0;
  // Borrowed from the caller of Render and replaced at each frame.
  const TGLSceneBuffer* Buffer = nullptr;
  // The first overlay objects of the frame, drawn before the scene.
  size_t BackdropCount = 0;
  static constexpr int AttrPosition = TGLShaderPrograms::AttrPosition, AttrNormal = TGLShaderPrograms::AttrNormal,
                       AttrColor = TGLShaderPrograms::AttrColor, AttrTexCoord = TGLShaderPrograms::AttrTexCoord;

  bool Initialize(QString* ErrorText);
  void Render(const TGLSceneBuffer& Buffer, int Width, int Height, double PixelRatio);
  void Release();

  void Collect(const TGLBaseSceneObject& Object, const glm::mat4& Parent, std::vector<TDrawItem> (&Items)[4],
               std::vector<TDrawItem>& HUD, std::vector<TDrawItem>& Axes);
  void SetupLights(const TGLScene& Scene);
  void SetMatrices(const glm::mat4& Model, const glm::mat4& Projection);
  void SetMaterial(const TGLMaterial& Material, bool Lit);
  void SetPlainColor(const TGLColor& Color, bool VertexColors);
  TGpuGeometry* GeometryOf(const TGLBaseSceneObject& Object);
  bool Upload(TGpuGeometry& G, const TGLGeometry& Geometry);
  void DrawLineSet(const TGLLines& Set, const glm::mat4& Model, uint64_t Revision);
  void DrawGeometry(TGpuGeometry& G);
  void DrawSurface(const TDrawItem& Item, bool Transparent);
  void DrawLinesObject(const TDrawItem& Item);
  void DrawAxes(const TDrawItem& Item);
  void DrawText(const TDrawItem& Item, bool HUD);
  void DrawSprite(const TDrawItem& Item);
  void DrawOverlay(const TDrawItem& Item);
  void DrawClientQuad(const glm::vec3* Corners, const glm::vec2* TexCoords);
  QOpenGLTexture* TextureOfImage(uint64_t Key, const TGLTextureImage& Image, const TGLTexture& Params);
  TGpuTexture* TextureOfText(const TGLBitmapFont& Font, const QString& Text);
  // Blending of the colour; the framebuffer's alpha only grows, so that the picture stays opaque where the
  // background is (the widget composes its picture by that alpha).
  void BlendOver(bool Additive) {
    // For a half transparent source over an opaque background the alpha comes to 0.5 + 1 * (1 -
    // 0.5) = 1. Using the colour's factors for alpha as well would give 0.75 and let the window
    // behind shine through.
    GL->glBlendFuncSeparate(GL_SRC_ALPHA, Additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }
  // Binds the program of the next draw with its uniforms; false when it cannot (the draw is skipped).
  bool Ready();
  void SetTexture(TGLShaderTexture Mode) { Key.Texture = Mode; }
  // With a vertex buffer bound, Data is an offset into it (null for its start); with none bound it
  // is an address in our memory, which has to stay valid until the draw.
  void EnableArray(int Location, int Components, const void* Data) {
    GL->glEnableVertexAttribArray(GLuint(Location));
    GL->glVertexAttribPointer(GLuint(Location), Components, GL_FLOAT, GL_FALSE, 0, Data);
  }
  void BindAttributes(TGpuGeometry& G);
  void UnbindAttributes();
  void Prune();
};

// Each failure is logged, and also stored when the caller gave a string for it. Render refuses to
// draw a scene until the programs are initialized.
bool TGLRendererPrivate::Initialize(QString* ErrorText) {
  auto fail = [&](const QString& Why) {
    if (ErrorText) *ErrorText = Why;
    qCWarning(lcView3D) << "3D view cannot draw:" << Why;
    return false;
  };
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (!context) return fail(QStringLiteral("no current OpenGL context"));
  // The fixed parts used here, such as line stipple and polygon modes by face, belong to the
  // compatibility functions, so a context without them is turned down.
  GL = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_2_1>(context);
  if (!GL || !GL->initializeOpenGLFunctions())
    return fail(QStringLiteral("the OpenGL context offers no compatibility functions of version 2.1"));
  QString why;
  if (!Programs.Initialize(GL, &why)) return fail(why);
  return true;
}

// Needs the context current, since buffers, textures and programs are freed in it. Frame and
// Uploads keep their values, so the counters go on after a new Initialize.
void TGLRendererPrivate::Release() {
  for (auto& [id, g] : Geometries) g.Destroy();
  Geometries.clear();
  for (auto& [set, g] : SetGeometries) g.Destroy();
  SetGeometries.clear();
  ImageTextures.clear();
  TextTextures.clear();
  Programs.Release();
  GL = nullptr;
}

// Gives the object's buffers, building them when its structure changed, or null when there is
// nothing to draw. Moving an object changes only its matrix and costs no upload.
TGpuGeometry* TGLRendererPrivate::GeometryOf(const TGLBaseSceneObject& Object) {
  TGpuGeometry& g = Geometries[Object.Id()];
  g.UsedInFrame = Frame;
  // The revision alone is not enough, as a new entry also holds a number, 0. A geometry found
  // empty is remembered too: it returns null here without being built again in each frame.
  if (g.Revision == Object.StructureRevision() && g.Positions.isCreated()) return g.Count > 0 ? &g : nullptr;
  TGLGeometry geometry;
  switch (Object.Kind()) {
    case TGLObjectKind::Lines: geometry = BuildLinesGeometry(static_cast<const TGLSceneLines&>(Object)); break;
    case TGLObjectKind::XYZGrid: geometry = BuildGridGeometry(static_cast<const TGLXYZGrid&>(Object)); break;
    case TGLObjectKind::Points: geometry = BuildPointsGeometry(static_cast<const TGLPoints&>(Object)); break;
    case TGLObjectKind::Dummy: geometry = BuildDummyCubeGeometry(static_cast<const TGLDummyCube&>(Object)); break;
    default: geometry = BuildSurfaceGeometry(Object); break;
  }
  // Stored even if the upload fails, so an oversized geometry is built and warned about once per
  // change and not in every frame.
  g.Revision = Object.StructureRevision();
  return Upload(g, geometry) ? &g : nullptr;
}

// Replaces the buffers of G by those of Geometry. False means that nothing can be drawn; the entry
// still counts as built.
bool TGLRendererPrivate::Upload(TGpuGeometry& G, const TGLGeometry& Geometry) {
  G.Destroy();
  G.Type = Geometry.Type;
  G.Count = GLsizei(std::min<size_t>(Geometry.ElementCount(), size_t(INT32_MAX)));
  G.Indexed = !Geometry.Indices.empty();
  auto upload = [](QOpenGLBuffer& B, const void* Data, size_t Bytes) {
    B.create();
    B.bind();
    B.allocate(Data, int(Bytes));
    B.release();
  };
  // Buffers take their size as an int: a geometry past that is not drawn (far beyond any part of a machine).
  const size_t largest =
      std::max({Geometry.Positions.size() * sizeof(glm::vec3), Geometry.Colors.size() * sizeof(glm::vec4),
                Geometry.Indices.size() * sizeof(uint32_t)});
  // Normals and texture coordinates need no check of their own: they are uploaded only when there
  // are as many as positions, and take no more bytes each.
  if (Geometry.Positions.empty() || largest > size_t(INT32_MAX)) {
    if (!Geometry.Positions.empty())
      qCWarning(lcView3D) << "3D view: a geometry too large to draw:" << largest << "bytes";
    G.Count = 0;
    G.Positions.create();  // marks the (empty) geometry as built
    return false;
  }
  upload(G.Positions, Geometry.Positions.data(), Geometry.Positions.size() * sizeof(glm::vec3));
  // Per-vertex data is taken only when there is one value for each position; a shorter array would
  // be read past its end by the draw.
  if (Geometry.Normals.size() == Geometry.Positions.size())
    upload(G.Normals, Geometry.Normals.data(), Geometry.Normals.size() * sizeof(glm::vec3));
  if (Geometry.Colors.size() == Geometry.Positions.size())
    upload(G.Colors, Geometry.Colors.data(), Geometry.Colors.size() * sizeof(glm::vec4));
  if (Geometry.TexCoords.size() == Geometry.Positions.size())
    upload(G.TexCoords, Geometry.TexCoords.data(), Geometry.TexCoords.size() * sizeof(glm::vec2));
  if (G.Indexed) upload(G.Indices, Geometry.Indices.data(), Geometry.Indices.size() * sizeof(uint32_t));
  ++Uploads;
  return G.Count > 0;
}

// An attribute remembers the buffer bound when its pointer is set, so each buffer can be released
// straight after.
void TGLRendererPrivate::BindAttributes(TGpuGeometry& G) {
  auto bind = [&](int Location, QOpenGLBuffer& B, int Components) {
    if (B.isCreated()) {
      B.bind();
      EnableArray(Location, Components, nullptr);
      B.release();
    } else {
      // An array left on from before would be read in place of the missing data.
      GL->glDisableVertexAttribArray(GLuint(Location));
    }
  };
  bind(AttrPosition, G.Positions, 3);
  bind(AttrNormal, G.Normals, 3);
  bind(AttrColor, G.Colors, 4);
  bind(AttrTexCoord, G.TexCoords, 2);
  // With the array off the attribute takes this constant for each vertex, so a geometry without
  // normals has a defined one.
  if (!G.Normals.isCreated()) GL->glVertexAttrib3f(AttrNormal, 0.0f, 0.0f, 1.0f);
}

// The quads and axes switch on only the arrays they fill, so one left on here would be read by
// their draws with a stale pointer.
void TGLRendererPrivate::UnbindAttributes() {
  for (int l : {AttrPosition, AttrNormal, AttrColor, AttrTexCoord}) GL->glDisableVertexAttribArray(GLuint(l));
}

// Adds to Key what follows from the frame's lights and not from the material: three shining lights
// at plain attenuation give LightCount 3 and Attenuated false. Key and Uniforms are handed over as
// they stand, so a change made after this call needs another one, as the node points do.
bool TGLRendererPrivate::Ready() {
  if (Key.Lighting) {
    Key.LightCount = uint8_t(Uniforms.LightCount);
    Key.Attenuated = LightsAttenuated;
    Key.LightsAmbient = LightsAmbient;
  }
  return Programs.Use(Key, Uniforms);
}

void TGLRendererPrivate::DrawGeometry(TGpuGeometry& G) {
  if (!Ready()) return;
  BindAttributes(G);
  if (G.Indexed) {
    G.Indices.bind();
    // The null is an offset: the indices are read from the start of the index buffer bound just
    // above.
    GL->glDrawElements(GLPrimitive(G.Type), G.Count, GL_UNSIGNED_INT, nullptr);
    G.Indices.release();
  } else {
    GL->glDrawArrays(GLPrimitive(G.Type), 0, G.Count);
  }
  UnbindAttributes();
}

// View has to be set already. The overlays pass the inverse of View as Model, which leaves the
// identity and puts their corners straight into window pixels.
void TGLRendererPrivate::SetMatrices(const glm::mat4& Model, const glm::mat4& Proj) {
  Uniforms.ModelView = View * Model;
  Uniforms.Projection = Proj;
  // Keeps normals at right angles to a surface scaled unevenly: where the model is stretched by 2
  // along X, the normal's X is halved.
  Uniforms.NormalMatrix = glm::inverseTranspose(glm::mat3(Uniforms.ModelView));
}

// Sets up an unlit draw in one colour or in the vertices' colours. It also switches the texture
// off, so SetTexture has to follow it, not precede it.
void TGLRendererPrivate::SetPlainColor(const TGLColor& Color, bool VertexColors) {
  Key.Lighting = false;
  Uniforms.UseVertexColor = VertexColors;
  Uniforms.Color = Color;
  SetTexture(gstNone);
}

void TGLRendererPrivate::SetMaterial(const TGLMaterial& M, bool Lit) {
  // Light falls only when the caller, the material and the buffer all allow it.
  const bool lighting = Lit && !M.NoLighting && Buffer->Lighting();
  Key.Lighting = lighting;
  // Reset for each material; DrawSurface turns it on again afterwards for a geometry with its own
  // colours.
  Uniforms.UseVertexColor = false;
  Uniforms.Color = M.FrontProperties.Diffuse;
  const auto face = [](const TGLFaceProperties& F) {
    return TGLShaderFaceColors{F.Ambient, F.Diffuse, F.Specular, F.Emission, F.Shininess};
  };
  Uniforms.Front = face(M.FrontProperties);
  Uniforms.Back = face(M.BackProperties);
  // A side whose shininess is none, or whose specular colour is black, adds nothing of the specular term.
  const auto shines = [](const TGLFaceProperties& F) {
    return F.Shininess > 0 && (F.Specular.r != 0 || F.Specular.g != 0 || F.Specular.b != 0);
  };
  // Both sides are drawn by one program, so one side that shines is enough to include the term.
  Key.Specular = shines(M.FrontProperties) || shines(M.BackProperties);
  SetTexture(gstNone);
  // The culling chosen here stays on after the draw; Render turns it off before the lines and
  // again before the overlays.
  switch (M.FaceCulling) {
    case fcCull: GL->glEnable(GL_CULL_FACE); break;
    case fcNoCull: GL->glDisable(GL_CULL_FACE); break;
    case fcBufferDefault:
      if (Buffer->FaceCulling())
        GL->glEnable(GL_CULL_FACE);
      else
        GL->glDisable(GL_CULL_FACE);
      break;
  }
  // Also outlasts the draw, so DrawSurface puts filling back at its end.
  GL->glPolygonMode(GL_FRONT_AND_BACK, M.PolygonMode == pmLines    ? GL_LINE
                                       : M.PolygonMode == pmPoints ? GL_POINT
                                                                   : GL_FILL);
}

// Runs once per frame, after View is set, because the positions are stored as the camera sees
// them.
void TGLRendererPrivate::SetupLights(const TGLScene& Scene) {
  int n = 0;
  for (const TGLLightSource* l : Scene.Lights()) {
    // The slot number n moves on only for a light that is taken, so the lights in use lie side by
    // side from 0; those past GLShaderMaxLights are left out.
    if (!l->Shining() || n >= GLShaderMaxLights) continue;
    Uniforms.Lights[size_t(n)] = {glm::vec3(View * glm::vec4(l->AbsolutePosition(), 1)),
                                  l->Ambient(),
                                  l->Diffuse(),
                                  l->Specular(),
                                  {l->ConstAttenuation(), l->LinearAttenuation(), l->QuadraticAttenuation()}};
    ++n;
  }
  Uniforms.LightCount = n;
  Uniforms.SceneAmbient = Buffer->AmbientColor();
  // Terms that add nothing for every light are left out of the programs (see vxGLShaderPrograms.h).
  const auto lights = std::span(Uniforms.Lights).first(size_t(n));
  // Constant 1, linear 0 and quadratic 0 divide the light by 1 at every distance, so the term can
  // go. Only the first n entries are looked at, since later ones may date from an earlier frame.
  LightsAttenuated = std::any_of(lights.begin(), lights.end(),
                                 [](const TGLShaderLight& L) { return L.Attenuation != glm::vec3(1, 0, 0); });
  LightsAmbient = std::any_of(lights.begin(), lights.end(),
                              [](const TGLShaderLight& L) { return glm::vec3(L.Ambient) != glm::vec3(0); });
}

// Walks the children of Object depth first and files each visible one by pass, with its matrix in
// the world. Object itself is not filed, so the root only lends its matrix.
void TGLRendererPrivate::Collect(const TGLBaseSceneObject& Object, const glm::mat4& Parent,
                                 std::vector<TDrawItem> (&Items)[4], std::vector<TDrawItem>& HUD,
                                 std::vector<TDrawItem>& Axes) {
  for (int i = 0; i < Object.Count(); ++i) {
    const TGLBaseSceneObject* c = Object.Child(i);
    // Leaves out the whole branch, not just this object.
    if (!c->Visible()) continue;
    const glm::mat4 m = Parent * c->LocalMatrix();
    // The camera looks along -Z, so an origin at z = -500 before it gets a depth of 500. Only the
    // object's origin counts, not its extent.
    const float depth = -(View * m[3]).z;
    const TDrawItem item{c, m, depth};
    const TGLObjectKind kind = c->Kind();
    if (IsSurface(kind)) {
      const TGLMaterial& mat = SurfaceMaterial(*c);
      // Additive materials count as transparent too: each mode other than opaque goes to the last
      // pass of the scene.
      const bool transparent = mat.BlendingMode != bmOpaque;
      Items[int(transparent ? TPass::Transparent : TPass::Opaque)].push_back(item);
    } else if (kind == TGLObjectKind::Lines || kind == TGLObjectKind::LineSet || kind == TGLObjectKind::XYZGrid ||
               kind == TGLObjectKind::Points ||
               (kind == TGLObjectKind::Dummy && static_cast<const TGLDummyCube*>(c)->VisibleAtRunTime())) {
      Items[int(TPass::Lines)].push_back(item);
    } else if (kind == TGLObjectKind::FlatText) {
      Items[int(TPass::Texts)].push_back(item);
    } else if (kind == TGLObjectKind::HUDSprite || kind == TGLObjectKind::HUDText) {
      // Overlay objects met before anything of the scene are its backdrop (drawn first, the scene over them).
      if (HUD.size() == BackdropCount && Axes.empty() &&
          std::all_of(std::begin(Items), std::end(Items), [](const auto& v) { return v.empty(); }))
        ++BackdropCount;
      // The list keeps the order of the tree, so its first BackdropCount entries are the backdrop.
      // With a sprite, a cube and a text in this order the count is 1: the sprite lies behind the
      // cube and the text over it.
      HUD.push_back(item);
    }
    // Independent of the kind: an object can be in a pass list and here as well, and one that
    // draws nothing itself can still show its axes.
    if (c->AxisInfo(0).Visible || c->AxisInfo(1).Visible || c->AxisInfo(2).Visible) Axes.push_back(item);
    Collect(*c, m, Items, HUD, Axes);
  }
}

// Draws one surface with its material, texture and colours, and leaves blending, depth writing and
// polygon mode as the next draw expects them.
void TGLRendererPrivate::DrawSurface(const TDrawItem& Item, bool Transparent) {
  TGpuGeometry* g = GeometryOf(*Item.Object);
  if (!g) return;
  const TGLMaterial& m = SurfaceMaterial(*Item.Object);
  SetMatrices(Item.Model, Projection);
  SetMaterial(m, true);
  // Has to come after SetMaterial, which turns the vertex colours off.
  if (g->Colors.isCreated()) Uniforms.UseVertexColor = true;
  QOpenGLTexture* texture = nullptr;
  // A geometry without texture coordinates is drawn untextured even if its material names a
  // picture.
  if (m.Texture.Enabled && m.Texture.Image && !m.Texture.Image->IsEmpty() && g->TexCoords.isCreated())
    texture = TextureOfImage(Item.Object->Id(), *m.Texture.Image, m.Texture);
  if (texture) {
    texture->bind(0);
    SetTexture(m.Texture.TextureMode == tmReplace ? gstReplace : gstModulate);
  }
  if (Transparent) {
    GL->glEnable(GL_BLEND);
    BlendOver(m.BlendingMode == bmAdditive);
    // Depth is still tested, so opaque parts in front hide the surface, but not written: a
    // transparent surface must not hide another one drawn after it.
    GL->glDepthMask(GL_FALSE);
  }
  DrawGeometry(*g);
  if (Transparent) {
    // Clearing the depth buffer obeys this mask as well, so leaving it off would keep old depths
    // into the next frame.
    GL->glDepthMask(GL_TRUE);
    GL->glDisable(GL_BLEND);
  }
  if (texture) texture->release(0);
  // Otherwise a wire-frame material would make the text and sprite quads drawn later appear as
  // outlines.
  GL->glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// Draws a set and then its children. Revision is that of the object holding the tree, so a change
// announced there renews the buffers of each set drawn, not just the changed one.
void TGLRendererPrivate::DrawLineSet(const TGLLines& Set, const glm::mat4& Parent, uint64_t Revision) {
  if (!Set.Visible) return;
  // Positions add up down the tree: a child at 0 under a set with PositionZ 20 is drawn at 20.
  const glm::mat4 m = glm::translate(Parent, glm::vec3(Set.PositionX, Set.PositionY, Set.PositionZ));
  if (!Set.Nodes().empty()) {
    TGpuGeometry& g = SetGeometries[&Set];
    g.UsedInFrame = Frame;
    const bool ready = g.Revision == Revision && g.Positions.isCreated();
    if (!ready) g.Revision = Revision;
    // A set already built is drawn if it has anything; otherwise it is built now, and the upload's
    // answer decides.
    if (ready ? g.Count > 0 : Upload(g, BuildLineSetGeometry(Set))) {
      SetMatrices(m, Projection);
      const TLinesNodeColor& c = Set.LineColor;
      SetPlainColor(TGLColor(c.R, c.G, c.B, c.A), Set.UseNodeColorForLines);
      // At least half a device pixel, since OpenGL rejects a width of zero or less.
      GL->glLineWidth(GLfloat(std::max(0.5, Set.LineWidth * PixelRatio)));
      if (Set.AntiAliased)
        GL->glEnable(GL_LINE_SMOOTH);
      else
        GL->glDisable(GL_LINE_SMOOTH);
      DrawGeometry(g);
      // Nodes shown in any aspect other than invisible are drawn as small points.
      if (Set.NodesAspect != lnaInvisible) {
        Uniforms.PointSize = GLfloat(3 * PixelRatio);
        // Asked again although the program was bound for the lines: the point size has changed
        // since, and Ready is what writes it.
        if (Ready()) {
          BindAttributes(g);
          GL->glDrawArrays(GL_POINTS, 0, g.Count);
          UnbindAttributes();
        }
        Uniforms.PointSize = 1;
      }
    }
  }
  // Reached for a set without nodes too, as such sets serve to group and move their children.
  for (const auto& child : Set.Children()) DrawLineSet(*child, m, Revision);
}

// Draws the kinds of the line pass: a line-set tree through DrawLineSet, the others from their own
// buffers with width, smoothing and pattern by kind. The settings made here are undone at the end,
// because Key, Uniforms and the OpenGL state carry over to the next draw.
void TGLRendererPrivate::DrawLinesObject(const TDrawItem& Item) {
  const TGLBaseSceneObject& o = *Item.Object;
  if (o.Kind() == TGLObjectKind::LineSet) {
    const auto& holder = static_cast<const TGLLineSetObject&>(o);
    if (!holder.Lines()) return;
    GL->glDisable(GL_CULL_FACE);
    GL->glEnable(GL_BLEND);
    BlendOver(false);
    DrawLineSet(*holder.Lines(), Item.Model, holder.StructureRevision());
    GL->glDisable(GL_LINE_SMOOTH);
    GL->glLineWidth(1);
    GL->glDisable(GL_BLEND);
    return;
  }
  // May be null for an object with nothing to draw; the draws below check it, and the settings are
  // still undone.
  TGpuGeometry* g = GeometryOf(o);
  SetMatrices(Item.Model, Projection);
  GL->glDisable(GL_CULL_FACE);
  GL->glEnable(GL_BLEND);
  BlendOver(false);
  float width = 1;
  bool smooth = false;
  // All 16 bits set means a solid line, which needs no stippling.
  uint16_t pattern = 0xFFFF;
  switch (o.Kind()) {
    case TGLObjectKind::Lines: {
      const auto& l = static_cast<const TGLSceneLines&>(o);
      SetPlainColor(l.LineColor(), l.UseNodeColorForLines());
      width = l.LineWidth();
      smooth = l.AntiAliased();
      pattern = l.LinePattern();
      break;
    }
    case TGLObjectKind::XYZGrid: {
      const auto& grid = static_cast<const TGLXYZGrid&>(o);
      SetPlainColor(grid.LineColor(), false);
      width = grid.LineWidth();
      smooth = grid.AntiAliased();
      break;
    }
    case TGLObjectKind::Points: {
      const auto& p = static_cast<const TGLPoints&>(o);
      SetPlainColor(TGLColor(1), true);
      Uniforms.PointSize = GLfloat(p.Size() * PixelRatio);
      Uniforms.PointAttenuation = p.PointParametersEnabled();
      Key.RoundPoints = p.Style() != psSquare;
      break;
    }
    case TGLObjectKind::Dummy: SetPlainColor(static_cast<const TGLDummyCube&>(o).EdgeColor(), false); break;
    default: break;
  }
  GL->glLineWidth(GLfloat(std::max(0.5, width * PixelRatio)));
  if (smooth)
    GL->glEnable(GL_LINE_SMOOTH);
  else
    GL->glDisable(GL_LINE_SMOOTH);
  if (pattern != 0xFFFF) {
    GL->glEnable(GL_LINE_STIPPLE);
    // One bit per pixel, lowest first: 0x00FF would draw 8 pixels and leave out the next 8.
    GL->glLineStipple(1, pattern);
  }
  const bool raised = o.Kind() == TGLObjectKind::Lines && static_cast<const TGLSceneLines&>(o).Raised();
  // Stays set for the node points below, so these are raised along with their line.
  if (raised) Uniforms.DepthBias = RaisedLineDepthBias;
  if (g) DrawGeometry(*g);
  // Visible nodes of a line set: points of the node size.
  if (o.Kind() == TGLObjectKind::Lines && static_cast<const TGLSceneLines&>(o).NodesVisible() && g) {
    const auto& l = static_cast<const TGLSceneLines&>(o);
    Uniforms.PointSize = GLfloat(std::max(1.0, l.NodeSize() * PixelRatio));
    if (Ready()) {
      BindAttributes(*g);
      GL->glDrawArrays(GL_POINTS, 0, GLsizei(l.NodeCount()));
      UnbindAttributes();
    }
  }
  GL->glDisable(GL_LINE_STIPPLE);
  GL->glDisable(GL_LINE_SMOOTH);
  GL->glLineWidth(1);
  // A bias left on would pull whatever is drawn next toward the viewer as well.
  Uniforms.DepthBias = 0;
  Uniforms.PointSize = 1;
  Uniforms.PointAttenuation = false;
  Key.RoundPoints = false;
  GL->glDisable(GL_BLEND);
}

// Draws each visible axis of the object as two lines from its origin, the positive half in Color
// and the negative half in Color2.
void TGLRendererPrivate::DrawAxes(const TDrawItem& Item) {
  const TGLBaseSceneObject& o = *Item.Object;
  SetMatrices(Item.Model, Projection);
  GL->glEnable(GL_BLEND);
  BlendOver(false);
  for (int axis = 0; axis < 3; ++axis) {
    const TGLAxisInfo& info = o.AxisInfo(axis);
    if (!info.Visible) continue;
    glm::vec3 end(0);
    end[axis] = o.AxesLength();
    // For axis 1 and a length of 10: from the origin to (0, 10, 0), then from the origin to (0,
    // -10, 0).
    const glm::vec3 positions[4] = {glm::vec3(0), end, glm::vec3(0), -end};
    const TGLColor colors[4] = {info.Color, info.Color, info.Color2, info.Color2};
    SetPlainColor(TGLColor(1), true);
    GL->glLineWidth(GLfloat(std::max(0.5, info.Width * PixelRatio)));
    if (info.Pattern != 0xFFFF) {
      GL->glEnable(GL_LINE_STIPPLE);
      GL->glLineStipple(1, info.Pattern);
    }
    if (Ready()) {
      // Read straight from these local arrays. That works because uploads and binds release their
      // vertex buffers, so none is bound here.
      EnableArray(AttrPosition, 3, positions);
      EnableArray(AttrColor, 4, colors);
      GL->glDrawArrays(GL_LINES, 0, 4);
      UnbindAttributes();
    }
    // Switched off for each axis, since the next one may be solid.
    GL->glDisable(GL_LINE_STIPPLE);
  }
  GL->glLineWidth(1);
  GL->glDisable(GL_BLEND);
}

// Takes four corners in order round the quad, as the fan needs, each with its texture coordinate.
// The caller has set matrices, colour, texture and blending.
void TGLRendererPrivate::DrawClientQuad(const glm::vec3* Corners, const glm::vec2* TexCoords) {
  if (!Ready()) return;
  EnableArray(AttrPosition, 3, Corners);
  EnableArray(AttrTexCoord, 2, TexCoords);
  GL->glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  UnbindAttributes();
}

TGpuTexture* TGLRendererPrivate::TextureOfText(const TGLBitmapFont& Font, const QString& Text) {
  const TGLColor& c = Font.Color();
  // The font's look and the text form the key, so changing either makes a new texture, and the old
  // one goes once a frame does without it. Text is added after the arg calls, so a "%1" in it is
  // not taken for a placeholder.
  const QString key = QStringLiteral("%1|%2|%3|%4|%5,%6,%7,%8|")
                          .arg(Font.FontName())
                          .arg(Font.PixelHeight())
                          .arg(Font.Bold())
                          .arg(Font.AntiAliased())
                          .arg(c.r)
                          .arg(c.g)
                          .arg(c.b)
                          .arg(c.a) +
                      Text;
  TGpuTexture& t = TextTextures[key];
  t.UsedInFrame = Frame;
  // Painted once per key; later frames find the texture and only stamp it as used.
  if (!t.Texture) {
    const QImage image = PaintSceneText(Font, Text);
    t.Texture = std::make_unique<QOpenGLTexture>(image, QOpenGLTexture::DontGenerateMipMaps);
    t.Texture->setMinificationFilter(QOpenGLTexture::Linear);
    t.Texture->setMagnificationFilter(QOpenGLTexture::Linear);
    // With repetition, smoothing at the border would mix in pixels of the opposite side.
    t.Texture->setWrapMode(QOpenGLTexture::ClampToEdge);
    t.Width = image.width();
    t.Height = image.height();
  }
  return &t;
}

QOpenGLTexture* TGLRendererPrivate::TextureOfImage(uint64_t Key, const TGLTextureImage& Image,
                                                   const TGLTexture& Params) {
  TGpuTexture& t = ImageTextures[Key];
  t.UsedInFrame = Frame;
  // Filled anew only when the picture's revision moves on, so an unchanged picture costs no
  // upload.
  if (!t.Texture || t.Revision != Image.Revision()) {
    // Only a view of the pixels held by Image, four bytes each and rows without padding; the copy
    // below gives the texture an image of its own.
    const QImage image(Image.Pixels().data(), Image.Width(), Image.Height(), Image.Width() * 4,
                       QImage::Format_RGBA8888);
    t.Texture = std::make_unique<QOpenGLTexture>(image.copy(), QOpenGLTexture::DontGenerateMipMaps);
    t.Revision = Image.Revision();
    t.Width = Image.Width();
    t.Height = Image.Height();
  }
  // Set at each use and not just at creation, as the filters and wrapping can change while the
  // picture's revision stays the same.
  t.Texture->setMinificationFilter(Params.MinFilter == tfNearest ? QOpenGLTexture::Nearest : QOpenGLTexture::Linear);
  t.Texture->setMagnificationFilter(Params.MagFilter == tfNearest ? QOpenGLTexture::Nearest : QOpenGLTexture::Linear);
  t.Texture->setWrapMode(Params.Wrap ? QOpenGLTexture::Repeat : QOpenGLTexture::ClampToEdge);
  return t.Texture.get();
}

// QImage rows run top down; texture coordinates here take v = 0 at the top of the picture.
void TGLRendererPrivate::DrawText(const TDrawItem& Item, bool HUD) {
  const auto& t = static_cast<const TGLTextObject&>(*Item.Object);
  // Returns before a texture is made for a text with nothing to show.
  if (t.Text().isEmpty()) return;
  static const TGLBitmapFont DefaultFont;
  const TGLBitmapFont& font = t.BitmapFont() ? *t.BitmapFont() : DefaultFont;
  TGpuTexture* tex = TextureOfText(font, t.Text());
  // The picture's size in pixels, taken as window pixels in the overlay and as scene units in the
  // text's plane. A centred text 80 wide runs from -40 to 40.
  float w = float(tex->Width), h = float(tex->Height);
  // The anchor: left, centre or right; top, centre or bottom.
  const float x0 = t.Alignment() == taLeftJustify ? 0 : t.Alignment() == taCenter ? -w / 2 : -w;
  float y0, y1;  // top and bottom edge, in the drawing's own Y direction
  glm::vec3 corners[4];
  // In the order bottom left, bottom right, top right, top left, to which the corners of both
  // branches keep.
  const glm::vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  if (HUD) {
    // Window pixels, Y down.
    y0 = t.Layout() == tlTop ? 0 : t.Layout() == tlCenter ? -h / 2 : -h;
    y1 = y0 + h;
    const auto& hud = static_cast<const TGLHUDText&>(t);
    // Y runs down here, so the negated angle turns the text counterclockwise on the screen: at 90
    // its right end points up.
    const glm::mat4 m = glm::rotate(glm::translate(glm::mat4(1), glm::vec3(hud.Position().x, hud.Position().y, 0)),
                                    glm::radians(-hud.Rotation()), glm::vec3(0, 0, 1));
    const glm::vec3 local[4] = {{x0, y1, 0}, {x0 + w, y1, 0}, {x0 + w, y0, 0}, {x0, y0, 0}};
    for (int k = 0; k < 4; ++k) corners[k] = glm::vec3(m * glm::vec4(local[k], 1));
    // The bottom is given as Height and the top as 0, which makes Y run down; the inverse of View
    // cancels the camera.
    SetMatrices(glm::inverse(View), glm::ortho(0.0f, float(Width), float(Height), 0.0f, -1.0f, 1.0f));
  } else {
    // The text's plane, Y up: the top edge at the anchor for tlTop.
    y1 = t.Layout() == tlTop ? 0 : t.Layout() == tlCenter ? h / 2 : h;
    // For tlTop and a height of 20 the text runs from 0 down to -20, the opposite sign to the
    // overlay's.
    y0 = y1 - h;
    const glm::vec3 local[4] = {{x0, y0, 0}, {x0 + w, y0, 0}, {x0 + w, y1, 0}, {x0, y1, 0}};
    for (int k = 0; k < 4; ++k) corners[k] = local[k];
    SetMatrices(Item.Model, Projection);
  }
  const TGLColor& mod = t.ModulateColor();
  SetPlainColor(mod, false);
  tex->Texture->bind(0);
  // After SetPlainColor, which clears the texture mode.
  SetTexture(gstModulate);
  GL->glEnable(GL_BLEND);
  BlendOver(false);
  GL->glDisable(GL_CULL_FACE);
  DrawClientQuad(corners, uv);
  GL->glDisable(GL_BLEND);
  tex->Texture->release(0);
}

// Position is the sprite's centre, unlike a text's anchor: at (300, 50) with a size of 20 x 10 it
// covers 290 to 310 across and 45 to 55 down.
void TGLRendererPrivate::DrawSprite(const TDrawItem& Item) {
  const auto& s = static_cast<const TGLHUDSprite&>(*Item.Object);
  const TGLMaterial& m = EffectiveMaterial(s.Material());
  const glm::mat4 t = glm::rotate(glm::translate(glm::mat4(1), glm::vec3(s.Position().x, s.Position().y, 0)),
                                  glm::radians(-s.Rotation()), glm::vec3(0, 0, 1));
  const float w = s.Width() / 2, h = s.Height() / 2;
  const glm::vec3 local[4] = {{-w, h, 0}, {w, h, 0}, {w, -h, 0}, {-w, -h, 0}};
  glm::vec3 corners[4];
  for (int k = 0; k < 4; ++k) corners[k] = glm::vec3(t * glm::vec4(local[k], 1));
  const glm::vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  SetMatrices(glm::inverse(View), glm::ortho(0.0f, float(Width), float(Height), 0.0f, -1.0f, 1.0f));
  SetPlainColor(m.FrontProperties.Diffuse, false);
  QOpenGLTexture* texture = nullptr;
  // Without a usable picture the sprite is still drawn, as a plain rectangle in the diffuse
  // colour.
  if (m.Texture.Enabled && m.Texture.Image && !m.Texture.Image->IsEmpty())
    texture = TextureOfImage(s.Id(), *m.Texture.Image, m.Texture);
  if (texture) {
    texture->bind(0);
    SetTexture(m.Texture.TextureMode == tmReplace ? gstReplace : gstModulate);
  }
  const bool blend = m.BlendingMode != bmOpaque;
  if (blend) {
    GL->glEnable(GL_BLEND);
    BlendOver(m.BlendingMode == bmAdditive);
  }
  GL->glDisable(GL_CULL_FACE);
  DrawClientQuad(corners, uv);
  GL->glDisable(GL_BLEND);
  if (texture) texture->release(0);
}

// Collect puts just these two kinds in the overlay list, so what is not a sprite is a text.
void TGLRendererPrivate::DrawOverlay(const TDrawItem& Item) {
  if (Item.Object->Kind() == TGLObjectKind::HUDSprite)
    DrawSprite(Item);
  else
    DrawText(Item, true);
}

// Frees what this frame did not look up: objects deleted, hidden or changed in kind of use. One
// that is merely hidden is built again when it comes back. Must run after the last draw, with the
// context current.
void TGLRendererPrivate::Prune() {
  for (auto it = Geometries.begin(); it != Geometries.end();) {
    if (it->second.UsedInFrame != Frame) {
      it->second.Destroy();
      // erase returns the next entry; stepping on from the erased one would not be valid.
      it = Geometries.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = SetGeometries.begin(); it != SetGeometries.end();) {
    if (it->second.UsedInFrame != Frame) {
      it->second.Destroy();
      it = SetGeometries.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(ImageTextures, [&](const auto& e) { return e.second.UsedInFrame != Frame; });
  std::erase_if(TextTextures, [&](const auto& e) { return e.second.UsedInFrame != Frame; });
}

// W and H are the size of the picture drawn into, used for the viewport alone.
void TGLRendererPrivate::Render(const TGLSceneBuffer& B, int W, int H, double Ratio) {
  ++Frame;
  Buffer = &B;
  Width = B.Width();
  Height = B.Height();
  PixelRatio = Ratio;
  const TGLColor& bg = B.BackgroundColor();
  GL->glViewport(0, 0, W, H);
  GL->glClearColor(bg.r, bg.g, bg.b, B.BackgroundAlpha());
  GL->glClearDepth(1);
  GL->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  TGLScene* scene = B.Scene();
  // The clear has been done by now, so a view without a scene shows its background.
  if (!scene || !Programs.IsInitialized()) return;

  // The render hooks first: they may move objects, and the tree is walked only afterwards.
  std::vector<TGLObjectRef<TGLDirectOpenGL>> hooks;
  std::vector<const TGLBaseSceneObject*> stack{scene->Objects()};
  while (!stack.empty()) {
    const TGLBaseSceneObject* o = stack.back();
    stack.pop_back();
    for (int i = o->Count() - 1; i >= 0; --i) {
      TGLBaseSceneObject* c = o->Child(i);
      if (!c->Visible()) continue;
      // Hooks are gathered first and run after the walk, so one that changes the tree cannot upset
      // this loop. They are kept as references, and one that gives null by the time of its turn is
      // passed over.
      if (c->Kind() == TGLObjectKind::DirectOpenGL) hooks.emplace_back(static_cast<TGLDirectOpenGL*>(c));
      stack.push_back(c);
    }
  }
  for (const auto& h : hooks)
    if (TGLDirectOpenGL* d = h.get(); d && d->OnRender) d->OnRender();

  // Read after the hooks, so a camera moved by one of them counts in this same frame.
  View = B.ViewMatrix();
  Projection = B.ProjectionMatrix();
  std::vector<TDrawItem> items[4], hud, axes;
  BackdropCount = 0;
  Collect(*scene->Objects(), scene->Objects()->LocalMatrix(), items, hud, axes);

  GLint depthBits = 0;
  GL->glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  // With 24 bits the bias is 2 * 8 / 16777216, about 0.00000095; with 16 bits it grows to about
  // 0.00024, as the steps are coarser.
  if (depthBits <= 0 || depthBits > 32) depthBits = DefaultDepthBits;
  // Normalized depth spans 2 where the buffer's range spans 1.
  RaisedLineDepthBias = float(2 * RaisedLineDepthSteps / std::ldexp(1.0, depthBits));
  // Starts each frame from a plain key, so nothing of the last frame's final draw gets into the
  // first one.
  Key = {};
  Uniforms.DepthBias = 0;
  Uniforms.PointSize = 1;
  Uniforms.PointAttenuation = false;
  SetupLights(*scene);
  GL->glEnable(GL_DEPTH_TEST);
  // Equal depths pass, so of two things at the same depth the one drawn later shows.
  GL->glDepthFunc(GL_LEQUAL);
  GL->glDisable(GL_BLEND);
  // Without it the compatibility profile ignores a point size written by the vertex shader.
  GL->glEnable(VertexProgramPointSize);
  GL->glEnable(PointSprite);

  // The backdrop: behind everything, writing no depth.
  GL->glDisable(GL_DEPTH_TEST);
  for (size_t i = 0; i < BackdropCount; ++i) DrawOverlay(hud[i]);
  GL->glEnable(GL_DEPTH_TEST);
  GL->glEnable(GL_POLYGON_OFFSET_FILL);
  GL->glPolygonOffset(SurfaceOffsetFactor, SurfaceOffsetUnits);
  // In the order of the tree; the depth test sorts out what is in front.
  for (const TDrawItem& i : items[int(TPass::Opaque)]) DrawSurface(i, false);
  GL->glDisable(GL_CULL_FACE);
  for (const TDrawItem& i : items[int(TPass::Lines)]) DrawLinesObject(i);
  for (const TDrawItem& i : axes) DrawAxes(i);
  for (const TDrawItem& i : items[int(TPass::Texts)]) DrawText(i, false);
  std::stable_sort(items[int(TPass::Transparent)].begin(), items[int(TPass::Transparent)].end(),
                   [](const TDrawItem& a, const TDrawItem& b) { return a.EyeDepth > b.EyeDepth; });
  // Farthest first, as blending needs what lies behind to be there already: depth 500 is drawn
  // before 300, and equal depths keep the order of the tree.
  for (const TDrawItem& i : items[int(TPass::Transparent)]) DrawSurface(i, true);
  GL->glDisable(GL_POLYGON_OFFSET_FILL);

  GL->glDisable(GL_DEPTH_TEST);
  GL->glDisable(GL_CULL_FACE);
  // The rest of the overlay goes over the finished scene, later objects over earlier ones, with no
  // depth test.
  for (size_t i = BackdropCount; i < hud.size(); ++i) DrawOverlay(hud[i]);
  GL->glEnable(GL_DEPTH_TEST);
  Programs.Done();
  Prune();
}

TGLRenderer::TGLRenderer() : d(std::make_unique<TGLRendererPrivate>()) {}
// Defined here because the pointer's destructor needs TGLRendererPrivate complete.
TGLRenderer::~TGLRenderer() = default;
bool TGLRenderer::Initialize(QString* ErrorText) { return d->Initialize(ErrorText); }
bool TGLRenderer::IsInitialized() const { return d->Programs.IsInitialized(); }
void TGLRenderer::Render(const TGLSceneBuffer& Buffer, int Width, int Height, double PixelRatio) {
  d->Render(Buffer, Width, Height, PixelRatio);
}
void TGLRenderer::Release() { d->Release(); }
uint64_t TGLRenderer::GeometryUploads() const { return d->Uploads; }
// Counts the geometries held per object; those of line-set trees and the textures are not
// included.
int TGLRenderer::CachedGeometries() const { return int(d->Geometries.size()); }
const TGLShaderPrograms& TGLRenderer::Programs() const { return d->Programs; }
