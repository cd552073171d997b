#pragma once
// The secrets detector over a whole captured session: what it finds, and the copy without it.

#include <span>
#include <vector>

#include "corvane/app/inspector/data/SecretsDetector.hpp"
#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane::SecretsDetector {

// The body with every finding's value masked in its decoded text. A body whose text does not
// change stays as captured, compressed or not; one that changes is stored decoded, so the message's
// Content-Encoding headers are dropped from `headers`.
CapturedBody maskBody(const CapturedBody& body, std::vector<HTTPHeader>& headers,
                      std::span<const SecretFinding> findings);

// The findings of a session: request headers, query, request body, response headers, response
// body, in that order. The same value in two texts gives two findings.
std::vector<SecretFinding> scan(const InspectorSession& session);

// A copy of the session with every finding's value masked in header values, the request target
// and the bodies, flagged as holding secrets; the session itself when there are no findings.
// Header names, the method, the version, the status and the reason stay.
InspectorSession masked(const InspectorSession& session, std::span<const SecretFinding> findings);

}  // namespace corvane::SecretsDetector
