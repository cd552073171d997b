#include "corvane/app/inspector/detail/SealedDetail.hpp"

#include "corvane/app/inspector/data/InspectorFormat.hpp"
#include "corvane/app/inspector/data/InspectorSetupLogic.hpp"
#include "corvane/shared/inspector/SessionText.hpp"

namespace corvane::SealedDetail {
namespace {

constexpr const char* sealedSymbol = "lock.fill";
// The symbol table has no connector plug; the network symbol says "only the connection is known".
constexpr const char* notHTTPSymbol = "network";

}  // namespace

std::vector<std::string> symbols() { return {sealedSymbol, notHTTPSymbol}; }

std::string explanation(const std::optional<PassThroughReason>& reason) {
  if (!reason) return "The connection did not speak HTTP/1, so only its size is known.";
  switch (reason->kind) {
    case PassThroughReason::Case::excluded:
      return "This server is on the never open list, so the connection passed through encrypted.";
    case PassThroughReason::Case::pinned:
      return "The app refused the Inspector certificate earlier, so this server now passes through encrypted and "
             "the app keeps working.";
    case PassThroughReason::Case::decryptionOff:
      return "Decrypt HTTPS is off. Turn it on in Set Up, after the Corvane certificate is trusted.";
    case PassThroughReason::Case::caNotReady:
      return "The Corvane certificate is not ready. Create it in Set Up, step 2.";
    case PassThroughReason::Case::noServerName:
      return "The app did not name the server, so no certificate could be made for it.";
    case PassThroughReason::Case::unsupportedALPN:
      return "The app speaks only HTTP/2. Inspector reads HTTP/1.1 for now, so it passed through encrypted.";
    case PassThroughReason::Case::rawTLS:
      return "The connection on this raw port switched to TLS (a database or broker with encryption on), so it "
             "passed through encrypted. Inspector does not open TLS on raw ports; turn TLS off on a development "
             "server to see its messages.";
  }
  return {};
}

std::string title(const std::optional<PassThroughReason>& reason) {
  if (!reason) return "Not HTTP";
  return "Sealed: " + passThroughLabel(*reason);
}

std::string appText(const AppIdentity& app) {
  if (app.signingIdentifier) {
    return InspectorSetupLogic::subtitle(AppMatcher::signedBy(*app.signingIdentifier, app.teamIdentifier));
  }
  return InspectorSetupLogic::subtitle(AppMatcher::path(app.path));
}

std::string serverText(const InspectorSession& session) {
  const std::string& host = session.serverName        ? *session.serverName
                            : session.remote.hostname ? *session.remote.hostname
                                                      : session.remote.address;
  return host + ":" + std::to_string(session.remote.port);
}

std::string durationText(const InspectorSession& session) {
  if (session.timing.completed) return InspectorFormat::duration(session.timing.completed);
  switch (session.phase) {
    case SessionPhase::connecting:
    case SessionPhase::open: return "open";
    case SessionPhase::failed: return "failed";
    case SessionPhase::complete: return {};
  }
  return {};
}

Content content(const InspectorSession& session, const std::optional<PassThroughReason>& reason) {
  Content out;
  out.symbol = reason ? sealedSymbol : notHTTPSymbol;
  out.title = title(reason);
  out.explanation = explanation(reason);
  out.facts = {
      {"App", appText(session.app)},
      {"Server", serverText(session)},
      {"Address", session.remote.address},
      {"Sent", inspectorByteText(session.bytesSent)},
      {"Received", inspectorByteText(session.bytesReceived)},
      {"Duration", durationText(session)},
  };
  out.failure = session.failure;
  return out;
}

}  // namespace corvane::SealedDetail
