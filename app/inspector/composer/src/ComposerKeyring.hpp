#pragma once
// The store's secrets and its calls to the keyring. A secret is pending (typed for a draft never
// saved, pasted with a curl command, or refused by the keyring), known (written, or read before) or
// being read. Every write, removal and read goes to the keyring queue, whose one thread makes the
// calls in the order they were asked for; each answer comes back to the main thread through the
// mailbox. A value written is known at once; a write the keyring refuses goes back among the
// pending secrets, unless a later change of the same reference was asked for meanwhile, whose
// answer then decides. Main thread only, apart from the calls on the queue's thread, which touch
// nothing of it but the secret store and the answer's promise.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "ComposerMailbox.hpp"
#include "corvane/app/inspector/composer/ComposerSecretQueue.hpp"
#include "corvane/app/inspector/composer/ComposerSecretStore.hpp"

namespace corvane {

class ComposerKeyring {
 public:
  struct Events {
    // A keyring call was answered: a secret read, written or removed.
    std::function<void()> answered;
    // A write or removal the keyring refused, in a sentence for the user.
    std::function<void(std::string)> refused;
  };

  // Without a secret store of its own, the user's is opened at the first call (the keyring, or
  // files in `fallbackFolder` on a session without one).
  ComposerKeyring(ComposerSecretStorePtr secrets, std::filesystem::path fallbackFolder,
                  std::shared_ptr<ComposerMailbox> mailbox, Events events);
  // Calls already asked for still reach the keyring (their answers go to a mailbox closed by then).
  ~ComposerKeyring();
  ComposerKeyring(const ComposerKeyring&) = delete;
  ComposerKeyring& operator=(const ComposerKeyring&) = delete;

  // Pending, else known (empty for none in the keyring); otherwise none, and the keyring is asked
  // (once): `answered` follows.
  std::optional<std::string> secret(const std::string& ref);
  // The answer of the read under way for `ref`, which secret() asked for when it gave none.
  std::shared_future<std::string> reading(const std::string& ref) const { return reads_.at(ref).answer; }
  // The keyring's answer for `ref` (empty for none), remembered unless `ref` changed meanwhile;
  // `then` runs on the main thread after it. A read already under way is shared when `then` is empty.
  std::shared_future<std::string> read(const std::string& ref, std::function<void()> then = {});
  // Known at once (unless `remember` is off: a copy's or an import's secret is read back from the
  // keyring); refused, pending again and `refused`, unless a later change of `ref` came first.
  void write(const std::string& ref, const std::string& value, bool remember = true);
  void remove(const std::string& ref);
  // The secret of `from`, when it has one, written under `to` after `from` is read.
  void copy(const std::string& from, const std::string& to);
  // Kept in memory only, until written.
  void setPending(const std::string& ref, const std::string& value) { pending_[ref] = value; }
  const std::map<std::string, std::string>& pending() const { return pending_; }

  bool isPending(const std::string& ref) const { return pending_.contains(ref); }
  bool isReading(const std::string& ref) const { return reads_.contains(ref); }
  // Whether a keyring call asked for is still unanswered (an unlock prompt may be waiting).
  bool isBusy() const { return calls_ > 0; }
  ComposerSecretPlace place() { return secretStore().place(); }

 private:
  ComposerSecretStore& secretStore();
  ComposerSecretQueue& queue();
  // A new change of `ref` (write or removal) asked for; an older one's answer no longer decides.
  std::uint64_t change(const std::string& ref);
  std::uint64_t lastChange(const std::string& ref) const;
  void answered();
  // The answer of a write of `value` under `ref`, as change `change`.
  void written(const std::string& ref, const std::string& value, std::uint64_t change,
               const std::expected<void, std::string>& kept);

  ComposerSecretStorePtr secrets_;
  std::filesystem::path fallbackFolder_;
  std::shared_ptr<ComposerMailbox> mailbox_;
  Events events_;
  std::map<std::string, std::string> pending_;
  std::map<std::string, std::string> known_;
  // Made with the first keyring call; its thread ends after the last call.
  std::unique_ptr<ComposerSecretQueue> queue_;
  // The latest change asked for of each reference, so a late answer of an older one is ignored.
  std::map<std::string, std::uint64_t> changes_;
  std::uint64_t lastChange_ = 0;
  struct Read {
    std::uint64_t change;
    std::shared_future<std::string> answer;
  };
  std::map<std::string, Read> reads_;
  std::size_t calls_ = 0;
};

}  // namespace corvane
