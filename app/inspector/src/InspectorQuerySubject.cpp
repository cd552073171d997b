// Kept apart from the parser so the parser builds without the session records.
#include "corvane/app/inspector/InspectorFormat.hpp"
#include "corvane/app/inspector/InspectorQuery.hpp"
#include "corvane/app/inspector/SessionRecordQueries.hpp"

namespace corvane::InspectorQuery {

Subject subject(const InspectorSession& session) {
  Subject s;
  s.host = session.serverName        ? *session.serverName
           : session.remote.hostname ? *session.remote.hostname
                                     : session.remote.address;
  if (session.request) s.path = session.request->path;
  s.appName = InspectorFormat::appName(session.app);
  s.appIdentifier = session.app.signingIdentifier ? *session.app.signingIdentifier : session.app.path;
  switch (session.disposition.kind) {
    case SessionDisposition::Case::inspected:
      s.method = session.request ? session.request->method : "TCP";
      if (session.response) s.status = session.response->status;
      break;
    case SessionDisposition::Case::denied: s.method = "-"; break;
    case SessionDisposition::Case::sealed: s.method = "TLS"; break;
  }
  s.statusWord = statusLabel(session);
  s.type = InspectorFormat::kind(session);
  return s;
}

}  // namespace corvane::InspectorQuery
