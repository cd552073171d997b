#include "corvane/app/blocklists/BlocklistCenter.hpp"

#include <QDateTime>
#include <QLocale>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "corvane/platform/helpers/AsciiText.hpp"
#include "corvane/shared/blocklist/BlocklistFiles.hpp"
#include "corvane/shared/blocklist/BlocklistText.hpp"

namespace corvane {
namespace {

// The Qt event loop of the thread that made it, as a scheduler.
class QtThreadScheduler final : public Scheduler {
 public:
  QtThreadScheduler() : context_(std::make_unique<QObject>()) {}
  ~QtThreadScheduler() override = default;

  void post(Task task) override {
    QMetaObject::invokeMethod(
        context_.get(), [task = std::move(task)] { task(); }, Qt::QueuedConnection);
  }
  TimerId scheduleAfter(std::chrono::nanoseconds delay, Task task) override {
    const TimerId id = ++lastId_;
    auto* timer = new QTimer(context_.get());
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [this, id, timer, task = std::move(task)] {
      timers_.erase(id);
      timer->deleteLater();
      task();
    });
    timers_[id] = timer;
    timer->start(static_cast<int>(
        std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(delay).count())));
    return id;
  }
  TimerId scheduleRepeating(std::chrono::nanoseconds interval, Task task) override {
    const TimerId id = ++lastId_;
    auto* timer = new QTimer(context_.get());
    QObject::connect(timer, &QTimer::timeout, timer, [task = std::move(task)] { task(); });
    timers_[id] = timer;
    timer->start(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(interval).count()));
    return id;
  }
  void cancel(TimerId id) override {
    const auto it = timers_.find(id);
    if (it == timers_.end()) return;
    if (it->second) it->second->deleteLater();
    if (it->second) it->second->stop();
    timers_.erase(it);
  }

 private:
  std::unique_ptr<QObject> context_;
  std::map<TimerId, QPointer<QTimer>> timers_;
  TimerId lastId_ = 0;
};

std::string searchText(const std::string& query) {
  std::string_view view = query;
  while (!view.empty() && std::string_view(" \t\r\n\v\f").find(view.front()) != std::string_view::npos) {
    view.remove_prefix(1);
  }
  while (!view.empty() && std::string_view(" \t\r\n\v\f").find(view.back()) != std::string_view::npos) {
    view.remove_suffix(1);
  }
  std::string text(view);
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string defaultNowText() {
  const QDateTime now = QDateTime::currentDateTime();
  const QLocale locale = QLocale::system();
  return (locale.toString(now.date(), QStringLiteral("d MMM yyyy")) + QStringLiteral(", ") +
          locale.toString(now.time(), QLocale::ShortFormat))
      .toStdString();
}

}  // namespace

BlocklistCenter::BlocklistCenter(QObject* parent) : QObject(parent) {}

BlocklistCenter::BlocklistCenter(Setup setup, QObject* parent) : QObject(parent), setup_(std::move(setup)) {
  if (!setup_->mainThread) setup_->mainThread = std::make_shared<QtThreadScheduler>();
  if (!setup_->background) {
    setup_->background = [](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); };
  }
  if (!setup_->nowText) setup_->nowText = defaultNowText;
  rebuilder_ = std::make_shared<BlocklistRebuilder>(setup_->directory / "blocklist.index");
  autoUpdate_ = setup_->readAutoUpdate ? setup_->readAutoUpdate() : false;

  BlocklistConfigStore::Config config = BlocklistConfigStore::load(setup_->directory);
  migrateConfig(config);
  for (const BlocklistSource& source : BlocklistSource::builtIn()) {
    const auto entry = config.sources.find(source.id);
    if (entry != config.sources.end()) {
      rows_.push_back(Row{source, entry->second.enabled, entry->second.count, entry->second.version, false});
    } else {
      rows_.push_back(Row{source, source.defaultEnabled, 0, "", false});
    }
  }
  custom_ = config.custom;
  std::sort(custom_.begin(), custom_.end());
  for (Row& r : rows_) {
    if (!r.enabled) continue;
    installSeed(r.source);
    if (r.count == 0 && !r.source.seed.empty()) r.count = static_cast<std::int64_t>(r.source.seed.size());
  }
}

