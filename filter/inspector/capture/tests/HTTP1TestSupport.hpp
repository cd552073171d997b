#pragma once
// Readable descriptions of HTTP/1 parser events, so a table of streams states what it expects in
// one line per event.

#include <string>
#include <string_view>
#include <vector>

#include "corvane/filter/inspector/capture/HTTP1Parser.hpp"

namespace corvane::testing {

inline std::vector<std::uint8_t> wireBytes(std::string_view text) { return {text.begin(), text.end()}; }

inline std::string describe(const HTTP1Head& head) {
  std::string out;
  if (const auto* request = head.start.request()) {
    out = request->method + " " + request->target + " " + request->version;
  } else {
    const auto* response = head.start.response();
    out = response->version + " " + std::to_string(response->status) + " " + response->reason;
  }
  for (const HTTPHeader& h : head.headers) out += " [" + h.name + "=" + h.value + "]";
  return out;
}

inline std::string describe(const HTTP1Event& event) {
  switch (event.kind) {
    case HTTP1Event::Case::head: return "head " + describe(event.head());
    case HTTP1Event::Case::interim: return "interim " + describe(event.head());
    case HTTP1Event::Case::bodyData: return "data " + std::string(event.data().begin(), event.data().end());
    case HTTP1Event::Case::failed: return "failed " + std::string(text(event.error()));
    case HTTP1Event::Case::upgraded: return "upgraded";
    case HTTP1Event::Case::message: {
      const HTTP1Message& m = event.message();
      std::string out =
          "message body=" + std::to_string(m.body.size) + ":" + std::string(m.body.data.begin(), m.body.data.end());
      if (m.body.contentType) out += " type=" + *m.body.contentType;
      for (const HTTPHeader& t : m.trailers) out += " trailer[" + t.name + "=" + t.value + "]";
      out += " wire=" + std::to_string(m.wireBytes) + (m.isComplete ? "" : " cut");
      return out;
    }
  }
  return "?";
}

// Descriptions with neighbouring body slices joined: how a streamed body is sliced depends on
// where the input was cut, its bytes do not.
inline std::vector<std::string> describeJoined(const std::vector<HTTP1Event>& events) {
  std::vector<std::string> out;
  bool lastWasData = false;
  for (const HTTP1Event& event : events) {
    const bool isData = event.kind == HTTP1Event::Case::bodyData;
    if (isData && lastWasData) {
      out.back() += std::string(event.data().begin(), event.data().end());
    } else {
      out.push_back(describe(event));
    }
    lastWasData = isData;
  }
  return out;
}

}  // namespace corvane::testing
