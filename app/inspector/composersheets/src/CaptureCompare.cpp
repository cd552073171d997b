#include "corvane/app/inspector/composersheets/CaptureCompare.hpp"

#include "corvane/app/inspector/composer/CaptureImport.hpp"
#include "corvane/app/inspector/data/InspectorFormat.hpp"
#include "corvane/shared/inspector/SessionText.hpp"

namespace corvane::CaptureCompare {

Column captured(const InspectorSession& capture) {
  Column out;
  out.title = "Captured #" + std::to_string(capture.sequence);
  if (capture.response) {
    out.status = std::to_string(capture.response->status) + " " + capture.response->reason;
  } else {
    out.status = InspectorFormat::statusText(capture);
  }
  if (capture.timing.completed) {
    out.figures = InspectorFormat::duration(capture.timing.completed);
  } else {
    switch (capture.phase) {
      case SessionPhase::connecting:
      case SessionPhase::open: out.figures = "open"; break;
      case SessionPhase::complete: break;
      case SessionPhase::failed: out.figures = "failed"; break;
    }
  }
  out.figures += "  " + inspectorByteText(capture.bytesReceived);
  return out;
}

Column composer(const ComposerResponse& response) {
  return {"Composer", std::to_string(response.status) + " " + response.reason,
          InspectorFormat::duration(response.timing.total) + "  " +
              inspectorByteText(static_cast<std::int64_t>(response.size))};
}

std::vector<LineDiff::Line> lines(const InspectorSession& capture, const ComposerResponse& response, Part part) {
  std::vector<std::string> old;
  std::vector<std::string> updated;
  if (part == Part::headers) {
    if (capture.response) old = CaptureImport::headerLines(capture.response->headers);
    updated = CaptureImport::headerLines(response.headers);
  } else {
    if (capture.response) old = CaptureImport::bodyLines(capture.response->body.data);
    updated = CaptureImport::bodyLines(response.body);
  }
  return LineDiff::lines(old, updated);
}

std::optional<std::string> emptyNote(const InspectorSession& capture, Part part) {
  if (part != Part::body || !capture.response) return std::nullopt;
  const CapturedBody& body = capture.response->body;
  if (body.data.empty() && body.size > 0) return std::string(notLoadedNote);
  return std::nullopt;
}

std::string_view sign(LineDiff::Kind kind) {
  switch (kind) {
    case LineDiff::Kind::added: return "+";
    case LineDiff::Kind::removed: return "-";
    case LineDiff::Kind::same: return " ";
  }
  return " ";
}

}  // namespace corvane::CaptureCompare
