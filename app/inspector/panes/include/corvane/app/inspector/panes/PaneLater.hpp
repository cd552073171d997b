#pragma once
// Work the panes do a while later on the main thread: a copy button reads "Copied" for 1.5 s.
// Models take the scheduler as a value, so tests run the delayed work when they choose.

#include <QObject>
#include <QString>
#include <chrono>
#include <functional>

namespace corvane {

// Runs `action` after `delay` on the main thread.
using PaneLater = std::function<void(std::chrono::milliseconds delay, std::function<void()> action)>;

// A single-shot timer bound to `context`: the action never runs once `context` is gone.
PaneLater timerLater(QObject* context);

// How long a copy button reads "Copied".
inline constexpr std::chrono::milliseconds copiedFor{1500};

// A copy button's "Copied" word. `copy` puts the text on the clipboard (emptied first when asked,
// so clipboard managers see a new entry even for the same text) and shows the word for
// `copiedFor`; every copy starts its own reset and the first to end clears the word. `changed` is
// told each time the word comes or goes. Its owner's `later` must not outlive the owner
// (`timerLater` of the owning model).
class CopiedWord {
 public:
  explicit CopiedWord(std::function<void()> changed) : changed_(std::move(changed)) {}
  bool shown() const { return shown_; }
  void copy(const PaneLater& later, const QString& text, bool clearFirst = false);

 private:
  std::function<void()> changed_;
  bool shown_ = false;
};

}  // namespace corvane