BlocklistCenter::~BlocklistCenter() {
  alive_->alive = false;
  if (searchStop_) searchStop_->request_stop();
  if (setup_ && searchTimer_) setup_->mainThread->cancel(*searchTimer_);
}

std::optional<BlocklistCenter::Setup> BlocklistCenter::installedSetup(std::function<bool()> readAutoUpdate,
                                                                      std::function<void(bool)> storeAutoUpdate) {
  const auto directory = BlocklistCacheStore::directory();
  if (!directory) return std::nullopt;
  const BlocklistFeedSettings settings = BlocklistFeedSettings::fromEnvironment();
  auto feed = std::make_shared<const BlocklistFeed>(
      settings.hosts, BlocklistFeed::feedSigningPublicKey(settings.publicKeyFile),
      BlocklistFeed::curlFetch(settings.certificateAuthorities), settings.upstreamURLs);
  return Setup{.directory = *directory,
               .feed = std::move(feed),
               .mainThread = nullptr,
               .background = nullptr,
               .readAutoUpdate = std::move(readAutoUpdate),
               .storeAutoUpdate = std::move(storeAutoUpdate),
               .nowText = nullptr};
}

std::optional<std::filesystem::path> BlocklistCenter::indexURL() const {
  if (!rebuilder_) return std::nullopt;
  return rebuilder_->indexURL();
}

template <class Work, class Done>
void BlocklistCenter::offMainThread(Work work, Done done) {
  std::shared_ptr<Alive> alive = alive_;
  SchedulerPtr main = setup_->mainThread;
  setup_->background([alive, main, work = std::move(work), done = std::move(done)]() mutable {
    auto result = work();
    main->post([alive, done = std::move(done), result = std::move(result)]() mutable {
      if (alive->alive) done(std::move(result));
    });
  });
}

BlocklistCenter::Row* BlocklistCenter::row(const std::string& id) {
  for (Row& r : rows_) {
    if (r.source.id == id) return &r;
  }
  return nullptr;
}

bool BlocklistCenter::isEnabled(const std::string& id) const {
  for (const Row& r : rows_) {
    if (r.source.id == id) return r.enabled;
  }
  return false;
}

void BlocklistCenter::migrateConfig(BlocklistConfigStore::Config& config) {
  if (!config.sources.empty()) return;
  for (const BlocklistSource& source : BlocklistSource::builtIn()) {
    config.sources[source.id] = BlocklistConfigStore::Entry{source.defaultEnabled, "", 0};
  }
  if (const auto payload = TrackerListStore::read(setup_->directory)) {
    std::set<std::string> domains;
    for (const std::string& domain : payload->domains) domains.insert(asciiLowercased(domain));
    if (!domains.empty()) {
      (void)BlocklistCacheStore::save("trackers", {domains.begin(), domains.end()}, setup_->directory);
      config.sources["trackers"] =
          BlocklistConfigStore::Entry{true, payload->version, static_cast<std::int64_t>(domains.size())};
    }
  }
  (void)BlocklistConfigStore::save(config, setup_->directory);
}

void BlocklistCenter::saveConfig() {
  if (!setup_) return;
  BlocklistConfigStore::Config config;
  for (const Row& r : rows_) config.sources[r.source.id] = BlocklistConfigStore::Entry{r.enabled, r.version, r.count};
  config.custom = custom_;
  (void)BlocklistConfigStore::save(config, setup_->directory);
}

void BlocklistCenter::installSeed(const BlocklistSource& source) {
  if (!setup_ || source.seed.empty() || BlocklistCacheStore::hasList(source.id, setup_->directory)) return;
  std::vector<std::string> seed;
  for (const std::string& name : source.seed) seed.push_back(asciiLowercased(name));
  (void)BlocklistCacheStore::save(source.id, std::move(seed), setup_->directory);
}

