#include "corvane/app/inspector/composer/ComposerWebSocket.hpp"

#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <map>

#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/Utf8.hpp"

namespace corvane {
namespace {

using Direction = ComposerWebSocket::Message::Direction;

std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (true) {
    const std::size_t tab = line.find('\t', at);
    out.push_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
    if (tab == std::string_view::npos) return out;
    at = tab + 1;
  }
}

// RFC 6265's path match: the same path, or a prefix ending at a "/".
bool pathMatches(std::string_view path, std::string_view cookiePath) {
  if (!path.starts_with(cookiePath)) return false;
  return path.size() == cookiePath.size() || cookiePath.ends_with('/') || path[cookiePath.size()] == '/';
}

}  // namespace

ComposerWebSocket::ComposerWebSocket(std::filesystem::path cookieJar, QObject* parent)
    : QObject(parent), cookieJar_(std::move(cookieJar)) {}

ComposerWebSocket::~ComposerWebSocket() {
  if (socket_) {
    socket_->disconnect(this);
    socket_->abort();
    delete socket_;
  }
}

std::optional<std::string> ComposerWebSocket::cookieHeader(const std::filesystem::path& jar, std::string_view url,
                                                           Date now) {
  const QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())));
  const std::string host = asciiLowercased(parsed.host().toStdString());
  const std::string path = parsed.path().isEmpty() ? std::string("/") : parsed.path().toStdString();
  const bool secure = parsed.scheme() == QLatin1String("wss");
  std::ifstream in(jar);
  std::string line;
  // The jar's later line of a name replaces an earlier one, as libcurl reads it.
  std::vector<std::pair<std::string, std::string>> cookies;
  while (std::getline(in, line)) {
    std::string_view text = line;
    if (text.starts_with("#HttpOnly_"))
      text.remove_prefix(10);
    else if (text.starts_with('#'))
      continue;
    const auto f = fields(text);
    if (f.size() != 7) continue;
    std::string domain = asciiLowercased(f[0]);
    if (domain.starts_with('.')) domain.erase(0, 1);
    const bool subdomains = f[1] == "TRUE";
    const bool domainMatches =
        host == domain || (subdomains && host.size() > domain.size() && host.ends_with("." + domain));
    if (!domainMatches || !pathMatches(path, f[2])) continue;
    if (f[3] == "TRUE" && !secure) continue;
    const double expires = std::atof(std::string(f[4]).c_str());
    if (expires != 0 && expires <= now.unixTime()) continue;
    const std::string name(f[5]);
    const auto same = std::find_if(cookies.begin(), cookies.end(), [&](const auto& c) { return c.first == name; });
    if (same != cookies.end())
      same->second = std::string(f[6]);
    else
      cookies.emplace_back(name, std::string(f[6]));
  }
  if (cookies.empty()) return std::nullopt;
  std::string out;
  for (const auto& [name, value] : cookies) {
    if (!out.empty()) out += "; ";
    out += name + "=" + value;
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> ComposerWebSocket::handshakeHeaders(
    const std::vector<HTTPHeader>& headers, std::optional<std::string> jarCookie) {
  // Qt sends one line per name, so repeated names go joined: a list of cookies is one "; "
  // separated line (RFC 6265), any other list one "," separated line (RFC 9110).
  std::vector<std::pair<std::string, std::string>> out;
  bool hasCookie = false;
  for (const HTTPHeader& header : headers) {
    const bool cookie = header.isNamed("Cookie");
    hasCookie |= cookie;
    const auto same = std::find_if(out.begin(), out.end(), [&](const auto& h) {
      return asciiLowercased(h.first) == asciiLowercased(header.name);
    });
    if (same != out.end())
      same->second += (cookie ? "; " : ", ") + header.value;
    else
      out.emplace_back(header.name, header.value);
  }
  if (jarCookie && !hasCookie) out.emplace_back("Cookie", std::move(*jarCookie));
  return out;
}

std::chrono::milliseconds ComposerWebSocket::handshakeTimeLimit(double seconds) {
  // A timer counts whole milliseconds in an int.
  constexpr double longest = std::numeric_limits<int>::max();
  const double milliseconds = std::isnan(seconds) ? 1000 : std::clamp(seconds * 1000, 1000.0, longest);
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(milliseconds)));
}

