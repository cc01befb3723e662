/*
 * Turns a camera's access data into the address its stream is played from. A table holds one pair
 * of paths per maker; CameraStreamAddress picks the path by maker and format, then adds scheme,
 * host, port and login. The login ends up either in the query or in the user info, which is why
 * RedactedCameraAddress strips both.
 */
#include "vxCameraAddress.h"

#include <QUrlQuery>

#include <iterator>

namespace {

// Path (and query) of each maker's MJPEG and H.264 streams, by maker number; %u and %p stand for the user and the
// password where a maker takes them in the query instead of the HTTP login.
struct TBrandStreams {
  const char* MJPEG;
  const char* H264;
};
// Indexed by the number of the TCameraBrand value, so the rows must keep the enum's order. Row 0
// also serves brands past the end.
constexpr TBrandStreams kBrandStreams[] = {
    {"/", "/"},                                                                          // undefined
    {"/cgi-bin/CGIStream.cgi?cmd=GetMJStream&usr=%u&pwd=%p", "/videoMain"},              // Foscam
    {"/nphMotionJpeg?Resolution=640x480&Quality=Standard", "/MediaInput/h264"},          // Panasonic
    {"/GetData.cgi", "/"},                                                               // Aviosys
    {"/cgi-bin/mjpeg", "/h264"},                                                         // Smartec
    {"/cgi-bin/cmd/encoder?GET_STREAM", "/"},                                            // ACTi
    {"/image?res=full&x0=0&y0=0&x1=100%&y1=100%&quality=15&doublescan=0", "/h264.sdp"},  // ArcVision
    {"/axis-cgi/mjpg/video.cgi", "/axis-media/media.amp"},                               // Axis
    {"/video/mjpg.cgi", "/live1.sdp"},                                                   // D-Link
    {"/cgi-bin/video.cgi", "/av0_0"},                                                    // Beward
    {"/cgi-bin/mjpeg", "/"},                                                             // Genius
    {"/GetData.cgi", "/stream1"},                                                        // Planet
    {"/cgi-bin/video.cgi?msubmenu=mjpg", "/profile2/media.smp"},                         // Samsung
    {"/video.cgi", "/play1.sdp"},                                                        // Trendnet
    {"/video.mjpg", "/live.sdp"},                                                        // Vivotek
};
// Stops the build when a maker is added to the enum without a row here; it can't notice rows in
// the wrong order.
static_assert(std::size(kBrandStreams) == EnumMemberCount<TCameraBrand>);

}  // namespace

uint32_t CameraTypeFlag(TCameraBrand Brand) {
  // Brand 1 gives 1 and brand 3 gives 1 << 2 = 4; the lower bound also keeps the shift count from
  // going negative.
  const int n = int(Brand);
  return n <= 0 || n >= EnumMemberCount<TCameraBrand> ? 0 : 1u << (n - 1);
}

QUrl CameraStreamAddress(const TCameraAccess& Access) {
  const int n = int(Access.Brand) < EnumMemberCount<TCameraBrand> ? int(Access.Brand) : 0;
  const bool mjpeg = Access.Format == camfMJPEG;
  QString path = QLatin1String(mjpeg ? kBrandStreams[n].MJPEG : kBrandStreams[n].H264);
  const bool loginInQuery = path.contains(QLatin1String("%u"));
  QUrl url;
  url.setScheme(mjpeg ? QStringLiteral("http") : QStringLiteral("rtsp"));
  url.setHost(Access.Host);
  // Without a positive port the address names none, and the scheme's default port applies.
  if (Access.Port > 0) url.setPort(Access.Port);
  // Path and query are set separately, because setPath would encode a '?' as part of the path.
  const qsizetype query = path.indexOf(QLatin1Char('?'));
  url.setPath(path.left(query < 0 ? path.size() : query));
  if (query >= 0) {
    QUrlQuery items(path.mid(query + 1));
    if (loginInQuery) {
      // addQueryItem appends and doesn't replace, so the items holding %u and %p must go first.
      items.removeQueryItem(QStringLiteral("usr"));
      items.removeQueryItem(QStringLiteral("pwd"));
      items.addQueryItem(QStringLiteral("usr"), Access.Username);
      items.addQueryItem(QStringLiteral("pwd"), Access.Password);
    }
    url.setQuery(items);
  }
  // An empty user name leaves the password out too.
  if (!loginInQuery && !Access.Username.isEmpty()) {
    url.setUserName(Access.Username);
    url.setPassword(Access.Password);
  }
  return url;
}

QString RedactedCameraAddress(const QUrl& Address) {
  return Address.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
}
