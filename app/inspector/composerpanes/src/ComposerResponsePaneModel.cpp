#include "corvane/app/inspector/composerpanes/ComposerResponsePaneModel.hpp"

#include <memory>

#include "corvane/app/inspector/panes/BodyLayout.hpp"

namespace corvane {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

ComposerResponsePaneModel::ComposerResponsePaneModel(ComposerStore* store, QObject* parent)
    : QObject(parent), store_(store) {
  if (store_) {
    connect(store_, &ComposerStore::outcomeChanged, this, &ComposerResponsePaneModel::outcomeArrived);
    connect(store_, &ComposerStore::draftChanged, this, &ComposerResponsePaneModel::outcomeArrived);
    for (auto signal : {&ComposerStore::sendingChanged, &ComposerStore::liveEventsChanged}) {
      connect(store_, signal, this, &ComposerResponsePaneModel::refresh);
    }
  }
  refresh();
}

const ComposerResponse* ComposerResponsePaneModel::response() const {
  if (!store_ || store_->isSending() || !store_->outcome() || !store_->outcome()->response) return nullptr;
  return &*store_->outcome()->response;
}

bool ComposerResponsePaneModel::compareShown() const { return store_ && store_->capture().has_value(); }

QString ComposerResponsePaneModel::emptyText() const {
  return QStringLiteral("Send with Ctrl+Return. The response, timing and checks show here.");
}

void ComposerResponsePaneModel::outcomeArrived() {
  bodyStale_ = true;
  refresh();
}

void ComposerResponsePaneModel::refresh() {
  const std::optional<ComposerRunOutcome>* outcome = store_ ? &store_->outcome() : nullptr;
  const bool sending = store_ && store_->isSending();
  if (sending) {
    state_ = State::Sending;
  } else if (!outcome || !*outcome) {
    state_ = State::Empty;
  } else if (!(*outcome)->response) {
    state_ = State::Failure;
  } else {
    state_ = State::Result;
  }

  const ComposerResponse* shown = response();
  statusText_.clear();
  figures_.clear();
  checksSummary_.clear();
  tabs_.clear();
  checkRows_.clear();
  savedRows_.clear();
  finalURLText_.clear();
  requestText_.clear();
  if (shown) {
    statusText_ = qt(ComposerPaneTexts::statusChipText(*shown));
    statusTone_ = ComposerPaneTexts::statusTone(shown->status);
    figures_ = qt(ComposerPaneTexts::responseFigures(*shown));
    if (auto summary = ComposerPaneTexts::checksSummary((*outcome)->checks)) {
      checksSummary_ = qt(summary->text);
      checksSummaryTone_ = summary->allPassed ? Tone::Success : Tone::Red;
    }
    for (const auto& title : ComposerPaneTexts::responseTabs(*shown)) {
      tabs_.append(QVariantMap{{QStringLiteral("tab"), static_cast<int>(title.tab)},
                               {QStringLiteral("title"), qt(title.title)}});
    }
    for (const CheckOutcome& check : (*outcome)->checks) {
      const auto actual = ComposerPaneTexts::checkActualText(check);
      checkRows_.append(
          QVariantMap{{QStringLiteral("symbol"), check.passed ? "checkmark" : "xmark"},
                      {QStringLiteral("passed"), check.passed},
                      {QStringLiteral("tone"), QVariant::fromValue(check.passed ? Tone::Success : Tone::Red)},
                      {QStringLiteral("summary"), qt(check.summary)},
                      {QStringLiteral("actual"), qt(actual.value_or(""))},
                      {QStringLiteral("hasActual"), actual.has_value()},
                      {QStringLiteral("result"), check.passed ? "Passed" : "Failed"}});
    }
    for (const ComposerPair& pair : (*outcome)->saved) {
      savedRows_.append(QVariantMap{{QStringLiteral("name"), qt(pair.name)},
                                    {QStringLiteral("value"), qt(pair.value)},
                                    {QStringLiteral("rest"), qt(" = " + pair.value)}});
    }
    finalURLText_ = qt("Final URL: " + shown->finalURL);
    if ((*outcome)->prepared) requestText_ = qt(ComposerPaneTexts::requestText(*(*outcome)->prepared));
  }
  historyText_ = store_ && store_->outcomeFromHistory()
                     ? qt(ComposerPaneTexts::historyLabel(*store_->outcomeFromHistory()))
                     : QString();
  sendingText_ = qt(ComposerPaneTexts::sendingText(store_ ? store_->liveEvents().size() : 0));
  if (state_ == State::Failure) {
    const bool cancelled = ComposerPaneTexts::isCancelled(**outcome);
    failureSymbol_ = cancelled ? QStringLiteral("stop.circle") : QStringLiteral("exclamationmark.triangle");
    failureTone_ = cancelled ? Tone::Secondary : Tone::Red;
    failureText_ = qt(ComposerPaneTexts::failureText(**outcome));
  }

  // The events: the live ones while sending, else the response's own.
  if (state_ == State::Sending) {
    events_.show(store_->liveEvents());
  } else if (shown) {
    events_.show(shown->events);
  } else {
    events_.show({});
  }
  if (bodyStale_) showBody();
  Q_EMIT changed();
}

void ComposerResponsePaneModel::showBody() {
  const ComposerResponse* shown = response();
  // Until a response is on show, the next refresh lays out whatever arrives.
  bodyStale_ = shown == nullptr;
  if (!shown) {
    bodyMode_ = BodyMode::Caption;
    bodyCaption_.clear();
    truncationNote_.clear();
    rawLines_.clear();
    headers_.show({}, std::nullopt, "");
    timing_.show(TimingWaterfall{});
    return;
  }
  truncationNote_ = qt(ComposerPaneTexts::truncationNote(*shown).value_or(""));
  headers_.show(shown->headers, std::nullopt, "");
  timing_.show(TimingWaterfall::of(shown->timing), ComposerPaneTexts::timingNotes(shown->timing));
  if (raw_) {
    bodyMode_ = BodyMode::Raw;
    auto text = std::make_shared<const std::string>(ComposerPaneTexts::rawBodyText(*shown));
    rawLines_.setLines(text, displayLines(*text), false);
    return;
  }
  rawLines_.clear();
  if (shown->body.empty()) {
    // Nothing kept is "No body." here whatever was received; the note tells what was.
    bodyMode_ = BodyMode::Caption;
    bodyCaption_ = qt(emptyBodyText());
    return;
  }
  bodyMode_ = BodyMode::Formatted;
  const std::optional<std::string> contentType = shown->header("Content-Type");
  CapturedBody captured{static_cast<std::int64_t>(shown->size), contentType, shown->body};
  body_.show(std::move(captured), contentType, shown->headers, false);
}

void ComposerResponsePaneModel::setRaw(bool raw) {
  if (raw == raw_) return;
  raw_ = raw;
  bodyStale_ = true;
  Q_EMIT tabChanged();
  refresh();
}

void ComposerResponsePaneModel::selectTab(int tab) {
  if (tab < static_cast<int>(Tab::body) || tab > static_cast<int>(Tab::request) || tab == static_cast<int>(tab_))
    return;
  tab_ = static_cast<Tab>(tab);
  Q_EMIT tabChanged();
}

void ComposerResponsePaneModel::cancel() {
  if (store_) store_->cancelSend();
}

void ComposerResponsePaneModel::compareWithCapture() {
  if (compareEnabled() && sheetRequest_) sheetRequest_(ComposerPaneSheet::compare, std::nullopt);
}

void ComposerResponsePaneModel::resetViewState() {
  const bool rawWasOn = raw_;
  if (tab_ == Tab::body && !rawWasOn) return;
  tab_ = Tab::body;
  raw_ = false;
  Q_EMIT tabChanged();
  if (rawWasOn) {
    bodyStale_ = true;
    refresh();
  }
}

}  // namespace corvane
