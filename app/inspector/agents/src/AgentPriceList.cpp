#include "corvane/app/inspector/agents/AgentPriceList.hpp"

#include <QCoreApplication>
#include <QFile>
#include <cmath>
#include <nlohmann/json.hpp>

#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/shared/blocklist/BlocklistFeedManifest.hpp"

namespace corvane::agents {

namespace {

using nlohmann::json;

std::optional<json> parseObject(std::string_view text) {
  json value = json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

bool isInteger(const json& value) {
  if (value.is_number_integer()) return true;
  if (!value.is_number_float()) return false;
  const double d = value.get<double>();
  return std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e15;
}

std::optional<ModelPrice> decodeModel(const json& object) {
  if (!object.is_object()) return std::nullopt;
  ModelPrice price;
  const auto text = [&](const char* key, std::string& out) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  const auto number = [&](const char* key, double& out) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return false;
    out = it->get<double>();
    return true;
  };
  if (!text("id", price.id) || !text("name", price.name) || !number("input", price.input) ||
      !number("output", price.output) || !number("cacheWrite", price.cacheWrite) ||
      !number("cacheRead", price.cacheRead)) {
    return std::nullopt;
  }
  const auto verified = object.find("verified");
  if (verified == object.end() || !verified->is_boolean()) return std::nullopt;
  price.verified = verified->get<bool>();
  if (const auto window = object.find("contextWindow"); window != object.end() && !window->is_null()) {
    if (!isInteger(*window)) return std::nullopt;
    price.contextWindow = static_cast<std::int64_t>(window->get<double>());
  }
  return price;
}

bool validDate(std::string_view date) {
  if (date.size() != 10 || date[4] != '-' || date[7] != '-') return false;
  for (std::size_t i = 0; i < date.size(); ++i) {
    if (i == 4 || i == 7) continue;
    if (date[i] < '0' || date[i] > '9') return false;
  }
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Whether the rest of a model name after a matching id still names that model and not a newer
// version of it: "-20250514" (a date) and "@", "[", ":" suffixes do, "-1" (a point release) and
// ".5" do not.
bool continuesModel(std::string_view rest) {
  if (rest.empty()) return true;
  const char c = rest.front();
  if (c == '@' || c == '[' || c == ':') return true;
  if (c == '.') return rest.size() < 2 || rest[1] < '0' || rest[1] > '9';
  if (c == '-') {
    std::size_t digits = 0;
    while (1 + digits < rest.size() && rest[1 + digits] >= '0' && rest[1 + digits] <= '9') ++digits;
    return digits == 0 || digits >= 4;
  }
  return false;
}

std::string base64(std::string_view bytes) {
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toBase64().toStdString();
}

}  // namespace

std::optional<ModelPrice> AgentPriceList::price(std::string_view model) const {
  std::string name(trimmed(model));
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (const auto slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  if (const auto claude = name.find("claude-"); claude != std::string::npos) name = name.substr(claude);
  const ModelPrice* best = nullptr;
  for (const ModelPrice& candidate : models) {
    if (candidate.id.empty() || !name.starts_with(candidate.id)) continue;
    if (!continuesModel(std::string_view(name).substr(candidate.id.size()))) continue;
    if (!best || candidate.id.size() > best->id.size()) best = &candidate;
  }
  if (!best) return std::nullopt;
  return *best;
}

std::optional<AgentPriceList> AgentPriceList::decode(std::string_view text) {
  const auto object = parseObject(text);
  if (!object) return std::nullopt;
  AgentPriceList list;
  const auto updated = object->find("updated");
  const auto models = object->find("models");
  if (updated == object->end() || !updated->is_string() || models == object->end() || !models->is_array()) {
    return std::nullopt;
  }
  list.updated = updated->get<std::string>();
  for (const json& element : *models) {
    auto price = decodeModel(element);
    if (!price) return std::nullopt;
    list.models.push_back(std::move(*price));
  }
  if (const auto kind = object->find("kind"); kind != object->end() && !kind->is_null()) {
    if (!kind->is_string()) return std::nullopt;
    list.kind = kind->get<std::string>();
  }
  if (const auto format = object->find("format"); format != object->end() && !format->is_null()) {
    if (!isInteger(*format)) return std::nullopt;
    list.format = static_cast<std::int64_t>(format->get<double>());
  }
  return list;
}

std::string AgentPriceList::encode() const {
  json object = json::object();
  object["updated"] = updated;
  json array = json::array();
  for (const ModelPrice& model : models) {
    json entry = {{"id", model.id},
                  {"name", model.name},
                  {"input", model.input},
                  {"output", model.output},
                  {"cacheWrite", model.cacheWrite},
                  {"cacheRead", model.cacheRead},
                  {"verified", model.verified}};
    if (model.contextWindow) entry["contextWindow"] = *model.contextWindow;
    array.push_back(std::move(entry));
  }
  object["models"] = std::move(array);
  if (kind) object["kind"] = *kind;
  if (format) object["format"] = *format;
  return object.dump();
}

const AgentPriceList& AgentPriceList::builtIn() {
  static const AgentPriceList list = [] {
    QFile file(QStringLiteral(":/corvane/agents/AgentPrices.json"));
    if (!file.open(QIODevice::ReadOnly)) return AgentPriceList{};
    const QByteArray bytes = file.readAll();
    return decode(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())))
        .value_or(AgentPriceList{});
  }();
  return list;
}

std::optional<corvane::ModelPrice> AgentPriceList::analysisPrice(std::string_view model) const {
  const std::optional<ModelPrice> found = price(model);
  if (!found) return std::nullopt;
  return corvane::ModelPrice{found->input, found->output, found->cacheWrite, found->cacheRead};
}

double callCost(const AgentUsage& usage, const ModelPrice& price) {
  return (static_cast<double>(usage.input) * price.input + static_cast<double>(usage.output) * price.output +
          static_cast<double>(usage.cacheWrite) * price.cacheWrite +
          static_cast<double>(usage.cacheRead) * price.cacheRead) /
         1'000'000.0;
}

std::string_view text(AgentPriceListError error) {
  switch (error) {
    case AgentPriceListError::badSignature: return "badSignature";
    case AgentPriceListError::wrongKind: return "wrongKind";
    case AgentPriceListError::unsupportedFormat: return "unsupportedFormat";
    case AgentPriceListError::invalid: return "invalid";
  }
  return "invalid";
}

std::expected<AgentPriceList, AgentPriceListError> AgentPriceVerifier::verify(std::string_view payload,
                                                                              std::string_view signature,
                                                                              std::string_view publicKey) {
  const auto key = decodeBase64(publicKey);
  if (!key || key->size() != 32) return std::unexpected(AgentPriceListError::badSignature);
  const auto raw = decodeBase64(trimmed(signature));
  if (!raw || raw->size() != 64) return std::unexpected(AgentPriceListError::badSignature);
  if (!verifyEd25519(payload, *raw, *key)) return std::unexpected(AgentPriceListError::badSignature);

  // The header first: a document of another kind or format is not read as a price list at all.
  const auto object = parseObject(payload);
  if (!object) return std::unexpected(AgentPriceListError::wrongKind);
  std::optional<std::string> kind;
  if (const auto it = object->find("kind"); it != object->end() && !it->is_null()) {
    if (!it->is_string()) return std::unexpected(AgentPriceListError::wrongKind);
    kind = it->get<std::string>();
  }
  if (kind != "agent-prices") return std::unexpected(AgentPriceListError::wrongKind);
  std::optional<std::int64_t> format;
  if (const auto it = object->find("format"); it != object->end() && !it->is_null()) {
    if (!isInteger(*it)) return std::unexpected(AgentPriceListError::wrongKind);
    format = static_cast<std::int64_t>(it->get<double>());
  }
  if (format != 1) return std::unexpected(AgentPriceListError::unsupportedFormat);

  auto list = AgentPriceList::decode(payload);
  if (!list || !validDate(list->updated) || list->models.empty()) return std::unexpected(AgentPriceListError::invalid);
  for (const ModelPrice& model : list->models) {
    const bool priced = model.input >= 0 && model.output >= 0 && model.cacheWrite >= 0 && model.cacheRead >= 0;
    if (model.id.empty() || !priced) return std::unexpected(AgentPriceListError::invalid);
  }
  return std::move(*list);
}

std::string AgentPrices::sourceText() const {
  const std::string base = list.updated.empty() ? std::string("No price list")
                           : source == AgentPriceSource::downloaded
                               ? "Prices from the Corvane price list, downloaded, updated " + list.updated
                               : "Prices from the list bundled with Corvane, updated " + list.updated;
  switch (updates) {
    case AgentPriceUpdates::checked: return base;
    case AgentPriceUpdates::noKeyShipped: return base + "; not updated: this copy has no price-list key";
    case AgentPriceUpdates::keyUnreadable: return base + "; not updated: the price-list key could not be read";
  }
  return base;
}

std::string AgentPrices::sourceHelp() const {
  if (source == AgentPriceSource::downloaded) {
    return "Downloaded from the Corvane update server and checked against its signature.";
  }
  switch (updates) {
    case AgentPriceUpdates::checked: break;
    case AgentPriceUpdates::noKeyShipped:
      return "The prices that came with this version of Corvane. This copy was built without the key that "
             "newer price lists are checked with, so none are downloaded.";
    case AgentPriceUpdates::keyUnreadable:
      return "The prices that came with this version of Corvane. The key that newer price lists are checked "
             "with could not be read, so none are downloaded.";
  }
  return "The prices that came with this version of Corvane. Newer signed prices download once a day while "
         "Inspector is on.";
}

std::string AgentPriceCache::encode() const {
  json object = {{"payload", base64(payload)}, {"signature", signature}};
  if (etag) object["etag"] = *etag;
  if (lastModified) object["lastModified"] = *lastModified;
  return object.dump();
}

std::optional<AgentPriceCache> AgentPriceCache::decode(std::string_view text) {
  const auto object = parseObject(text);
  if (!object) return std::nullopt;
  const auto payload = object->find("payload");
  const auto signature = object->find("signature");
  if (payload == object->end() || !payload->is_string() || signature == object->end() || !signature->is_string()) {
    return std::nullopt;
  }
  auto bytes = decodeBase64(payload->get<std::string>());
  if (!bytes) return std::nullopt;
  AgentPriceCache cache;
  cache.payload = std::move(*bytes);
  cache.signature = signature->get<std::string>();
  if (const auto it = object->find("etag"); it != object->end() && it->is_string()) cache.etag = it->get<std::string>();
  if (const auto it = object->find("lastModified"); it != object->end() && it->is_string()) {
    cache.lastModified = it->get<std::string>();
  }
  return cache;
}

std::expected<void, std::string> AgentPriceCache::save(const std::filesystem::path& folder) const {
  if (auto made = createDirectories(folder); !made) return std::unexpected(made.error().message);
  if (auto written = writeFileAtomically(folder / fileName, encode()); !written) {
    return std::unexpected(written.error().message);
  }
  return {};
}

std::optional<AgentPriceCache> AgentPriceCache::load(const std::filesystem::path& folder) {
  const auto bytes = readFile(folder / fileName);
  if (!bytes) return std::nullopt;
  return decode(*bytes);
}

}  // namespace corvane::agents
