#pragma once
// Work the panes do a while later on the main thread: a copy button reads "Copied" for 1.5 s.
// Models take the scheduler as a value, so tests run the delayed work when they choose.

#include <QObject>
#include <chrono>
#include <functional>

namespace corvane {

// Runs `action` after `delay` on the main thread.
using PaneLater = std::function<void(std::chrono::milliseconds delay, std::function<void()> action)>;

// A single-shot timer bound to `context`: the action never runs once `context` is gone.
PaneLater timerLater(QObject* context);

// How long a copy button reads "Copied".
inline constexpr std::chrono::milliseconds copiedFor{1500};

}  // namespace corvane
