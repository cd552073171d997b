#include "corvane/app/filtercontrol/DemoInspectorTraffic.hpp"

#include <openssl/evp.h>
#include <zlib.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <span>
#include <utility>

#include "corvane/app/filtercontrol/DemoCatalogue.hpp"
#include "corvane/app/filtercontrol/DemoInspectorRuleState.hpp"
#include "corvane/filter/inspector/relay/HTTPConversation.hpp"
#include "corvane/filter/inspector/relay/InspectedConnection.hpp"
#include "corvane/filter/inspector/relay/RawStreamRecorder.hpp"
#include "corvane/shared/rules/PromptRule.hpp"

namespace corvane {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Where the program keeps the recorded raw captures.
const QString fixtureFolder = QStringLiteral(":/corvane/raw-captures");

std::chrono::nanoseconds seconds(double value) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(std::max(value, 0.0)));
}

Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

void append(Bytes& to, std::string_view text) { to.insert(to.end(), text.begin(), text.end()); }
void append(Bytes& to, std::span<const std::uint8_t> bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

// A gzip member of `text`, as a server's Content-Encoding: gzip writes it.
Bytes gzip(std::string_view text) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  Bytes out(deflateBound(&stream, static_cast<uLong>(text.size())) + 32);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(result == Z_STREAM_END ? stream.total_out : 0);
  deflateEnd(&stream);
  return out;
}

std::string base64(std::span<const std::uint8_t> bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), static_cast<int>(bytes.size()));
  text.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
  return text;
}

// The Sec-WebSocket-Accept a server answers a key with.
std::string webSocketAccept(const std::string& key) {
  const std::string joined = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_Digest(joined.data(), joined.size(), digest.data(), &length, EVP_sha1(), nullptr) != 1) return {};
  return base64(std::span<const std::uint8_t>(digest.data(), length));
}

// An IMF-fixdate, in English whatever the locale.
std::string httpDate(Date date) {
  static constexpr std::array<const char*, 7> days{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t unix = static_cast<std::time_t>(std::floor(date.unixTime()));
  std::tm parts{};
  if (::gmtime_r(&unix, &parts) == nullptr) return "Thu, 01 Jan 1970 00:00:00 GMT";
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[static_cast<std::size_t>(parts.tm_wday)],
                parts.tm_mday, months[static_cast<std::size_t>(parts.tm_mon)], parts.tm_year + 1900, parts.tm_hour,
                parts.tm_min, parts.tm_sec);
  return text;
}

// One HTTP/1.1 message: the start line, the headers, a Content-Length for a body, the body.
Bytes httpMessage(const std::string& startLine, const Headers& headers, std::span<const std::uint8_t> body,
                  bool withLength) {
  Bytes out;
  append(out, startLine + "\r\n");
  for (const auto& [name, value] : headers) append(out, name + ": " + value + "\r\n");
  if (withLength) append(out, "Content-Length: " + std::to_string(body.size()) + "\r\n");
  append(out, "\r\n");
  append(out, body);
  return out;
}

Bytes chunk(std::string_view data) {
  char size[20];
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  Bytes out = bytesOf(size);
  append(out, data);
  append(out, "\r\n");
  return out;
}

// One WebSocket frame, final; a program's frames are masked with `mask`.
Bytes webSocketFrame(std::uint8_t opcode, std::span<const std::uint8_t> payload, std::optional<std::uint32_t> mask) {
  Bytes out{static_cast<std::uint8_t>(0x80 | opcode)};
  const std::uint8_t maskBit = mask ? 0x80 : 0;
  if (payload.size() < 126) {
    out.push_back(static_cast<std::uint8_t>(maskBit | payload.size()));
  } else {
    out.push_back(static_cast<std::uint8_t>(maskBit | 126));
    out.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    out.push_back(static_cast<std::uint8_t>(payload.size() & 0xff));
  }
  std::array<std::uint8_t, 4> key{};
  if (mask) {
    for (std::size_t i = 0; i < 4; ++i) key[i] = static_cast<std::uint8_t>(*mask >> (24 - 8 * i));
    out.insert(out.end(), key.begin(), key.end());
  }
  for (std::size_t i = 0; i < payload.size(); ++i) out.push_back(mask ? payload[i] ^ key[i % 4] : payload[i]);
  return out;
}

Bytes closePayload(std::uint16_t code, std::string_view reason) {
  Bytes out{static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code & 0xff)};
  append(out, reason);
  return out;
}

struct Endpoint {
  std::string name;
  std::string address;
  std::uint16_t port = 443;
};

const DemoProgram& program(std::size_t index) { return demoPrograms()[index]; }

const char* const firefoxAgent = "Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0";
const char* const curlAgent = "curl/7.88.1";

// The remote of a raw capture, by what it speaks: a developer's containers and a home broker.
Endpoint rawEndpoint(std::optional<RawProtocol> protocol) {
  switch (protocol.value_or(RawProtocol::unknown)) {
    case RawProtocol::redis: return {"redis.dev.internal", "10.20.0.11", 6379};
    case RawProtocol::postgres: return {"db.dev.internal", "10.20.0.12", 5432};
    case RawProtocol::mysql: return {"shop-db.dev.internal", "10.20.0.13", 3306};
    case RawProtocol::mqtt: return {"broker.home.arpa", "192.168.1.40", 1883};
    case RawProtocol::unknown: break;
  }
  return {"10.20.0.20", "10.20.0.20", 9000};
}

