#pragma once
// The price list in force for the whole application. At start it is the built-in list, or the
// last verified download when that is newer; while the Inspector module is enabled a newer signed
// list is looked for at most once a day on the update server's base addresses (primary first),
// verified with the deployment's public key, stored atomically and put in force. Without a public
// key nothing is ever fetched and the cache is never trusted. Main thread; the downloads run on
// the given background runner and their answers come back through the main-thread scheduler.

#include <QObject>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/inspector/agents/AgentPriceList.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Scheduler.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

namespace corvane::agents {

struct PriceFetchResponse {
  // The request got no HTTP answer.
  bool failed = false;
  long status = 0;
  std::string body;
  std::optional<std::string> etag;
  std::optional<std::string> lastModified;
};
// One GET without local caching and a 30-second limit; the conditional headers when given.
struct PriceFetchRequest {
  std::string url;
  std::optional<std::string> ifNoneMatch;
  std::optional<std::string> ifModifiedSince;
  // Once true, the request ends at once (the check was switched off or the application quits).
  const std::atomic<bool>* stop = nullptr;
};
using PriceFetch = std::function<PriceFetchResponse(const PriceFetchRequest&)>;

// What one round over the base addresses found.
struct PriceCheckResult {
  enum class Kind : std::uint8_t { notModified, newer, nothing };
  Kind kind = Kind::nothing;
  AgentPriceList list;  // newer only
  AgentPriceCache cache;
  bool operator==(const PriceCheckResult&) const = default;
};

// The round itself, blocking: asks each base address in order for "agent-prices.json" and its
// ".sig", and stops at the first that answers 304 or serves a verified list (newer than
// `inForce` or not).
PriceCheckResult checkPriceHosts(const std::vector<std::string>& hosts, const std::string& publicKey,
                                 const std::optional<AgentPriceCache>& cache, const std::string& inForce,
                                 const PriceFetch& fetch, const std::atomic<bool>* stop = nullptr);

// The download through the project's HTTPS client, trusting `authorities` instead of the system's
// when given: the conditional headers sent, the answer's ETag and Last-Modified kept, the list
// stopped past 1 MiB and its signature past 4 KiB while they stream.
PriceFetch httpsPriceFetch(std::optional<std::filesystem::path> authorities = std::nullopt);
inline constexpr std::uint64_t priceListLimit = 1024 * 1024;
inline constexpr std::uint64_t priceSignatureLimit = 4096;

struct AgentPriceUpdaterSettings {
  // Base addresses ending in "/corvane/prices/", primary first.
  std::vector<std::string> hosts;
  // The base64 raw Ed25519 key; none: no checks.
  std::optional<std::string> publicKey;
  // Without a key, why: none shipped (a build from source) or one there that could not be read.
  AgentPriceUpdates missingKey = AgentPriceUpdates::noKeyShipped;
  // The cache's folder; empty: none could be had, nothing is cached.
  std::filesystem::path directory;
  // Trusted instead of the system's authorities (tests, private mirrors).
  std::optional<std::filesystem::path> certificateAuthorities;

  // CORVANE_AGENT_PRICES_URLS (base addresses separated by blanks), the root-owned key file
  // CORVANE_AGENT_PRICES_KEY_FILE (default /usr/share/corvane/agent-prices.pub, which the package
  // installs; a key that is not there is said once at info level, as a build
  // from source ships none, one there but unreadable once as an error) and CORVANE_AGENT_PRICES_CA_FILE; the cache in
  // $XDG_CACHE_HOME/corvane/prices, else in a private folder of this user's (the runtime folder's
  // corvane, else a fresh 0700 one), never a fixed name under the temporary folder.
  static AgentPriceUpdaterSettings installed();
  static constexpr const char* installedKeyFile = "/usr/share/corvane/agent-prices.pub";
  static std::vector<std::string> updateBaseAddresses();
};

class AgentPriceUpdater final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)
  Q_PROPERTY(QString sourceText READ sourceText NOTIFY currentChanged)

 public:
  static constexpr const char* lastCheckKey = "corvane.agents.pricesLastCheck";
  static constexpr double day = 86400;
  static constexpr double hour = 3600;

  struct Parts {
    AgentPriceUpdaterSettings settings;
    AgentPriceList bundled = AgentPriceList::builtIn();
    UserDefaultsPtr defaults;
    ClockPtr clock;
    SchedulerPtr mainThread;
    // httpsPriceFetch with the settings' authorities when empty.
    PriceFetch fetch;
    // Runs the download off the main thread; a new thread when empty.
    std::function<void(std::function<void()>)> background;
  };

  explicit AgentPriceUpdater(Parts parts, QObject* parent = nullptr);
  ~AgentPriceUpdater() override;

  const AgentPrices& current() const { return current_; }
  QString sourceText() const { return QString::fromStdString(current_.sourceText()); }
  bool isActive() const { return active_; }
  bool isChecking() const { return checking_; }
  // The daily check on or off; on runs a due check at once and looks again every hour, off ends
  // a check under way.
  void setActive(bool active);
  bool isDue(Date now) const;
  // One check now, when a public key is configured; false when none started.
  bool check(Date now);

  // The start-up choice: the cache's list when it verifies and is newer than `bundled`.
  static AgentPrices chooseAtStart(const AgentPriceList& bundled, const std::optional<AgentPriceCache>& cache,
                                   const std::optional<std::string>& publicKey);

 Q_SIGNALS:
  void currentChanged();
  void activeChanged();
  void checkFinished();

 private:
  void tick();
  void finish(std::uint64_t check, const PriceCheckResult& result);
  // Ends the check under way, if any: its answer is no longer awaited.
  void cancelCheck();

  Parts parts_;
  AgentPrices current_;
  bool active_ = false;
  bool checking_ = false;
  // The check under way: its number (an answer of another is dropped) and its stop flag.
  std::uint64_t check_ = 0;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::optional<Scheduler::TimerId> timer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvane::agents
