#include "corvane/platform/linux/ContentFilterFile.hpp"

#include "corvane/platform/helpers/Unicode.hpp"

namespace corvane::contentfilterfile {

std::filesystem::path path(const std::filesystem::path& etcDirectory) { return etcDirectory / fileName; }

std::string encode(const ContentFilterPreferences& preferences) {
  const ContentFilterProviderConfiguration provider =
      preferences.providerConfiguration.value_or(ContentFilterProviderConfiguration{});
  json::Value value = json::Value::object();
  value["enabled"] = preferences.enabled;
  value["filterSockets"] = provider.filterSockets;
  value["description"] = preferences.localizedDescription;
  if (provider.organization) value["organization"] = *provider.organization;
  return json::write(value);
}

json::Result<ContentFilterPreferences> decode(std::string_view text) {
  json::Result<json::Value> value = json::parse(text);
  if (!value) return std::unexpected(value.error());
  return json::decode([&] {
    const json::Reader reader(*value);
    ContentFilterPreferences preferences;
    preferences.enabled = reader.boolean("enabled");
    ContentFilterProviderConfiguration provider;
    provider.filterSockets = reader.boolean("filterSockets");
    provider.organization = reader.optionalString("organization");
    preferences.localizedDescription = reader.optionalString("description").value_or("");
    preferences.providerConfiguration = std::move(provider);
    return preferences;
  });
}

bool isOrganizationOwned(const ContentFilterPreferences& preferences) {
  if (!preferences.providerConfiguration || !preferences.providerConfiguration->organization) return false;
  return !trimmingWhitespace(*preferences.providerConfiguration->organization).empty();
}

}  // namespace corvane::contentfilterfile
