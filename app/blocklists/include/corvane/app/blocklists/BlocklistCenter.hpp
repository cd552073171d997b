#pragma once
// The tracker blocker's centre, as far as the filter link needs it: the last merged blocklist index
// and the tracker domain list, both handed to the filter on each (re)connection. Downloading and
// compiling the lists is not here yet: the merged index is whatever was last set. Main thread.

#include <QObject>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// One compiled index file ready for the filter.
struct MergedBlocklistIndex {
  std::filesystem::path file;
  std::string sha256;  // hexadecimal
  std::int64_t hashCount = 0;

  bool operator==(const MergedBlocklistIndex&) const = default;
};

class BlocklistCenter : public QObject {
  Q_OBJECT

 public:
  explicit BlocklistCenter(QObject* parent = nullptr);

  const std::optional<MergedBlocklistIndex>& mergedIndex() const { return mergedIndex_; }
  void setMergedIndex(std::optional<MergedBlocklistIndex> index);
  // Tracker host names for the filter's plain list.
  const std::vector<std::string>& trackerDomains() const { return trackerDomains_; }
  void setTrackerDomains(std::vector<std::string> domains);

  // Installed by the filter client: sends an index file with its SHA-256 and number of hashes.
  std::function<void(const std::filesystem::path& file, const std::string& sha256, std::int64_t hashCount)> indexSender;
  // Installed by the module manager: sends the tracker domain list.
  std::function<void(const std::vector<std::string>& domains)> sender;

  // Sends the last merged index, or starts a rebuild when none was merged yet; then sends the
  // tracker list.
  void resendToFilter();
  // Asks for the index to be built again (rebuildRequested); counts the requests.
  void rebuild();
  std::size_t rebuildRequests() const { return rebuildRequests_; }

  // Whether the tracker-blocker module is on, as the module manager last said; a change rebuilds
  // the index from the stored lists.
  bool moduleEnabled() const { return moduleEnabled_; }
  void setModuleEnabled(bool on);
  // The module was just installed: it is on, and its index is built.
  void moduleInstalled();
  std::size_t installs() const { return installs_; }

 Q_SIGNALS:
  void mergedIndexChanged();
  void trackerDomainsChanged();
  void rebuildRequested();

 private:
  std::optional<MergedBlocklistIndex> mergedIndex_;
  std::vector<std::string> trackerDomains_;
  std::size_t rebuildRequests_ = 0;
  bool moduleEnabled_ = false;
  std::size_t installs_ = 0;
};

}  // namespace corvane
