#pragma once
// The history's outcome files, redacted, written and pruned on a thread of its own, one file at a
// time in the order of the sends, so a large response is on show without waiting for its file.
// A write that fails comes back to the main thread through the mailbox. Main thread only, apart
// from the writer's thread, which uses nothing but the storage's const calls and its own copies;
// the queue between them is guarded by the writer's mutex. The thread starts with the first write
// and ends with the writer.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "ComposerMailbox.hpp"
#include "corvane/app/inspector/composer/ComposerRunOutcome.hpp"
#include "corvane/app/inspector/composer/ComposerStorage.hpp"

namespace corvane {

class ComposerHistoryWriter {
 public:
  // `failed` gets the sentence for the user. `storage` outlives the writer.
  ComposerHistoryWriter(const ComposerStorage& storage, std::shared_ptr<ComposerMailbox> mailbox,
                        std::function<void(std::string)> failed);
  // Writes the files under way, then stops the thread.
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
  void run();

  const ComposerStorage& storage_;
  std::shared_ptr<ComposerMailbox> mailbox_;
  std::function<void(std::string)> failed_;
  mutable std::mutex mutex_;
  // Signalled when a file is asked for, when one is done and when the writer stops.
  mutable std::condition_variable changed_;
  // One thread, so the files are written and pruned in the order of the sends.
  std::deque<std::function<void()>> files_;
  bool writing_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace corvane
