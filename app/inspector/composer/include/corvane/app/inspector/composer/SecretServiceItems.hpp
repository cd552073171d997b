#pragma once
// Secrets of one schema in the user's keyring through the freedesktop Secret Service on the session
// bus (GNOME Keyring, KWallet's Secret Service, KeePassXC), each item found by one attribute. Every
// call blocks until the service answers, which may wait on the user at an unlock prompt, so callers
// keep it off the interface thread. A failure is the service's own sentence.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace corvane {

class SecretServiceItems {
 public:
  // `schema` names the items' kind; `attribute` holds the key; `label` is what the keyring shows.
  SecretServiceItems(std::string schema, std::string attribute, std::string label);
  ~SecretServiceItems();
  SecretServiceItems(const SecretServiceItems&) = delete;
  SecretServiceItems& operator=(const SecretServiceItems&) = delete;

  // Whether a Secret Service answers on this session's bus.
  static bool available();
  // Lets go of libsecret's shared service, so the next call finds the keyring afresh: after the
  // keyring it knew has gone and another has taken its name.
  static void disconnect();

  // The secret under `key`; none when there is no item or it is not UTF-8.
  std::expected<std::optional<std::string>, std::string> read(std::string_view key) const;
  // Creates the item or replaces its secret, in the default collection.
  std::expected<void, std::string> write(std::string_view key, std::string_view secret) const;
  // Removing a key that has no item is no error.
  std::expected<void, std::string> remove(std::string_view key) const;

 private:
  struct Schema;
  std::string schemaName_;
  std::string attribute_;
  std::string label_;
  Schema* schema_;
};

}  // namespace corvane
