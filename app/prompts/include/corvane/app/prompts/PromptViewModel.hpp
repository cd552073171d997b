#pragma once
// The model of one prompt view: everything the card shows for one held flow (texts from
// PromptViewTexts, the countdown from the clock), the user's two choices (how long the answer
// holds, what it covers), and the answers of its buttons and keys. It lives as long as its request
// is in front; a new front request gets a new model, so the choices start afresh. Main thread.
//
// Return, Escape and Ctrl+D act only once the user has pressed a mouse button inside the view
// (arm()), so a keystroke meant for another window never answers a prompt.

#include <unistd.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/prompts/PromptHistory.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/shared/records/PromptAsker.hpp"
#include "corvane/shared/records/PromptRecords.hpp"

namespace corvane {

class DesktopEntryIndex;

class PromptViewModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString requestId READ requestId CONSTANT)
  Q_PROPERTY(bool simple READ simple NOTIFY changed)
  Q_PROPERTY(QString programName READ programName CONSTANT)
  Q_PROPERTY(QString programPath READ programPath CONSTANT)
  Q_PROPERTY(QString wantsToConnect READ wantsToConnect CONSTANT)
  Q_PROPERTY(QString hostDimmed READ hostDimmed CONSTANT)
  Q_PROPERTY(QString hostPlain READ hostPlain CONSTANT)
  Q_PROPERTY(QString hostAccessibility READ hostAccessibility CONSTANT)
  Q_PROPERTY(QStringList facts READ facts NOTIFY changed)
  Q_PROPERTY(QString purpose READ purpose NOTIFY changed)
  Q_PROPERTY(bool hasHistory READ hasHistory NOTIFY changed)
  Q_PROPERTY(QString historyText READ historyText NOTIFY changed)
  // The clock while this program has connections on record, the sparkle when it is new.
  Q_PROPERTY(QString historySymbol READ historySymbol NOTIFY changed)
  // The seal of a signed program, the warning triangle of an unsigned one.
  Q_PROPERTY(QString signatureSymbol READ signatureSymbol CONSTANT)
  Q_PROPERTY(bool historyFirstTime READ historyFirstTime NOTIFY changed)
  // The history line warns in amber when this program never connected before.
  Q_PROPERTY(corvane::tones::Tone historyTone READ historyTone NOTIFY changed)
  Q_PROPERTY(bool showsAsker READ showsAsker NOTIFY changed)
  Q_PROPERTY(QString askerText READ askerText NOTIFY changed)
  Q_PROPERTY(bool showsUnsignedWarning READ showsUnsignedWarning NOTIFY changed)
  Q_PROPERTY(QString unsignedWarning READ unsignedWarning CONSTANT)
  Q_PROPERTY(bool showsDetails READ showsDetails NOTIFY changed)
  Q_PROPERTY(bool isSigned READ isSigned CONSTANT)
  // The signature: the accent for a signed program, amber for an unsigned one.
  Q_PROPERTY(corvane::tones::Tone signatureSymbolTone READ signatureSymbolTone CONSTANT)
  Q_PROPERTY(corvane::tones::Tone signatureTone READ signatureTone CONSTANT)
  Q_PROPERTY(QString signatureText READ signatureText CONSTANT)
  Q_PROPERTY(QString signatureAccessibility READ signatureAccessibility CONSTANT)
  Q_PROPERTY(QVariantList detailRows READ detailRows CONSTANT)
  Q_PROPERTY(bool hasLaunchedBy READ hasLaunchedBy CONSTANT)
  Q_PROPERTY(QString launchedByName READ launchedByName CONSTANT)
  Q_PROPERTY(QString launchedByNote READ launchedByNote CONSTANT)
  Q_PROPERTY(bool launchedByNoteWarns READ launchedByNoteWarns CONSTANT)
  // The launched-by note warns in amber.
  Q_PROPERTY(corvane::tones::Tone launchedByTone READ launchedByTone CONSTANT)
  Q_PROPERTY(int queue READ queue NOTIFY changed)
  Q_PROPERTY(bool showsWaitingBadge READ showsWaitingBadge NOTIFY changed)
  Q_PROPERTY(QString waitingBadgeText READ waitingBadgeText NOTIFY changed)
  Q_PROPERTY(QString waitingAccessibility READ waitingAccessibility NOTIFY changed)
  Q_PROPERTY(QStringList waitingIcons READ waitingIcons NOTIFY changed)
  Q_PROPERTY(bool showsApplyTo READ showsApplyTo NOTIFY changed)
  Q_PROPERTY(QVariantList tiles READ tiles NOTIFY changed)
  Q_PROPERTY(QVariantList scopeOptions READ scopeOptions CONSTANT)
  Q_PROPERTY(int scope READ scopeValue NOTIFY changed)
  Q_PROPERTY(int granularity READ granularityValue NOTIFY changed)
  Q_PROPERTY(QString explanationOpening READ explanationOpening CONSTANT)
  Q_PROPERTY(QString explanationTarget READ explanationTarget NOTIFY changed)
  Q_PROPERTY(QString explanationSentence READ explanationSentence NOTIFY changed)
  Q_PROPERTY(QString denyTitle READ denyTitle NOTIFY changed)
  Q_PROPERTY(QString allowTitle READ allowTitle CONSTANT)
  Q_PROPERTY(QString denyKeyCap READ denyKeyCap CONSTANT)
  Q_PROPERTY(QString allowKeyCap READ allowKeyCap CONSTANT)
  Q_PROPERTY(QString escapeText READ escapeText NOTIFY changed)
  Q_PROPERTY(double countdownFraction READ countdownFraction NOTIFY countdownChanged)
  Q_PROPERTY(QString countdownValue READ countdownValue NOTIFY countdownChanged)
  Q_PROPERTY(QString countdownPrefix READ countdownPrefix CONSTANT)
  Q_PROPERTY(QString countdownSeconds READ countdownSeconds NOTIFY countdownChanged)
  Q_PROPERTY(QString countdownSuffix READ countdownSuffix NOTIFY changed)
  Q_PROPERTY(bool keysArmed READ keysArmed NOTIFY keysArmedChanged)
  // The fixed captions.
  Q_PROPERTY(QString signatureTitle READ signatureTitle CONSTANT)
  Q_PROPERTY(QString launchedByTitle READ launchedByTitle CONSTANT)
  Q_PROPERTY(QString applyToTitle READ applyToTitle CONSTANT)
  Q_PROPERTY(QString rememberTitle READ rememberTitle CONSTANT)
  Q_PROPERTY(QString countdownTitle READ countdownTitle CONSTANT)

 public:
  using Decide = std::function<void(const PromptDecision&)>;

  // What the view shows besides its request; the panel hands in new values as they change.
  struct Inputs {
    int queue = 1;
    bool simple = true;
    std::optional<PromptHistory> history;
    std::vector<AppIdentity> waiting;
    double reAsk = 300;
    // The user the application runs as: a prompt of another user's program says whose it is.
    std::uint32_t viewer = static_cast<std::uint32_t>(::getuid());
    // The desktop's program entries that name the program; none: its path alone.
    std::shared_ptr<const DesktopEntryIndex> programEntries;
    bool operator==(const Inputs&) const = default;
  };

  PromptViewModel(PromptRequest request, Inputs inputs, ClockPtr clock, Decide decide, QObject* parent = nullptr);

  const PromptRequest& request() const { return request_; }
  const Inputs& inputs() const { return inputs_; }
  // Emits changed only when something differs.
  void setInputs(Inputs inputs);

  QString requestId() const;
  bool simple() const { return inputs_.simple; }
  QString programName() const;
  QString programPath() const;
  QString wantsToConnect() const { return QStringLiteral("wants to connect to"); }
  QString hostDimmed() const;
  QString hostPlain() const;
  QString hostAccessibility() const;
  QStringList facts() const;
  QString purpose() const;
  bool hasHistory() const { return inputs_.history.has_value(); }
  QString historyText() const;
  QString historySymbol() const;
  QString signatureSymbol() const;
  bool historyFirstTime() const { return inputs_.history && inputs_.history->connections == 0; }
  Tone historyTone() const { return historyFirstTime() ? Tone::Amber : Tone::Secondary; }
  bool showsAsker() const { return promptAskerText(request_, inputs_.viewer).has_value(); }
  QString askerText() const;
  bool showsUnsignedWarning() const { return inputs_.simple && !isSigned(); }
  QString unsignedWarning() const;
  bool showsDetails() const { return !inputs_.simple; }
  bool isSigned() const;
  Tone signatureSymbolTone() const { return isSigned() ? Tone::Accent : Tone::Amber; }
  Tone signatureTone() const { return isSigned() ? Tone::Secondary : Tone::Amber; }
  QString signatureText() const;
  QString signatureAccessibility() const;
  QVariantList detailRows() const;
  bool hasLaunchedBy() const;
  QString launchedByName() const;
  QString launchedByNote() const;
  bool launchedByNoteWarns() const;
  Tone launchedByTone() const { return launchedByNoteWarns() ? Tone::Amber : Tone::Tertiary; }
  int queue() const { return inputs_.queue; }
  bool showsWaitingBadge() const { return inputs_.queue >= 2; }
  QString waitingBadgeText() const;
  QString waitingAccessibility() const;
  // The paths of the first four waiting programs, for their icons.
  QStringList waitingIcons() const;
  bool showsApplyTo() const { return !inputs_.simple; }
  // {title, detail, accessibility, selected, value} per granularity.
  QVariantList tiles() const;
  // {value, title} per scope, for the Remember control.
  QVariantList scopeOptions() const;
  RuleScope scope() const { return scope_; }
  RuleGranularity granularity() const { return granularity_; }
  int scopeValue() const { return static_cast<int>(scope_); }
  int granularityValue() const { return static_cast<int>(granularity_); }
  QString explanationOpening() const;
  QString explanationTarget() const;
  QString explanationSentence() const;
  QString denyTitle() const;
  QString allowTitle() const { return QStringLiteral("Allow"); }
  QString denyKeyCap() const { return QStringLiteral("Ctrl+D"); }
  QString allowKeyCap() const { return QStringLiteral("Return"); }
  QString escapeText() const;
  double countdownFraction() const;
  QString countdownValue() const;
  QString countdownPrefix() const { return QStringLiteral("No answer in "); }
  QString countdownSeconds() const;
  QString countdownSuffix() const;
  bool keysArmed() const { return armed_; }
  QString signatureTitle() const { return QStringLiteral("Signature"); }
  QString launchedByTitle() const { return QStringLiteral("Launched by"); }
  QString applyToTitle() const { return QStringLiteral("Apply to"); }
  QString rememberTitle() const { return QStringLiteral("Remember"); }
  QString countdownTitle() const { return QStringLiteral("Time left"); }

  Q_INVOKABLE void pickScope(int value);
  Q_INVOKABLE void pickGranularity(int value);
  Q_INVOKABLE void deny();
  Q_INVOKABLE void allow();
  Q_INVOKABLE void denyOnce();
  // The user pressed a mouse button inside the view: its keys act from now on.
  Q_INVOKABLE void arm();
  // A key pressed while the view has the keyboard; true when it answered.
  Q_INVOKABLE bool key(int key, int modifiers);
  // Re-reads the clock (the view's timer does it four times a second).
  Q_INVOKABLE void tick();

 Q_SIGNALS:
  void changed();
  void countdownChanged();
  void keysArmedChanged();

 private:
  void answer(const PromptDecision& decision);

  PromptRequest request_;
  Inputs inputs_;
  ClockPtr clock_;
  Decide decide_;
  RuleScope scope_ = RuleScope::forever;
  RuleGranularity granularity_ = RuleGranularity::app;
  bool armed_ = false;
  Date now_;
  QTimer ticker_;
};

}  // namespace corvane
