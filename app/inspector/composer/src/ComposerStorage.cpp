#include "corvane/app/inspector/composer/ComposerStorage.hpp"

#include <algorithm>
#include <array>

#include "corvane/app/inspector/data/SecretsDetector.hpp"
#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/platform/helpers/Utf8.hpp"

#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/linux/Paths.hpp"

namespace corvane {

ComposerStorage::ComposerStorage(std::filesystem::path folder, ClockPtr clock)
    : folder_(std::move(folder)), clock_(std::move(clock)), logger_("quillot.corvane", "composer") {}

Date ComposerStorage::now() const { return clock_ ? clock_->now() : Date{}; }

std::optional<std::filesystem::path> ComposerStorage::defaultFolder() {
  const auto home = paths::dataHome();
  if (!home) return std::nullopt;
  return *home / "corvane" / "composer";
}

std::string_view ComposerStorage::fileName(File file) {
  switch (file) {
    case File::collections: return "collections.json";
    case File::environments: return "environments.json";
    case File::flows: return "flows.json";
    case File::history: return "history.json";
    case File::state: return "state.json";
  }
  return "state.json";
}

namespace {

// The data of a version 1 envelope (or older); fails on anything else.
json::Result<json::Value> envelopeData(const std::string& bytes) {
  return json::decode([&]() -> json::Value {
    auto parsed = json::parse(bytes);
    if (!parsed) json::fail(parsed.error().message);
    const json::Reader envelope(*parsed);
    // A file from a newer Corvane is not read as if it were ours.
    if (envelope.integer<std::int64_t>("version") > 1) json::fail("The file was written by a newer Corvane.");
    if (!envelope.has("data")) json::fail("The file holds no data.");
    // Moved out, not copied: a large collections file would otherwise be held twice.
    return std::move(parsed->at("data"));
  });
}

std::string envelopeText(const json::Value& data) {
  return json::writePretty(json::Value{{"data", data}, {"version", 1}}, false);
}

}  // namespace

std::optional<json::Value> ComposerStorage::load(File file) const {
  const std::optional<std::string> text = loadText(file);
  if (!text) return std::nullopt;
  return dataOf(file, *text);
}

std::optional<std::string> ComposerStorage::loadText(File file) const {
  auto bytes = readFile(path(file));
  if (!bytes) {
    // One that exists but cannot be read goes aside too, so no save takes its place.
    if (bytes.error().kind != FileError::Kind::missing) setAside(file, bytes.error().message);
    return std::nullopt;
  }
  return std::move(*bytes);
}

std::optional<json::Value> ComposerStorage::dataOf(File file, const std::string& text) const {
  auto data = envelopeData(text);
  if (data) return std::move(*data);
  setAside(file, data.error().message);
  return std::nullopt;
}

std::optional<json::ReaderSource::Node> ComposerStorage::sourceData(const FastJsonDocument& document) {
  auto data = json::decode([&]() -> std::optional<json::ReaderSource::Node> {
    const json::Reader envelope(document, document.root());
    if (envelope.integer<std::int64_t>("version") > 1 || !envelope.has("data")) return std::nullopt;
    return document.member(document.root(), "data");
  });
  return data ? *data : std::nullopt;
}

void ComposerStorage::setAside(File file, const std::string& reason) const {
  logger_.error("The Composer file " + path(file).string() + " could not be read: " + reason);
  moveAsideUnreadable(path(file), pending_[static_cast<std::size_t>(file)], now(), logger_);
}

std::expected<void, std::string> ComposerStorage::save(File file, const json::Value& data) const {
  if (auto made = createDirectories(folder_); !made) return std::unexpected(made.error().message);
  if (auto aside = clearAsidePending(path(file), pending_[static_cast<std::size_t>(file)], now(), logger_); !aside) {
    return std::unexpected(aside.error().message);
  }
  if (auto written = writeFileAtomically(path(file), envelopeText(data)); !written) {
    return std::unexpected(written.error().message);
  }
  return {};
}

std::expected<void, std::string> ComposerStorage::writeHistoryOutcome(const ComposerRunOutcome& outcome,
                                                                      const Uuid& id) const {
  if (auto made = createDirectories(historyFolder()); !made) return std::unexpected(made.error().message);
  const std::string text = envelopeText(json::Codec<ComposerRunOutcome>::write(outcome, json::DateForm::iso8601));
  if (auto written = writeFileAtomically(historyFolder() / (id.text() + ".json"), text); !written) {
    return std::unexpected(written.error().message);
  }
  return {};
}

std::optional<ComposerRunOutcome> ComposerStorage::readHistoryOutcome(const Uuid& id) const {
  const auto bytes = readFile(historyFolder() / (id.text() + ".json"));
  if (!bytes) return std::nullopt;
  const auto data = envelopeData(*bytes);
  if (!data) return std::nullopt;
  auto outcome = json::from<ComposerRunOutcome>(*data, json::DateForm::iso8601);
  if (!outcome) return std::nullopt;
  return std::move(*outcome);
}

void ComposerStorage::pruneHistory(const std::set<Uuid>& keeping) const {
  std::error_code error;
  std::filesystem::directory_iterator entries(historyFolder(), error);
  if (error) return;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".json")) continue;
    const auto id = Uuid::parse(std::string_view(name).substr(0, name.size() - 5));
    if (id && keeping.contains(*id)) continue;
    if (auto removed = removeFile(entry.path()); !removed) {
      logger_.error("The history file " + entry.path().string() + " could not be removed: " + removed.error().message);
    }
  }
}

