#pragma once
// What the verdict pipeline asks of the watchdog: whether the crash block holds right now.

#include <memory>

namespace corvane {

class CrashBlockSource {
 public:
  virtual ~CrashBlockSource() = default;
  // True while the application counts as gone, crashed or hung under the crash response `block`
  // and has not checked in since. Called for every flow while the response is `block`: cheap,
  // takes only the source's own lock.
  virtual bool isBlocking() const = 0;
};

using CrashBlockSourcePtr = std::shared_ptr<const CrashBlockSource>;

}  // namespace corvane
