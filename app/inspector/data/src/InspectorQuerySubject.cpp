// Kept apart from the parser so the parser builds without the session records.
#include "corvane/app/inspector/data/InspectorFormat.hpp"
#include "corvane/app/inspector/data/InspectorQuery.hpp"
#include "corvane/app/inspector/data/SessionRecordQueries.hpp"

namespace corvane::InspectorQuery {

Subject subject(const InspectorSession& session, Needs needs) {
  Subject s;
  s.host = session.serverName        ? std::string_view(*session.serverName)
           : session.remote.hostname ? std::string_view(*session.remote.hostname)
                                     : std::string_view(session.remote.address);
  if (session.request) s.path = session.request->path;
  // The display name without a copy: the path's last component, else the identifier.
  const std::string_view path = session.app.path;
  const std::string_view last =
      path.substr(path.find_last_of('/') == std::string_view::npos ? 0 : path.find_last_of('/') + 1);
  s.appName = !last.empty()                   ? last
              : session.app.signingIdentifier ? std::string_view(*session.app.signingIdentifier)
                                              : std::string_view("unknown");
  s.appIdentifier = session.app.signingIdentifier ? std::string_view(*session.app.signingIdentifier)
                                                  : std::string_view(session.app.path);
  switch (session.disposition.kind) {
    case SessionDisposition::Case::inspected:
      s.method = session.request ? std::string_view(session.request->method) : std::string_view("TCP");
      if (session.response) s.status = session.response->status;
      break;
    case SessionDisposition::Case::denied: s.method = "-"; break;
    case SessionDisposition::Case::sealed: s.method = "TLS"; break;
  }
  if (needs.statusWord) s.statusWord = statusLabel(session);
  if (needs.type) s.type = InspectorFormat::kind(session);
  return s;
}

}  // namespace corvane::InspectorQuery