void BlocklistCenter::setMergedIndex(std::optional<MergedBlocklistIndex> index) {
  if (index) hasMerged_ = true;
  // A rebuild's index and its count come together; an index alone must not leave the count
  // saying nothing is merged.
  setMergedCount(index ? index->hashCount : 0);
  if (index == mergedIndex_) return;
  mergedIndex_ = std::move(index);
  Q_EMIT mergedIndexChanged();
}

void BlocklistCenter::showLists(std::vector<Row> rows) {
  if (setup_ || rows == rows_) return;
  rows_ = std::move(rows);
  Q_EMIT rowsChanged();
}

void BlocklistCenter::setTrackerDomains(std::vector<std::string> domains) {
  if (domains == trackerDomains_) return;
  trackerDomains_ = std::move(domains);
  Q_EMIT trackerDomainsChanged();
}

void BlocklistCenter::setLastError(std::optional<std::string> text) {
  if (text == lastError_) return;
  lastError_ = std::move(text);
  Q_EMIT lastErrorChanged();
}

void BlocklistCenter::setUsesInstalledData(bool on) {
  if (on == usesInstalledData_) return;
  usesInstalledData_ = on;
  Q_EMIT usesInstalledDataChanged();
}

void BlocklistCenter::setMergedCount(std::int64_t count) {
  if (count == mergedCount_) return;
  mergedCount_ = count;
  Q_EMIT mergedCountChanged();
}

void BlocklistCenter::start(bool moduleEnabled) {
  moduleEnabled_ = moduleEnabled;
  if (setup_) {
    const std::filesystem::path directory = setup_->directory;
    setup_->background([directory] {
      for (const BlocklistSource& source : BlocklistSource::builtIn()) {
        BlocklistCacheStore::migrateLegacy(source.id, directory);
      }
      TrackerListStore::remove(directory);
    });
  }
  rebuild();
  if (moduleEnabled && autoUpdate_) updateAll();
}

void BlocklistCenter::resendToFilter() {
  // Copies: a sender may change this centre before it returns.
  if (!hasMerged_) {
    rebuild();
  } else if (const std::optional<MergedBlocklistIndex> index = mergedIndex_) {
    if (indexSender) indexSender(index->file, index->sha256, index->hashCount);
  }
  if (sender) {
    const std::vector<std::string> domains = trackerDomains_;
    sender(domains);
  }
}

void BlocklistCenter::rebuild() {
  ++rebuildRequests_;
  Q_EMIT rebuildRequested();
  if (!setup_) return;
  BlocklistBuildInputs inputs{.generation = ++rebuildGeneration_, .custom = custom_};
  std::vector<std::string> builtIDs;
  for (const Row& r : rows_) {
    if (!r.enabled) continue;
    const std::string& id = r.source.id;
    inputs.sources.push_back({id, BlocklistCacheStore::listURL(id, setup_->directory),
                              BlocklistCacheStore::digestURL(id, setup_->directory)});
    if (id == BlocklistSource::trackers().id) inputs.previewFile = BlocklistCacheStore::listURL(id, setup_->directory);
    builtIDs.push_back(id);
  }
  offMainThread([rebuilder = rebuilder_, inputs = std::move(inputs)] { return rebuilder->rebuild(inputs); },
                [this, builtIDs = std::move(builtIDs)](std::optional<BlocklistBuildOutcome> outcome) {
                  // Only the newest request's outcome counts; an overtaken one never reaches the filter.
                  if (outcome && outcome->generation == rebuildGeneration_) applyOutcome(*outcome, builtIDs);
                });
}

