#pragma once
// The response pane's model: what the last send of the draft came to, following the store through
// nothing yet, a send in progress (live events growing), a send that ended without a response
// (cancelled or failed) and a received response, also one reopened from the history. Its own state
// is only the chosen tab and the Raw switch. The body, header and timing views are the session
// detail's; the events and checks are this pane's own lists.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/inspector/composerpanes/ComposerLogRows.hpp"
#include "corvane/app/inspector/composerpanes/ComposerPaneSheets.hpp"
#include "corvane/app/inspector/composerpanes/ComposerPaneTexts.hpp"
#include "corvane/app/inspector/data/TimingWaterfallViewModel.hpp"
#include "corvane/app/inspector/panes/BodyViewModel.hpp"
#include "corvane/app/inspector/panes/HeaderListModel.hpp"
#include "corvane/app/inspector/panes/TextLinesModel.hpp"

namespace corvane {

class ComposerResponsePaneModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the Composer tab.")
  Q_PROPERTY(State state READ state NOTIFY changed)
  Q_PROPERTY(QString title READ title CONSTANT)
  // The header row.
  Q_PROPERTY(bool hasResponse READ hasResponse NOTIFY changed)
  Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone statusTone READ statusTone NOTIFY changed)
  Q_PROPERTY(QString figures READ figures NOTIFY changed)
  Q_PROPERTY(QString historyText READ historyText NOTIFY changed)
  Q_PROPERTY(bool historyShown READ historyShown NOTIFY changed)
  Q_PROPERTY(QString checksSummary READ checksSummary NOTIFY changed)
  Q_PROPERTY(bool checksSummaryShown READ checksSummaryShown NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone checksSummaryTone READ checksSummaryTone NOTIFY changed)
  Q_PROPERTY(bool compareShown READ compareShown NOTIFY changed)
  Q_PROPERTY(bool compareEnabled READ compareEnabled NOTIFY changed)
  Q_PROPERTY(QString compareTitle READ compareTitle CONSTANT)
  // Nothing yet.
  Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT)
  Q_PROPERTY(QString emptySymbol READ emptySymbol CONSTANT)
  Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
  // Sending.
  Q_PROPERTY(QString sendingText READ sendingText NOTIFY changed)
  Q_PROPERTY(bool liveEventsShown READ liveEventsShown NOTIFY changed)
  Q_PROPERTY(QString cancelTitle READ cancelTitle CONSTANT)
  // No response.
  Q_PROPERTY(QString failureSymbol READ failureSymbol NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone failureTone READ failureTone NOTIFY changed)
  Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
  // The result: tabs {tab, title}, the chosen tab, Raw.
  Q_PROPERTY(QVariantList tabs READ tabs NOTIFY changed)
  Q_PROPERTY(int tab READ tab NOTIFY tabChanged)
  Q_PROPERTY(bool rawShown READ rawShown NOTIFY tabChanged)
  Q_PROPERTY(bool raw READ raw WRITE setRaw NOTIFY tabChanged)
  Q_PROPERTY(QString rawTitle READ rawTitle CONSTANT)
  Q_PROPERTY(BodyMode bodyMode READ bodyMode NOTIFY changed)
  Q_PROPERTY(QString bodyCaption READ bodyCaption NOTIFY changed)
  Q_PROPERTY(QString truncationNote READ truncationNote NOTIFY changed)
  Q_PROPERTY(bool truncationShown READ truncationShown NOTIFY changed)
  Q_PROPERTY(corvane::BodyViewModel* body READ body CONSTANT)
  Q_PROPERTY(corvane::TextLinesModel* rawLines READ rawLines CONSTANT)
  Q_PROPERTY(corvane::HeaderListModel* headers READ headers CONSTANT)
  Q_PROPERTY(QString finalURLText READ finalURLText NOTIFY changed)
  Q_PROPERTY(corvane::KeyedListModel* events READ events CONSTANT)
  Q_PROPERTY(corvane::TimingWaterfallViewModel* timing READ timing CONSTANT)
  Q_PROPERTY(QString requestText READ requestText NOTIFY changed)
  // The checks column.
  Q_PROPERTY(QString checksHeading READ checksHeading CONSTANT)
  Q_PROPERTY(QString noChecksText READ noChecksText CONSTANT)
  // {symbol, passed, tone, summary, actual, hasActual, result} per check.
  Q_PROPERTY(QVariantList checkRows READ checkRows NOTIFY changed)
  Q_PROPERTY(QString savedHeading READ savedHeading CONSTANT)
  // {name, value, rest (" = " and the value)} per saved pair.
  Q_PROPERTY(QVariantList savedRows READ savedRows NOTIFY changed)

 public:
  enum class State { Empty, Sending, Failure, Result };
  Q_ENUM(State)
  // The body tab: the session detail's body view, the raw text, or a one-line caption.
  enum class BodyMode { Formatted, Raw, Caption };
  Q_ENUM(BodyMode)
  using Tab = ComposerPaneTexts::ResponseTab;
  // The tabs, for the view: the same values as Tab.
  enum class TabKind { Body, Headers, Events, Timing, Request };
  Q_ENUM(TabKind)

  explicit ComposerResponsePaneModel(ComposerStore* store, QObject* parent = nullptr);

  void setSheetRequest(ComposerSheetRequest request) { sheetRequest_ = std::move(request); }

  State state() const { return state_; }
  QString title() const { return QStringLiteral("Response"); }
  bool hasResponse() const { return response() != nullptr; }
  QString statusText() const { return statusText_; }
  Tone statusTone() const { return statusTone_; }
  QString figures() const { return figures_; }
  QString historyText() const { return historyText_; }
  bool historyShown() const { return !historyText_.isEmpty(); }
  QString checksSummary() const { return checksSummary_; }
  bool checksSummaryShown() const { return !checksSummary_.isEmpty(); }
  Tone checksSummaryTone() const { return checksSummaryTone_; }
  bool compareShown() const;
  bool compareEnabled() const { return compareShown() && state_ == State::Result; }
  QString compareTitle() const { return QStringLiteral("Compare with capture"); }
  QString emptyTitle() const { return QStringLiteral("No response yet"); }
  QString emptySymbol() const { return QStringLiteral("paperplane"); }
  QString emptyText() const;
  QString sendingText() const { return sendingText_; }
  bool liveEventsShown() const { return state_ == State::Sending && events_.rowCount() > 0; }
  QString cancelTitle() const { return QStringLiteral("Cancel"); }
  QString failureSymbol() const { return failureSymbol_; }
  Tone failureTone() const { return failureTone_; }
  QString failureText() const { return failureText_; }
  QVariantList tabs() const { return tabs_; }
  int tab() const { return static_cast<int>(tab_); }
  Tab selectedTab() const { return tab_; }
  bool rawShown() const { return tab_ == Tab::body; }
  bool raw() const { return raw_; }
  void setRaw(bool raw);
  QString rawTitle() const { return QStringLiteral("Raw"); }
  BodyMode bodyMode() const { return bodyMode_; }
  QString bodyCaption() const { return bodyCaption_; }
  QString truncationNote() const { return truncationNote_; }
  bool truncationShown() const { return !truncationNote_.isEmpty(); }
  BodyViewModel* body() { return &body_; }
  TextLinesModel* rawLines() { return &rawLines_; }
  HeaderListModel* headers() { return &headers_; }
  QString finalURLText() const { return finalURLText_; }
  KeyedListModel* events() { return &events_; }
  const ComposerEventRows& eventRows() const { return events_; }
  TimingWaterfallViewModel* timing() { return &timing_; }
  QString requestText() const { return requestText_; }
  QString checksHeading() const { return QStringLiteral("Checks"); }
  QString noChecksText() const { return QStringLiteral("No checks. Add them in the Checks tab."); }
  QVariantList checkRows() const { return checkRows_; }
  QString savedHeading() const { return QStringLiteral("Saved for the next request"); }
  QVariantList savedRows() const { return savedRows_; }

  Q_INVOKABLE void selectTab(int tab);
  Q_INVOKABLE void cancel();
  Q_INVOKABLE void compareWithCapture();
  // The area shows something else: the tab is Body and Raw off when the pane comes back.
  void resetViewState();

  // Waits for the body's layout (tests, screens, the benchmark).
  void flush() { body_.flush(); }

 Q_SIGNALS:
  void changed();
  void tabChanged();

 private:
  const ComposerResponse* response() const;
  void outcomeArrived();
  void refresh();
  void showBody();

  QPointer<ComposerStore> store_;
  ComposerSheetRequest sheetRequest_;
  State state_ = State::Empty;
  Tab tab_ = Tab::body;
  bool raw_ = false;
  QString statusText_;
  Tone statusTone_ = Tone::Secondary;
  QString figures_;
  QString historyText_;
  QString checksSummary_;
  Tone checksSummaryTone_ = Tone::Success;
  QString sendingText_;
  // The triangle until a failure names its own, so the hidden failure state draws a real symbol.
  QString failureSymbol_ = QStringLiteral("exclamationmark.triangle");
  Tone failureTone_ = Tone::Red;
  QString failureText_;
  QVariantList tabs_;
  BodyMode bodyMode_ = BodyMode::Caption;
  QString bodyCaption_;
  QString truncationNote_;
  QString finalURLText_;
  QString requestText_;
  QVariantList checkRows_;
  QVariantList savedRows_;
  // The body is laid out again only for a new outcome or a flip of Raw, never for another redraw.
  bool bodyStale_ = true;
  BodyViewModel body_;
  TextLinesModel rawLines_;
  HeaderListModel headers_;
  ComposerEventRows events_;
  TimingWaterfallViewModel timing_;
};

}  // namespace corvane
