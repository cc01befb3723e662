/*
 * Gathers a report on an OpenGL context, shows it in a dialog of two pages and copies it to a log.
 * The InfoItems table drives it: the constructor makes one value label per item, FillReport writes
 * the labels by their object names, and LogReport reads the texts back from the labels in table
 * order. The cycle runs in showEvent: the viewer's context is made current, the labels and the
 * extension list are filled, the context is released, and the log is written if the filling
 * succeeded. Viewer and log therefore have to be set before the window is shown.
 */
#include "vxOpenGLInfoView.h"

#include "vxCNCLogManager.h"
#include "vxExceptionUtils.h"
#include "vxGLSceneViewer.h"
#include "vxGNUGetTextUtils.h"
#include "vxView3DLog.h"

#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPushButton>
#include <QSurfaceFormat>
#include <QTabWidget>
#include <QVBoxLayout>

// Limits of the compatibility profile that a core header may lack.
#ifndef GL_MAX_CLIP_PLANES
#define GL_MAX_CLIP_PLANES 0x0D32
#endif
#ifndef GL_MAX_EVAL_ORDER
#define GL_MAX_EVAL_ORDER 0x0D30
#endif
#ifndef GL_MAX_LIGHTS
#define GL_MAX_LIGHTS 0x0D31
#endif
#ifndef GL_MAX_LIST_NESTING
#define GL_MAX_LIST_NESTING 0x0B31
#endif
#ifndef GL_MAX_MODELVIEW_STACK_DEPTH
#define GL_MAX_MODELVIEW_STACK_DEPTH 0x0D36
#endif
#ifndef GL_MAX_NAME_STACK_DEPTH
#define GL_MAX_NAME_STACK_DEPTH 0x0D37
#endif
#ifndef GL_MAX_PIXEL_MAP_TABLE
#define GL_MAX_PIXEL_MAP_TABLE 0x0D34
#endif
#ifndef GL_MAX_PROJECTION_STACK_DEPTH
#define GL_MAX_PROJECTION_STACK_DEPTH 0x0D38
#endif
#ifndef GL_MAX_TEXTURE_STACK_DEPTH
#define GL_MAX_TEXTURE_STACK_DEPTH 0x0D39
#endif
#ifndef GL_MAX_TEXTURE_UNITS
#define GL_MAX_TEXTURE_UNITS 0x84E2
#endif
#ifndef GL_ACCUM_RED_BITS
// A header that lacks the red name is taken to lack the other three too, so all four are defined
// together.
#define GL_ACCUM_RED_BITS 0x0D58
#define GL_ACCUM_GREEN_BITS 0x0D59
#define GL_ACCUM_BLUE_BITS 0x0D5A
#define GL_ACCUM_ALPHA_BITS 0x0D5B
#endif
#ifndef GL_AUX_BUFFERS
#define GL_AUX_BUFFERS 0x0C00
#endif
#ifndef GL_SHADING_LANGUAGE_VERSION
#define GL_SHADING_LANGUAGE_VERSION 0x8B8C
#endif