void BlocklistCenter::applyOutcome(const BlocklistBuildOutcome& outcome, const std::vector<std::string>& builtIDs) {
  hasMerged_ = true;
  setTrackerDomains(outcome.capped);
  setMergedCount(outcome.count);
  const auto unreadable = [&](const std::string& id) {
    return std::find(outcome.unreadable.begin(), outcome.unreadable.end(), id) != outcome.unreadable.end();
  };
  bool changed = false;
  for (Row& r : rows_) {
    const std::string& id = r.source.id;
    if (std::find(builtIDs.begin(), builtIDs.end(), id) == builtIDs.end() || unreadable(id)) continue;
    const auto it = outcome.counts.find(id);
    const std::int64_t count = it != outcome.counts.end() ? it->second : 0;
    if (count != r.count) {
      r.count = count;
      changed = true;
    }
  }
  if (changed) {
    saveConfig();
    Q_EMIT rowsChanged();
  }
  std::string names;
  for (const Row& r : rows_) {
    if (!unreadable(r.source.id)) continue;
    names += (names.empty() ? "" : ", ") + r.source.name;
  }
  if (!names.empty()) setLastError("Could not read the " + names + " list. It is left out until it is updated again.");
  if (outcome.indexDigest) {
    setMergedIndex(MergedBlocklistIndex{outcome.indexURL, *outcome.indexDigest, outcome.count});
    if (indexSender) indexSender(outcome.indexURL, *outcome.indexDigest, outcome.count);
  } else {
    setLastError("Could not save the blocklist index.");
  }
  if (sender) {
    const std::vector<std::string> domains = outcome.capped;
    sender(domains);
  }
}

void BlocklistCenter::setModuleEnabled(bool on) {
  if (on == moduleEnabled_) return;
  moduleEnabled_ = on;
  rebuild();
}

void BlocklistCenter::moduleInstalled() {
  ++installs_;
  moduleEnabled_ = true;
  if (setup_ && isEnabled("trackers") && !BlocklistCacheStore::hasList("trackers", setup_->directory)) {
    installSeed(BlocklistSource::trackers());
    row("trackers")->count = static_cast<std::int64_t>(BlocklistSource::trackers().seed.size());
    saveConfig();
    Q_EMIT rowsChanged();
  }
  rebuild();
  if (setup_) updateAll();
}

void BlocklistCenter::updateAll() {
  if (!setup_) return;
  std::vector<std::string> ids;
  for (const Row& r : rows_) {
    if (r.enabled) ids.push_back(r.source.id);
  }
  updateNext(std::move(ids));
}

void BlocklistCenter::updateNext(std::vector<std::string> ids) {
  if (ids.empty()) return;
  const std::string id = ids.front();
  ids.erase(ids.begin());
  updateThen(id, [this, ids = std::move(ids)]() mutable { updateNext(std::move(ids)); });
}

void BlocklistCenter::update(const std::string& id) {
  updateThen(id, [] {});
}

void BlocklistCenter::updateThen(const std::string& id, std::function<void()> next) {
  Row* r = setup_ ? row(id) : nullptr;
  if (r == nullptr || r->updating) {
    next();
    return;
  }
  r->updating = true;
  Q_EMIT rowsChanged();
  setLastError(std::nullopt);
  const BlocklistSource source = r->source;
  const auto finish = [this, id, next](std::int64_t) {
    if (Row* done = row(id)) done->updating = false;
    Q_EMIT rowsChanged();
    next();
  };
  offMainThread(
      [feed = setup_->feed, source] { return feed ? feed->fetch(source) : BlocklistFeed::Outcome{}; },
      [this, id, source, finish](BlocklistFeed::Outcome outcome) {
        switch (outcome.kind) {
          case BlocklistFeed::Outcome::Kind::failed:
            setLastError(outcome.message.empty() ? "Could not reach the " + source.name + " source." : outcome.message);
            finish(0);
            return;
          case BlocklistFeed::Outcome::Kind::keptInstalled:
            setUsesInstalledData(true);
            finish(0);
            return;
          case BlocklistFeed::Outcome::Kind::text: break;
        }
        setLastError(outcome.warning);
        setUsesInstalledData(false);
        const std::filesystem::path directory = setup_->directory;
        offMainThread(
            [directory, id, text = std::move(outcome.text), seed = source.seed] {
              const auto domains = blocklist_text::domainsFromListText(text, seed);
              const auto result = BlocklistCacheStore::write(id, blocklist_text::lineData(domains), directory);
              return std::make_pair(static_cast<std::int64_t>(domains.size()),
                                    result != BlocklistCacheStore::WriteResult::unchanged);
            },
            [this, id, finish](std::pair<std::int64_t, bool> installed) {
              if (Row* r = row(id)) {
                r->version = setup_->nowText();
                r->count = installed.first;
                saveConfig();
                if (installed.second) rebuild();
              }
              finish(0);
            });
      });
}

