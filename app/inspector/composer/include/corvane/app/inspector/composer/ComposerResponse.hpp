#pragma once
// One response the Composer received, as checks, extractions, the flow records and the history
// read it, with the server-sent events of an event-stream answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/platform/Date.hpp"
#include "corvane/platform/Json.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/inspector/ComposerTiming.hpp"
#include "corvane/shared/records/HTTPHeader.hpp"

namespace corvane {

struct StreamEvent {
  // New for every event: its identity in lists.
  Uuid id = Uuid::random();
  // When the line that completed the event was read.
  Date received;
  // The last "event" field before the dispatch.
  std::optional<std::string> event;
  // The event's data lines joined with a line feed.
  std::string data;
  // The last "id" field seen in the stream up to this event; an empty id is present.
  std::optional<std::string> eventID;
  bool operator==(const StreamEvent&) const = default;
};

struct ComposerResponse {
  // 20 MiB: the most of a body kept; later bytes are only counted.
  static constexpr std::uint64_t bodyLimit = 20'971'520;

  int status = 0;
  // The status's phrase, "Found", "Not Found"; the class's words for a code without one.
  std::string reason;
  // Sorted by name compared in lower case, repeats kept in the order received.
  std::vector<HTTPHeader> headers;
  // As received, before any decoding, at most `bodyLimit` bytes.
  std::vector<std::uint8_t> body;
  // Every body byte received, also beyond the kept part.
  std::uint64_t size = 0;
  // The final response's URL: the last hop's when redirects were followed, else the one requested.
  std::string finalURL;
  ComposerTiming timing;
  // An event-stream answer's events in arrival order; empty otherwise.
  std::vector<StreamEvent> events;
  // The content type holds "text/event-stream", in any case.
  bool isStream = false;
  bool operator==(const ComposerResponse&) const = default;

  // The first header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

template <>
struct json::Codec<StreamEvent> {
  static Value write(const StreamEvent& event, DateForm form);
  static StreamEvent read(const Reader& reader, DateForm form);
};
template <>
struct json::Codec<ComposerResponse> {
  static Value write(const ComposerResponse& response, DateForm form);
  static ComposerResponse read(const Reader& reader, DateForm form);
};

}  // namespace corvane
