#pragma once
// The tracker blocker's centre: one row per catalogue list with the user's choice and the installed
// list's size and version, the user's own domains, the merged index handed to the filter, the
// launch-update switch, the last error and the search over the blocked domains. It downloads
// lists through the feed, stores them, asks the rebuilder for a new index whenever its inputs may
// have changed and hands the index and the short tracker list to the filter, again on every
// (re)connection. Main thread; downloads, installs, builds and searches run off it and hand their
// results back before any state changes.
//
// A centre made without a setup has no store: it keeps whatever index it was last given and only
// counts rebuild requests (the demo and the module tests use it so).

#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "corvane/app/blocklists/BlocklistFeed.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/shared/blocklist/BlocklistCatalog.hpp"
#include "corvane/shared/blocklist/BlocklistRebuilder.hpp"
#include "corvane/shared/blocklist/BlocklistStores.hpp"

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
  struct Row {
    BlocklistSource source;
    bool enabled = false;
    std::int64_t count = 0;
    std::string version;  // when the list was last installed from a download; empty when never
    bool updating = false;
    bool operator==(const Row&) const = default;
  };

  struct SearchResult {
    struct Match {
      std::string source;
      std::string domain;
      bool operator==(const Match&) const = default;
    };
    std::vector<std::string> blockedBy;
    std::vector<Match> matches;
    bool operator==(const SearchResult&) const = default;
  };

  // What a centre with a store works with.
  struct Setup {
    std::filesystem::path directory;  // the blocklist directory
    std::shared_ptr<const BlocklistFeed> feed;
    // Runs the centre's own follow-ups and timers on the main thread.
    SchedulerPtr mainThread;
    // Runs blocking work off the main thread.
    std::function<void(std::function<void()>)> background;
    // The user default "corvane.trackerAutoUpdate".
    std::function<bool()> readAutoUpdate;
    std::function<void(bool)> storeAutoUpdate;
    // The time of an install, as the row shows it.
    std::function<std::string()> nowText;
    std::chrono::milliseconds searchDelay{220};
  };

  static constexpr std::size_t searchLimit = 25;

  explicit BlocklistCenter(QObject* parent = nullptr);
  BlocklistCenter(Setup setup, QObject* parent = nullptr);
  ~BlocklistCenter() override;

  // The setup of the installed application: the blocklist directory, the feed of the settings with
  // the package's key, the main thread and a pool thread, the user defaults. None when there is no
  // blocklist directory.
  static std::optional<Setup> installedSetup(std::function<bool()> readAutoUpdate,
                                             std::function<void(bool)> storeAutoUpdate);

  bool hasStore() const { return setup_.has_value(); }
  std::optional<std::filesystem::path> indexURL() const;

  // Observed state.
  const std::vector<Row>& rows() const { return rows_; }
  const std::vector<std::string>& custom() const { return custom_; }
  std::int64_t mergedCount() const { return mergedCount_; }
  bool autoUpdate() const { return autoUpdate_; }
  const std::optional<std::string>& lastError() const { return lastError_; }
  bool usesInstalledData() const { return usesInstalledData_; }
  const std::string& query() const { return query_; }
  const std::optional<SearchResult>& searchResult() const { return searchResult_; }

  const std::optional<MergedBlocklistIndex>& mergedIndex() const { return mergedIndex_; }
  // Takes an index as if a rebuild had made it (the demo's and the tests' way in): mergedCount
  // follows its number of hashes, 0 for none.
  void setMergedIndex(std::optional<MergedBlocklistIndex> index);
  // Takes the lists as a store would hold them (the demo's and the tests' way in); a centre with
  // a store keeps its own.
  void showLists(std::vector<Row> rows);
  // Tracker host names for the filter's plain list.
  const std::vector<std::string>& trackerDomains() const { return trackerDomains_; }
  void setTrackerDomains(std::vector<std::string> domains);

  // Installed by the filter client: sends an index file with its SHA-256 and number of hashes.
  std::function<void(const std::filesystem::path& file, const std::string& sha256, std::int64_t hashCount)> indexSender;
  // Installed by the module manager: sends the tracker domain list.
  std::function<void(const std::vector<std::string>& domains)> sender;

  // Once, after the senders are installed: converts the files of earlier releases in the
  // background, builds the index, and updates the lists when the module and the launch switch are on.
  void start(bool moduleEnabled);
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
  // The module was just installed: it is on, its seed is stored, its index built, its lists updated.
  void moduleInstalled();
  std::size_t installs() const { return installs_; }

  // Downloads every enabled list, one after the other.
  void updateAll();
  // Downloads one list unless it is downloading already.
  void update(const std::string& id);
  void setEnabled(const std::string& id, bool enabled);
  // Adds the normalised host of what was typed; false when it does not normalise or is there already.
  bool addCustom(const std::string& typed);
  void removeCustom(const std::string& domain);
  void setAutoUpdate(bool on);
  // The search field's text; searches after a short pause, at two characters or more.
  void setQuery(std::string query);

 Q_SIGNALS:
  void mergedIndexChanged();
  void trackerDomainsChanged();
  void rebuildRequested();
  void rowsChanged();
  void customChanged();
  void mergedCountChanged();
  void autoUpdateChanged();
  void lastErrorChanged();
  void usesInstalledDataChanged();
  void queryChanged();
  void searchResultChanged();

 private:
  struct Alive {
    std::atomic<bool> alive{true};
  };

  Row* row(const std::string& id);
  bool isEnabled(const std::string& id) const;
  void saveConfig();
  void installSeed(const BlocklistSource& source);
  void migrateConfig(BlocklistConfigStore::Config& config);
  void applyOutcome(const BlocklistBuildOutcome& outcome, const std::vector<std::string>& builtIDs);
  void setLastError(std::optional<std::string> text);
  void setUsesInstalledData(bool on);
  void setMergedCount(std::int64_t count);
  void setRows(std::vector<Row> rows);
  // Runs `work` off the main thread, then `done` with its result on it, unless the centre is gone.
  template <class Work, class Done>
  void offMainThread(Work work, Done done);
  void updateNext(std::vector<std::string> ids);
  void updateThen(const std::string& id, std::function<void()> next);
  void startSearch();

  std::optional<Setup> setup_;
  std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
  std::shared_ptr<BlocklistRebuilder> rebuilder_;

  std::vector<Row> rows_;
  std::vector<std::string> custom_;
  std::int64_t mergedCount_ = 0;
  bool autoUpdate_ = false;
  std::optional<std::string> lastError_;
  bool usesInstalledData_ = false;
  std::string query_;
  std::optional<SearchResult> searchResult_;

  std::optional<MergedBlocklistIndex> mergedIndex_;
  std::vector<std::string> trackerDomains_;
  bool hasMerged_ = false;
  std::int64_t rebuildGeneration_ = 0;
  std::size_t rebuildRequests_ = 0;
  bool moduleEnabled_ = false;
  std::size_t installs_ = 0;

  std::optional<Scheduler::TimerId> searchTimer_;
  std::shared_ptr<std::stop_source> searchStop_;
  std::shared_ptr<std::mutex> searchRunning_ = std::make_shared<std::mutex>();
};

}  // namespace corvane
