#pragma once
// The model prices agent calls are costed with (US dollars per million tokens), as the signed list
// the update server publishes and the copy built into the application: its JSON form, the check of
// a download's Ed25519 signature and format, the lookup of a call's model, the stored copy of the
// last accepted download, and the wording of where the prices in force come from. Pure, except
// the cache's save and load and the built-in list's one read of the application's resources.
//
// The Inspector's own small price record (corvane::AgentPriceList in inspector/AgentCall.hpp) is
// what the capture analysis counts the month's cost with; these are the full list's records.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/inspector/data/AgentCall.hpp"

namespace corvane::agents {

struct ModelPrice {
  std::string id;
  std::string name;
  double input = 0;
  double output = 0;
  double cacheWrite = 0;
  double cacheRead = 0;
  std::optional<std::int64_t> contextWindow;
  // Confirmed; a cost reckoned with an unconfirmed price is shown as an estimate.
  bool verified = false;
  bool operator==(const ModelPrice&) const = default;
};

struct AgentPriceList {
  // "2025-06-01" in a verified list.
  std::string updated;
  std::vector<ModelPrice> models;
  std::optional<std::string> kind;
  std::optional<std::int64_t> format;
  bool operator==(const AgentPriceList&) const = default;

  // The price of a reported model name ("claude-sonnet-4-5-20250929", "openai/gpt-4o",
  // "us.anthropic.claude-3-5-haiku@20241022"): the longest id the name begins with, followed by
  // nothing or a separator; none when no id fits.
  std::optional<ModelPrice> price(std::string_view model) const;

  // The list read from the application's resource "AgentPrices.json", once per process; empty
  // when it is missing or does not decode.
  static const AgentPriceList& builtIn();
  // Decodes the JSON text of a list; none when it is not one.
  static std::optional<AgentPriceList> decode(std::string_view json);
  std::string encode() const;

  // The capture analysis's price of a reported model name, by `price`'s matching.
  std::optional<corvane::ModelPrice> analysisPrice(std::string_view model) const;
};

// The cost of a call's tokens in US dollars.
double callCost(const AgentUsage& usage, const ModelPrice& price);

enum class AgentPriceListError : std::uint8_t { badSignature, wrongKind, unsupportedFormat, invalid };
std::string_view text(AgentPriceListError error);

namespace AgentPriceVerifier {
// The list in `payload` when `signature` (base64 text of an Ed25519 signature over the payload's
// exact bytes) verifies with `publicKey` (base64 of the raw 32-byte key) and the list is a valid
// version 1 "agent-prices" document with a dated, non-empty list of non-negative prices.
std::expected<AgentPriceList, AgentPriceListError> verify(std::string_view payload, std::string_view signature,
                                                          std::string_view publicKey);
}  // namespace AgentPriceVerifier

enum class AgentPriceSource : std::uint8_t { bundled, downloaded };

// Whether newer lists are looked for: a copy built without the price-list key (the normal state of
// a build from source) keeps the bundled list, and says so where the prices are shown.
enum class AgentPriceUpdates : std::uint8_t { checked, noKeyShipped, keyUnreadable };

struct AgentPrices {
  AgentPriceList list;
  AgentPriceSource source = AgentPriceSource::bundled;
  AgentPriceUpdates updates = AgentPriceUpdates::checked;
  bool operator==(const AgentPrices&) const = default;

  // "Prices from the list bundled with Corvane, updated 2025-06-01", ... or "No price list"; with
  // "; not updated: ..." when newer lists are not looked for.
  std::string sourceText() const;
  // The line's help: where the prices come from and how they are kept up to date.
  std::string sourceHelp() const;
};

// The last accepted download, kept so the next launch starts with it.
struct AgentPriceCache {
  static constexpr const char* fileName = "agent-prices.json";

  std::string payload;
  std::string signature;
  std::optional<std::string> etag;
  std::optional<std::string> lastModified;
  bool operator==(const AgentPriceCache&) const = default;

  std::string encode() const;
  static std::optional<AgentPriceCache> decode(std::string_view json);
  // Creates the folder when needed and replaces the file in one step.
  std::expected<void, std::string> save(const std::filesystem::path& folder) const;
  // None when the file is missing or does not decode.
  static std::optional<AgentPriceCache> load(const std::filesystem::path& folder);
};

}  // namespace corvane::agents
