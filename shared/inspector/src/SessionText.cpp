#include "corvane/shared/inspector/SessionText.hpp"

#include <cstdio>

#include "corvane/platform/helpers/DecimalPointFormat.hpp"

namespace corvane {
namespace {

std::string formatted(const char* format, double value) {
  char buffer[64];
  formatWithDecimalPoint(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

std::string_view exclusionCategoryTitle(ExclusionCategory category) {
  switch (category) {
    case ExclusionCategory::banking: return "Banks and payments";
    case ExclusionCategory::healthAndGovernment: return "Health and government";
    case ExclusionCategory::systemServices: return "The system's own services";
    case ExclusionCategory::pinned: return "Known certificate pinning";
    case ExclusionCategory::corvane: return "Corvane's own services";
    case ExclusionCategory::user: return "Added by you";
  }
  return {};
}

std::string inspectorByteText(std::int64_t bytes) {
  if (bytes > 1048575) return formatted("%.1f MB", static_cast<double>(bytes) / 1048576.0);
  if (bytes >= 1024) return formatted("%.1f KB", static_cast<double>(bytes) / 1024.0);
  return std::to_string(bytes) + " B";
}

std::string passThroughLabel(const PassThroughReason& reason) {
  switch (reason.kind) {
    case PassThroughReason::Case::excluded: return "excluded: " + std::string(exclusionCategoryTitle(reason.category));
    case PassThroughReason::Case::pinned: return "pinning detected";
    case PassThroughReason::Case::decryptionOff: return "decryption off";
    case PassThroughReason::Case::caNotReady: return "CA not ready";
    case PassThroughReason::Case::noServerName: return "no server name";
    case PassThroughReason::Case::unsupportedALPN: return "HTTP/2 only";
    case PassThroughReason::Case::rawTLS: return "TLS on a raw port";
  }
  return {};
}

std::string originText(const InspectorSession& session, const HTTPRequestRecord& request) {
  if (request.path.starts_with("http://") || request.path.starts_with("https://")) return request.path;
  const std::string scheme = session.scheme ? *session.scheme : (session.remote.port == 443 ? "https" : "http");
  const std::uint16_t defaultPort = scheme == "https" ? 443 : 80;
  const std::string port =
      session.remote.port == defaultPort ? std::string() : ":" + std::to_string(session.remote.port);
  std::string host = session.serverName        ? *session.serverName
                     : session.remote.hostname ? *session.remote.hostname
                                               : session.remote.address;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return scheme + "://" + host + port + request.path;
}

}  // namespace corvane