void ComposerWebSocket::connect(const PreparedRequest& request, bool shareCookies, double timeout) {
  // The old connection goes with the normal close code, logged before the new attempt.
  if (socket_) close("Closed");
  const QUrl url(QString::fromStdString(request.url), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("ws") && scheme != QLatin1String("wss"))) {
    setState(State::closed, "Not a valid URL");
    return;
  }
  QNetworkRequest handshake(url);
  const auto headers = handshakeHeaders(
      request.headers, shareCookies ? cookieHeader(cookieJar_, request.url, Date::now()) : std::nullopt);
  for (const auto& [name, value] : headers)
    handshake.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));

  auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
  socket_ = socket;
  failure_.reset();
  url_ = request.url;
  setState(State::connecting);
  appendMessage(Direction::info, "Connecting to " + request.url, false);

  QObject::connect(socket, &QWebSocket::connected, this, [this, socket] {
    // One ping: its answer says the session is open.
    if (socket == socket_) socket->ping();
  });
  QObject::connect(socket, &QWebSocket::pong, this, [this, socket] { opened(socket); });
  QObject::connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
    if (socket != socket_) return;
    opened(socket);
    appendMessage(Direction::received, text.toStdString(), false);
  });
  QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray& data) {
    if (socket != socket_) return;
    opened(socket);
    const std::string_view bytes(data.constData(), static_cast<std::size_t>(data.size()));
    appendMessage(Direction::received,
                  isWellFormedUtf8(bytes) ? std::string(bytes) : "binary " + std::to_string(data.size()) + " bytes",
                  true);
  });
  QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                   [this, socket](QAbstractSocket::SocketError) {
                     if (socket != socket_) return;
                     if (state_ == State::connecting)
                       return close("Connection failed: " + socket->errorString().toStdString());
                     failure_ = socket->errorString().toStdString();
                   });
  QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] { ended(socket); });

  QTimer::singleShot(handshakeTimeLimit(timeout), socket, [this, socket] {
    if (socket == socket_ && state_ == State::connecting) close("Connection failed: The handshake timed out");
  });
  socket->open(handshake);
}

void ComposerWebSocket::opened(QWebSocket* socket) {
  if (socket != socket_ || state_ != State::connecting) return;
  setState(State::open);
  appendMessage(Direction::info, "Connected", false);
}

void ComposerWebSocket::ended(QWebSocket* socket) {
  if (socket != socket_) return;
  if (state_ == State::connecting) {
    return close("Connection failed: " + failure_.value_or(socket->errorString().toStdString()));
  }
  const int code = socket->closeCode();
  // A close frame from the server gives its code; a connection that just broke gives the failure.
  if (failure_ && socket->error() != QAbstractSocket::RemoteHostClosedError) return close("Closed: " + *failure_);
  close(code != 0 ? "Closed by the server (" + std::to_string(code) + ")"
                  : "Closed: " + failure_.value_or("The connection was lost"));
}

void ComposerWebSocket::send(const std::string& text) {
  if (!socket_ || state_ != State::open) return;
  appendMessage(Direction::sent, text, false);
  const QString message = QString::fromStdString(text);
  const qint64 written = socket_->sendTextMessage(message);
  if (written < message.toUtf8().size()) {
    appendMessage(Direction::info, "Send failed: " + socket_->errorString().toStdString(), false);
  }
}

void ComposerWebSocket::close(const std::string& reason) {
  if (QWebSocket* socket = socket_) {
    // Cleared first, so whatever this connection still reports is ignored and the close is logged once.
    socket_ = nullptr;
    socket->disconnect(this);
    if (socket->state() != QAbstractSocket::UnconnectedState) socket->close(QWebSocketProtocol::CloseCodeNormal);
    socket->deleteLater();
  }
  setState(State::closed, reason);
  appendMessage(Direction::info, reason, false);
}

void ComposerWebSocket::clearMessages() {
  if (messages_.empty()) return;
  messages_.clear();
  Q_EMIT messagesChanged();
}

void ComposerWebSocket::appendMessage(Message::Direction direction, std::string text, bool isBinary) {
  messages_.push_back({Uuid::random(), Date::now(), direction, std::move(text), isBinary});
  if (messages_.size() > messageLimit) {
    messages_.erase(messages_.begin(),
                    messages_.begin() + static_cast<std::ptrdiff_t>(messages_.size() - messageLimit));
  }
  Q_EMIT messagesChanged();
}

void ComposerWebSocket::setState(State state, std::string reason) {
  if (state == state_ && reason == closeReason_) return;
  state_ = state;
  closeReason_ = std::move(reason);
  Q_EMIT stateChanged();
}

}  // namespace corvane
