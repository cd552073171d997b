#pragma once
// The application's owner of the Inspector's transparent-proxy configuration. Given the Inspector
// settings the filter reported, it brings the filter's proxy configuration (the switch, the
// watched programs and the ports) in line through an InspectorProxyLink, reads the result back and
// says whether the proxy now runs. A failure is kept as a sentence for the user and signalled;
// the proxy is never reported running on a failure.
//
// Applies run one at a time and the latest wins: a request made while one is under way waits,
// replacing any earlier waiting one, and the one under way stops at its next answer without
// reporting, so two quick changes never reach the filter out of order. Main thread only.

#include <QObject>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "corvane/app/inspector/data/InspectorProxyLink.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/shared/inspector/InspectorSettings.hpp"

namespace corvane {

class InspectorProxyController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool running READ isRunning NOTIFY stateChanged)
  Q_PROPERTY(bool applying READ isApplying NOTIFY stateChanged)
  Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)

 public:
  explicit InspectorProxyController(QObject* parent = nullptr);

  // The filter's side; without one every apply fails as not connected.
  void setLink(InspectorProxyLinkPtr link);
  const InspectorProxyLinkPtr& link() const { return link_; }

  // Brings the proxy configuration in line with `settings` (only `enabled`, `apps`, `ports` and
  // `rawPorts` count; the caller passes them with no rules).
  void apply(const InspectorSettings& settings);

  // The filter confirmed the proxy on with the last applied programs and ports.
  bool isRunning() const { return running_; }
  // An apply is under way or waiting.
  bool isApplying() const { return under_.has_value(); }
  // Why the last apply failed; empty after a success.
  const QString& errorText() const { return errorText_; }
  // Applies requested so far.
  std::size_t applyCount() const { return applyCount_; }

 Q_SIGNALS:
  void stateChanged();
  // An apply failed; `message` is the sentence for the user.
  void failed(const QString& message);

 private:
  enum class Outcome { started, stopped, dropped };

  void begin(InspectorSettings settings);
  void loaded(std::uint64_t run, std::expected<InspectorSettings, InspectorProxyLink::Failure> held);
  void saved(std::uint64_t run, std::expected<void, InspectorProxyLink::Failure> result);
  void verified(std::uint64_t run, bool afterSuperseded,
                std::expected<InspectorSettings, InspectorProxyLink::Failure> held);
  // A newer request waits: the run under way gives way to it without a word.
  bool yieldToNewer(std::uint64_t run);
  void succeed(Outcome outcome);
  void fail(InspectorProxyLink::Failure failure, bool notKept = false);
  void finishRun();
  void setState(bool running, QString errorText);
  // Signals when what the properties show differs from what they showed last.
  void publish();

  Logger log_;
  InspectorProxyLinkPtr link_;
  std::optional<InspectorSettings> under_;
  std::optional<InspectorSettings> waiting_;
  // Numbers the runs; an answer for any but the current one is dropped.
  std::uint64_t run_ = 0;
  bool running_ = false;
  QString errorText_;
  std::size_t applyCount_ = 0;
  struct Published {
    bool running = false;
    bool applying = false;
    QString errorText;
  } published_;
};

}  // namespace corvane
