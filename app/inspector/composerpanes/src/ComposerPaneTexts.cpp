#include "corvane/app/inspector/composerpanes/ComposerPaneTexts.hpp"

#include <QString>
#include <QUrl>
#include <algorithm>
#include <array>

#include "corvane/app/inspector/composer/FlowRunner.hpp"
#include "corvane/app/inspector/data/InspectorFormat.hpp"
#include "corvane/platform/helpers/Utf8.hpp"
#include "corvane/shared/inspector/SessionText.hpp"

namespace corvane::ComposerPaneTexts {
namespace {

constexpr std::string_view bullets = "\u2022\u2022\u2022\u2022\u2022\u2022";

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string badgeText(const ComposerRequest& request) { return FlowRunner::methodLabel(request); }

std::string shortURL(std::string_view text) {
  const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::string(text);
  std::string out = url.host(QUrl::FullyEncoded).toStdString();
  if (url.port() >= 0) out += ":" + std::to_string(url.port());
  const QString path = url.path(QUrl::FullyEncoded);
  out += path.isEmpty() ? std::string("/") : path.toStdString();
  return out;
}

std::string historySummary(const ComposerHistoryEntry& entry) {
  std::vector<std::string> parts{InspectorFormat::clockTime(entry.date)};
  if (entry.status) parts.push_back(std::to_string(*entry.status));
  if (entry.duration) parts.push_back(InspectorFormat::duration(entry.duration));
  if (entry.error) parts.push_back(*entry.error);
  return joined(parts, "  ");
}

bool historyFailed(const ComposerHistoryEntry& entry) {
  return entry.error.has_value() || (entry.status && *entry.status > 399);
}

std::string trimmedName(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string variablesHelpText() {
  return "Write {{name}} in the URL, headers or body. Dynamic: {{$uuid}}, {{$timestamp}}, {{$isoTimestamp}}, "
         "{{$randomInt}}.";
}

std::vector<VariableRow> variableRows(const ComposerRequest& draft, const VariableResolver& resolver,
                                      const std::optional<std::string>& environmentName,
                                      const std::optional<std::string>& collectionName) {
  std::vector<VariableRow> rows;
  for (const std::string& name : VariableSyntax::names(draft)) {
    VariableRow row;
    row.name = name;
    const std::optional<std::string> raw = resolver.value(name);
    const VariableSource source = resolver.source(name);
    const bool generated = name.starts_with("$");
    if (generated) {
      if (!raw) {
        row.value = "unknown";
      } else if (name == "$uuid") {
        row.value = raw->substr(0, 12) + "...";
      } else {
        row.value = *raw;
      }
    } else {
      row.value = raw ? resolver.resolve(*raw).text : std::string("not defined");
    }
    switch (source) {
      case VariableSource::saved: row.source = "saved from a response"; break;
      case VariableSource::environment: row.source = "environment " + environmentName.value_or(""); break;
      case VariableSource::collection: row.source = "collection " + collectionName.value_or(""); break;
      case VariableSource::generated: row.source = "generated on send"; break;
      case VariableSource::undefined:
        row.undefined = true;
        row.source = "not defined in " + (environmentName ? "environment " + *environmentName : "any environment");
        break;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::optional<VariableRow> credentialRow(ComposerAuthKind kind, std::string_view secret, ComposerSecretPlace place) {
  VariableRow row;
  switch (kind) {
    case ComposerAuthKind::none: return std::nullopt;
    case ComposerAuthKind::bearer: row.name = "token"; break;
    case ComposerAuthKind::basic: row.name = "password"; break;
    case ComposerAuthKind::apiKey: row.name = "API key"; break;
  }
  if (secret.empty()) {
    row.value = "empty";
  } else if (secret.find("{{") != std::string_view::npos) {
    row.value = std::string(secret);
  } else {
    row.value = std::string(bullets);
  }
  // The desktop's keyring, or without a Secret Service the store's own files of mode 0600.
  switch (place) {
    case ComposerSecretPlace::keyring: row.source = "Keyring"; break;
    case ComposerSecretPlace::files: row.source = "A private file of yours"; break;
    case ComposerSecretPlace::memory: row.source = "Memory only"; break;
  }
  row.source += ", never written to the collection file";
  return row;
}

Tone statusTone(int status) {
  if (status >= 400) return Tone::Red;
  if (status >= 200) return Tone::Success;
  return Tone::Secondary;
}

std::string statusChipText(const ComposerResponse& response) {
  return std::to_string(response.status) + " " + response.reason;
}

std::string responseFigures(const ComposerResponse& response) {
  return InspectorFormat::duration(response.timing.total) + "  " +
         inspectorByteText(static_cast<std::int64_t>(response.size));
}

std::string historyLabel(Date date) { return "History, sent " + InspectorFormat::clockTime(date); }

std::vector<ResponseTabTitle> responseTabs(const ComposerResponse& response) {
  std::vector<ResponseTabTitle> tabs{{ResponseTab::body, "Body"},
                                     {ResponseTab::headers, "Headers " + std::to_string(response.headers.size())}};
  if (response.isStream) tabs.push_back({ResponseTab::events, "Events " + std::to_string(response.events.size())});
  tabs.push_back({ResponseTab::timing, "Timing"});
  tabs.push_back({ResponseTab::request, "Request sent"});
  return tabs;
}

std::string requestText(const PreparedRequest& request) {
  std::string out = request.method + " " + request.url;
  for (const HTTPHeader& header : request.headers) out += "\n" + header.name + ": " + header.value;
  if (request.body && !request.body->empty()) {
    const std::vector<std::uint8_t>& body = *request.body;
    const std::size_t kept = std::min(body.size(), requestBodyLimit);
    const std::string_view start(reinterpret_cast<const char*>(body.data()), kept);
    out += "\n\n";
    if (isWellFormedUtf8(start)) {
      out += start;
    } else {
      out += "(binary, " + std::to_string(body.size()) + " bytes)";
    }
  }
  return out;
}

std::vector<std::string> timingNotes(const ComposerTiming& timing) {
  std::vector<std::string> notes;
  if (timing.protocolName && !timing.protocolName->empty()) notes.push_back("Protocol " + *timing.protocolName);
  if (timing.reusedConnection) notes.emplace_back("Reused connection, no DNS, connect or TLS");
  return notes;
}

std::optional<ChecksSummary> checksSummary(const std::vector<CheckOutcome>& checks) {
  if (checks.empty()) return std::nullopt;
  const auto passed =
      static_cast<std::size_t>(std::count_if(checks.begin(), checks.end(), [](const auto& c) { return c.passed; }));
  return ChecksSummary{std::to_string(passed) + " of " + std::to_string(checks.size()) + " checks passed",
                       passed == checks.size()};
}

std::string sendingText(std::size_t liveEvents) {
  if (liveEvents == 0) return "Waiting for the response";
  return "Streaming, " + std::to_string(liveEvents) + " events";
}

std::string failureText(const ComposerRunOutcome& outcome) { return outcome.error.value_or("No response"); }

bool isCancelled(const ComposerRunOutcome& outcome) { return outcome.error && *outcome.error == "Cancelled"; }

std::string rawBodyText(const ComposerResponse& response) {
  const std::size_t kept = std::min(response.body.size(), rawBodyLimit);
  const std::string_view start(reinterpret_cast<const char*>(response.body.data()), kept);
  if (isWellFormedUtf8(start)) return std::string(start);
  return "binary " + std::to_string(response.size) + " bytes";
}

std::optional<std::string> truncationNote(const ComposerResponse& response) {
  const auto kept = static_cast<std::int64_t>(response.body.size());
  const auto size = static_cast<std::int64_t>(response.size);
  if (kept >= size) return std::nullopt;
  return "first " + inspectorByteText(kept) + " of " + inspectorByteText(size);
}

std::optional<std::string> checkActualText(const CheckOutcome& check) {
  if (check.passed || !check.actual) return std::nullopt;
  return "got " + *check.actual;
}

std::string webSocketChipText(ComposerWebSocket::State state, std::string_view reason) {
  switch (state) {
    case ComposerWebSocket::State::idle: return "Not connected";
    case ComposerWebSocket::State::connecting: return "Connecting";
    case ComposerWebSocket::State::open: return "Open";
    case ComposerWebSocket::State::closed: return std::string(reason);
  }
  return {};
}

Tone webSocketChipTone(ComposerWebSocket::State state) {
  return state == ComposerWebSocket::State::open ? Tone::Success : Tone::Secondary;
}

std::string messageDisplayText(std::string_view text) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (auto pretty = InspectorFormat::prettyBody(bytes)) return *pretty;
  return std::string(text);
}

bool webSocketSendEnabled(ComposerWebSocket::State state, std::string_view message) {
  return state == ComposerWebSocket::State::open && !message.empty();
}

}  // namespace corvane::ComposerPaneTexts
