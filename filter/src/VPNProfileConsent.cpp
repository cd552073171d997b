#include "corvane/filter/VPNProfileConsent.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/shared/records/IPAddress.hpp"

namespace corvane {
namespace {

std::optional<std::string> addressText(std::string_view text) {
  const std::optional<IPAddress> address = IPAddress::parse(text);
  if (!address) return std::nullopt;
  return address->unmapped().description();
}

// A line that can be a profile's UUID: NetworkManager writes them in hex and dashes.
bool plausibleUUID(std::string_view line) {
  return !line.empty() && line.size() <= 64 && std::all_of(line.begin(), line.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
  });
}

}  // namespace

bool isServerOf(const VPNProfile& profile, std::string_view endpoint) {
  if (std::find(profile.servers.begin(), profile.servers.end(), endpoint) != profile.servers.end()) return true;
  const std::optional<std::string> address = addressText(endpoint);
  if (!address) return false;
  return std::any_of(profile.servers.begin(), profile.servers.end(),
                     [&](const std::string& server) { return addressText(server) == address; });
}

VPNProfileConsent::VPNProfileConsent(std::filesystem::path file, ClockPtr clock)
    : file_(std::move(file)), clock_(std::move(clock)) {
  std::expected<std::string, FileError> content = readFile(file_);
  if (!content) {
    if (content.error().kind != FileError::Kind::missing) {
      moveAsideUnreadable(file_, asidePending_, clock_->now(), log_);
    }
    return;
  }
  std::string_view rest = *content;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.empty()) continue;
    if (!plausibleUUID(line)) {
      // Not ours: a consent read wrong would let servers through, so none is taken from it.
      uuids_.clear();
      moveAsideUnreadable(file_, asidePending_, clock_->now(), log_);
      return;
    }
    uuids_.emplace(line);
  }
}

bool VPNProfileConsent::consented(std::string_view uuid) const {
  std::lock_guard guard(lock_);
  return uuids_.contains(std::string(uuid));
}

bool VPNProfileConsent::add(const std::set<std::string>& uuids) {
  std::lock_guard guard(lock_);
  const std::size_t before = uuids_.size();
  for (const std::string& uuid : uuids) {
    if (plausibleUUID(uuid)) uuids_.insert(uuid);
  }
  if (uuids_.size() == before) return true;
  if (std::expected<void, FileError> cleared = clearAsidePending(file_, asidePending_, clock_->now(), log_); !cleared) {
    log_.error(cleared.error().message);
    return false;
  }
  // The helpers' state folder is made by whichever program writes there first.
  if (std::expected<void, FileError> folder = createDirectories(file_.parent_path(), 0755); !folder) {
    log_.error(folder.error().message);
    return false;
  }
  std::string text;
  for (const std::string& uuid : uuids_) text += uuid + "\n";
  if (std::expected<void, FileError> written = writeFileAtomically(file_, text, 0600); !written) {
    log_.error(written.error().message);
    return false;
  }
  return true;
}

}  // namespace corvane