namespace {

// The values index SectionHeaders and SectionLogLines. The items of one section must stay together
// in InfoItems, because the window and the log start a new header whenever the section changes
// from one item to the next.
enum TInfoSection : int { infs_Common, infs_Buffers, infs_Maximum };

// The report in its order; the log lines are the log's own (their spelling included).
const TOpenGLInfoItem InfoItems[] = {
    {"OpenGLVendorValue", "OpenGL Vendor", " · OpenGL Vendor        : %s", infs_Common},
    {"RendererValue", "Renderer", " · Renderer             : %s", infs_Common},
    {"VersionInfoValue", "Version Info", " · Version Info         : %s", infs_Common},
    {"ShadingLanguageValue", "Shading Language", " · Shading Language     : %s", infs_Common},
    {"DoubleBufferedValue", "Double Buffered", " · Double Buffered      : %s", infs_Common},
    {"StereoEnabledValue", "Stereo Enabled", " · Stereo Enabled       : %s", infs_Common},
    {"BufferSwitchModeValue", "Buffer Switch Mode", " · Buffer Switch Mode   : %s", infs_Common},
    {"AccelerationValue", "Acceleration", " · Acceleration         : %s", infs_Common},
    {"ColorBufferValue", "Color Buffer", " · Color Buffer         : %s", infs_Buffers},
    {"DepthBufferValue", "Depth Buffer", " · Depth Buffer         : %s", infs_Buffers},
    {"StencilBufferValue", "Stencil Buffer", " · Stencil Buffer       : %s", infs_Buffers},
    {"AccumulationBufferValue", "Accumulation Buffer", " · Accumulation Buffer  : %s", infs_Buffers},
    {"AuxiliaryBuffersValue", "Auxilliary Buffers", " · Auxiliary Buffers    : %s", infs_Buffers},
    {"SubpixelsBitsValue", "Subpixels Bits", " · Subpixels Bits       : %s", infs_Buffers},
    {"SupportedOverlaysValue", "Supported Overlays", " · Supported Overlays   : %s", infs_Buffers},
    {"SupportedUnderlaysValue", "Supported Underlays", " · Supported Underlays  : %s", infs_Buffers},
    {"ClipPlanesValue", "Clip Planes", " · Clip Planes          : %s", infs_Maximum},
    {"EvaluationOrderValue", "Evaluation Order", " · Evaluation Order     : %s", infs_Maximum},
    {"LightSourcesValue", "Light Sources", " · Light Sources        : %s", infs_Maximum},
    {"ListNestingValue", "List Nesting", " · List Nesting         : %s", infs_Maximum},
    {"ModelviewStackValue", "Modelview Stack", " · Movelview Stack      : %s", infs_Maximum},
    {"ViewPortDimensionsValue", "Viewport Dimensions", " · Viewport Dimensions  : %s", infs_Maximum},
    {"NameStackValue", "Name Stack", " · Name Stack           : %s", infs_Maximum},
    {"PixMapTableValue", "Pixel Map Table", " · Pixel Map Table      : %s", infs_Maximum},
    {"ProjectionStackValue", "Projection Stack", " · Projection Stack     : %s", infs_Maximum},
    {"TextureSizeValue", "Texture Size", " · Texture Size         : %s", infs_Maximum},
    {"TextureStackValue", "Texture Stack", " · Texture Stack        : %s", infs_Maximum},
    {"TextureUnitsValue", "Texture Units", " · Texture Units        : %s", infs_Maximum},
};

// The doubled ampersand is part of the translation key; the constructor reduces it to one after
// translating.
const char* const SectionHeaders[] = {"  Common  ", "  Buffers && Pixel Depths  ", "  Maximum Values  "};
const char* const SectionLogLines[] = {" === Common ===", " === Buffers & Pixel Depths ===", " === Maximum Values ==="};

// The limits of the maximum-values section, in the order of its items.
const GLenum MaximumLimits[] = {GL_MAX_CLIP_PLANES,
                                GL_MAX_EVAL_ORDER,
                                GL_MAX_LIGHTS,
                                GL_MAX_LIST_NESTING,
                                GL_MAX_MODELVIEW_STACK_DEPTH,
                                GL_MAX_VIEWPORT_DIMS,
                                GL_MAX_NAME_STACK_DEPTH,
                                GL_MAX_PIXEL_MAP_TABLE,
                                GL_MAX_PROJECTION_STACK_DEPTH,
                                GL_MAX_TEXTURE_SIZE,
                                GL_MAX_TEXTURE_STACK_DEPTH,
                                GL_MAX_TEXTURE_UNITS};

// The public OpenGL registry; the extension's page follows "registry/specs/".
const char* const RegistryAddress = "https://www.opengl.org/";
// The longest last piece of an extension string taken.
constexpr int LastExtensionPieceMax = 254;
// Cuts only the name part of an extension, after its prefix and vendor have been taken off.
constexpr int ExtensionNameMax = 255;

// Left untranslated: FillReport compares a limit with this text to learn whether the context
// answered.
const QString NotAvailable = QStringLiteral("N/A");
const QString Unknown = QStringLiteral("???");

// One integer limit of the current context; "N/A" when the context does not know it.
QString Limit(QOpenGLFunctions& F, GLenum Name) {
  // Errors left by earlier calls are drained first, so the check after the query sees only the
  // error of this query.
  while (F.glGetError() != GL_NO_ERROR) {}
  // Four places, because some names return more than one integer: GL_MAX_VIEWPORT_DIMS writes a
  // width and a height. Only the first is reported. The start value of -1 marks a query that wrote
  // nothing, which then reads "N/A".
  GLint values[4] = {-1, -1, -1, -1};
  F.glGetIntegerv(Name, values);
  if (F.glGetError() != GL_NO_ERROR || values[0] < 0) return NotAvailable;
  return QString::number(values[0]);
}

QString GLText(QOpenGLFunctions& F, GLenum Name) {
  // glGetString returns null for a name the context does not accept; that becomes an empty text,
  // which callers can test or split without a special case.
  const auto* s = reinterpret_cast<const char*>(F.glGetString(Name));
  return s ? QString::fromLatin1(s) : QString();
}

// The GLX extensions of the current display, when the context is a GLX one.
QString GLXExtensions(QOpenGLContext& Context) {
  using TGetDisplay = void* (*)();
  using TQueryExtensions = const char* (*)(void*, int);
  // Both functions are looked up at run time, so the program needs no link to GLX. A failed
  // lookup, a missing display or a null answer each end in an empty string, which adds no entries
  // to the list.
  auto getDisplay = reinterpret_cast<TGetDisplay>(Context.getProcAddress("glXGetCurrentDisplay"));
  auto query = reinterpret_cast<TQueryExtensions>(Context.getProcAddress("glXQueryExtensionsString"));
  void* display = getDisplay ? getDisplay() : nullptr;
  const char* text = display && query ? query(display, 0) : nullptr;
  return text ? QString::fromLatin1(text) : QString();
}

}  // namespace

