#include "corvane/app/updates/DemoUpdater.hpp"

#include <thread>

namespace corvane {

std::string nextVersion(const std::string& version) {
  std::size_t start = version.size();
  while (start > 0 && version[start - 1] >= '0' && version[start - 1] <= '9') --start;
  if (start == version.size()) return version + ".1";
  // Counted as text, so a long number never overflows: 199 gives 200.
  std::string number = version.substr(start);
  std::size_t at = number.size();
  while (at > 0 && number[at - 1] == '9') number[--at] = '0';
  if (at == 0) {
    number.insert(number.begin(), '1');
  } else {
    ++number[at - 1];
  }
  return version.substr(0, start) + number;
}

DemoUpdater::DemoUpdater(std::string installedVersion, Pace pace)
    : installedVersion_(std::move(installedVersion)), pace_(pace) {}

bool DemoUpdater::wait(std::chrono::milliseconds span) const {
  const auto end = std::chrono::steady_clock::now() + span;
  while (!stopped_) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return true;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(20)));
  }
  return false;
}

std::expected<std::optional<UpdateItem>, std::string> DemoUpdater::check() {
  if (!wait(pace_.check)) return std::unexpected("The check was stopped.");
  UpdateItem item;
  item.version = nextVersion(installedVersion_);
  item.url = "https://updates.quillot.net/corvane/corvane_" + item.version + "_amd64.deb";
  item.length = packageBytes;
  return item;
}

std::expected<std::filesystem::path, std::string> DemoUpdater::download(const UpdateItem& item,
                                                                        const Progress& progress) {
  const int chunks = std::max(1, pace_.chunks);
  for (int i = 1; i <= chunks; ++i) {
    if (!wait(pace_.chunk)) return std::unexpected("The download was stopped.");
    const std::uint64_t received = item.length * static_cast<std::uint64_t>(i) / static_cast<std::uint64_t>(chunks);
    if (progress && !progress(received, item.length)) return std::unexpected("The download was cancelled.");
  }
  return std::filesystem::path("corvane_" + item.version + ".deb");
}

std::expected<void, PrivilegedCommandError> DemoUpdater::install(const std::filesystem::path&, const UpdateItem&) {
  (void)wait(pace_.install);
  return std::unexpected(PrivilegedCommandError{PrivilegedCommandError::Kind::failed, installRefusal});
}

}  // namespace corvane
