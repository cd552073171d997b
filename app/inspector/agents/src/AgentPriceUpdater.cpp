#include "corvane/app/inspector/agents/AgentPriceUpdater.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "corvane/app/blocklists/BlocklistFeed.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/linux/HttpsFetch.hpp"
#include "corvane/platform/linux/Paths.hpp"
#include "corvane/platform/linux/TestSeams.hpp"

namespace corvane::agents {

namespace {

std::vector<std::string> words(const std::optional<std::string>& given) {
  const char* text = given ? given->c_str() : nullptr;
  std::vector<std::string> out;
  if (!text) return out;
  std::string word;
  for (const char* c = text;; ++c) {
    if (*c == '\0' || *c == ' ' || *c == '\t' || *c == '\n') {
      if (!word.empty()) out.push_back(word);
      word.clear();
      if (*c == '\0') break;
    } else {
      word.push_back(*c);
    }
  }
  return out;
}

bool validBase(const std::string& base) {
  return base.starts_with("https://") && base.size() > 8 && base.back() == '/' &&
         base.find_first_of(" \t\r\n") == std::string::npos;
}

}  // namespace

PriceCheckResult checkPriceHosts(const std::vector<std::string>& hosts, const std::string& publicKey,
                                 const std::optional<AgentPriceCache>& cache, const std::string& inForce,
                                 const PriceFetch& fetch, const std::atomic<bool>* stop) {
  for (const std::string& base : hosts) {
    if (stop && stop->load()) break;
    if (!validBase(base)) continue;
    PriceFetchRequest request{base + "agent-prices.json", std::nullopt, std::nullopt, stop};
    if (cache) {
      request.ifNoneMatch = cache->etag;
      request.ifModifiedSince = cache->lastModified;
    }
    const PriceFetchResponse list = fetch(request);
    if (list.failed) continue;
    if (list.status == 304) return {PriceCheckResult::Kind::notModified, {}, {}};
    if (list.status != 200) continue;
    const PriceFetchResponse signature = fetch({base + "agent-prices.json.sig", std::nullopt, std::nullopt, stop});
    if (signature.failed || signature.status != 200) continue;
    // Invalid UTF-8 in a signature only makes it fail to decode as base64.
    auto verified = AgentPriceVerifier::verify(list.body, signature.body, publicKey);
    if (!verified) continue;
    PriceCheckResult result;
    if (verified->updated != inForce && verified->updated > inForce) {
      result.kind = PriceCheckResult::Kind::newer;
      result.list = std::move(*verified);
      result.cache = AgentPriceCache{list.body, signature.body, list.etag, list.lastModified};
    }
    return result;
  }
  return {};
}

PriceFetch httpsPriceFetch(std::optional<std::filesystem::path> authorities) {
  return [authorities = std::move(authorities)](const PriceFetchRequest& request) {
    HttpsRequest https;
    https.url = request.url;
    https.maximumBytes = request.url.ends_with(".sig") ? priceSignatureLimit : priceListLimit;
    https.timeout = std::chrono::seconds(30);
    https.stop = request.stop;
    https.certificateAuthorities = authorities;
    if (request.ifNoneMatch) https.headers.emplace_back("If-None-Match", *request.ifNoneMatch);
    if (request.ifModifiedSince) https.headers.emplace_back("If-Modified-Since", *request.ifModifiedSince);
    const HttpsResponse response = httpsFetch(https);
    PriceFetchResponse out;
    out.failed = response.failure != HttpsResponse::Failure::none || response.status == 0;
    out.status = response.status;
    out.body = response.body;
    out.etag = response.header("ETag");
    out.lastModified = response.header("Last-Modified");
    return out;
  };
}

std::vector<std::string> AgentPriceUpdaterSettings::updateBaseAddresses() {
  return {"https://updates.quillot.com/corvane/prices/", "https://quillot.com/corvane/prices/"};
}

AgentPriceUpdaterSettings AgentPriceUpdaterSettings::installed() {
  AgentPriceUpdaterSettings settings;
  settings.hosts = words(testseams::value("CORVANE_AGENT_PRICES_URLS"));
  if (settings.hosts.empty()) settings.hosts = updateBaseAddresses();
  const auto key = testseams::value("CORVANE_AGENT_PRICES_KEY_FILE");
  const std::filesystem::path keyFile = key && key->starts_with('/') ? std::filesystem::path(*key) : installedKeyFile;
  settings.publicKey = BlocklistFeed::feedSigningPublicKey(keyFile);
  if (!settings.publicKey) {
    struct stat info {};
    const bool absent = ::lstat(keyFile.c_str(), &info) != 0 && errno == ENOENT;
    settings.missingKey = absent ? AgentPriceUpdates::noKeyShipped : AgentPriceUpdates::keyUnreadable;
    // Said once a run: the settings are read again whenever the price updater is made. No key is
    // the normal state of a copy built without one, so it is no error.
    static std::once_flag said;
    std::call_once(said, [&] {
      const Logger log("quillot.corvane", "agents");
      if (absent) {
        log.info("No price list key at " + quotedPathForLog(keyFile) +
                 ": agent prices stay those built in and are not checked for updates.");
      } else {
        log.error("The price list's public key " + quotedPathForLog(keyFile) +
                  " could not be read: agent prices stay those built in and are not checked for updates.");
      }
    });
  }
  if (const auto ca = testseams::value("CORVANE_AGENT_PRICES_CA_FILE"); ca && ca->starts_with('/')) {
    settings.certificateAuthorities = *ca;
  }
  if (const auto cache = paths::cacheHome()) {
    settings.directory = *cache / "corvane" / "prices";
  } else if (const auto own = paths::privateDirectory()) {
    settings.directory = *own / "prices";
  }
  return settings;
}

AgentPrices AgentPriceUpdater::chooseAtStart(const AgentPriceList& bundled, const std::optional<AgentPriceCache>& cache,
                                             const std::optional<std::string>& publicKey) {
  const AgentPrices builtIn{bundled, AgentPriceSource::bundled};
  if (!cache || !publicKey) return builtIn;
  auto verified = AgentPriceVerifier::verify(cache->payload, cache->signature, *publicKey);
  if (!verified || !(verified->updated > bundled.updated)) return builtIn;
  return AgentPrices{std::move(*verified), AgentPriceSource::downloaded};
}

AgentPriceUpdater::AgentPriceUpdater(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {
  if (!parts_.fetch) parts_.fetch = httpsPriceFetch(parts_.settings.certificateAuthorities);
  std::optional<AgentPriceCache> cache;
  if (parts_.settings.publicKey && !parts_.settings.directory.empty()) {
    cache = AgentPriceCache::load(parts_.settings.directory);
  }
  current_ = chooseAtStart(parts_.bundled, cache, parts_.settings.publicKey);
  if (!parts_.settings.publicKey) {
    current_.updates = parts_.settings.missingKey == AgentPriceUpdates::checked ? AgentPriceUpdates::noKeyShipped
                                                                                : parts_.settings.missingKey;
  }
}

AgentPriceUpdater::~AgentPriceUpdater() {
  if (timer_ && parts_.mainThread) parts_.mainThread->cancel(*timer_);
  cancelCheck();
}

void AgentPriceUpdater::cancelCheck() {
  if (stop_) stop_->store(true);
  stop_.reset();
  ++check_;
  checking_ = false;
}

void AgentPriceUpdater::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (timer_ && parts_.mainThread) parts_.mainThread->cancel(*timer_);
  timer_.reset();
  if (!active_) cancelCheck();
  if (active_ && parts_.mainThread) {
    const std::weak_ptr<bool> alive = alive_;
    const auto run = [this, alive] {
      if (alive.lock()) tick();
    };
    timer_ = parts_.mainThread->scheduleRepeating(std::chrono::seconds(static_cast<long>(hour)), run);
    parts_.mainThread->post(run);
  }
  Q_EMIT activeChanged();
}

void AgentPriceUpdater::tick() {
  if (!active_ || checking_) return;
  const Date now = parts_.clock ? parts_.clock->now() : Date::now();
  if (isDue(now)) (void)check(now);
}

bool AgentPriceUpdater::isDue(Date now) const {
  const std::optional<json::Value> stored = parts_.defaults ? parts_.defaults->value(lastCheckKey) : std::nullopt;
  if (!stored || !stored->is_number()) return true;
  const Date last{stored->get<double>()};
  if (last - now > day) return true;
  return now - last >= day;
}

bool AgentPriceUpdater::check(Date now) {
  if (!parts_.settings.publicKey || checking_) return false;
  checking_ = true;
  // Stored before asking, so a failed check also counts for the day.
  if (parts_.defaults) (void)parts_.defaults->setValue(lastCheckKey, json::date(now, json::DateForm::referenceSeconds));
  std::optional<AgentPriceCache> cache;
  if (current_.source == AgentPriceSource::downloaded && !parts_.settings.directory.empty()) {
    cache = AgentPriceCache::load(parts_.settings.directory);
  }
  const std::weak_ptr<bool> alive = alive_;
  stop_ = std::make_shared<std::atomic<bool>>(false);
  const std::uint64_t number = ++check_;
  auto work = [hosts = parts_.settings.hosts, key = *parts_.settings.publicKey, cache, inForce = current_.list.updated,
               fetch = parts_.fetch, mainThread = parts_.mainThread, alive, stop = stop_, number, this] {
    PriceCheckResult result = checkPriceHosts(hosts, key, cache, inForce, fetch, stop.get());
    const auto deliver = [this, alive, number, result = std::move(result)] {
      if (alive.lock()) finish(number, result);
    };
    if (mainThread) {
      mainThread->post(deliver);
    } else {
      deliver();
    }
  };
  if (parts_.background) {
    parts_.background(std::move(work));
  } else {
    std::thread(std::move(work)).detach();
  }
  return true;
}

void AgentPriceUpdater::finish(std::uint64_t check, const PriceCheckResult& result) {
  // The answer of a check that was ended changes nothing.
  if (check != check_) return;
  checking_ = false;
  stop_.reset();
  // Only a list newer than the one in force replaces it, so a later answer never goes back.
  if (result.kind == PriceCheckResult::Kind::newer && result.list.updated > current_.list.updated) {
    if (!parts_.settings.directory.empty()) (void)result.cache.save(parts_.settings.directory);
    current_ = AgentPrices{result.list, AgentPriceSource::downloaded, AgentPriceUpdates::checked};
    Q_EMIT currentChanged();
  }
  Q_EMIT checkFinished();
}

}  // namespace corvane::agents