// Cuts one entry off the front per turn. "A  B" with two blanks gives "A", "" and "B"; "A B "
// gives just "A" and "B", because nothing is left after the final blank and the loop ends. An
// empty string gives an empty list.
QStringList SplitOpenGLExtensions(const QString& Extensions) {
  QStringList entries;
  QString rest = Extensions;
  while (!rest.isEmpty()) {
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    if (blank < 0) {
      // The length cut applies to this piece alone; entries followed by a blank are taken whole.
      entries << rest.left(LastExtensionPieceMax);
      break;
    }
    entries << rest.left(blank);
    rest.remove(0, blank + 1);
  }
  return entries;
}

// Only the first two underscores separate parts, later ones belong to the name:
// "GL_EXT_texture_filter_anisotropic" gives the vendor "EXT" and the name
// "texture_filter_anisotropic", so the path ends in "EXT/texture_filter_anisotropic.txt".
QUrl OpenGLExtensionRegistryUrl(const QString& Extension) {
  const qsizetype first = Extension.indexOf(QLatin1Char('_'));
  // The empty URL is the sign for "no page"; ExtensionsDblClick then opens nothing.
  if (first < 0) return {};
  const QString prefix = Extension.left(first);
  // The whole prefix is compared, with case, so "EGL" or "gl" gives no page.
  if (prefix != QLatin1String("GL") && prefix != QLatin1String("WGL") && prefix != QLatin1String("GLX")) return {};
  const QString rest = Extension.mid(first + 1);
  const qsizetype second = rest.indexOf(QLatin1Char('_'));
  const QString vendor = second < 0 ? rest : rest.left(second);
  const QString name = second < 0 ? QString() : rest.mid(second + 1).left(ExtensionNameMax);
  return QUrl(QLatin1String(RegistryAddress) + QStringLiteral("registry/specs/") + vendor + QLatin1Char('/') + name +
              QStringLiteral(".txt"));
}

