#pragma once
// One thing the Inspector saw: an HTTP/1 exchange, the WebSocket or server-sent-event stream that
// follows one, a connection relayed sealed, or a raw TCP capture. The capturing side replaces the
// whole record at every change; the session log keeps the newest copy of each id.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/inspector/CapturedBody.hpp"
#include "corvane/shared/inspector/PassThroughReason.hpp"
#include "corvane/shared/inspector/RawCapture.hpp"
#include "corvane/shared/inspector/StreamFrame.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/HTTPHeader.hpp"
#include "corvane/shared/records/RemoteEndpoint.hpp"

namespace corvane {

struct HTTPRequestRecord {
  std::string method;
  std::string path;
  std::string httpVersion;
  std::vector<HTTPHeader> headers;
  CapturedBody body;
  bool operator==(const HTTPRequestRecord&) const = default;
};

struct HTTPResponseRecord {
  std::int64_t status = 0;
  std::string reason;
  std::vector<HTTPHeader> headers;
  CapturedBody body;
  bool operator==(const HTTPResponseRecord&) const = default;
};

// Seconds from the session's start to each event; absent until it happens.
struct SessionTiming {
  std::optional<double> connected;
  std::optional<double> tlsEstablished;
  std::optional<double> requestSent;
  std::optional<double> firstResponseByte;
  std::optional<double> completed;
  bool operator==(const SessionTiming&) const = default;
};

// Part of the format so writers and readers agree; the filter never fills it.
struct GRPCCallRecord {
  std::string service;
  std::string method;
  std::optional<std::int64_t> statusCode;
  std::optional<std::string> statusMessage;
  std::vector<HTTPHeader> metadata;
  std::vector<HTTPHeader> trailers;
  bool operator==(const GRPCCallRecord&) const = default;
};

enum class SessionProtocol : std::uint8_t { http1, http2, webSocket, serverSentEvents, grpc, tcp };
enum class SessionPhase : std::uint8_t { connecting, open, complete, failed };
// The filter sets only `mapped` and `breakpoint`; readers accept all four.
enum class SessionFlag : std::uint8_t { secret, mapped, breakpoint, replayed };

std::string_view text(SessionProtocol protocol);
std::optional<SessionProtocol> parseSessionProtocol(std::string_view text);
std::string_view text(SessionPhase phase);
std::optional<SessionPhase> parseSessionPhase(std::string_view text);
std::string_view text(SessionFlag flag);
std::optional<SessionFlag> parseSessionFlag(std::string_view text);

struct SessionDisposition {
  // `denied` is part of the format; the filter's capture never writes it.
  enum class Case : std::uint8_t { inspected, sealed, denied };

  Case kind = Case::inspected;
  // Why it was relayed sealed; meaningful for `sealed` only.
  PassThroughReason reason;

  static SessionDisposition inspected() { return {Case::inspected, {}}; }
  static SessionDisposition sealed(PassThroughReason reason) { return {Case::sealed, reason}; }
  static SessionDisposition denied() { return {Case::denied, {}}; }

  bool operator==(const SessionDisposition& other) const {
    return kind == other.kind && (kind != Case::sealed || reason == other.reason);
  }
};

struct InspectorSession {
  // Identifies the session; an updated copy keeps it.
  Uuid id;
  // Given by the session log when it first records the session.
  std::int64_t sequence = 0;
  // Every timing value and frame offset counts from here.
  Date started;
  AppIdentity app;
  std::int32_t pid = 0;
  RemoteEndpoint remote;
  // The server's name: the connection's own, else the request's Host header.
  std::optional<std::string> serverName;
  SessionProtocol proto = SessionProtocol::http1;
  SessionDisposition disposition;
  SessionPhase phase = SessionPhase::open;
  std::optional<HTTPRequestRecord> request;
  std::optional<HTTPResponseRecord> response;
  std::optional<GRPCCallRecord> grpc;
  SessionTiming timing;
  std::int64_t bytesSent = 0;
  std::int64_t bytesReceived = 0;
  // Stream frames seen, dropped ones included.
  std::int64_t frameCount = 0;
  std::set<SessionFlag> flags;
  // Shared by every exchange of one kept-alive client connection.
  std::optional<Uuid> connectionID;
  std::optional<std::string> failure;
  // "https", "http" or "tcp".
  std::optional<std::string> scheme;
  // Absent and empty are different values.
  std::optional<std::vector<StreamFrame>> frames;
  // Frames dropped from the front of `frames`; absent when none was.
  std::optional<std::int64_t> droppedFrames;
  std::optional<std::string> streamNote;
  std::optional<RawCapture> raw;

  // The bytes the session holds but its own stream frames, from stored lengths only.
  std::int64_t approximateSize() const;
  // approximateSize() and the stream frames.
  std::int64_t retainedSize() const;

  bool operator==(const InspectorSession&) const = default;
};

// What every stream frame costs in the size estimates besides its content.
inline constexpr std::int64_t streamFrameOverhead = 160;

// `existing` with each of `updates`, in order, put in place of the first session of the same id,
// or appended when none has it. Sessions are matched by id alone and replaced whole; when the
// updates hold an id twice, the last wins, at the place of the first.
std::vector<InspectorSession> mergeSessions(std::span<const InspectorSession> updates,
                                            std::vector<InspectorSession> existing);

}  // namespace corvane

template <>
struct corvane::json::Codec<corvane::HTTPHeader> {
  static Value write(const HTTPHeader& header, DateForm form);
  static HTTPHeader read(const Reader& reader, DateForm form);
};

template <>
struct corvane::json::Codec<corvane::CapturedBody> {
  static Value write(const CapturedBody& body, DateForm form);
  static CapturedBody read(const Reader& reader, DateForm form);
};

template <>
struct corvane::json::Codec<corvane::HTTPRequestRecord> {
  static Value write(const HTTPRequestRecord& request, DateForm form);
  static HTTPRequestRecord read(const Reader& reader, DateForm form);
};

template <>
struct corvane::json::Codec<corvane::HTTPResponseRecord> {
  static Value write(const HTTPResponseRecord& response, DateForm form);
  static HTTPResponseRecord read(const Reader& reader, DateForm form);
};

template <>
struct corvane::json::Codec<corvane::SessionTiming> {
  static Value write(const SessionTiming& timing, DateForm form);
  static SessionTiming read(const Reader& reader, DateForm form);
};

template <>
struct corvane::json::Codec<corvane::GRPCCallRecord> {
  static Value write(const GRPCCallRecord& call, DateForm form);
  static GRPCCallRecord read(const Reader& reader, DateForm form);
};

template <>
struct corvane::json::Codec<corvane::SessionDisposition> {
  static Value write(const SessionDisposition& disposition, DateForm form);
  static SessionDisposition read(const Reader& reader, DateForm form);
};

// Writing fails only on a duration or offset that is not finite; reading fails on any missing
// required key, anywhere in the record.
template <>
struct corvane::json::Codec<corvane::InspectorSession> {
  static Value write(const InspectorSession& session, DateForm form);
  static InspectorSession read(const Reader& reader, DateForm form);
};
