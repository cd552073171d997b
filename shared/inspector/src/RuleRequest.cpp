#include "corvane/shared/inspector/RuleRequest.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "corvane/platform/Log.hpp"
#include "corvane/platform/helpers/Unicode.hpp"
#include "corvane/platform/helpers/Utf8.hpp"
#include "corvane/shared/inspector/RuleJSON.hpp"

namespace corvane {
namespace {

bool identityCoded(std::span<const HTTPHeader> headers) {
  const auto codings = HTTPHeader::tokens("Content-Encoding", headers);
  return std::all_of(codings.begin(), codings.end(), [](const std::string& coding) { return coding == "identity"; });
}

bool replaceText(std::string_view find, std::string_view replace, std::span<const HTTPHeader> headers,
                 std::vector<std::uint8_t>& body) {
  if (find.empty() || !identityCoded(headers)) return false;
  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  if (!isWellFormedUtf8(text)) return false;
  std::string out;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = text.find(find, from);
    if (at == std::string_view::npos) break;
    out.append(text.substr(from, at - from));
    out.append(replace);
    from = at + find.size();
  }
  if (from == 0) return false;
  out.append(text.substr(from));
  body.assign(out.begin(), out.end());
  return true;
}

}  // namespace

std::uint16_t RequestURL::defaultPort() const { return scheme == "https" ? 443 : 80; }

std::string RequestURL::authority() const {
  std::string out = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (port != defaultPort()) out += ":" + std::to_string(port);
  return out;
}

std::string RequestURL::absoluteText() const { return scheme + "://" + authority() + target; }

RequestURL RequestURL::applying(const RemoteTarget& remote) const {
  RequestURL out;
  out.scheme = lowercased(remote.scheme);
  out.host = remote.host;
  out.port = remote.port.value_or(out.scheme == "https" ? 443 : 80);
  out.target = target.empty() ? "/" : target;
  return out;
}

void refuseUnwritableHeaders(std::vector<HTTPHeader>& headers, RuleRefusals& refusals) {
  std::erase_if(headers, [&](const HTTPHeader& h) {
    if (isWritableHeaderName(h.name)) return false;
    refusals.push_back("header name \"" + escapedForLog(h.name) + "\" refused: not an HTTP token");
    return true;
  });
}

RuleRefusals applyRewrites(std::span<const RewriteOperation::Op> operations, std::vector<HTTPHeader>& headers,
                           std::vector<std::uint8_t>& body) {
  using Op = RewriteOperation::Op;
  RuleRefusals refusals;
  for (const Op& op : operations) {
    if (const auto* set = op.as<Op::SetHeader>()) {
      const std::string_view name = trimmingWhitespace(set->name);
      if (name.empty()) continue;
      if (!isHTTPToken(name)) {
        refusals.push_back("rewrite of header \"" + escapedForLog(name) + "\" refused: name is not an HTTP token");
        continue;
      }
      setHeader(name, set->value, headers);
    } else if (const auto* remove = op.as<Op::RemoveHeader>()) {
      removeHeaders(trimmingWhitespace(remove->name), headers);
    } else if (const auto* json = op.as<Op::SetJSON>()) {
      applySetJSON(json->path, json->value, headers, body);
    } else if (const auto* text = op.as<Op::ReplaceText>()) {
      replaceText(text->find, text->replace, headers, body);
    }
  }
  return refusals;
}

RuleResponse RuleResponse::from(const LocalAnswer& answer, RuleRefusals& refusals) {
  RuleResponse out{"HTTP/1.1", answer.status, answerReasonPhrase(answer.status), {}, answer.body};
  out.headers.reserve(answer.headers.size());
  for (const RuleHeaderField& field : answer.headers) out.headers.push_back(HTTPHeader{field.name, field.value});
  refuseUnwritableHeaders(out.headers, refusals);
  return out;
}

}  // namespace corvane
