#include "corvane/shared/inspector/InspectorSession.hpp"

#include <algorithm>
#include <array>

#include "InspectorJson.hpp"

namespace corvane {
namespace {

constexpr std::array<std::string_view, 6> protocolNames{"http1", "http2", "webSocket", "serverSentEvents",
                                                        "grpc",  "tcp"};
constexpr std::array<std::string_view, 4> phaseNames{"connecting", "open", "complete", "failed"};
constexpr std::array<std::string_view, 4> flagNames{"secret", "mapped", "breakpoint", "replayed"};

template <class E, std::size_t N>
std::optional<E> parseCase(const std::array<std::string_view, N>& names, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

std::int64_t length(const std::string& text) { return static_cast<std::int64_t>(text.size()); }
std::int64_t length(const std::optional<std::string>& text) { return text ? length(*text) : 0; }

std::int64_t headerCost(const std::vector<HTTPHeader>& headers) {
  std::int64_t total = 0;
  for (const HTTPHeader& h : headers) total += 48 + length(h.name) + length(h.value);
  return total;
}

std::int64_t bodyCost(const CapturedBody& body) {
  return static_cast<std::int64_t>(body.data.size()) + length(body.contentType);
}

std::int64_t framesCost(const std::vector<StreamFrame>& frames) {
  std::int64_t total = 0;
  for (const StreamFrame& f : frames) total += streamFrameOverhead + f.contentSize();
  return total;
}

}  // namespace

std::string_view text(SessionProtocol protocol) { return protocolNames[static_cast<std::size_t>(protocol)]; }
std::optional<SessionProtocol> parseSessionProtocol(std::string_view text) {
  return parseCase<SessionProtocol>(protocolNames, text);
}
std::string_view text(SessionPhase phase) { return phaseNames[static_cast<std::size_t>(phase)]; }
std::optional<SessionPhase> parseSessionPhase(std::string_view text) {
  return parseCase<SessionPhase>(phaseNames, text);
}
std::string_view text(SessionFlag flag) { return flagNames[static_cast<std::size_t>(flag)]; }
std::optional<SessionFlag> parseSessionFlag(std::string_view text) { return parseCase<SessionFlag>(flagNames, text); }

std::int64_t InspectorSession::approximateSize() const {
  std::int64_t total = 1024;
  total += length(app.path) + length(app.signingIdentifier) + length(app.teamIdentifier) + length(app.cdhash);
  total += length(remote.address) + length(remote.hostname);
  total += length(serverName) + length(failure) + length(streamNote) + length(scheme);
  if (request) {
    total += length(request->method) + length(request->path) + length(request->httpVersion);
    total += headerCost(request->headers) + bodyCost(request->body);
  }
  if (response) total += length(response->reason) + headerCost(response->headers) + bodyCost(response->body);
  if (grpc) {
    total += length(grpc->service) + length(grpc->method) + length(grpc->statusMessage);
    total += headerCost(grpc->metadata) + headerCost(grpc->trailers);
  }
  if (raw) total += framesCost(raw->frames);
  return total;
}

std::int64_t InspectorSession::retainedSize() const { return approximateSize() + (frames ? framesCost(*frames) : 0); }

std::vector<InspectorSession> mergeSessions(std::span<const InspectorSession> updates,
                                            std::vector<InspectorSession> existing) {
  // One recorder step touches a handful of sessions: a linear search beats building an index.
  for (const InspectorSession& update : updates) {
    const auto found = std::find_if(existing.begin(), existing.end(),
                                    [&](const InspectorSession& session) { return session.id == update.id; });
    if (found != existing.end()) {
      *found = update;
    } else {
      existing.push_back(update);
    }
  }
  return existing;
}

}  // namespace corvane

namespace corvane::json {
namespace {

std::vector<HTTPHeader> readHeaders(const Reader& r, std::string_view key, DateForm form) {
  return readRecords<HTTPHeader>(r.array(key), r.describe(key), form);
}

}  // namespace

Value Codec<HTTPHeader>::write(const HTTPHeader& header, DateForm) {
  Value v = Value::object();
  v["name"] = header.name;
  v["value"] = header.value;
  return v;
}

HTTPHeader Codec<HTTPHeader>::read(const Reader& r, DateForm) {
  return HTTPHeader{r.string("name"), r.string("value")};
}

Value Codec<CapturedBody>::write(const CapturedBody& body, DateForm) {
  Value v = Value::object();
  v["size"] = body.size;
  if (body.contentType) v["contentType"] = *body.contentType;
  v["data"] = inspectorjson::bytes(body.data);
  return v;
}

CapturedBody Codec<CapturedBody>::read(const Reader& r, DateForm) {
  CapturedBody body;
  body.size = r.integer<std::int64_t>("size");
  body.contentType = r.optionalString("contentType");
  body.data = inspectorjson::bytes(r, "data");
  return body;
}

Value Codec<HTTPRequestRecord>::write(const HTTPRequestRecord& request, DateForm form) {
  Value v = Value::object();
  v["method"] = request.method;
  v["path"] = request.path;
  v["httpVersion"] = request.httpVersion;
  v["headers"] = writeRecords(request.headers, form);
  v["body"] = to(request.body, form);
  return v;
}

HTTPRequestRecord Codec<HTTPRequestRecord>::read(const Reader& r, DateForm form) {
  HTTPRequestRecord request;
  request.method = r.string("method");
  request.path = r.string("path");
  request.httpVersion = r.string("httpVersion");
  request.headers = readHeaders(r, "headers", form);
  request.body = Codec<CapturedBody>::read(r.object("body"), form);
  return request;
}

Value Codec<HTTPResponseRecord>::write(const HTTPResponseRecord& response, DateForm form) {
  Value v = Value::object();
  v["status"] = response.status;
  v["reason"] = response.reason;
  v["headers"] = writeRecords(response.headers, form);
  v["body"] = to(response.body, form);
  return v;
}

HTTPResponseRecord Codec<HTTPResponseRecord>::read(const Reader& r, DateForm form) {
  HTTPResponseRecord response;
  response.status = r.integer<std::int64_t>("status");
  response.reason = r.string("reason");
  response.headers = readHeaders(r, "headers", form);
  response.body = Codec<CapturedBody>::read(r.object("body"), form);
  return response;
}

Value Codec<SessionTiming>::write(const SessionTiming& timing, DateForm) {
  Value v = Value::object();
  if (timing.connected) v["connected"] = inspectorjson::duration(*timing.connected);
  if (timing.tlsEstablished) v["tlsEstablished"] = inspectorjson::duration(*timing.tlsEstablished);
  if (timing.requestSent) v["requestSent"] = inspectorjson::duration(*timing.requestSent);
  if (timing.firstResponseByte) v["firstResponseByte"] = inspectorjson::duration(*timing.firstResponseByte);
  if (timing.completed) v["completed"] = inspectorjson::duration(*timing.completed);
  return v;
}

SessionTiming Codec<SessionTiming>::read(const Reader& r, DateForm) {
  SessionTiming timing;
  timing.connected = inspectorjson::optionalDuration(r, "connected");
  timing.tlsEstablished = inspectorjson::optionalDuration(r, "tlsEstablished");
  timing.requestSent = inspectorjson::optionalDuration(r, "requestSent");
  timing.firstResponseByte = inspectorjson::optionalDuration(r, "firstResponseByte");
  timing.completed = inspectorjson::optionalDuration(r, "completed");
  return timing;
}

Value Codec<GRPCCallRecord>::write(const GRPCCallRecord& call, DateForm form) {
  Value v = Value::object();
  v["service"] = call.service;
  v["method"] = call.method;
  if (call.statusCode) v["statusCode"] = *call.statusCode;
  if (call.statusMessage) v["statusMessage"] = *call.statusMessage;
  v["metadata"] = writeRecords(call.metadata, form);
  v["trailers"] = writeRecords(call.trailers, form);
  return v;
}

GRPCCallRecord Codec<GRPCCallRecord>::read(const Reader& r, DateForm form) {
  GRPCCallRecord call;
  call.service = r.string("service");
  call.method = r.string("method");
  call.statusCode = r.optionalInteger<std::int64_t>("statusCode");
  call.statusMessage = r.optionalString("statusMessage");
  call.metadata = readHeaders(r, "metadata", form);
  call.trailers = readHeaders(r, "trailers", form);
  return call;
}

Value Codec<SessionDisposition>::write(const SessionDisposition& disposition, DateForm form) {
  Value v = Value::object();
  switch (disposition.kind) {
    case SessionDisposition::Case::inspected: v["inspected"] = Value::object(); break;
    case SessionDisposition::Case::sealed: v["sealed"] = Value{{"_0", to(disposition.reason, form)}}; break;
    case SessionDisposition::Case::denied: v["denied"] = Value::object(); break;
  }
  return v;
}

SessionDisposition Codec<SessionDisposition>::read(const Reader& r, DateForm form) {
  const auto [name, payload] = r.oneOf({"inspected", "sealed", "denied"});
  if (name == "inspected") return SessionDisposition::inspected();
  if (name == "denied") return SessionDisposition::denied();
  return SessionDisposition::sealed(Codec<PassThroughReason>::read(payload.object("_0"), form));
}

Value Codec<InspectorSession>::write(const InspectorSession& s, DateForm form) {
  Value v = Value::object();
  v["id"] = s.id.text();
  v["sequence"] = s.sequence;
  v["started"] = date(s.started, form);
  v["app"] = to(s.app, form);
  v["pid"] = s.pid;
  v["remote"] = to(s.remote, form);
  if (s.serverName) v["serverName"] = *s.serverName;
  v["proto"] = text(s.proto);
  v["disposition"] = to(s.disposition, form);
  v["phase"] = text(s.phase);
  if (s.request) v["request"] = to(*s.request, form);
  if (s.response) v["response"] = to(*s.response, form);
  if (s.grpc) v["grpc"] = to(*s.grpc, form);
  v["timing"] = to(s.timing, form);
  v["bytesSent"] = s.bytesSent;
  v["bytesReceived"] = s.bytesReceived;
  v["frameCount"] = s.frameCount;
  Value flags = Value::array();
  for (SessionFlag flag : s.flags) flags.push_back(text(flag));
  v["flags"] = std::move(flags);
  if (s.connectionID) v["connectionID"] = s.connectionID->text();
  if (s.failure) v["failure"] = *s.failure;
  if (s.scheme) v["scheme"] = *s.scheme;
  if (s.frames) v["frames"] = writeRecords(*s.frames, form);
  if (s.droppedFrames) v["droppedFrames"] = *s.droppedFrames;
  if (s.streamNote) v["streamNote"] = *s.streamNote;
  if (s.raw) v["raw"] = to(*s.raw, form);
  return v;
}

InspectorSession Codec<InspectorSession>::read(const Reader& r, DateForm form) {
  InspectorSession s;
  s.id = r.uuid("id");
  s.sequence = r.integer<std::int64_t>("sequence");
  s.started = r.date("started", form);
  s.app = Codec<AppIdentity>::read(r.object("app"), form);
  s.pid = r.integer<std::int32_t>("pid");
  s.remote = Codec<RemoteEndpoint>::read(r.object("remote"), form);
  s.serverName = r.optionalString("serverName");
  s.proto = r.enumeration<SessionProtocol>("proto", parseSessionProtocol);
  s.disposition = Codec<SessionDisposition>::read(r.object("disposition"), form);
  s.phase = r.enumeration<SessionPhase>("phase", parseSessionPhase);
  if (auto request = r.optionalObject("request")) s.request = Codec<HTTPRequestRecord>::read(*request, form);
  if (auto response = r.optionalObject("response")) s.response = Codec<HTTPResponseRecord>::read(*response, form);
  if (auto grpc = r.optionalObject("grpc")) s.grpc = Codec<GRPCCallRecord>::read(*grpc, form);
  s.timing = Codec<SessionTiming>::read(r.object("timing"), form);
  s.bytesSent = r.integer<std::int64_t>("bytesSent");
  s.bytesReceived = r.integer<std::int64_t>("bytesReceived");
  s.frameCount = r.integer<std::int64_t>("frameCount");
  const std::string flagsName = r.describe("flags");
  for (const Value& item : r.array("flags")) {
    if (!item.is_string()) Reader::wrongType(flagsName, "an array of strings", item);
    const std::optional<SessionFlag> flag = parseSessionFlag(item.get_ref<const std::string&>());
    if (!flag)
      fail("The value \"" + item.get<std::string>() + "\" in \"" + flagsName + "\" is not one of the known choices.");
    s.flags.insert(*flag);
  }
  s.connectionID = r.optionalUuid("connectionID");
  s.failure = r.optionalString("failure");
  s.scheme = r.optionalString("scheme");
  if (const Value* frames = r.optionalArray("frames"))
    s.frames = readRecords<StreamFrame>(*frames, r.describe("frames"), form);
  s.droppedFrames = r.optionalInteger<std::int64_t>("droppedFrames");
  s.streamNote = r.optionalString("streamNote");
  if (auto raw = r.optionalObject("raw")) s.raw = Codec<RawCapture>::read(*raw, form);
  return s;
}

}  // namespace corvane::json
