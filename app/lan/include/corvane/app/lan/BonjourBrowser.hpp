#pragma once
// Names and services the devices of the local network announce over Bonjour (DNS-SD): a fixed
// list of service types is browsed in "local." once started, each service found is resolved (5 s
// at most), and two tables keyed by the numeric address of the announcing device grow from what
// resolves: the device's host name (the first one stays) and the service types it offers (lower
// case, with their trailing dot). The tables never shrink for the life of the process. The
// browsing itself is the platform's (Avahi on this desktop); without it the tables stay empty.
// Main thread only.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// A service as the platform found it: enough to resolve it.
struct BonjourFoundService {
  std::string name;  // the instance name
  std::string type;
  std::string domain;
  int interfaceIndex = -1;
  int protocol = -1;

  bool operator==(const BonjourFoundService&) const = default;
};

// A resolved service.
struct BonjourResolvedService {
  std::string type;
  std::string name;
  std::optional<std::string> hostName;
  // Address texts as the platform gives them; none when it gave none.
  std::optional<std::vector<std::string>> addresses;
};

// The system's browsing and resolving facility.
class BonjourPlatform {
 public:
  using Found = std::function<void(const BonjourFoundService&)>;
  // None: the service did not resolve.
  using Resolved = std::function<void(std::optional<BonjourResolvedService>)>;

  virtual ~BonjourPlatform() = default;
  // Starts a search for `type` in `domain`; every service found goes to `found`, on the main
  // thread, for as long as the platform lives. A search that cannot start reports nothing.
  virtual void browse(const std::string& type, const std::string& domain, Found found) = 0;
  // Resolves `service` within `timeoutSeconds`; `done` runs once, on the main thread.
  virtual void resolve(const BonjourFoundService& service, int timeoutSeconds, Resolved done) = 0;
};

class BonjourBrowser {
 public:
  static constexpr std::array<const char*, 13> serviceTypes = {"_companion-link._tcp.",
                                                               "_airplay._tcp.",
                                                               "_raop._tcp.",
                                                               "_googlecast._tcp.",
                                                               "_ipp._tcp.",
                                                               "_pdl-datastream._tcp.",
                                                               "_smb._tcp.",
                                                               "_afpovertcp._tcp.",
                                                               "_ssh._tcp.",
                                                               "_http._tcp.",
                                                               "_hap._tcp.",
                                                               "_sonos._tcp.",
                                                               "_spotify-connect._tcp."};
  static constexpr const char* domain = "local.";
  static constexpr int resolveTimeoutSeconds = 5;

  // None: no platform; start() then browses nothing.
  explicit BonjourBrowser(std::shared_ptr<BonjourPlatform> platform);

  // Begins browsing; only the first call does anything.
  void start();
  bool isStarted() const { return started_; }
  // Services found and not yet resolved or failed.
  std::size_t resolvingCount() const { return resolving_; }

  const std::map<std::string, std::string>& hostnames() const { return hostnames_; }
  const std::map<std::string, std::set<std::string>>& services() const { return services_; }

  // Enters a resolved service into the tables.
  void record(const BonjourResolvedService& service);
  // The address as its numeric host text (dotted decimal, or IPv6's colon form), without any
  // scope suffix; none when it is no address.
  static std::optional<std::string> numericHost(std::string_view address);

 private:
  void found(const BonjourFoundService& service);

  std::shared_ptr<BonjourPlatform> platform_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool started_ = false;
  std::size_t resolving_ = 0;
  std::map<std::string, std::string> hostnames_;
  std::map<std::string, std::set<std::string>> services_;
};

}  // namespace corvane
