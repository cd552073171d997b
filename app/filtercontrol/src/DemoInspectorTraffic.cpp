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
#include <functional>
#include <span>
#include <utility>

#include "corvane/app/filtercontrol/DemoCatalogue.hpp"
#include "corvane/app/filtercontrol/DemoInspectorRuleState.hpp"
#include "corvane/app/filtercontrol/DemoInspectorTrafficData.hpp"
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

using Data = DemoInspectorTrafficData;
using Values = std::vector<std::pair<std::string, std::string>>;

const DemoProgram& program(std::size_t index) { return demoPrograms()[index]; }

// The data's name for the remote of a raw capture, by what it speaks.
std::string rawEndpointName(std::optional<RawProtocol> protocol) {
  switch (protocol.value_or(RawProtocol::unknown)) {
    case RawProtocol::redis: return "redis";
    case RawProtocol::postgres: return "postgres";
    case RawProtocol::mysql: return "mysql";
    case RawProtocol::mqtt: return "mqtt";
    case RawProtocol::unknown: break;
  }
  return "unknown";
}

// One message of the data on the wire: its fields filled, its body gzip and its Content-Length
// where the data says so.
Bytes messageOf(const Data::Message& message, const Values& values) {
  Headers headers;
  for (const auto& [name, value] : message.headers) headers.emplace_back(name, filled(value, values));
  const std::string body = filled(message.body, values);
  const Bytes payload = message.gzip ? gzip(body) : bytesOf(body);
  return httpMessage(filled(message.start, values), headers, payload, message.length);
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

// The answer cut where a model's deltas would fall.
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
  // A broken resource plays nothing; the data's own tests say what is wrong with it.
  const auto& loaded = DemoInspectorTrafficData::compiledIn();
  if (!loaded) return script;
  const Data::Kind& data = loaded->kinds.at(std::string(text(kind)));
  const auto draw = [&](const Data::Range& range) { return uniform(range.low, range.high); };
  const auto drawInt = [&](const Data::Range& range) {
    return uniformInt(static_cast<int>(range.low), static_cast<int>(range.high));
  };
  const auto drawn = [&](const char* name) { return draw(data.range(name)); };
  const auto drawnInt = [&](const char* name) { return drawInt(data.range(name)); };

  // An HTTPS connection of the kind's program to its server, with plausible connect and TLS times.
  const auto https = [&] {
    const DemoProgram& caller = program(data.programIndex);
    InspectedConnection connection;
    connection.id = Uuid::random();
    connection.app = caller.app;
    connection.pid = caller.pid;
    connection.remote = RemoteEndpoint{data.endpoint.address, data.endpoint.port, data.endpoint.name};
    connection.serverName = data.endpoint.name;
    connection.isTLS = true;
    script.connection = std::move(connection);
    script.connected = draw(loaded->https.at("connected"));
    script.tlsEstablished = script.connected + draw(loaded->https.at("handshake"));
    return *script.tlsEstablished;
  };
  // A request and its answer: sent right after the handshake, the head and first part after
  // `wait`, the rest `receive` later, and the connection's end a little after.
  const auto exchange = [&](double ready, Bytes request, Bytes response, double wait, double receive) {
    const double sent = ready + draw(loaded->exchange.at("send"));
    script.add(sent, Side::client, std::move(request));
    const std::size_t split = std::min(response.size(), std::max<std::size_t>(response.size() / 3, 1));
    Bytes first(response.begin(), response.begin() + static_cast<std::ptrdiff_t>(split));
    Bytes rest(response.begin() + static_cast<std::ptrdiff_t>(split), response.end());
    script.add(sent + wait, Side::server, std::move(first));
    if (!rest.empty()) script.add(sent + wait + receive, Side::server, std::move(rest));
    script.add(sent + wait + receive + draw(loaded->exchange.at("linger")), Side::end);
  };
  // The kind's one exchange, its fields filled with `values`: the answer's moments are drawn
  // first, then the response's fields, then the request's, so that a seed keeps making the
  // sessions it always made (and the screenshots of the demo stay as they are).
  const auto play = [&](double ready, const std::function<void(Values&)>& responseFields,
                        const std::function<void(Values&)>& requestFields, Values values) {
    const double receive = drawn("receive");
    const double wait = drawn("wait");
    responseFields(values);
    requestFields(values);
    exchange(ready, messageOf(*data.request, values), messageOf(*data.response, values), wait, receive);
  };
  const auto none = [](Values&) {};
  const std::string requestID = hex(generator_(), 16);
  Values values{{"host", data.endpoint.name}, {"date", httpDate(date)}, {"requestID", requestID}};

  switch (kind) {
    case Kind::jsonGet: {
      const double ready = https();
      const int first = drawnInt("number");
      const auto firstID = static_cast<std::int64_t>(data.number("firstID"));
      std::string items;
      for (std::size_t i = 0; i < data.rows.size(); ++i) {
        if (i > 0) items += ",";
        const int number = first + static_cast<int>(i);
        items += filled(data.text("item"), {{"id", std::to_string(firstID + number)},
                                            {"number", std::to_string(number)},
                                            {"title", data.rows[i].at("title")},
                                            {"label", data.rows[i].at("label")},
                                            {"comments", std::to_string(drawnInt("comments"))},
                                            {"day", std::to_string(i + 1)}});
      }
      values.emplace_back("items", items);
      play(
          ready,
          [&](Values& v) {
            v.emplace_back("remaining", std::to_string(drawnInt("remaining")));
            v.emplace_back("githubRequest", hex(generator_(), 8));
          },
          none, values);
      break;
    }
    case Kind::jsonPost: {
      const double ready = https();
      values.emplace_back("count", std::to_string(drawnInt("count")));
      const std::string sent = filled(data.request->body, values);
      values.insert(values.end(),
                    {{"sent", sent}, {"sentEscaped", jsonEscaped(sent)}, {"sentLength", std::to_string(sent.size())}});
      play(ready, none, none, values);
      break;
    }
    case Kind::jsonCreated:
    case Kind::jsonServerError: {
      const double ready = https();
      // The server of an error waits on a service behind it before it gives up.
      play(
          ready, none,
          [&](Values& v) {
            if (kind == Kind::jsonServerError) v.emplace_back("idempotencyKey", hex(generator_(), 16));
          },
          values);
      break;
    }
    case Kind::jsonNotFound: {
      const double ready = https();
      play(
          ready, [&](Values& v) { v.emplace_back("githubRequest", hex(generator_(), 8)); },
          [&](Values& v) { v.emplace_back("issue", std::to_string(drawnInt("issue"))); }, values);
      break;
    }
    case Kind::htmlPage: {
      const auto& article = data.rows[static_cast<std::size_t>(uniformInt(0, static_cast<int>(data.rows.size()) - 1))];
      const double ready = https();
      const std::string& title = article.at("title");
      const auto sections = static_cast<int>(data.number("sections"));
      const auto sentences = static_cast<int>(data.number("sentences"));
      std::string page;
      for (int section = 1; section <= sections; ++section) {
        std::string said;
        for (int sentence = 0; sentence < sentences; ++sentence) {
          said += filled(data.text("sentence"),
                         {{"title", title}, {"reference", std::to_string(section * sentences + sentence)}});
        }
        page += filled(data.text("section"), {{"section", std::to_string(section)}, {"sentences", said}});
      }
      values.insert(values.end(), {{"path", article.at("path")}, {"title", title}, {"sections", page}});
      values.emplace_back("age", std::to_string(drawnInt("age")));
      play(ready, none, none, values);
      break;
    }
    case Kind::webSocket: {
      const double ready = https();
      Bytes nonce(16);
      for (auto& byte : nonce) byte = static_cast<std::uint8_t>(uniformInt(0, 255));
      const std::string key = base64(nonce);
      values.insert(values.end(), {{"key", key}, {"accept", webSocketAccept(key)}});
      const auto mask = [&] { return static_cast<std::uint32_t>(generator_()); };
      double t = ready + drawn("send");
      script.add(t, Side::client, messageOf(*data.request, values));
      Bytes accepted = messageOf(*data.response, values);
      append(accepted, webSocketFrame(0x1, bytesOf(data.text("greeting")), std::nullopt));
      t += drawn("upgrade");
      script.add(t, Side::server, std::move(accepted));
      using FrameSide = Data::Frame::Side;
      for (const Data::Frame& frame : data.frames) {
        Bytes payload;
        if (frame.closeCode) {
          payload = closePayload(*frame.closeCode, frame.text);
        } else if (frame.randomBytes > 0) {
          for (int i = 0; i < frame.randomBytes; ++i) payload.push_back(static_cast<std::uint8_t>(uniformInt(0, 255)));
        } else {
          payload = bytesOf(frame.text);
        }
        t += draw(frame.after);
        if (frame.side == FrameSide::server) {
          script.add(t, Side::server, webSocketFrame(frame.opcode, payload, std::nullopt));
          continue;
        }
        script.add(t, Side::client, webSocketFrame(frame.opcode, payload, mask()));
        // An echo comes back as it went up, a moment later.
        if (frame.side == FrameSide::echo) {
          t += draw(frame.back);
          script.add(t, Side::server, webSocketFrame(frame.opcode, payload, std::nullopt));
        }
      }
      script.add(t + data.number("linger"), Side::end);
      break;
    }
    case Kind::anthropicStream:
    case Kind::openAIStream: {
      const double ready = https();
      const double sent = ready + drawn("send");
      script.add(sent, Side::client, messageOf(*data.request, values));
      Bytes head = messageOf(*data.response, values);
      const std::vector<std::string> deltas =
          pieces(data.text("answer"), static_cast<int>(data.number("wordsPerDelta")));
      const std::int64_t outputTokens =
          static_cast<std::int64_t>(deltas.size()) * static_cast<std::int64_t>(data.number("tokensPerDelta")) +
          static_cast<std::int64_t>(data.number("tokensBeyondDeltas"));
      const auto promptTokens = static_cast<std::int64_t>(data.number("promptTokens"));
      values.insert(values.end(), {{"messageID", filled(data.text("messageID"), {{"id", hex(generator_(), 20)}})},
                                   {"created", std::to_string(static_cast<std::int64_t>(date.unixTime()))},
                                   {"outputTokens", std::to_string(outputTokens)},
                                   {"promptTokens", std::to_string(promptTokens)},
                                   {"totalTokens", std::to_string(promptTokens + outputTokens)}});
      std::vector<std::string> events;
      for (const Data::Event& event : data.events) {
        if (!event.perDelta) {
          events.push_back(filled(event.text, values));
          continue;
        }
        for (const std::string& delta : deltas) {
          Values withDelta = values;
          withDelta.emplace_back("delta", jsonEscaped(delta));
          events.push_back(filled(event.text, withDelta));
        }
      }
      // The head with the first event once the model starts, then an event every few hundredths.
      double t = sent + drawn("first");
      append(head, chunk(events.front()));
      script.add(t, Side::server, std::move(head));
      for (std::size_t i = 1; i < events.size(); ++i) {
        t += drawn("between");
        script.add(t, Side::server, chunk(events[i]));
      }
      t += drawn("last");
      script.add(t, Side::server, bytesOf("0\r\n\r\n"));
      script.add(t + drawn("linger"), Side::end);
      break;
    }
    case Kind::sealedBank:
    case Kind::deniedTracker:
    case Kind::failedConnection: {
      // Connections the filter records as they are, without an exchange of their own.
      const DemoProgram& who = program(data.programIndex);
      InspectorSession session;
      session.id = Uuid::random();
      session.app = who.app;
      session.pid = who.pid;
      session.remote = RemoteEndpoint{data.endpoint.address, data.endpoint.port, data.endpoint.name};
      session.serverName = data.endpoint.name;
      session.proto = SessionProtocol::tcp;
      session.connectionID = session.id;
      if (kind == Kind::deniedTracker) {
        session.disposition = SessionDisposition::denied();
        session.phase = SessionPhase::failed;
        session.timing.completed = drawn("completed");
        script.add(*session.timing.completed, Side::record, {}, session);
        break;
      }
      if (kind == Kind::failedConnection) {
        session.disposition = SessionDisposition::inspected();
        session.phase = SessionPhase::failed;
        session.failure = data.text("failure");
        session.timing.completed = drawn("completed");
        script.add(*session.timing.completed, Side::record, {}, session);
        break;
      }
      // The bank: sealed from the start; only the server's name and the sizes are known. It
      // loads a page's worth and then goes quiet until the browser closes it.
      session.disposition = SessionDisposition::sealed(PassThroughReason::excluded(ExclusionCategory::banking));
      session.phase = SessionPhase::open;
      session.timing.connected = drawn("connected");
      double t = *session.timing.connected + 0.001;
      script.add(t, Side::record, {}, session);
      const int loads = drawnInt("loads");
      for (int i = 0; i < loads; ++i) {
        t += drawn("between");
        session.bytesSent += drawnInt("sent");
        session.bytesReceived += drawnInt("received");
        script.add(t, Side::record, {}, session);
      }
      t += drawn("close");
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
      const Data::Endpoint& to = data.endpoints.at(rawEndpointName(recorded->detected));
      const DemoProgram& caller = program(data.programIndex);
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
        t += drawn("hello");
        script.add(t, Side::client, clientHello(generator_));
        t += drawn("serverAfter");
        script.add(t, Side::server, Bytes(static_cast<std::size_t>(drawnInt("serverSize")), 0x17));
        t += drawn("clientAfter");
        script.add(t, Side::client, Bytes(static_cast<std::size_t>(drawnInt("clientSize")), 0x17));
        t += drawn("lastAfter");
        script.add(t, Side::server, Bytes(static_cast<std::size_t>(drawnInt("lastSize")), 0x17));
      }
      script.add(t + drawn("end"), Side::end);
      break;
    }
  }
  return script;
}

}  // namespace corvane