void BlocklistCenter::setEnabled(const std::string& id, bool enabled) {
  Row* r = row(id);
  if (r == nullptr) return;
  r->enabled = enabled;
  if (enabled && setup_ && !BlocklistCacheStore::hasList(id, setup_->directory)) {
    installSeed(r->source);
    r->count = static_cast<std::int64_t>(r->source.seed.size());
    const std::string copy = id;
    setup_->mainThread->post([this, alive = alive_, copy] {
      if (alive->alive) update(copy);
    });
  }
  Q_EMIT rowsChanged();
  saveConfig();
  rebuild();
}

bool BlocklistCenter::addCustom(const std::string& typed) {
  const auto name = blocklist_text::hostname(typed);
  if (!name || std::find(custom_.begin(), custom_.end(), *name) != custom_.end()) return false;
  custom_.push_back(*name);
  std::sort(custom_.begin(), custom_.end());
  Q_EMIT customChanged();
  saveConfig();
  rebuild();
  return true;
}

void BlocklistCenter::removeCustom(const std::string& domain) {
  const auto before = custom_.size();
  std::erase(custom_, domain);
  if (custom_.size() != before) Q_EMIT customChanged();
  saveConfig();
  rebuild();
}

void BlocklistCenter::setAutoUpdate(bool on) {
  if (on != autoUpdate_) {
    autoUpdate_ = on;
    Q_EMIT autoUpdateChanged();
  }
  if (setup_ && setup_->storeAutoUpdate) setup_->storeAutoUpdate(on);
  if (on && moduleEnabled_) updateAll();
}

void BlocklistCenter::setQuery(std::string query) {
  if (query != query_) {
    query_ = std::move(query);
    Q_EMIT queryChanged();
  }
  startSearch();
}

void BlocklistCenter::startSearch() {
  if (!setup_) return;
  if (searchTimer_) setup_->mainThread->cancel(*searchTimer_);
  searchTimer_.reset();
  if (searchStop_) searchStop_->request_stop();
  searchStop_.reset();
  const std::string q = searchText(query_);
  if (q.size() < 2) {
    if (searchResult_) {
      searchResult_.reset();
      Q_EMIT searchResultChanged();
    }
    return;
  }
  std::vector<BlocklistFiles::Labelled> files;
  for (const Row& r : rows_) {
    if (r.enabled) files.push_back({r.source.name, BlocklistCacheStore::listURL(r.source.id, setup_->directory)});
  }
  auto stop = std::make_shared<std::stop_source>();
  searchStop_ = stop;
  searchTimer_ = setup_->mainThread->scheduleAfter(
      setup_->searchDelay, [this, alive = alive_, stop, q, files = std::move(files), custom = custom_] {
        if (!alive->alive || stop->stop_requested()) return;
        searchTimer_.reset();
        offMainThread(
            [stop, q, files, custom, running = searchRunning_] {
              // One scan at a time: a cancelled one ends at its next checkpoint before this starts.
              std::lock_guard lock(*running);
              return BlocklistFiles::search(files, custom, q, q, searchLimit, stop->get_token());
            },
            [this, stop, q](BlocklistFiles::SearchResult result) {
              if (stop->stop_requested() || searchText(query_) != q) return;
              SearchResult shown;
              shown.blockedBy = std::move(result.blockedBy);
              for (auto& match : result.matches) shown.matches.push_back({match.source, match.domain});
              searchResult_ = std::move(shown);
              Q_EMIT searchResultChanged();
            });
      });
}

}  // namespace corvane
