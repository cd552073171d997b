#include "corvane/app/inspector/data/InspectorProxyController.hpp"

#include <QPointer>
#include <string>
#include <utility>

namespace corvane {

bool holdsProxyConfiguration(const InspectorSettings& held, const InspectorSettings& asked) {
  if (!asked.enabled) return !held.enabled;
  return held.enabled && held.apps == asked.apps && held.ports == asked.ports && held.rawPorts == asked.rawPorts;
}

namespace {

std::string failureSentence(InspectorProxyLink::Failure failure, bool notKept, bool switchingOn) {
  std::string sentence = switchingOn ? "The Inspector could not be switched on because "
                                     : "The Inspector could not be switched off because ";
  if (notKept) return sentence + "the filter did not keep its settings.";
  switch (failure) {
    case InspectorProxyLink::Failure::notConnected: return sentence + "the filter is not connected.";
    case InspectorProxyLink::Failure::noAnswer: return sentence + "the filter did not answer.";
    case InspectorProxyLink::Failure::refused: return sentence + "the filter refused its settings.";
    case InspectorProxyLink::Failure::superseded: break;
  }
  return sentence + "its settings changed meanwhile.";
}

}  // namespace

InspectorProxyController::InspectorProxyController(QObject* parent)
    : QObject(parent), log_("quillot.corvane", "inspector") {}

void InspectorProxyController::setLink(InspectorProxyLinkPtr link) { link_ = std::move(link); }

void InspectorProxyController::apply(const InspectorSettings& settings) {
  ++applyCount_;
  log_.info("inspector proxy apply: enabled " + std::string(settings.enabled ? "true" : "false") + ", " +
            std::to_string(settings.apps.size()) + " watched programs");
  InspectorSettings asked = settings;
  asked.rules.clear();
  if (under_) {
    // The one under way finishes its current step first; only the newest waiting one follows.
    waiting_ = std::move(asked);
    return;
  }
  begin(std::move(asked));
  publish();
}

void InspectorProxyController::begin(InspectorSettings settings) {
  under_ = std::move(settings);
  const std::uint64_t run = ++run_;
  if (!link_) {
    fail(InspectorProxyLink::Failure::notConnected);
    return;
  }
  QPointer<InspectorProxyController> self(this);
  link_->load([self, run](std::expected<InspectorSettings, InspectorProxyLink::Failure> held) {
    if (self) self->loaded(run, std::move(held));
  });
}

bool InspectorProxyController::yieldToNewer(std::uint64_t run) {
  if (run != run_ || !under_) return true;  // an answer for a run that is over
  if (!waiting_) return false;
  finishRun();
  return true;
}

void InspectorProxyController::loaded(std::uint64_t run,
                                      std::expected<InspectorSettings, InspectorProxyLink::Failure> held) {
  if (yieldToNewer(run)) return;
  if (!held) {
    fail(held.error());
    return;
  }
  const InspectorSettings& asked = *under_;
  if (holdsProxyConfiguration(*held, asked)) {
    // Already in force: nothing to write, and nothing to remove when off.
    succeed(asked.enabled ? Outcome::started : Outcome::stopped);
    return;
  }
  QPointer<InspectorProxyController> self(this);
  link_->save(asked, [self, run](std::expected<void, InspectorProxyLink::Failure> result) {
    if (self) self->saved(run, result);
  });
}

void InspectorProxyController::saved(std::uint64_t run, std::expected<void, InspectorProxyLink::Failure> result) {
  if (yieldToNewer(run)) return;
  const bool superseded = !result && result.error() == InspectorProxyLink::Failure::superseded;
  if (!result && !superseded) {
    fail(result.error());
    return;
  }
  // Read back what the filter now holds: only that says whether the proxy runs.
  QPointer<InspectorProxyController> self(this);
  link_->load([self, run, superseded](std::expected<InspectorSettings, InspectorProxyLink::Failure> held) {
    if (self) self->verified(run, superseded, std::move(held));
  });
}

void InspectorProxyController::verified(std::uint64_t run, bool afterSuperseded,
                                        std::expected<InspectorSettings, InspectorProxyLink::Failure> held) {
  if (yieldToNewer(run)) return;
  if (!held) {
    fail(held.error());
    return;
  }
  const InspectorSettings& asked = *under_;
  if (holdsProxyConfiguration(*held, asked)) {
    succeed(asked.enabled ? Outcome::started : Outcome::stopped);
  } else if (afterSuperseded) {
    // The application's newer change is on its way and brings its own apply.
    succeed(Outcome::dropped);
  } else {
    fail(InspectorProxyLink::Failure::refused, true);
  }
}

void InspectorProxyController::succeed(Outcome outcome) {
  if (outcome == Outcome::started) log_.info("inspector proxy configuration saved and started");
  setState(outcome == Outcome::started, QString());
  finishRun();
}

void InspectorProxyController::fail(InspectorProxyLink::Failure failure, bool notKept) {
  const bool switchingOn = under_ && under_->enabled;
  const std::string sentence = failureSentence(failure, notKept, switchingOn);
  log_.error("inspector proxy configuration failed: " + sentence);
  // A proxy that could not be switched on is not running; one that could not be switched off
  // may still be.
  setState(switchingOn ? false : running_, QString::fromStdString(sentence));
  Q_EMIT failed(errorText_);
  finishRun();
}

void InspectorProxyController::finishRun() {
  under_.reset();
  if (waiting_) {
    InspectorSettings next = std::move(*waiting_);
    waiting_.reset();
    begin(std::move(next));
  }
  publish();
}

void InspectorProxyController::setState(bool running, QString errorText) {
  running_ = running;
  errorText_ = std::move(errorText);
}

void InspectorProxyController::publish() {
  if (published_.running == running_ && published_.applying == isApplying() && published_.errorText == errorText_) {
    return;
  }
  published_ = {running_, isApplying(), errorText_};
  Q_EMIT stateChanged();
}

}  // namespace corvane
