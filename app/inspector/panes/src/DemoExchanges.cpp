#include "corvane/app/inspector/panes/DemoExchanges.hpp"

#include <zlib.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <string>
#include <string_view>

namespace corvane {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

Uuid fixedID(std::string_view text) { return *Uuid::parse(text); }

InspectorSession base(std::string_view id, std::string_view host, std::string_view scheme) {
  InspectorSession session;
  session.id = fixedID(id);
  session.sequence = 41;
  session.started = Date::fromUnix(1'798'552'389.042);
  session.app.path = "/usr/lib/firefox/firefox";
  session.pid = 4127;
  session.remote = {"93.184.215.14", static_cast<std::uint16_t>(scheme == "https" ? 443 : 80), std::string(host)};
  session.serverName = std::string(host);
  session.scheme = std::string(scheme);
  session.phase = SessionPhase::complete;
  return session;
}

std::string orderList(std::size_t atLeast) {
  std::string json = R"({"page":2,"limit":25,"orders":[)";
  for (std::size_t n = 0; n == 0 || json.size() < atLeast; ++n) {
    if (n > 0) json += ',';
    const std::string id = std::to_string(10'400 + n);
    json += R"({"id":)" + id + R"(,"status":")" + (n % 3 == 0 ? "shipped" : "open") + R"(","total":)" +
            std::to_string(12 + n % 90) + ".50" + R"(,"gift":)" + (n % 4 == 0 ? "true" : "false") +
            R"(,"coupon":null,"items":[{"sku":"BK-)" + id + R"(","title":"Field notes, vol. )" +
            std::to_string(n % 9 + 1) + R"(","qty":)" + std::to_string(n % 3 + 1) + "}]}";
  }
  return json + R"(],"next":"/v1/orders?page=3&limit=25"})";
}

InspectorSession jsonExchange(std::size_t bodySize) {
  InspectorSession session = base("6f1c2a4e-8a0b-4c3e-9d2f-1b7e5a9c0d31", "api.shopfront.example", "https");
  session.proto = SessionProtocol::http1;
  HTTPRequestRecord request;
  request.method = "GET";
  request.path = "/v1/orders?page=2&limit=25&status=open&fields=id,status,total&sort=-created";
  request.httpVersion = "HTTP/1.1";
  request.headers = {{"Host", "api.shopfront.example"},
                     {"User-Agent", "Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0"},
                     {"Accept", "application/json"},
                     {"Accept-Encoding", "gzip, deflate, br"},
                     {"Authorization", "Bearer ••••••••"},
                     {"Cookie", "theme=dark"},
                     {"Cookie", "session=••••••••"}};
  session.request = request;
  const std::vector<std::uint8_t> plain = bytes(orderList(bodySize));
  HTTPResponseRecord response;
  response.status = 200;
  response.reason = "OK";
  response.body.data = gzipped(plain);
  response.body.size = static_cast<std::int64_t>(response.body.data.size());
  response.body.contentType = "application/json; charset=utf-8";
  response.headers = {{"Content-Type", "application/json; charset=utf-8"},
                      {"Content-Encoding", "gzip"},
                      {"Content-Length", std::to_string(response.body.size)},
                      {"Cache-Control", "private, max-age=0"},
                      {"Date", "Tue, 29 Dec 2026 09:13:09 GMT"},
                      {"X-Request-Id", "c0a8012e-5f3b-4d1a"}};
  session.response = response;
  session.timing = {0.0183, 0.0641, 0.0652, 0.2127, 0.2410};
  session.bytesSent = 612;
  session.bytesReceived = response.body.size + 248;
  return session;
}

std::vector<std::uint8_t> demoPicture() {
  QImage image(240, 160, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(232, 240, 250));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(46, 110, 200));
  painter.drawEllipse(QPointF(120, 80), 52, 52);
  painter.setBrush(QColor(250, 190, 60));
  painter.drawRect(QRectF(20, 118, 200, 22));
  painter.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return {png.begin(), png.end()};
}

}  // namespace

std::vector<std::uint8_t> gzipped(std::span<const std::uint8_t> input) {
  z_stream stream{};
  // Window bits 31: a gzip member.
  if (deflateInit2(&stream, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(input.size())) + 32);
  stream.next_in = const_cast<Bytef*>(input.data());
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(result == Z_STREAM_END ? stream.total_out : 0);
  deflateEnd(&stream);
  return out;
}

