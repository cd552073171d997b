#pragma once
// The application's side of the Inspector's transparent proxy. On this system the proxy runs inside
// the filter, which follows the Inspector settings it holds; this controller records the
// configuration the application asked for and logs each change, so the rest of the application
// (and its tests) can see what was requested.

#include <QObject>
#include <cstddef>
#include <vector>

#include "corvane/shared/records/AppMatcher.hpp"
#include "corvane/platform/Log.hpp"

namespace corvane {

class InspectorProxyController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool running READ isRunning NOTIFY stateChanged)

 public:
  explicit InspectorProxyController(QObject* parent = nullptr);

  // Installs and starts the proxy configuration when `enabled` and `apps` is not empty, otherwise
  // stops and removes it. Main thread.
  void apply(bool enabled, std::vector<AppMatcher> apps);

  // Whether a started configuration is in place.
  bool isRunning() const { return running_; }
  // The programs of the running configuration; empty while none runs.
  const std::vector<AppMatcher>& apps() const { return apps_; }
  // How many times apply() was called.
  std::size_t applyCount() const { return applyCount_; }

 Q_SIGNALS:
  // The running flag or the programs changed.
  void stateChanged();

 private:
  Logger logger_;
  bool running_ = false;
  std::vector<AppMatcher> apps_;
  std::size_t applyCount_ = 0;
};

}  // namespace corvane
