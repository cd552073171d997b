#include "ComposerHistoryWriter.hpp"

#include <utility>

namespace corvane {

ComposerHistoryWriter::ComposerHistoryWriter(const ComposerStorage& storage, std::shared_ptr<ComposerMailbox> mailbox,
                                             std::function<void(std::string)> failed)
    : storage_(storage), mailbox_(std::move(mailbox)), failed_(std::move(failed)) {
  writer_.setMaxThreadCount(1);
}

ComposerHistoryWriter::~ComposerHistoryWriter() { writer_.waitForDone(); }

void ComposerHistoryWriter::write(ComposerRunOutcome outcome, ComposerRequest request,
                                  std::optional<std::string> secret, Uuid id, std::set<Uuid> keeping) {
  writer_.start([this, outcome = std::move(outcome), request = std::move(request), secret = std::move(secret), id,
                 keeping = std::move(keeping)]() mutable {
    const ComposerRunOutcome stored = ComposerStorage::redactedOutcome(std::move(outcome), request, secret);
    if (auto written = storage_.writeHistoryOutcome(stored, id); !written) {
      // Runs on the main thread while the store, and so this writer, is there: the store closes the
      // mailbox before the writer goes.
      mailbox_->post([this, error = written.error()] { failed_("Could not save the history entry: " + error); });
    }
    storage_.pruneHistory(keeping);
  });
}

void ComposerHistoryWriter::finish() const { writer_.waitForDone(); }

std::optional<ComposerRunOutcome> ComposerHistoryWriter::outcome(const Uuid& id) const {
  finish();
  return storage_.readHistoryOutcome(id);
}

void ComposerHistoryWriter::clear() {
  finish();
  storage_.pruneHistory({});
}

}  // namespace corvane