std::optional<RawCapture> loadFixture(const std::string& name) {
  QFile file(fixtureFolder + QLatin1Char('/') + QString::fromStdString(name));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  json::Result<RawCapture> capture = json::fromText<RawCapture>(std::string_view(bytes.constData(), bytes.size()));
  if (!capture) return std::nullopt;
  return std::move(*capture);
}

// A PostgreSQL SSLRequest answered "S": TLS follows on the same connection.
bool acceptsTLS(const RawCapture& capture) {
  static constexpr std::array<std::uint8_t, 8> sslRequest{0, 0, 0, 8, 0x04, 0xd2, 0x16, 0x2f};
  for (std::size_t i = 0; i + 1 < capture.frames.size(); ++i) {
    const StreamFrame& asked = capture.frames[i];
    const StreamFrame& answer = capture.frames[i + 1];
    if (asked.direction == FrameDirection::sent && std::ranges::equal(asked.payload, sslRequest) &&
        answer.direction == FrameDirection::received && answer.payload == Bytes{'S'}) {
      return true;
    }
  }
  return false;
}

// The start of a TLS 1.2 record carrying a ClientHello, padded to a browser's usual size.
Bytes clientHello(std::mt19937_64& generator) {
  Bytes hello{0x16, 0x03, 0x01, 0x02, 0x00, 0x01, 0x00, 0x01, 0xfc, 0x03, 0x03};
  while (hello.size() < 517) hello.push_back(static_cast<std::uint8_t>(generator()));
  return hello;
}

// The answers the AI streams give, cut where a model's deltas would fall.
const char* const anthropicAnswer =
    "A per-application firewall decides, program by program, which connections may leave this computer. "
    "Instead of opening ports for everyone, it asks the first time a program talks to the network and keeps "
    "your answer as a rule.";
const char* const openAIAnswer =
    "Server-sent events keep one HTTP response open and push small events down it: each data line carries a "
    "JSON chunk with the next few tokens, and the stream ends with a last line of its own.";

