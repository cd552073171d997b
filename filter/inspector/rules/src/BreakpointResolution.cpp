#include "corvane/filter/inspector/rules/BreakpointResolution.hpp"

#include <uriparser/Uri.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "corvane/platform/Log.hpp"
#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/Unicode.hpp"

namespace corvane {
namespace {

std::string asciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string_view range(const UriTextRangeA& text) {
  if (!text.first || !text.afterLast || text.afterLast < text.first) return {};
  return {text.first, static_cast<std::size_t>(text.afterLast - text.first)};
}

// The held response with the edits of `edited`; header fields that cannot be written are left out.
RuleResponse edit(const RuleResponse& held, const EditableResponse& edited, RuleRefusals& refusals) {
  RuleResponse out = held;
  if (edited.status != held.status) out.reason = answerReasonPhrase(edited.status);
  out.status = edited.status;
  out.headers = edited.headers;
  refuseUnwritableHeaders(out.headers, refusals);
  if (edited.bodyEditable) out.body = edited.body;
  return out;
}

}  // namespace

double BreakpointResolution::delay(double seconds) {
  const double limited = std::min(seconds, maxDelaySeconds);
  return limited >= 0 ? limited : 0;
}

BreakpointResolution::RequestOutcome BreakpointResolution::request(const InspectorPauseDecision& decision,
                                                                   const RuleRequest& held, const RequestURL& url,
                                                                   const InspectorRulePlan::Pause& pause) {
  using Action = InspectorPauseDecision::Action;
  const bool pauseResponse = pause.options.pauseResponse || decision.pauseResponse;
  double wait = 0;
  switch (decision.action) {
    case Action::continueUnchanged: return {RequestOutcome::Send{held, url, 0, pauseResponse, {}}};
    case Action::drop: return {RequestOutcome::Drop{}};
    case Action::mock: {
      RuleRefusals refusals;
      RuleResponse answer{"HTTP/1.1", 200, answerReasonPhrase(200), {}, {}};
      if (decision.response) {
        answer.status = decision.response->status;
        answer.reason = answerReasonPhrase(answer.status);
        answer.headers = decision.response->headers;
        refuseUnwritableHeaders(answer.headers, refusals);
        // The body as sent, even a preview: the user chose to answer with it.
        answer.body = decision.response->body;
      }
      return {RequestOutcome::Answer{std::move(answer), std::move(refusals)}};
    }
    case Action::delay: wait = delay(decision.delaySeconds); break;
    case Action::execute: break;
  }
  if (!decision.request) return {RequestOutcome::Send{held, url, wait, pauseResponse, {}}};
  Applied applied = apply(*decision.request, held, url);
  return {RequestOutcome::Send{std::move(applied.request), std::move(applied.url), wait, pauseResponse,
                               std::move(applied.refusals)}};
}

BreakpointResolution::ResponseOutcome BreakpointResolution::response(const InspectorPauseDecision& decision,
                                                                     const RuleResponse& held) {
  using Action = InspectorPauseDecision::Action;
  double wait = 0;
  switch (decision.action) {
    case Action::continueUnchanged: return {ResponseOutcome::Deliver{held, 0, {}}};
    case Action::drop: return {ResponseOutcome::Drop{}};
    case Action::delay: wait = delay(decision.delaySeconds); break;
    case Action::execute:
    case Action::mock: break;
  }
  if (!decision.response) return {ResponseOutcome::Deliver{held, wait, {}}};
  RuleRefusals refusals;
  RuleResponse edited = edit(held, *decision.response, refusals);
  return {ResponseOutcome::Deliver{std::move(edited), wait, std::move(refusals)}};
}

BreakpointResolution::Applied BreakpointResolution::apply(const EditableRequest& edited, const RuleRequest& held,
                                                          const RequestURL& url) {
  Applied out{held, url, {}};
  RuleRequest& request = out.request;

  const std::string method = asciiUpper(trimmingSpacesAndTabs(edited.method));
  if (!method.empty()) {
    // A method with a space or line break in it would write a second request line.
    if (isHTTPToken(method)) {
      request.method = method;
    } else {
      out.refusals.push_back("edited method \"" + escapedForLog(method) + "\" refused: not an HTTP token");
    }
  }

  request.headers.clear();
  for (const HTTPHeader& header : edited.headers) {
    if (!trimmingSpacesAndTabs(header.name).empty()) request.headers.push_back(header);
  }
  refuseUnwritableHeaders(request.headers, out.refusals);

  if (edited.bodyEditable) request.body = edited.body;

  const std::optional<RequestURL> moved = parseURL(edited.url);
  if (!moved) return out;
  const bool sameServer =
      moved->scheme == url.scheme && lowercased(moved->host) == lowercased(url.host) && moved->port == url.port;
  if (!sameServer) {
    const std::optional<std::string> host = lastHeaderValue("Host", request.headers);
    if (host) {
      const std::string value = lowercased(*host);
      if (value == lowercased(url.authority()) || value == lowercased(url.host)) {
        setHeader("Host", moved->authority(), request.headers);
      }
    }
  }
  // The request line follows an edited path or query; an unchanged one keeps its own form.
  if (moved->target != url.target) request.target = moved->target;
  out.url = *moved;
  return out;
}

std::optional<RequestURL> BreakpointResolution::parseURL(std::string_view text) {
  const std::string source(trimmingWhitespace(text));
  UriUriA uri;
  const char* errorAt = nullptr;
  if (uriParseSingleUriExA(&uri, source.data(), source.data() + source.size(), &errorAt) != URI_SUCCESS) {
    return std::nullopt;
  }
  std::optional<RequestURL> out;
  const std::string scheme = asciiLowercased(range(uri.scheme));
  const std::string_view host = range(uri.hostText);
  if ((scheme == "http" || scheme == "https") && !host.empty()) {
    RequestURL url;
    url.scheme = scheme;
    url.host = std::string(host);
    url.port = scheme == "https" ? 443 : 80;
    const std::string_view port = range(uri.portText);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (!port.empty() && error == std::errc{} && end == port.data() + port.size() && value <= 65535) {
      url.port = static_cast<std::uint16_t>(value);
    }
    // The path runs from the end of the authority to the query or fragment, as written.
    const bool literal = uri.hostData.ip6 != nullptr || uri.hostData.ipFuture.first != nullptr;
    const char* pathStart = uri.portText.first ? uri.portText.afterLast : uri.hostText.afterLast + (literal ? 1 : 0);
    const char* pathEnd = source.data() + source.size();
    if (uri.query.first) {
      pathEnd = uri.query.first - 1;
    } else if (uri.fragment.first) {
      pathEnd = uri.fragment.first - 1;
    }
    url.target = pathEnd > pathStart ? std::string(pathStart, pathEnd) : std::string();
    if (url.target.empty()) url.target = "/";
    if (uri.query.first) url.target += "?" + std::string(range(uri.query));
    out = std::move(url);
  }
  uriFreeUriMembersA(&uri);
  return out;
}

}  // namespace corvane
