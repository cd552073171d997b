#pragma once
// The Composer's one WebSocket session, on the main thread: connects with exactly the prepared
// headers (cookies of Corvane's jar added when the request shares cookies), is open once its one
// ping is answered or the first message arrives, logs what was sent, received and what happened
// (at most 2000 lines, oldest dropped), and says why it closed: "Closed by the server (1001)",
// "Connection failed: …", "Closed: …". Whatever an earlier connection reports late is ignored.

#include <QObject>
#include <QPointer>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/app/inspector/composer/PreparedRequest.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/platform/Uuid.hpp"

class QWebSocket;

namespace corvane {

class ComposerWebSocket : public QObject {
  Q_OBJECT

 public:
  static constexpr std::size_t messageLimit = 2000;

  enum class State { idle, connecting, open, closed };

  struct Message {
    enum class Direction { sent, received, info };
    Uuid id = Uuid::random();
    Date date;
    Direction direction = Direction::info;
    std::string text;
    bool isBinary = false;
    bool operator==(const Message&) const = default;
  };

  // `cookieJar`: the jar the HTTP transport keeps, read when a request shares cookies.
  explicit ComposerWebSocket(std::filesystem::path cookieJar, QObject* parent = nullptr);
  ~ComposerWebSocket() override;

  State state() const { return state_; }
  // Why the session closed; empty unless closed.
  const std::string& closeReason() const { return closeReason_; }
  const std::vector<Message>& messages() const { return messages_; }
  const std::optional<std::string>& url() const { return url_; }
  bool hasConnection() const { return socket_ != nullptr; }

  // Only the request's URL (ws or wss) and headers are used; the handshake waits `timeout`
  // seconds, at least 1.
  void connect(const PreparedRequest& request, bool shareCookies, double timeout);
  // A text message, when open; nothing otherwise.
  void send(const std::string& text);
  // Ends the connection with the normal close code and logs `reason`.
  void close(const std::string& reason);
  void clearMessages();
  void appendMessage(Message::Direction direction, std::string text, bool isBinary);

  // The "Cookie" value the jar gives `url`, or none.
  static std::optional<std::string> cookieHeader(const std::filesystem::path& jar, std::string_view url, Date now);
  // The handshake's headers: one per name, in the order first met, the values of a repeated name
  // joined as a server reads them (cookies with "; ", any other with ", "); `jarCookie` is added
  // when the request sends no cookie of its own.
  static std::vector<std::pair<std::string, std::string>> handshakeHeaders(const std::vector<HTTPHeader>& headers,
                                                                           std::optional<std::string> jarCookie);
  // How long the handshake may take: `seconds`, at least 1 s (also for a time that is not a
  // number), and at most what a timer can wait.
  static std::chrono::milliseconds handshakeTimeLimit(double seconds);

 Q_SIGNALS:
  void stateChanged();
  void messagesChanged();

 private:
  void setState(State state, std::string reason = {});
  void opened(QWebSocket* socket);
  void ended(QWebSocket* socket);

  std::filesystem::path cookieJar_;
  State state_ = State::idle;
  std::string closeReason_;
  std::vector<Message> messages_;
  std::optional<std::string> url_;
  QWebSocket* socket_ = nullptr;
  // The failure the current connection reported before it ended.
  std::optional<std::string> failure_;
};

}  // namespace corvane
