#include "corvane/platform/linux/Threads.hpp"

#include <pthread.h>

#include <algorithm>

#include "corvane/platform/Log.hpp"

namespace corvane {

std::string threadName(std::string_view label) {
  constexpr std::size_t limit = 15;
  if (label.size() <= limit) return std::string(label);
  std::size_t from = label.size() - limit;
  // A dot just before the cut leaves the tail whole.
  const std::size_t dot = label.find('.', from - 1);
  if (dot != std::string_view::npos && dot + 1 < label.size()) from = std::max(from, dot + 1);
  return std::string(label.substr(from));
}

void nameThread(std::thread& thread, std::string_view label) {
  ::pthread_setname_np(thread.native_handle(), threadName(label).c_str());
}

void logTaskFailure(std::string_view where) noexcept {
  try {
    Logger("quillot.corvane", "threads")
        .fault(failureWithCurrentException("A task on " + escapedForLog(where) + " failed"));
  } catch (...) {
    // Nothing is left to report with; the thread goes on regardless.
  }
}

}  // namespace corvane
