#pragma once
// What the capture comparison sheet shows, as pure functions of the captured exchange and the
// Composer's response: the two summary columns, the lines compared (response headers or bodies,
// the capture always on the old side) and the note for a captured body whose bytes were not
// loaded.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/inspector/composer/ComposerResponse.hpp"
#include "corvane/shared/dns/LineDiff.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane::CaptureCompare {

enum class Part { headers, body };

inline constexpr std::string_view title = "Compare with capture";
inline constexpr std::string_view waitingText = "Send the request first.";
inline constexpr std::string_view legend = "Red only in the capture, green only in the Composer response.";
inline constexpr std::string_view bothEmptyText = "Both are empty.";
inline constexpr std::string_view notLoadedNote =
    "The captured body was not loaded. Open the session in the Requests tab first.";

struct Column {
  std::string title;
  std::string status;
  std::string figures;
  bool operator==(const Column&) const = default;
};

// "Captured #7"; "200 OK", else the session's status text; the time or the phase's word, two
// spaces, the bytes received.
Column captured(const InspectorSession& capture);
// "Composer"; "200 OK"; the total time, two spaces, the size.
Column composer(const ComposerResponse& response);

// The diff of the part: the capture's lines as old, the Composer's as new.
std::vector<LineDiff::Line> lines(const InspectorSession& capture, const ComposerResponse& response, Part part);

// The note above the body's diff, when the captured body has a size but no bytes here.
std::optional<std::string> emptyNote(const InspectorSession& capture, Part part);

// A row's sign: "+" added, "-" removed, one space for a line in both.
std::string_view sign(LineDiff::Kind kind);

}  // namespace corvane::CaptureCompare