std::vector<std::string> pieces(std::string_view text, int wordsPerPiece) {
  std::vector<std::string> out;
  std::string current;
  int words = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    current.push_back(text[i]);
    if (text[i] == ' ' && ++words == wordsPerPiece) {
      out.push_back(std::move(current));
      current.clear();
      words = 0;
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

// JSON string contents: the answers hold no quote, backslash or control character but these.
std::string jsonEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string hex(std::uint64_t value, int digits) {
  static constexpr char symbols[] = "0123456789abcdef";
  std::string out(static_cast<std::size_t>(digits), '0');
  for (int i = digits - 1; i >= 0 && value != 0; --i, value >>= 4)
    out[static_cast<std::size_t>(i)] = symbols[value & 15];
  return out;
}

}  // namespace

std::string_view text(DemoInspectorTraffic::Kind kind) {
  using K = DemoInspectorTraffic::Kind;
  switch (kind) {
    case K::jsonGet: return "jsonGet";
    case K::jsonPost: return "jsonPost";
    case K::jsonCreated: return "jsonCreated";
    case K::jsonNotFound: return "jsonNotFound";
    case K::jsonServerError: return "jsonServerError";
    case K::htmlPage: return "htmlPage";
    case K::webSocket: return "webSocket";
    case K::anthropicStream: return "anthropicStream";
    case K::openAIStream: return "openAIStream";
    case K::sealedBank: return "sealedBank";
    case K::deniedTracker: return "deniedTracker";
    case K::failedConnection: return "failedConnection";
    case K::rawCapture: return "rawCapture";
  }
  return "rawCapture";
}

// What one session does, as offsets from the moment its connection opened.
struct DemoInspectorTraffic::Script {
  struct Step {
    // `client` and `server` go to the HTTP conversation, or with `raw` to the raw recorder,
    // which `rawOpen` and `end` also report.
    enum class Side : std::uint8_t { client, server, end, record, rawOpen };
    double at = 0;
    Side side = Side::record;
    Bytes bytes;
    // For `record`: the connection's own record as it reads then (its start is filled in).
    std::optional<InspectorSession> session;
  };

  // HTTP sessions: the connection the conversation reads, its opening moments as offsets.
  std::optional<InspectedConnection> connection;
  // The connection is a raw port's.
  bool raw = false;
  double connected = 0;
  std::optional<double> tlsEstablished;
  std::vector<Step> steps;

  // Each step strictly after the one before, so timers fire in order.
  void add(double at, Step::Side side, Bytes bytes = {}, std::optional<InspectorSession> session = std::nullopt) {
    if (!steps.empty()) at = std::max(at, steps.back().at + 0.0005);
    steps.push_back({at, side, std::move(bytes), std::move(session)});
  }
};

struct DemoInspectorTraffic::Play {
  Script script;
  Date opened;
  std::optional<HTTPConversation> conversation;
  std::optional<RawStreamRecorder> recorder;

  Play(Script played, Date at) : script(std::move(played)), opened(at) {
    if (!script.connection) return;
    InspectedConnection connection = *script.connection;
    connection.opened = at;
    connection.connected = at + script.connected;
    if (script.tlsEstablished) connection.tlsEstablished = at + *script.tlsEstablished;
    if (script.raw) {
      recorder.emplace(std::move(connection));
    } else {
      conversation.emplace(std::move(connection));
    }
  }
};

InspectorSettings DemoInspectorTraffic::settings() {
  InspectorSettings inspector;
  inspector.enabled = true;
  inspector.apps = {programMatcher(program(demoProgram::curl).app), programMatcher(program(demoProgram::firefox).app),
                    programMatcher(program(demoProgram::vsCode).app)};
  inspector.ports = {80, 443};
  inspector.decryptTLS = true;
  inspector.rawPorts = {1883, 3306, 5432, 6379};
  // The rules the demo's held messages and hit counts belong to.
  inspector.rules = demoInspectorRules();
  return inspector;
}

std::vector<std::string> DemoInspectorTraffic::rawFixtures() {
  std::vector<std::string> names;
  const QStringList found = QDir(fixtureFolder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
  for (const QString& name : found) names.push_back(name.toStdString());
  return names;
}

DemoInspectorTraffic::DemoInspectorTraffic(std::shared_ptr<DemoInspectorFeed> feed, SchedulerPtr mainThread,
                                           ClockPtr clock, Generator generator)
    : feed_(std::move(feed)),
      mainThread_(std::move(mainThread)),
      clock_(std::move(clock)),
      generator_(std::move(generator)),
      fixtures_(rawFixtures()),
      self_(std::make_shared<DemoInspectorTraffic*>(this)) {}

DemoInspectorTraffic::~DemoInspectorTraffic() {
  if (ticker_) mainThread_->cancel(*ticker_);
}

double DemoInspectorTraffic::uniform(double low, double high) {
  return std::uniform_real_distribution<double>(low, high)(generator_);
}

int DemoInspectorTraffic::uniformInt(int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(generator_);
}

void DemoInspectorTraffic::start() {
  if (isStarted()) return;
  seed();
  scheduleTick();
}

void DemoInspectorTraffic::seed() {
  struct Seed {
    Kind kind;
    std::optional<std::string> fixture;
  };
  std::vector<Seed> seeds;
  for (std::size_t k = 0; k < kindCount; ++k) {
    const auto kind = static_cast<Kind>(k);
    if (kind != Kind::rawCapture) seeds.push_back({kind, std::nullopt});
  }
  for (const std::string& fixture : fixtures_) seeds.push_back({Kind::rawCapture, fixture});
  while (seeds.size() < static_cast<std::size_t>(seededCount)) seeds.push_back({pickKind(), std::nullopt});
  std::shuffle(seeds.begin(), seeds.end(), generator_);

  std::vector<double> offsets;
  for (std::size_t i = 0; i < seeds.size(); ++i) offsets.push_back(uniform(seededQuiet, seededSpan));
  std::ranges::sort(offsets, std::greater<>());
  const Date now = clock_->now();
  for (std::size_t i = 0; i < seeds.size(); ++i) playAt(seeds[i].kind, now - offsets[i], seeds[i].fixture);
}

DemoInspectorTraffic::Kind DemoInspectorTraffic::pickKind() {
  // How often each kind comes, in the order of Kind.
  static constexpr std::array<int, kindCount> weights{4, 3, 2, 1, 1, 3, 1, 2, 1, 1, 2, 1, 3};
  int total = 0;
  for (int weight : weights) total += weight;
  int x = uniformInt(0, total - 1);
  for (std::size_t k = 0; k < kindCount; ++k) {
    if (x < weights[k]) return static_cast<Kind>(k);
    x -= weights[k];
  }
  return Kind::jsonGet;
}

void DemoInspectorTraffic::tick() { playLive(pickKind()); }

void DemoInspectorTraffic::scheduleTick() {
  ticker_ = mainThread_->scheduleAfter(seconds(uniform(shortestPause, longestPause)), [weak = Weak(self_)] {
    const auto self = weak.lock();
    if (!self) return;
    (*self)->tick();
    (*self)->scheduleTick();
  });
}

void DemoInspectorTraffic::playAt(Kind kind, Date started, std::optional<std::string> fixture) {
  Play play(script(kind, fixture, started), started);
  for (std::size_t i = 0; i < play.script.steps.size(); ++i) run(play, i);
}

void DemoInspectorTraffic::playLive(Kind kind, std::optional<std::string> fixture) {
  const Date now = clock_->now();
  auto play = std::make_shared<Play>(script(kind, fixture, now), now);
  for (std::size_t i = 0; i < play->script.steps.size(); ++i) {
    mainThread_->scheduleAfter(seconds(play->script.steps[i].at), [weak = Weak(self_), play, i] {
      if (const auto self = weak.lock()) (*self)->run(*play, i);
    });
  }
}

void DemoInspectorTraffic::run(Play& play, std::size_t index) {
  using Side = Script::Step::Side;
  const Script::Step& step = play.script.steps[index];
  const Date at = play.opened + step.at;
  std::vector<InspectorSession> changed;
  RawStreamRecorder* const recorder = play.recorder ? &*play.recorder : nullptr;
  switch (step.side) {
    case Side::client:
      if (recorder) recorder->recordSent(step.bytes, at);
      if (play.conversation) changed = play.conversation->clientBytes(step.bytes, at);
      break;
    case Side::server:
      if (recorder) recorder->recordReceived(step.bytes, at);
      if (play.conversation) changed = play.conversation->serverBytes(step.bytes, at);
      break;
    case Side::rawOpen: break;
    case Side::end:
      if (play.conversation) changed = play.conversation->finish(at, std::nullopt);
      break;
    case Side::record:
      if (step.session) {
        InspectorSession session = *step.session;
        session.started = play.opened;
        changed.push_back(std::move(session));
      }
      break;
  }
  if (recorder) {
    changed.push_back(
        recorder->session(step.side == Side::end ? SessionPhase::complete : SessionPhase::open, std::nullopt, at));
  }
  if (!feed_) return;
  for (InspectorSession& session : changed) feed_->log().store(std::move(session));
}

DemoInspectorTraffic::Script DemoInspectorTraffic::script(Kind kind, const std::optional<std::string>& fixture,
                                                          Date date) {
  using Side = Script::Step::Side;
  Script script;

  // An HTTPS connection of `who` to `to`, with plausible connect and TLS times.
  const auto https = [&](std::size_t who, const Endpoint& to) {
    const DemoProgram& caller = program(who);
    InspectedConnection connection;
    connection.id = Uuid::random();
    connection.app = caller.app;
    connection.pid = caller.pid;
    connection.remote = RemoteEndpoint{to.address, to.port, to.name};
    connection.serverName = to.name;
    connection.isTLS = true;
    script.connection = std::move(connection);
    script.connected = uniform(0.012, 0.048);
    script.tlsEstablished = script.connected + uniform(0.018, 0.052);
    return *script.tlsEstablished;
  };
  // A request and its answer: sent right after the handshake, the head and first part after
  // `wait`, the rest `receive` later, and the connection's end a little after.
  const auto exchange = [&](double ready, Bytes request, Bytes response, double wait, double receive) {
    const double sent = ready + uniform(0.0005, 0.002);
    script.add(sent, Side::client, std::move(request));
    const std::size_t split = std::min(response.size(), std::max<std::size_t>(response.size() / 3, 1));
    Bytes first(response.begin(), response.begin() + static_cast<std::ptrdiff_t>(split));
    Bytes rest(response.begin() + static_cast<std::ptrdiff_t>(split), response.end());
    script.add(sent + wait, Side::server, std::move(first));
    if (!rest.empty()) script.add(sent + wait + receive, Side::server, std::move(rest));
    script.add(sent + wait + receive + uniform(0.2, 1.2), Side::end);
  };
  const auto jsonResponse = [&](int status, const std::string& reason, const std::string& body, Headers extra) {
    const Bytes packed = gzip(body);
    Headers headers{{"Date", httpDate(date)},
                    {"Content-Type", "application/json; charset=utf-8"},
                    {"Content-Encoding", "gzip"},
                    {"Vary", "Accept-Encoding"}};
    headers.insert(headers.end(), extra.begin(), extra.end());
    return httpMessage("HTTP/1.1 " + std::to_string(status) + " " + reason, headers, packed, true);
  };
  const auto curlRequest = [&](const std::string& method, const std::string& target, const std::string& host,
                               Headers extra, const std::string& body) {
    Headers headers{{"Host", host}, {"User-Agent", curlAgent}, {"Accept", "*/*"}, {"Accept-Encoding", "deflate, gzip"}};
    headers.insert(headers.end(), extra.begin(), extra.end());
    return httpMessage(method + " " + target + " HTTP/1.1", headers, bytesOf(body), !body.empty());
  };
  const std::string requestID = hex(generator_(), 16);

  switch (kind) {
    case Kind::jsonGet: {
      const Endpoint api{"api.github.com", "140.82.121.6"};
      const double ready = https(demoProgram::curl, api);
      const int first = uniformInt(1200, 1400);
      std::string body = "[";
      static constexpr std::array<const char*, 3> titles{"Rules list scrolls back to the top after an edit",
                                                         "Add a column for the remote port",
                                                         "Crash when the log is cleared while paused"};
      for (int i = 0; i < 3; ++i) {
        if (i > 0) body += ",";
        body += R"({"id":)" + std::to_string(2100000000 + first + i) + R"(,"number":)" + std::to_string(first + i) +
                R"(,"title":")" + titles[static_cast<std::size_t>(i)] +
                R"(","state":"open","user":{"login":"octocat","id":583231,"type":"User"},"labels":[{"name":")" +
                (i == 2 ? "bug" : "enhancement") + R"("}],"comments":)" + std::to_string(uniformInt(0, 9)) +
                R"(,"created_at":"2026-12-0)" + std::to_string(i + 1) + R"(T09:14:22Z","locked":false})";
      }
      body += "]";
      exchange(ready,
               curlRequest("GET", "/repos/octocat/Hello-World/issues?state=open&per_page=3", api.name,
                           {{"Accept", "application/vnd.github+json"}, {"X-GitHub-Api-Version", "2022-11-28"}}, {}),
               jsonResponse(200, "OK", body,
                            {{"Cache-Control", "private, max-age=60, s-maxage=60"},
                             {"X-RateLimit-Limit", "60"},
                             {"X-RateLimit-Remaining", std::to_string(uniformInt(20, 59))},
                             {"X-GitHub-Request-Id", "C2E4:" + hex(generator_(), 8)}}),
               uniform(0.08, 0.22), uniform(0.002, 0.012));
      break;
    }
    case Kind::jsonPost: {
      const Endpoint api{"httpbin.org", "54.204.39.132"};
      const double ready = https(demoProgram::curl, api);
      const std::string sent =
          R"({"name":"corvane-demo","tags":["inspector","gzip"],"count":)" + std::to_string(uniformInt(1, 40)) + "}";
      const std::string echo =
          R"({"args":{},"data":")" + jsonEscaped(sent) + R"(","files":{},"form":{},"headers":{)" +
          R"("Accept":"*/*","Content-Length":")" + std::to_string(sent.size()) +
          R"(","Content-Type":"application/json","Host":"httpbin.org","User-Agent":"curl/7.88.1"},)" + R"("json":)" +
          sent + R"(,"origin":"198.51.100.7","url":"https://httpbin.org/post"})";
      exchange(ready, curlRequest("POST", "/post", api.name, {{"Content-Type", "application/json"}}, sent),
               jsonResponse(200, "OK", echo, {{"Access-Control-Allow-Origin", "*"}}), uniform(0.09, 0.3),
               uniform(0.002, 0.01));
      break;
    }
    case Kind::jsonCreated: {
      const Endpoint api{"jsonplaceholder.typicode.com", "104.21.48.1"};
      const double ready = https(demoProgram::curl, api);
      const std::string sent = R"({"title":"Firewall notes","body":"Allow curl to the test API only.","userId":1})";
      const std::string made =
          R"({"title":"Firewall notes","body":"Allow curl to the test API only.","userId":1,"id":101})";
      exchange(
          ready, curlRequest("POST", "/posts", api.name, {{"Content-Type", "application/json; charset=utf-8"}}, sent),
          jsonResponse(201, "Created", made,
                       {{"Location", "https://jsonplaceholder.typicode.com/posts/101"}, {"X-Powered-By", "Express"}}),
          uniform(0.05, 0.18), uniform(0.001, 0.006));
      break;
    }
    case Kind::jsonNotFound: {
      const Endpoint api{"api.github.com", "140.82.121.6"};
      const double ready = https(demoProgram::curl, api);
      exchange(
          ready,
          curlRequest("GET", "/repos/octocat/Hello-World/issues/" + std::to_string(uniformInt(90000, 99999)), api.name,
                      {{"Accept", "application/vnd.github+json"}}, {}),
          jsonResponse(
              404, "Not Found",
              R"({"message":"Not Found","documentation_url":"https://docs.github.com/rest/issues/issues#get-an-issue","status":"404"})",
              {{"X-GitHub-Request-Id", "C2E4:" + hex(generator_(), 8)}}),
          uniform(0.06, 0.15), uniform(0.001, 0.004));
      break;
    }
    case Kind::jsonServerError: {
      const Endpoint api{"api.shop.example", "203.0.113.80"};
      const double ready = https(demoProgram::curl, api);
      const std::string sent =
          R"({"items":[{"sku":"KB-104","quantity":1},{"sku":"USB-C-2M","quantity":2}],"currency":"EUR"})";
      // The server waits on a service behind it before it gives up.
      exchange(
          ready,
          curlRequest("POST", "/v1/orders", api.name,
                      {{"Content-Type", "application/json"}, {"Idempotency-Key", hex(generator_(), 16)}}, sent),
          jsonResponse(
              500, "Internal Server Error",
              R"({"error":"internal_error","message":"The payment service did not answer in time.","request_id":"req_)" +
                  requestID + R"("})",
              {{"Retry-After", "30"}, {"X-Request-Id", "req_" + requestID}}),
          uniform(2.4, 3.4), uniform(0.001, 0.004));
      break;
    }
    case Kind::htmlPage: {
      static constexpr std::array<std::pair<const char*, const char*>, 3> articles{
          std::pair{"Firewall_(computing)", "Firewall (computing)"},
          std::pair{"Transport_Layer_Security", "Transport Layer Security"},
          std::pair{"Server-sent_events", "Server-sent events"}};
      const auto& [path, title] = articles[static_cast<std::size_t>(uniformInt(0, 2))];
      const Endpoint site{"en.wikipedia.org", "208.80.154.224"};
      const double ready = https(demoProgram::firefox, site);
      std::string page =
          std::string("<!DOCTYPE html>\n<html class=\"client-nojs\" lang=\"en\" dir=\"ltr\">\n<head>\n") +
          "<meta charset=\"UTF-8\">\n<title>" + title + " - Wikipedia</title>\n" +
          "<link rel=\"stylesheet\" href=\"/w/load.php?lang=en&amp;modules=skins.vector.styles\">\n" +
          "</head>\n<body class=\"skin-vector mediawiki\">\n<main id=\"content\">\n<h1 id=\"firstHeading\">" + title +
          "</h1>\n<div id=\"bodyContent\">\n";
      for (int section = 1; section <= 12; ++section) {
        page += "<h2 id=\"s" + std::to_string(section) + "\">Section " + std::to_string(section) + "</h2>\n<p>";
        for (int sentence = 0; sentence < 6; ++sentence) {
          page += std::string("The article on <b>") + title +
                  "</b> continues with a paragraph of text, links to <a href=\"/wiki/Computer_network\">computer "
                  "networks</a> and a citation.<sup class=\"reference\">[" +
                  std::to_string(section * 6 + sentence) + "]</sup> ";
        }
        page += "</p>\n";
      }
      page +=
          "</div>\n</main>\n<footer id=\"footer\">Text is available under the Creative Commons "
          "Attribution-ShareAlike License 4.0.</footer>\n</body>\n</html>\n";
      const Bytes request = httpMessage(std::string("GET /wiki/") + path + " HTTP/1.1",
                                        {{"Host", site.name},
                                         {"User-Agent", firefoxAgent},
                                         {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
                                         {"Accept-Language", "en-GB,en;q=0.5"},
                                         {"Accept-Encoding", "gzip, deflate, br, zstd"},
                                         {"Connection", "keep-alive"},
                                         {"Upgrade-Insecure-Requests", "1"},
                                         {"Sec-Fetch-Dest", "document"},
                                         {"Sec-Fetch-Mode", "navigate"}},
                                        {}, false);
      const Bytes response = httpMessage("HTTP/1.1 200 OK",
                                         {{"Date", httpDate(date)},
                                          {"Content-Type", "text/html; charset=UTF-8"},
                                          {"Content-Encoding", "gzip"},
                                          {"Content-Language", "en"},
                                          {"Cache-Control", "private, s-maxage=0, max-age=0, must-revalidate"},
                                          {"Age", std::to_string(uniformInt(1, 4000))}},
                                         gzip(page), true);
      exchange(ready, request, response, uniform(0.03, 0.12), uniform(0.02, 0.09));
      break;
    }
    case Kind::webSocket: {
      const Endpoint site{"echo.websocket.org", "66.241.124.119"};
      const double ready = https(demoProgram::firefox, site);
      Bytes nonce(16);
      for (auto& byte : nonce) byte = static_cast<std::uint8_t>(uniformInt(0, 255));
      const std::string key = base64(nonce);
      const auto mask = [&] { return static_cast<std::uint32_t>(generator_()); };
      double t = ready + uniform(0.0005, 0.002);
      script.add(t, Side::client,
                 httpMessage("GET / HTTP/1.1",
                             {{"Host", site.name},
                              {"User-Agent", firefoxAgent},
                              {"Accept", "*/*"},
                              {"Sec-WebSocket-Version", "13"},
                              {"Origin", "https://websocket.org"},
                              {"Sec-WebSocket-Key", key},
                              {"Connection", "keep-alive, Upgrade"},
                              {"Upgrade", "websocket"}},
                             {}, false));
      Bytes accepted = httpMessage(
          "HTTP/1.1 101 Switching Protocols",
          {{"Upgrade", "websocket"}, {"Connection", "Upgrade"}, {"Sec-WebSocket-Accept", webSocketAccept(key)}}, {},
          false);
      append(accepted, webSocketFrame(0x1, bytesOf("Request served by 7811941c69e658"), std::nullopt));
      t += uniform(0.04, 0.1);
      script.add(t, Side::server, std::move(accepted));
      // Each message goes up and comes back, a second or two apart.
      const auto echo = [&](std::uint8_t opcode, const Bytes& payload) {
        t += uniform(0.8, 1.8);
        script.add(t, Side::client, webSocketFrame(opcode, payload, mask()));
        t += uniform(0.02, 0.06);
        script.add(t, Side::server, webSocketFrame(opcode, payload, std::nullopt));
      };
      echo(0x1, bytesOf(R"({"type":"subscribe","channel":"ticker","symbols":["BTC-EUR","ETH-EUR"]})"));
      Bytes binary;
      for (int i = 0; i < 24; ++i) binary.push_back(static_cast<std::uint8_t>(uniformInt(0, 255)));
      echo(0x2, binary);
      t += uniform(0.8, 1.5);
      script.add(t, Side::server, webSocketFrame(0x9, bytesOf("keepalive"), std::nullopt));
      t += uniform(0.001, 0.004);
      script.add(t, Side::client, webSocketFrame(0xA, bytesOf("keepalive"), mask()));
      echo(0x1, bytesOf("hello from Firefox"));
      t += uniform(1.0, 2.0);
      script.add(t, Side::client, webSocketFrame(0x8, closePayload(1000, "done"), mask()));
      t += uniform(0.02, 0.05);
      script.add(t, Side::server, webSocketFrame(0x8, closePayload(1000, "done"), std::nullopt));
      script.add(t + 0.01, Side::end);
      break;
    }
    case Kind::anthropicStream:
    case Kind::openAIStream: {
      const bool anthropic = kind == Kind::anthropicStream;
      const Endpoint api =
          anthropic ? Endpoint{"api.anthropic.com", "160.79.104.10"} : Endpoint{"api.openai.com", "162.159.140.245"};
      const double ready = https(anthropic ? demoProgram::vsCode : demoProgram::curl, api);
      const std::string question = anthropic ? "Explain what a per-application firewall does in two sentences."
                                             : "How do server-sent events stream an answer?";
      std::string body;
      Headers headers{{"Host", api.name}};
      if (anthropic) {
        body =
            R"({"model":"claude-sonnet-4-5","max_tokens":1024,"stream":true,"messages":[{"role":"user","content":")" +
            question + R"("}]})";
        // A made-up key, which the Inspector shows masked.
        headers.insert(headers.end(), {{"User-Agent", "Anthropic/JS 0.32.1"},
                                       {"Accept", "application/json"},
                                       {"Content-Type", "application/json"},
                                       {"anthropic-version", "2023-06-01"},
                                       {"x-api-key", "sk-ant-api03-demoDEMOdemoDEMOdemoDEMOdemoDEMO-0000000000AA"}});
      } else {
        body =
            R"({"model":"gpt-4o-mini","stream":true,"stream_options":{"include_usage":true},"messages":[{"role":"user","content":")" +
            question + R"("}]})";
        headers.insert(headers.end(), {{"User-Agent", curlAgent},
                                       {"Accept", "*/*"},
                                       {"Content-Type", "application/json"},
                                       {"Authorization", "Bearer sk-proj-demoDEMOdemoDEMOdemoDEMOdemoDEMOdemo0000"}});
      }
      const double sent = ready + uniform(0.0005, 0.002);
      script.add(sent, Side::client,
                 httpMessage(anthropic ? "POST /v1/messages HTTP/1.1" : "POST /v1/chat/completions HTTP/1.1", headers,
                             bytesOf(body), true));
      Bytes head = httpMessage("HTTP/1.1 200 OK",
                               {{"Date", httpDate(date)},
                                {"Content-Type", anthropic ? "text/event-stream; charset=utf-8" : "text/event-stream"},
                                {"Transfer-Encoding", "chunked"},
                                {"Cache-Control", "no-cache"},
                                {anthropic ? "request-id" : "x-request-id", "req_" + requestID}},
                               {}, false);
      const std::vector<std::string> deltas = pieces(anthropic ? anthropicAnswer : openAIAnswer, 3);
      const std::int64_t outputTokens = static_cast<std::int64_t>(deltas.size()) * 3 + 2;
      const std::string messageID = (anthropic ? "msg_01" : "chatcmpl-") + hex(generator_(), 20);
      std::vector<std::string> events;
      if (anthropic) {
        const auto event = [&](const std::string& name, const std::string& data) {
          events.push_back("event: " + name + "\ndata: " + data + "\n\n");
        };
        event(
            "message_start",
            R"({"type":"message_start","message":{"id":")" + messageID +
                R"(","type":"message","role":"assistant","model":"claude-sonnet-4-5","content":[],"stop_reason":null,"stop_sequence":null,"usage":{"input_tokens":24,"cache_creation_input_tokens":0,"cache_read_input_tokens":1180,"output_tokens":1}}})");
        event("content_block_start",
              R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})");
        event("ping", R"({"type": "ping"})");
        for (const std::string& delta : deltas) {
          event("content_block_delta",
                R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":")" +
                    jsonEscaped(delta) + R"("}})");
        }
        event("content_block_stop", R"({"type":"content_block_stop","index":0})");
        event(
            "message_delta",
            R"({"type":"message_delta","delta":{"stop_reason":"end_turn","stop_sequence":null},"usage":{"output_tokens":)" +
                std::to_string(outputTokens) + "}}");
        event("message_stop", R"({"type":"message_stop"})");
      } else {
        const std::string created = std::to_string(static_cast<std::int64_t>(date.unixTime()));
        const auto chunkOf = [&](const std::string& choices, const std::string& usage) {
          events.push_back(R"(data: {"id":")" + messageID + R"(","object":"chat.completion.chunk","created":)" +
                           created +
                           R"(,"model":"gpt-4o-mini-2024-07-18","system_fingerprint":"fp_0ba0d124f1","choices":)" +
                           choices + R"(,"usage":)" + usage + "}\n\n");
        };
        chunkOf(R"([{"index":0,"delta":{"role":"assistant","content":""},"logprobs":null,"finish_reason":null}])",
                "null");
        for (const std::string& delta : deltas) {
          chunkOf(R"([{"index":0,"delta":{"content":")" + jsonEscaped(delta) +
                      R"("},"logprobs":null,"finish_reason":null}])",
                  "null");
        }
        chunkOf(R"([{"index":0,"delta":{},"logprobs":null,"finish_reason":"stop"}])", "null");
        chunkOf("[]", R"({"prompt_tokens":19,"completion_tokens":)" + std::to_string(outputTokens) +
                          R"(,"total_tokens":)" + std::to_string(19 + outputTokens) + "}");
        events.push_back("data: [DONE]\n\n");
      }
      // The head with the first event once the model starts, then an event every few hundredths.
      double t = sent + uniform(0.35, 0.9);
      append(head, chunk(events.front()));
      script.add(t, Side::server, std::move(head));
      for (std::size_t i = 1; i < events.size(); ++i) {
        t += uniform(0.04, 0.14);
        script.add(t, Side::server, chunk(events[i]));
      }
      t += uniform(0.005, 0.02);
      script.add(t, Side::server, bytesOf("0\r\n\r\n"));
      script.add(t + uniform(0.2, 0.8), Side::end);
      break;
    }
    case Kind::sealedBank:
    case Kind::deniedTracker:
    case Kind::failedConnection: {
      // Connections the filter records as they are, without an exchange of their own.
      const std::size_t who = kind == Kind::failedConnection ? demoProgram::curl : demoProgram::firefox;
      const Endpoint to = kind == Kind::sealedBank      ? Endpoint{"online.mbank.pl", "193.41.230.19"}
                          : kind == Kind::deniedTracker ? Endpoint{"securepubads.g.doubleclick.net", "142.250.185.226"}
                                                        : Endpoint{"grafana.dev.internal", "10.20.0.50"};
      InspectorSession session;
      session.id = Uuid::random();
      session.app = program(who).app;
      session.pid = program(who).pid;
      session.remote = RemoteEndpoint{to.address, to.port, to.name};
      session.serverName = to.name;
      session.proto = SessionProtocol::tcp;
      session.connectionID = session.id;
      if (kind == Kind::deniedTracker) {
        session.disposition = SessionDisposition::denied();
        session.phase = SessionPhase::failed;
        session.timing.completed = uniform(0.0002, 0.0008);
        script.add(*session.timing.completed, Side::record, {}, session);
        break;
      }
      if (kind == Kind::failedConnection) {
        session.disposition = SessionDisposition::inspected();
        session.phase = SessionPhase::failed;
        session.failure = "upstream unreachable: connection refused";
        session.timing.completed = uniform(0.002, 0.009);
        script.add(*session.timing.completed, Side::record, {}, session);
        break;
      }
      // The bank: sealed from the start; only the server's name and the sizes are known. It
      // loads a page's worth and then goes quiet until the browser closes it.
      session.disposition = SessionDisposition::sealed(PassThroughReason::excluded(ExclusionCategory::banking));
      session.phase = SessionPhase::open;
      session.timing.connected = uniform(0.01, 0.03);
      double t = *session.timing.connected + 0.001;
      script.add(t, Side::record, {}, session);
      const int loads = uniformInt(4, 7);
      for (int i = 0; i < loads; ++i) {
        t += uniform(0.4, 1.4);
        session.bytesSent += uniformInt(600, 2400);
        session.bytesReceived += uniformInt(9000, 60000);
        script.add(t, Side::record, {}, session);
      }
      t += uniform(1.5, 4.0);
      session.phase = SessionPhase::complete;
      session.timing.completed = t;
      script.add(t, Side::record, {}, session);
      break;
    }
    case Kind::rawCapture: {
      std::string name;
      if (fixture) {
        name = *fixture;
      } else if (!fixtures_.empty()) {
        name = fixtures_[static_cast<std::size_t>(uniformInt(0, static_cast<int>(fixtures_.size()) - 1))];
      }
      const std::optional<RawCapture> recorded = name.empty() ? std::nullopt : loadFixture(name);
      if (!recorded) break;
      const Endpoint to = rawEndpoint(recorded->detected);
      const DemoProgram& caller = program(demoProgram::vsCode);
      InspectedConnection connection;
      connection.id = Uuid::random();
      connection.app = caller.app;
      connection.pid = caller.pid;
      connection.remote = RemoteEndpoint{to.address, to.port, to.name};
      script.connection = std::move(connection);
      script.raw = true;
      const double firstOffset = recorded->frames.empty() ? 0.01 : recorded->frames.front().offset;
      script.connected = std::max(0.0005, std::min(0.004, firstOffset / 2));
      // The recorded chunks, each at its moment, through the relay's own recorder.
      script.add(script.connected, Side::rawOpen);
      for (const StreamFrame& frame : recorded->frames) {
        script.add(frame.offset, frame.direction == FrameDirection::sent ? Side::client : Side::server, frame.payload);
      }
      double t = script.steps.back().at;
      if (acceptsTLS(*recorded)) {
        // The program goes on with TLS, which the relay passes sealed, counting its bytes only.
        t += uniform(0.001, 0.003);
        script.add(t, Side::client, clientHello(generator_));
        t += uniform(0.01, 0.03);
        script.add(t, Side::server, Bytes(static_cast<std::size_t>(uniformInt(2800, 4200)), 0x17));
        t += uniform(0.01, 0.05);
        script.add(t, Side::client, Bytes(static_cast<std::size_t>(uniformInt(300, 700)), 0x17));
        t += uniform(0.01, 0.05);
        script.add(t, Side::server, Bytes(static_cast<std::size_t>(uniformInt(400, 1200)), 0x17));
      }
      script.add(t + uniform(0.001, 0.004), Side::end);
      break;
    }
  }
  return script;
}

}  // namespace corvane
