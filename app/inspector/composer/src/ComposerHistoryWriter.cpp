#include "ComposerHistoryWriter.hpp"

#include <utility>

namespace corvane {

ComposerHistoryWriter::ComposerHistoryWriter(const ComposerStorage& storage, std::shared_ptr<ComposerMailbox> mailbox,
                                             std::function<void(std::string)> failed)
    : storage_(storage), mailbox_(std::move(mailbox)), failed_(std::move(failed)) {}

ComposerHistoryWriter::~ComposerHistoryWriter() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ComposerHistoryWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !files_.empty(); });
    // Stops only once every file asked for is written.
    if (files_.empty()) return;
    std::function<void()> file = std::move(files_.front());
    files_.pop_front();
    writing_ = true;
    lock.unlock();
    file();
    lock.lock();
    writing_ = false;
    changed_.notify_all();
  }
}

void ComposerHistoryWriter::write(ComposerRunOutcome outcome, ComposerRequest request,
                                  std::optional<std::string> secret, Uuid id, std::set<Uuid> keeping) {
  auto file = [this, outcome = std::move(outcome), request = std::move(request), secret = std::move(secret), id,
               keeping = std::move(keeping)]() mutable {
    const ComposerRunOutcome stored = ComposerStorage::redactedOutcome(std::move(outcome), request, secret);
    if (auto written = storage_.writeHistoryOutcome(stored, id); !written) {
      // Runs on the main thread while the store, and so this writer, is there: the store closes the
      // mailbox before the writer goes.
      mailbox_->post([this, error = written.error()] { failed_("Could not save the history entry: " + error); });
    }
    storage_.pruneHistory(keeping);
  };
  {
    const std::lock_guard lock(mutex_);
    files_.push_back(std::move(file));
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
  }
  changed_.notify_all();
}

void ComposerHistoryWriter::finish() const {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return files_.empty() && !writing_; });
}

std::optional<ComposerRunOutcome> ComposerHistoryWriter::outcome(const Uuid& id) const {
  finish();
  return storage_.readHistoryOutcome(id);
}

void ComposerHistoryWriter::clear() {
  finish();
  storage_.pruneHistory({});
}

}  // namespace corvane
