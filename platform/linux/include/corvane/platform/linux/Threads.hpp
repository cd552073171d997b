#pragma once
// The threads of this system: how they are named, and what becomes of a task that throws on one
// (a scheduler's task or timer, an IPC loop's callback, a worker's job, a kernel reader's handler).

#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace corvane {

// The name `label` gives a thread: thread names hold 15 bytes, so the longest dotted tail of the
// label that fits ("quillot.corvane.filter.traffic" becomes "filter.traffic").
std::string threadName(std::string_view label);
// Names `thread` after `label`, as top, gdb and /proc/PID/task/*/comm show it.
void nameThread(std::thread& thread, std::string_view label);

// Logs the exception under way (call it from a handler) as a failed task on `where`, the thread's label.
void logTaskFailure(std::string_view where) noexcept;

// Runs one task of a thread's; false when it threw.
// A throwing task is logged and its thread goes on: its flow fails closed at the provider call, the others stay judged.
template <class Task>
bool runTask(std::string_view where, Task&& task) noexcept {
  try {
    std::forward<Task>(task)();
    return true;
  } catch (...) {
    logTaskFailure(where);
    return false;
  }
}

}  // namespace corvane
