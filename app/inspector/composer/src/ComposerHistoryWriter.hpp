#pragma once
// The history's outcome files, redacted, written and pruned on a thread of its own, one file at a
// time in the order of the sends, so a large response is on show without waiting for its file.
// A write that fails comes back to the main thread through the mailbox. Main thread only, apart
// from the writer's thread, which uses nothing but the storage's const calls and its own copies.

#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "ComposerMailbox.hpp"
#include "corvane/app/composer/ComposerRunOutcome.hpp"
#include "corvane/app/composer/ComposerStorage.hpp"

namespace corvane {

class ComposerHistoryWriter {
 public:
  // `failed` gets the sentence for the user. `storage` outlives the writer.
  ComposerHistoryWriter(const ComposerStorage& storage, std::shared_ptr<ComposerMailbox> mailbox,
                        std::function<void(std::string)> failed);
  // Waits for the files under way.
  ~ComposerHistoryWriter();
  ComposerHistoryWriter(const ComposerHistoryWriter&) = delete;
  ComposerHistoryWriter& operator=(const ComposerHistoryWriter&) = delete;

  // The entry `id`'s file, `outcome` redacted with `request`'s secret; then every file of an entry
  // not in `keeping` goes.
  void write(ComposerRunOutcome outcome, ComposerRequest request, std::optional<std::string> secret, Uuid id,
             std::set<Uuid> keeping);
  // Waits until every file under way is written.
  void finish() const;
  // The stored outcome of an entry, after the files under way; nothing when its file is gone or
  // damaged.
  std::optional<ComposerRunOutcome> outcome(const Uuid& id) const;
  // Every file goes, after those under way.
  void clear();

 private:
  const ComposerStorage& storage_;
  std::shared_ptr<ComposerMailbox> mailbox_;
  std::function<void(std::string)> failed_;
  // One thread, so the files are written and pruned in the order of the sends.
  mutable QThreadPool writer_;
};

}  // namespace corvane