InspectorSession demoJSONExchange() { return jsonExchange(1'200); }

InspectorSession demoLargeJSONExchange(std::size_t size) { return jsonExchange(size); }

InspectorSession demoFormPost() {
  InspectorSession session = base("2b9d7c11-0e4f-4a6b-8c5d-3f2e1a0b9c87", "forum.example.net", "https");
  HTTPRequestRecord request;
  request.method = "POST";
  request.path = "/session/new";
  request.httpVersion = "HTTP/1.1";
  const std::string form = "user=alice&remember=on&next=%2Fthreads%2F2231&password=%E2%80%A2%E2%80%A2%E2%80%A2";
  request.body = {static_cast<std::int64_t>(form.size()), "application/x-www-form-urlencoded", bytes(form)};
  request.headers = {{"Host", "forum.example.net"},
                     {"Content-Type", "application/x-www-form-urlencoded"},
                     {"Content-Length", std::to_string(form.size())},
                     {"Origin", "https://forum.example.net"},
                     {"Referer", "https://forum.example.net/session"}};
  session.request = request;
  HTTPResponseRecord response;
  response.status = 302;
  response.reason = "Found";
  response.headers = {
      {"Location", "/threads/2231"}, {"Set-Cookie", "sid=••••••••; Secure; HttpOnly"}, {"Content-Length", "0"}};
  session.response = response;
  session.timing = {0.0121, 0.0398, 0.0403, 0.0912, 0.0915};
  session.bytesSent = 540;
  session.bytesReceived = 198;
  return session;
}

InspectorSession demoNotFound() {
  InspectorSession session = base("9e3a5b70-4c21-4d8e-a6f1-7b2c0d9e8f14", "cdn.example.com", "https");
  HTTPRequestRecord request;
  request.method = "GET";
  request.path = "/assets/app.3f9c2.js";
  request.httpVersion = "HTTP/1.1";
  request.headers = {{"Host", "cdn.example.com"}, {"Accept", "*/*"}, {"Referer", "https://www.example.com/"}};
  session.request = request;
  const std::string page =
      "<!doctype html>\n<html>\n<head><title>404 Not Found</title></head>\n<body>\n"
      "<h1>Not Found</h1>\n<p>The requested URL was not found on this server.</p>\n</body>\n</html>\n";
  HTTPResponseRecord response;
  response.status = 404;
  response.reason = "Not Found";
  response.body = {static_cast<std::int64_t>(page.size()), "text/html", bytes(page)};
  response.headers = {{"Content-Type", "text/html; charset=utf-8"},
                      {"Content-Length", std::to_string(page.size())},
                      {"Server", "nginx"}};
  session.response = response;
  session.timing = {0.0094, 0.0311, 0.0313, 0.0588, 0.0590};
  session.bytesSent = 301;
  session.bytesReceived = 402;
  return session;
}

InspectorSession demoImageExchange() {
  InspectorSession session = base("4d6e8f20-1a3b-4c5d-9e7f-0a1b2c3d4e5f", "static.example.org", "https");
  HTTPRequestRecord request;
  request.method = "GET";
  request.path = "/img/badge.png";
  request.httpVersion = "HTTP/1.1";
  request.headers = {{"Host", "static.example.org"}, {"Accept", "image/avif,image/webp,*/*"}};
  session.request = request;
  const std::vector<std::uint8_t> png = demoPicture();
  HTTPResponseRecord response;
  response.status = 200;
  response.reason = "OK";
  response.body = {static_cast<std::int64_t>(png.size()), "image/png", png};
  response.headers = {{"Content-Type", "image/png"}, {"Content-Length", std::to_string(png.size())}};
  session.response = response;
  session.timing = {0.0102, 0.0330, 0.0331, 0.0720, 0.0741};
  session.bytesSent = 288;
  session.bytesReceived = response.body.size + 160;
  return session;
}

InspectorSession demoFailedExchange() {
  InspectorSession session = base("7a8b9c0d-2e3f-4a5b-8c6d-1e2f3a4b5c6d", "updates.example.io", "https");
  HTTPRequestRecord request;
  request.method = "GET";
  request.path = "/channel/stable.json";
  request.httpVersion = "HTTP/1.1";
  request.headers = {{"Host", "updates.example.io"}};
  session.request = request;
  session.phase = SessionPhase::failed;
  session.failure = "connection reset by peer";
  session.timing = {0.0140, 0.0452, 0.0455, std::nullopt, std::nullopt};
  session.bytesSent = 190;
  return session;
}

}  // namespace corvane