TOpenGLInfoView::TOpenGLInfoView(QWidget* Parent) : QDialog(Parent, Qt::Tool) {
  setObjectName(QStringLiteral("OpenGLInfoView"));
  setWindowTitle(QStringLiteral(" ") + _("OpenGL Info"));
  OnOpenUrl = [](const QUrl& Url) { QDesktopServices::openUrl(Url); };
  auto* layout = new QVBoxLayout(this);
  FPages = new QTabWidget(this);
  FPages->setObjectName(QStringLiteral("PageControl"));
  auto* general = new QWidget(FPages);
  general->setObjectName(QStringLiteral("GeneralPage"));
  auto* form = new QFormLayout(general);
  form->setHorizontalSpacing(24);
  // No section has the number -1, so the first item starts a header as well.
  int section = -1;
  for (const TOpenGLInfoItem& item : InfoItems) {
    if (item.Section != section) {
      section = item.Section;
      // A label without a buddy shows ampersands as they stand, so the doubled one has to be
      // reduced here.
      auto* header = new QLabel(_(SectionHeaders[section]).replace(QStringLiteral("&&"), QStringLiteral("&")), general);
      QFont bold = header->font();
      bold.setBold(true);
      header->setFont(bold);
      // Section 0 stands at the top and gets no gap above it; the later ones get 8 pixels.
      header->setContentsMargins(0, section ? 8 : 0, 0, 2);
      form->addRow(header);
    }
    auto* value = new QLabel(Unknown, general);
    // This name is the key by which Value finds the label, so it must be unique in the dialog and
    // match the name FillReport uses.
    value->setObjectName(QLatin1String(item.Name));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setWordWrap(true);
    // One entry per item in table order, so that FValues[i] belongs to InfoItems[i] in LogReport.
    // The page owns the labels; the vector only points to them.
    FValues.push_back(value);
    form->addRow(new QLabel(_(item.Caption), general), value);
  }
  FPages->addTab(general, _("General"));
  auto* extensionsPage = new QWidget(FPages);
  extensionsPage->setObjectName(QStringLiteral("SupportedExtensionsPage"));
  auto* extensionsLayout = new QVBoxLayout(extensionsPage);
  FExtensions = new QListWidget(extensionsPage);
  FExtensions->setObjectName(QStringLiteral("Extensions"));
  // The clicked item is not passed on: ExtensionsDblClick reads the list's current item, so it can
  // also be called without a click.
  connect(FExtensions, &QListWidget::itemDoubleClicked, this, [this] { ExtensionsDblClick(); });
  extensionsLayout->addWidget(FExtensions);
  FPages->addTab(extensionsPage, _("Supported Extensions"));
  layout->addWidget(FPages, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  auto* close = new QPushButton(_("Close"), this);
  close->setObjectName(QStringLiteral("CloseButton"));
  connect(close, &QPushButton::clicked, this, &QDialog::close);
  buttons->addWidget(close);
  layout->addLayout(buttons);
  resize(ClientWidth, ClientHeight);
}

// Searches all descendants of the dialog and gives nullptr for a name no label carries.
QLabel* TOpenGLInfoView::Value(const QString& Name) const { return findChild<QLabel*>(Name); }

void TOpenGLInfoView::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // Without a viewer, or before the viewer has a context, the labels keep their texts and nothing
  // is logged.
  if (FViewer && FViewer->context()) {
    FViewer->makeCurrent();
    // The lambda's true is reached only after FillReport has run to its end, and that result
    // decides whether the report is logged.
    const bool filled = CallProtected(lcView3D, "TOpenGLInfoView::FillReport", [this] {
      FillReport();
      return true;
    });
    FViewer->doneCurrent();
    // LogReport reads just the labels and the list, so it can run after the context has been
    // released.
    if (filled) LogReport();
  }
  // Every showing starts on the General page, whichever page was open before.
  FPages->setCurrentIndex(0);
}

