#include "corvane/app/inspector/rules/InspectorPauseEditor.hpp"

#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <string_view>

#include "corvane/app/inspector/data/InspectorFormat.hpp"
#include "corvane/app/inspector/data/PauseRecordEdits.hpp"
#include "corvane/app/inspector/ruleeditor/RuleHeaderLines.hpp"
#include "corvane/app/traffic/DataBudget.hpp"
#include "corvane/shared/inspector/RuleJSON.hpp"
#include "corvane/shared/records/HTTPHeader.hpp"

namespace corvane {

namespace {

std::string_view trimmedBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

std::optional<std::string> utf8Text(const std::vector<std::uint8_t>& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text =
      decoder(QByteArrayView(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
  if (decoder.hasError()) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

bool holdsLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

constexpr std::string_view tokenHelp = "use letters, digits and ! # $ % & ' * + - . ^ _ ` | ~ only, with no spaces";

}  // namespace

InspectorPauseEditor::InspectorPauseEditor(InspectorPausedItem held, std::vector<InspectorRule> currentRules)
    : item(std::move(held)), rules(std::move(currentRules)) {}

void InspectorPauseEditor::load() {
  if (loaded) return;
  loaded = true;
  method = item.request.method;
  url = item.request.url;
  status = item.response ? std::to_string(item.response->status) : std::string();
  headers.clear();
  for (const HTTPHeader& header : heldHeaders()) headers.push_back({Uuid::random(), header.name, header.value});
  if (std::optional<std::string> text = utf8Text(heldBody())) {
    bodyText = std::move(*text);
    bodyIsText = true;
  } else {
    bodyIsText = false;
  }
  pauseResponse = false;
  const auto rule = std::ranges::find(rules, item.ruleID, &InspectorRule::id);
  if (rule != rules.end()) {
    if (const auto* options = rule->action.as<BreakpointOptions>()) pauseResponse = options->pauseResponse;
  }
}

std::vector<std::uint8_t> InspectorPauseEditor::heldBody() const {
  if (isResponse()) return item.response ? item.response->body : std::vector<std::uint8_t>{};
  return item.request.body;
}

std::vector<HTTPHeader> InspectorPauseEditor::heldHeaders() const {
  if (isResponse()) return item.response ? item.response->headers : std::vector<HTTPHeader>{};
  return item.request.headers;
}

bool InspectorPauseEditor::heldBodyEditable() const {
  if (isResponse()) return item.response && item.response->bodyEditable;
  return item.request.bodyEditable;
}

std::int64_t InspectorPauseEditor::heldBodySize() const {
  if (isResponse()) return item.response ? item.response->bodySize : 0;
  return item.request.bodySize;
}

std::int64_t InspectorPauseEditor::heldStatus() const { return item.response ? item.response->status : 200; }

std::string InspectorPauseEditor::title() const {
  return std::string(isResponse() ? "Response" : "Request") + " paused by breakpoint \"" + item.ruleTitle + "\"";
}

std::int64_t InspectorPauseEditor::remainingSeconds(Date now) const {
  const double left = std::ceil(item.deadline - now);
  return left < 1 ? 0 : static_cast<std::int64_t>(left);
}

std::string InspectorPauseEditor::countdownText(Date now) const {
  const std::int64_t left = remainingSeconds(now);
  if (left == 0) return "Timed out, continued unchanged.";
  return InspectorFormat::appName(item.app) + " waits. Times out in " + std::to_string(left) +
         " s and continues unchanged.";
}

StatusCheck InspectorPauseEditor::statusHint() const { return statusCheck(status, heldStatus()); }

InspectorPauseEditor::BodyState InspectorPauseEditor::bodyState() const {
  if (!heldBodyEditable()) return BodyState::tooLarge;
  return bodyIsText ? BodyState::text : BodyState::binary;
}

std::string InspectorPauseEditor::bodyNote() const {
  const std::string size = formatByteCount(static_cast<double>(heldBodySize()));
  switch (bodyState()) {
    case BodyState::text: return {};
    case BodyState::binary: return "Binary body, " + size + ". It goes on unchanged.";
    case BodyState::tooLarge: return "The body is " + size + ", too large to edit here. It goes on unchanged.";
  }
  return {};
}

std::optional<std::string> InspectorPauseEditor::headerMark(const HeaderRow& row) const {
  const std::string_view name = trimmedBlanks(row.name);
  if (name.empty()) return "added";
  bool named = false;
  for (const HTTPHeader& held : heldHeaders()) {
    if (!equalIgnoringCase(held.name, name)) continue;
    named = true;
    if (held.value == row.value) return std::nullopt;
  }
  if (!named) return "added";
  return "changed";
}

void InspectorPauseEditor::addHeader() { headers.push_back({Uuid::random(), {}, {}}); }

void InspectorPauseEditor::removeHeader(const Uuid& id) {
  std::erase_if(headers, [&](const HeaderRow& row) { return row.id == id; });
}

void InspectorPauseEditor::setDelaySeconds(int seconds) {
  delaySeconds = std::clamp(seconds, minimumDelay, maximumDelay);
}

std::vector<HTTPHeader> InspectorPauseEditor::editedHeaders() const {
  std::vector<HTTPHeader> out;
  for (const HeaderRow& row : headers) {
    const std::string_view name = trimmedBlanks(row.name);
    if (name.empty()) continue;
    out.push_back({std::string(name), row.value});
  }
  return out;
}

std::vector<std::uint8_t> InspectorPauseEditor::editedBody() const {
  if (heldBodyEditable() && bodyIsText) return bytesOf(bodyText);
  return heldBody();
}

EditableRequest InspectorPauseEditor::editedRequest() const {
  EditableRequest edited;
  edited.method = method;
  edited.url = url;
  edited.headers = editedHeaders();
  edited.body = editedBody();
  edited.bodySize = item.request.bodySize;
  edited.bodyEditable = heldBodyEditable() && bodyIsText;
  return edited;
}

std::optional<EditableResponse> InspectorPauseEditor::editedResponse() const {
  if (!item.response) return std::nullopt;
  EditableResponse edited;
  edited.status = statusCode(status).value_or(item.response->status);
  edited.headers = editedHeaders();
  edited.body = editedBody();
  edited.bodySize = item.response->bodySize;
  edited.bodyEditable = heldBodyEditable() && bodyIsText;
  return edited;
}

EditableResponse InspectorPauseEditor::mockResponse() const {
  EditableResponse mock;
  mock.body = mockFile ? mockFile->data : bytesOf(mockBody);
  std::optional<std::string> type;
  if (mockFile) type = contentTypeForFileName(mockFile->name);
  if (!type && RuleJSON::parse(std::span<const std::uint8_t>(mock.body))) type = "application/json";
  if (type) mock.headers.push_back({"Content-Type", *type});
  mock.status = statusCode(mockStatus).value_or(200);
  mock.bodySize = static_cast<std::int64_t>(mock.body.size());
  mock.bodyEditable = true;
  return mock;
}

std::vector<InspectorPauseEditor::Answer> InspectorPauseEditor::answers() const {
  if (isResponse()) return {Answer::send, Answer::drop, Answer::delay};
  return {Answer::send, Answer::mock, Answer::drop, Answer::delay};
}

InspectorPauseDecision InspectorPauseEditor::decision() const {
  using Action = InspectorPauseDecision::Action;
  InspectorPauseDecision made;
  const auto edits = [&] {
    if (isResponse()) {
      made.response = editedResponse();
    } else {
      made.request = editedRequest();
    }
  };
  switch (answer) {
    case Answer::send:
      made.action = Action::execute;
      edits();
      break;
    case Answer::mock:
      made.action = Action::mock;
      made.response = mockResponse();
      break;
    case Answer::drop: made.action = Action::drop; break;
    case Answer::delay:
      made.action = Action::delay;
      edits();
      made.delaySeconds = static_cast<double>(delaySeconds);
      break;
  }
  made.pauseResponse = !isResponse() && pauseResponse;
  return made;
}

InspectorPauseDecision InspectorPauseEditor::plain(InspectorPauseDecision::Action action) {
  InspectorPauseDecision made;
  made.action = action;
  return made;
}

std::optional<InspectorRule> InspectorPauseEditor::rewriteRule() const {
  if (!saveAsRewrite || !rewriteAllowed()) return std::nullopt;
  std::vector<RewriteOperation> operations;
  if (isResponse()) {
    const std::optional<EditableResponse> edited = editedResponse();
    if (item.response && edited) operations = rewriteOperationsFromEdits(*item.response, *edited);
  } else {
    operations = rewriteOperationsFromEdits(item.request, editedRequest());
  }
  if (operations.empty()) return std::nullopt;
  InspectorRule rule;
  rule.version = 1;
  rule.id = Uuid::random();
  rule.title = "Edits from " + item.ruleTitle;
  rule.enabled = true;
  const auto breakpoint = std::ranges::find(rules, item.ruleID, &InspectorRule::id);
  if (breakpoint != rules.end()) {
    rule.match = breakpoint->match;
  } else if (item.app.signingIdentifier) {
    rule.match.app = AppMatcher::signedBy(*item.app.signingIdentifier, item.app.teamIdentifier);
  } else {
    rule.match.app = AppMatcher::path(item.app.path);
  }
  rule.action = InspectorRuleAction::rewrite(std::move(operations));
  return rule;
}

std::optional<std::string> InspectorPauseEditor::problem() const {
  if (!rewriteAllowed()) return std::nullopt;
  if (!isResponse()) {
    const std::string_view typed = trimmedBlanks(method);
    if (typed.empty()) return "Type a method, for example GET.";
    if (!isHTTPToken(method)) return "The method \"" + method + "\" cannot be sent: " + std::string(tokenHelp) + ".";
    if (url.find_first_of(std::string_view(" \t\r\n\0", 5)) != std::string::npos) {
      return "The URL holds a space, a line break or a NUL character; write spaces as %20.";
    }
  }
  for (const HeaderRow& row : headers) {
    const std::string_view name = trimmedBlanks(row.name);
    if (name.empty()) continue;
    if (!isHTTPToken(name)) {
      return "The header name \"" + std::string(name) + "\" cannot be sent: " + std::string(tokenHelp) + ".";
    }
    if (holdsLineBreakOrNul(row.value)) {
      return "The value of " + std::string(name) + " holds a line break or a NUL character.";
    }
  }
  return std::nullopt;
}

std::optional<InspectorPauseEditor::MockFile> readMockFile(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return std::nullopt;
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  // One byte past the limit tells a file that is too long, whatever its size said when chosen.
  std::vector<std::uint8_t> data(static_cast<std::size_t>(InspectorPauseEditor::mockFileLimit) + 1);
  file.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (file.bad()) return std::nullopt;
  const auto got = static_cast<std::size_t>(file.gcount());
  if (got > static_cast<std::size_t>(InspectorPauseEditor::mockFileLimit)) return std::nullopt;
  data.resize(got);
  return InspectorPauseEditor::MockFile{path.filename().string(), std::move(data)};
}

std::string urlPathText(const std::string& url) {
  const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
  if (!parsed.isValid()) return url;
  return parsed.path(QUrl::FullyDecoded).toStdString();
}

}  // namespace corvane
