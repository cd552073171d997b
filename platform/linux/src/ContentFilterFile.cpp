#include "corvane/platform/linux/ContentFilterFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <expected>
#include <utility>

#include "corvane/platform/helpers/FileDescriptor.hpp"
#include "corvane/platform/helpers/FileReading.hpp"
#include "corvane/platform/helpers/Unicode.hpp"

namespace corvane::contentfilterfile {
namespace {

// Root's, or the trusted user's, and only its owner may write to it.
bool guarded(const struct ::stat& info, uid_t trustedUID) {
  return filetrust::isGuarded(info, 0) || filetrust::isGuarded(info, trustedUID);
}

}  // namespace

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

std::optional<bool> Reading::enabled() const {
  if (isIgnored()) return std::nullopt;
  return preferences ? preferences->enabled : true;
}

std::optional<ContentFilterPreferences> Reading::effective() const {
  if (isIgnored()) return std::nullopt;
  if (preferences) return preferences;
  ContentFilterPreferences none;
  none.enabled = true;
  return none;
}

Reading read(const std::filesystem::path& file, uid_t trustedUID) {
  Reading reading;
  const auto ignore = [&reading](std::string why) {
    reading.preferences.reset();
    reading.ignored = std::move(why);
    return reading;
  };
  struct ::stat folder {};
  // No folder, no file.
  if (::lstat(file.parent_path().c_str(), &folder) != 0) return reading;
  reading.stamp.takeFolder(folder);

  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT) return reading;
    struct ::stat link {};
    if (::lstat(file.c_str(), &link) == 0) reading.stamp.takeFile(link);
    return ignore("it is not a regular file that can be read.");
  }
  struct ::stat info {};
  if (::fstat(fd.get(), &info) != 0) return ignore("it is not a regular file that can be read.");
  // The stamp of what was opened, so a file replaced meanwhile is read again at the next look.
  reading.stamp.takeFile(info);
  if (!S_ISREG(info.st_mode)) return ignore("it is not a regular file that can be read.");
  if (!S_ISDIR(folder.st_mode) || !guarded(folder, trustedUID)) {
    return ignore("its folder belongs to another user or others can write to it.");
  }
  if (!guarded(info, trustedUID)) return ignore("it belongs to another user or others can write to it.");
  const std::expected<std::string, int> text = readAtMost(fd.get(), maxFileBytes);
  if (!text) return ignore(text.error() == EFBIG ? "it is larger than 64 KiB." : "it could not be read.");
  json::Result<ContentFilterPreferences> decoded = decode(*text);
  if (!decoded) return ignore(decoded.error().message.empty() ? "it does not decode." : decoded.error().message);
  reading.preferences = std::move(*decoded);
  return reading;
}

}  // namespace corvane::contentfilterfile