// Reads whichever context is current, so the caller must have made the right one current; without
// one the labels stay as they are.
void TOpenGLInfoView::FillReport() {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (!context) return;
  QOpenGLFunctions& f = *context->functions();
  const QSurfaceFormat format = context->format();
  // The label is used without a null check, so each name passed here has to be one from InfoItems.
  const auto set = [this](const char* Name, const QString& Text) { Value(QLatin1String(Name))->setText(Text); };
  set("OpenGLVendorValue", GLText(f, GL_VENDOR));
  set("RendererValue", GLText(f, GL_RENDERER));
  set("VersionInfoValue", GLText(f, GL_VERSION));
  const QString shading = GLText(f, GL_SHADING_LANGUAGE_VERSION);
  set("ShadingLanguageValue", shading.isEmpty() ? _("Not Supported") : shading);
  // Everything but an explicit single buffer counts as double buffered, the default and triple
  // buffering included.
  const bool doubleBuffered = format.swapBehavior() != QSurfaceFormat::SingleBuffer;
  set("DoubleBufferedValue", doubleBuffered ? _("Yes") : _("No"));
  set("StereoEnabledValue", format.stereo() ? _("Yes") : _("No"));
  // The surface tells no swap method and no driver kind.
  set("BufferSwitchModeValue", doubleBuffered ? _("No Info Available") : NotAvailable);
  set("AccelerationValue", NotAvailable);
  set("ColorBufferValue", QStringLiteral("RGBA (%1 / %2 / %3 / %4 bit)")
                              .arg(format.redBufferSize())
                              .arg(format.greenBufferSize())
                              .arg(format.blueBufferSize())
                              .arg(format.alphaBufferSize()));
  set("DepthBufferValue", QStringLiteral("Z: %1 bit").arg(format.depthBufferSize()));
  set("StencilBufferValue", QStringLiteral("S: %1 bit").arg(format.stencilBufferSize()));
  // The red size decides for all four: when it reads "N/A" the whole line does. With 16 bits in
  // each, the line reads "RGBA (16 / 16 / 16 / 16 bit)".
  const QString accum[] = {Limit(f, GL_ACCUM_RED_BITS), Limit(f, GL_ACCUM_GREEN_BITS), Limit(f, GL_ACCUM_BLUE_BITS),
                           Limit(f, GL_ACCUM_ALPHA_BITS)};
  set("AccumulationBufferValue",
      accum[0] == NotAvailable
          ? NotAvailable
          : QStringLiteral("RGBA (%1 / %2 / %3 / %4 bit)").arg(accum[0], accum[1], accum[2], accum[3]));
  set("AuxiliaryBuffersValue", Limit(f, GL_AUX_BUFFERS));
  set("SubpixelsBitsValue", Limit(f, GL_SUBPIXEL_BITS));
  set("SupportedOverlaysValue", NotAvailable);
  set("SupportedUnderlaysValue", NotAvailable);
  // Advances only on items of the maximum section, so the pairing with MaximumLimits is by
  // position: "Clip Planes" takes entry 0 and "Texture Units" entry 11. An item added to that
  // section needs its limit at the same place, or the later values shift and the last read passes
  // the end of the array.
  int i = 0;
  for (const TOpenGLInfoItem& item : InfoItems)
    if (item.Section == infs_Maximum) set(item.Name, Limit(f, MaximumLimits[i++]));
  // The same window may be shown again, so the entries of the previous report are removed before
  // the new ones are added.
  FExtensions->clear();
  FExtensions->addItems(SplitOpenGLExtensions(GLText(f, GL_EXTENSIONS)));
  FExtensions->addItems(SplitOpenGLExtensions(GLXExtensions(*context)));
  // Sorted after both additions, so the GL and GLX names form one ordered list, which is also the
  // order in the log.
  FExtensions->sortItems();
}

// Writes the texts as they stand in the window, so the log and the window show the same values.
void TOpenGLInfoView::LogReport() {
  if (!FLog) return;
  FLog->Add(QStringLiteral("Begin OpenGL Info:"), etInfo);
  int section = -1;
  for (size_t i = 0; i < std::size(InfoItems); ++i) {
    if (InfoItems[i].Section != section) {
      section = InfoItems[i].Section;
      FLog->Add(QLatin1String(SectionLogLines[section]), etInfo);
    }
    // The value is put in by text replacement, not by a printf format, so a percent sign in a
    // driver's text has no effect. The line is read as UTF-8 because of its leading dot character.
    FLog->Add(QString::fromUtf8(InfoItems[i].LogLine).replace(QStringLiteral("%s"), FValues[i]->text()), etInfo);
  }
  FLog->Add(QStringLiteral(" === Supported Extensions ==="), etInfo);
  for (int i = 0; i < FExtensions->count(); ++i)
    FLog->Add(QStringLiteral(" · ") + FExtensions->item(i)->text(), etInfo);
  FLog->Add(QStringLiteral("End OpenGL info\r\n"), etInfo);
}

void TOpenGLInfoView::ExtensionsDblClick() {
  const QListWidgetItem* item = FExtensions->currentItem();
  if (!item) return;
  const QUrl url = OpenGLExtensionRegistryUrl(item->text());
  // An entry with another prefix, an empty entry or a cleared OnOpenUrl makes the double click do
  // nothing.
  if (url.isEmpty() || !OnOpenUrl) return;
  CallProtected(lcView3D, "TOpenGLInfoView::ExtensionsDblClick", [&] {
    OnOpenUrl(url);
    return true;
  });
}

void ShowOpenGLInfoView(QWidget* Parent, TGLSceneViewer* Viewer, TCNCLogManager* Log) {
  // The dialog lives on the stack and exec returns when it is closed. Viewer and log are set
  // before exec because showEvent reads them as the window appears.
  TOpenGLInfoView view(Parent);
  view.SetSceneViewer(Viewer);
  view.SetLog(Log);
  view.exec();
}
