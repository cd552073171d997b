#include "ComposerKeyring.hpp"

#include <utility>

namespace corvane {

ComposerKeyring::ComposerKeyring(ComposerSecretStorePtr secrets, std::filesystem::path fallbackFolder,
                                 std::shared_ptr<ComposerMailbox> mailbox, Events events)
    : secrets_(std::move(secrets)),
      fallbackFolder_(std::move(fallbackFolder)),
      mailbox_(std::move(mailbox)),
      events_(std::move(events)) {}

ComposerKeyring::~ComposerKeyring() = default;

ComposerSecretStore& ComposerKeyring::secretStore() {
  if (!secrets_) secrets_ = userSecretStore(fallbackFolder_);
  return *secrets_;
}

ComposerSecretQueue& ComposerKeyring::queue() {
  if (!queue_) {
    secretStore();
    queue_ = std::make_unique<ComposerSecretQueue>(secrets_);
  }
  return *queue_;
}

std::uint64_t ComposerKeyring::change(const std::string& ref) {
  // A read asked for before this change answers for the old value: a later lookup asks again.
  reads_.erase(ref);
  return changes_[ref] = ++lastChange_;
}

std::uint64_t ComposerKeyring::lastChange(const std::string& ref) const {
  const auto found = changes_.find(ref);
  return found == changes_.end() ? 0 : found->second;
}

void ComposerKeyring::answered() {
  --calls_;
  events_.answered();
}

void ComposerKeyring::written(const std::string& ref, const std::string& value, std::uint64_t change,
                              const std::expected<void, std::string>& kept) {
  answered();
  if (kept || change != lastChange(ref)) return;
  // Kept in memory rather than lost, and offered to the keyring again at the next save.
  pending_[ref] = value;
  events_.refused("Corvane could not keep the secret in " + std::string(secretPlaceWords(place())) + ": " +
                  kept.error());
}

void ComposerKeyring::write(const std::string& ref, const std::string& value, bool remember) {
  const std::uint64_t asked = change(ref);
  pending_.erase(ref);
  if (remember)
    known_[ref] = value;
  else
    known_.erase(ref);
  ++calls_;
  queue().post([ref, value, asked, self = this, mailbox = mailbox_](ComposerSecretStore& keyring) {
    auto kept = keyring.setSecret(value, ref);
    mailbox->post([ref, value, asked, self, kept = std::move(kept)] { self->written(ref, value, asked, kept); });
  });
}

void ComposerKeyring::copy(const std::string& from, const std::string& to) {
  if (auto known = secret(from)) {
    if (!known->empty()) write(to, *known, false);
    return;
  }
  // The read of `from` that secret() asked for runs first, so its answer is there for this call.
  const std::shared_future<std::string> answer = reading(from);
  const std::uint64_t asked = change(to);
  ++calls_;
  queue().post([answer, to, asked, self = this, mailbox = mailbox_](ComposerSecretStore& keyring) {
    const std::string value = answer.get();
    std::expected<void, std::string> kept;
    if (!value.empty()) kept = keyring.setSecret(value, to);
    mailbox->post([value, to, asked, self, kept = std::move(kept)] { self->written(to, value, asked, kept); });
  });
}

void ComposerKeyring::remove(const std::string& ref) {
  const std::uint64_t asked = change(ref);
  pending_.erase(ref);
  known_.erase(ref);
  ++calls_;
  queue().post([ref, asked, self = this, mailbox = mailbox_](ComposerSecretStore& keyring) {
    auto removed = keyring.setSecret(std::nullopt, ref);
    mailbox->post([ref, asked, self, removed = std::move(removed)] {
      self->answered();
      if (removed || asked != self->lastChange(ref)) return;
      self->events_.refused("Corvane could not remove the secret from " + std::string(secretPlaceWords(self->place())) +
                            ": " + removed.error());
    });
  });
}

std::shared_future<std::string> ComposerKeyring::read(const std::string& ref, std::function<void()> then) {
  if (const auto reading = reads_.find(ref); reading != reads_.end() && !then) return reading->second.answer;
  const std::uint64_t asked = lastChange(ref);
  auto answer = std::make_shared<std::promise<std::string>>();
  std::shared_future<std::string> future = answer->get_future().share();
  reads_.insert_or_assign(ref, Read{asked, future});
  ++calls_;
  queue().post([ref, asked, answer, then = std::move(then), self = this,
                mailbox = mailbox_](ComposerSecretStore& keyring) mutable {
    std::string value = keyring.secret(ref).value_or("");
    answer->set_value(value);
    mailbox->post([ref, asked, value = std::move(value), then = std::move(then), self] {
      // Remembered unless the reference changed since the read was asked for, or the user typed a
      // value meanwhile.
      if (asked == self->lastChange(ref)) {
        if (!self->pending_.contains(ref)) self->known_.try_emplace(ref, value);
        const auto reading = self->reads_.find(ref);
        if (reading != self->reads_.end() && reading->second.change == asked) self->reads_.erase(reading);
      }
      self->answered();
      if (then) then();
    });
  });
  return future;
}

std::optional<std::string> ComposerKeyring::secret(const std::string& ref) {
  if (const auto pending = pending_.find(ref); pending != pending_.end()) return pending->second;
  if (const auto known = known_.find(ref); known != known_.end()) return known->second;
  read(ref);
  return std::nullopt;
}

}  // namespace corvane