namespace {

// A credential header keeps its scheme word ("Bearer", "Basic"), never the credential.
std::string maskedAuthorization(std::string_view value) {
  const std::size_t space = value.find(' ');
  const std::string_view word = value.substr(0, space);
  const std::string_view rest = space == std::string_view::npos ? std::string_view{} : value.substr(space + 1);
  const bool letters = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
  if (letters && rest.find_first_not_of(' ') != std::string_view::npos) {
    return std::string(word) + " " + std::string(secretMask);
  }
  return std::string(secretMask);
}

// One pass into a new text: replacing in place would move the rest of a large body each time.
void replaceAll(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return;
  std::size_t at = text.find(what);
  if (at == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (; at != std::string::npos; at = text.find(what, from)) {
    out.append(text, from, at - from);
    out.append(with);
    from = at + what.size();
  }
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

std::string redacted(std::string text, const std::optional<std::string>& secret, const SecretLocation& location) {
  if (secret) replaceAll(text, *secret, secretMask);
  std::vector<SecretFinding> findings = SecretsDetector::scan(text, location);
  std::stable_sort(findings.begin(), findings.end(),
                   [](const SecretFinding& a, const SecretFinding& b) { return a.value.size() > b.value.size(); });
  for (const SecretFinding& finding : findings) {
    replaceAll(text, finding.value, SecretsDetector::mask(finding.value, finding.kind));
  }
  return text;
}

}  // namespace

ComposerRunOutcome ComposerStorage::redactedOutcome(ComposerRunOutcome outcome, const ComposerRequest& request,
                                                    const std::optional<std::string>& secret) {
  static constexpr std::array<std::string_view, 4> sensitive = {"authorization", "proxy-authorization", "x-api-key",
                                                                "api-key"};
  const std::string apiKeyHeader = request.auth.kind == ComposerAuthKind::apiKey && !request.auth.headerName.empty()
                                       ? asciiLowercased(request.auth.headerName)
                                       : std::string();
  const std::optional<std::string> known = secret && secret->size() > 3 ? secret : std::nullopt;
  if (outcome.prepared) {
    PreparedRequest& prepared = *outcome.prepared;
    prepared.url = redacted(std::move(prepared.url), known, SecretLocation::query());
    for (HTTPHeader& header : prepared.headers) {
      const std::string name = asciiLowercased(header.name);
      if (std::find(sensitive.begin(), sensitive.end(), name) != sensitive.end() ||
          (!apiKeyHeader.empty() && name == apiKeyHeader)) {
        header.value = maskedAuthorization(header.value);
      } else {
        header.value = redacted(std::move(header.value), known, SecretLocation::requestHeader(header.name));
      }
    }
    if (prepared.body) {
      const std::string_view bytes(reinterpret_cast<const char*>(prepared.body->data()), prepared.body->size());
      if (isWellFormedUtf8(bytes)) {
        const std::string text = redacted(std::string(bytes), known, SecretLocation::requestBody());
        prepared.body = std::vector<std::uint8_t>(text.begin(), text.end());
      }
    }
    for (PreparedPart& part : prepared.parts) {
      if (!part.filePath) part.value = redacted(std::move(part.value), known, SecretLocation::requestBody());
    }
  }
  if (outcome.response) {
    ComposerResponse& response = *outcome.response;
    if (response.body.size() > historyBodyLimit) response.body.resize(historyBodyLimit);
    // A server that echoes the request (a test endpoint, an error page) would otherwise put the
    // user's own secret into the folder; what the server says of its own stays as received.
    if (known) {
      for (HTTPHeader& header : response.headers) replaceAll(header.value, *known, secretMask);
      const std::string_view bytes(reinterpret_cast<const char*>(response.body.data()), response.body.size());
      if (bytes.find(*known) != std::string_view::npos) {
        std::string text(bytes);
        replaceAll(text, *known, secretMask);
        response.body.assign(text.begin(), text.end());
      }
    }
  }
  return outcome;
}

}  // namespace corvane
