#include "corvane/shared/evaluation/RuleStore.hpp"

#include "corvane/platform/helpers/AtomicFile.hpp"

namespace corvane {
namespace {

const Logger& storeLog() {
  static const Logger logger("quillot.corvane.filter", "rules");
  return logger;
}

constexpr std::int64_t kFileVersion = 1;

}  // namespace

json::Result<std::string> RuleStore::encodeFile(const std::vector<Rule>& rules) {
  return json::encode([&] {
    json::Value envelope = json::Value::object();
    envelope["version"] = kFileVersion;
    envelope["rules"] = json::writeRecords(rules, json::DateForm::iso8601);
    return json::writePretty(envelope, false);
  });
}

json::Result<std::vector<Rule>> RuleStore::decodeFile(std::string_view text) {
  json::Result<json::Value> value = json::parse(text);
  if (!value) return std::unexpected(value.error());
  return json::decode([&] {
    json::Reader envelope(*value, "");
    const auto version = envelope.integer<std::int64_t>("version");
    std::vector<Rule> rules = json::readRecords<Rule>(envelope.array("rules"), "rules", json::DateForm::iso8601);
    if (version != kFileVersion) {
      json::fail("The rules file has version " + std::to_string(version) + ", which this version cannot read.");
    }
    return rules;
  });
}

RuleStore::RuleStore(std::filesystem::path fileURL, Date now) : fileURL_(std::move(fileURL)), unreadableSince_(now) {
  std::vector<Rule> loaded;
  std::expected<std::string, FileError> text = readFile(fileURL_);
  if (text) {
    json::Result<std::vector<Rule>> decoded = decodeFile(*text);
    if (decoded) {
      loaded = std::move(*decoded);
    } else {
      storeLog().error("rules file unreadable: " + decoded.error().message);
      moveAsideUnreadable(fileURL_, asidePending_, now, storeLog());
    }
  } else if (text.error().kind != FileError::Kind::missing) {
    storeLog().error("rules file unreadable: " + text.error().message);
    moveAsideUnreadable(fileURL_, asidePending_, now, storeLog());
  }
  engine_ = RuleEngine(std::move(loaded), Verdict::allow, true);
}

std::vector<Rule> RuleStore::rules() const {
  std::lock_guard lock(engineLock_);
  return engine_.rules();
}

RuleEngine RuleStore::engine() const {
  std::lock_guard lock(engineLock_);
  return engine_;
}

std::int64_t RuleStore::generation() const { return generation_.load(std::memory_order_acquire); }

std::expected<void, FileError> RuleStore::save(const std::vector<Rule>& rules) {
  json::Result<std::string> text = encodeFile(rules);
  if (!text) {
    return std::unexpected(FileError{FileError::Kind::unwritable, text.error().message, 0});
  }
  if (auto cleared = clearAsidePending(fileURL_, asidePending_, unreadableSince_, storeLog()); !cleared) {
    return std::unexpected(cleared.error());
  }
  if (auto made = createDirectories(fileURL_.parent_path()); !made) return std::unexpected(made.error());
  return writeFileAtomically(fileURL_, *text, 0600);
}

void RuleStore::publish(std::vector<Rule> rules) {
  // Compiled before the lock is taken, so readers wait only for the swap.
  RuleEngine next(std::move(rules), Verdict::allow, true);
  {
    std::lock_guard lock(engineLock_);
    engine_ = std::move(next);
  }
  generation_.fetch_add(1, std::memory_order_release);
}

std::expected<void, FileError> RuleStore::add(const Rule& rule) {
  std::lock_guard write(writeLock_);
  std::vector<Rule> next = rules();
  next.push_back(rule);
  if (auto saved = save(next); !saved) return saved;
  publish(std::move(next));
  return {};
}

std::expected<void, FileError> RuleStore::replaceAll(std::vector<Rule> replacement) {
  std::lock_guard write(writeLock_);
  if (auto saved = save(replacement); !saved) return saved;
  publish(std::move(replacement));
  return {};
}

}  // namespace corvane
