#pragma once
// Where preparation finds a request's secret (token, password or key) by the reference its auth
// names. The keychain store, the in-memory pending secrets and the fixed snapshot one send or flow
// run takes all answer the same one question, and none of them fails: no secret is nothing.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

class ComposerSecrets {
 public:
  virtual ~ComposerSecrets() = default;
  // The secret stored under `ref`, or none.
  virtual std::optional<std::string> secret(std::string_view ref) const = 0;
};

// A name-to-value table taken once, so every step of one send or run sees the same secrets.
class FixedSecrets final : public ComposerSecrets {
 public:
  using Table = std::map<std::string, std::string, std::less<>>;

  FixedSecrets() = default;
  explicit FixedSecrets(Table table) : table_(std::move(table)) {}

  std::optional<std::string> secret(std::string_view ref) const override {
    const auto found = table_.find(ref);
    if (found == table_.end()) return std::nullopt;
    return found->second;
  }

 private:
  Table table_;
};

}  // namespace corvane
