#include "corvane/shared/evaluation/RuleStore.hpp"

namespace corvane {
namespace {

const Logger& storeLog() {
  static const Logger logger("quillot.corvane.filter", "rules");
  return logger;
}

constexpr std::int64_t kFileVersion = 1;

StoredForm<std::vector<Rule>> rulesForm() {
  return {[](std::string_view text) -> std::expected<std::vector<Rule>, std::string> {
            json::Result<std::vector<Rule>> rules = RuleStore::decodeFile(text);
            if (!rules) return std::unexpected(std::move(rules.error().message));
            return std::move(*rules);
          },
          [](const std::vector<Rule>& rules) -> std::expected<std::string, std::string> {
            json::Result<std::string> text = RuleStore::encodeFile(rules);
            if (!text) return std::unexpected(std::move(text.error().message));
            return std::move(*text);
          }};
}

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

RuleStore::RuleStore(std::filesystem::path fileURL, Date now)
    : fileURL_(fileURL),
      stored_(StoredFile(std::move(fileURL), "rules file", storeLog()), rulesForm()),
      openedAt_(now) {
  engine_ = RuleEngine(stored_.load(now).value_or(std::vector<Rule>{}), Verdict::allow, true);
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
  // The store has no clock: an unreadable file still in place is moved under its opening's date.
  return stored_.save(rules, openedAt_);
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
