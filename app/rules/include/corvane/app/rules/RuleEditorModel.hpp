#pragma once
// The rule editor sheet's model: one draft, written by the form's controls, the explanation
// column computed from it on every change (read-back sentence, validation message, specificity,
// the other rules it beats or loses to), and the identifier field's suggestions of programs seen
// in the log. Nothing leaves the sheet until save or delete; both go through the rules client,
// which sends the whole list. Main thread.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>

#include "corvane/app/kit/KeyedListModel.hpp"
#include "corvane/app/rules/RuleDraft.hpp"
#include "corvane/app/rules/RulesEnvironment.hpp"
#include "corvane/app/rules/RulesLists.hpp"

namespace corvane {

class RuleEditorModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the rules views\' owners.")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString primaryTitle READ primaryTitle CONSTANT)
  Q_PROPERTY(bool showsDelete READ showsDelete CONSTANT)
  Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
  Q_PROPERTY(int action READ action NOTIFY changed)
  Q_PROPERTY(int appKind READ appKind NOTIFY changed)
  Q_PROPERTY(QString signingIdentifier READ signingIdentifier NOTIFY changed)
  Q_PROPERTY(QString teamIdentifier READ teamIdentifier NOTIFY changed)
  Q_PROPERTY(QString path READ path NOTIFY changed)
  Q_PROPERTY(int hostKind READ hostKind NOTIFY changed)
  Q_PROPERTY(QString hostValue READ hostValue NOTIFY changed)
  Q_PROPERTY(QString hostLabel READ hostLabel NOTIFY changed)
  Q_PROPERTY(QString hostPlaceholder READ hostPlaceholder NOTIFY changed)
  Q_PROPERTY(bool portEnabled READ portEnabled NOTIFY changed)
  Q_PROPERTY(QString portText READ portText NOTIFY changed)
  Q_PROPERTY(int transport READ transport NOTIFY changed)
  Q_PROPERTY(bool expires READ expires NOTIFY changed)
  Q_PROPERTY(QString expiresAtText READ expiresAtText NOTIFY changed)
  Q_PROPERTY(QVariantList appKindOptions READ appKindOptions CONSTANT)
  Q_PROPERTY(QVariantList hostKindOptions READ hostKindOptions CONSTANT)
  Q_PROPERTY(QVariantList transportOptions READ transportOptions CONSTANT)
  Q_PROPERTY(bool seenAppsEmpty READ seenAppsEmpty NOTIFY changed)
  // Explanations.
  Q_PROPERTY(QString summarySentence READ summarySentence NOTIFY changed)
  Q_PROPERTY(QString validationMessage READ validationMessage NOTIFY changed)
  Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
  Q_PROPERTY(bool pipsHost READ pipsHost NOTIFY changed)
  Q_PROPERTY(bool pipsPort READ pipsPort NOTIFY changed)
  Q_PROPERTY(bool pipsTransport READ pipsTransport NOTIFY changed)
  Q_PROPERTY(QString scoreText READ scoreText NOTIFY changed)
  Q_PROPERTY(int overlapState READ overlapState NOTIFY changed)
  Q_PROPERTY(QString overlapCaption READ overlapCaption NOTIFY changed)
  Q_PROPERTY(QString overlapMore READ overlapMore NOTIFY changed)
  Q_PROPERTY(QString overlapNote READ overlapNote NOTIFY changed)
  Q_PROPERTY(corvane::KeyedListModel* overlapRows READ overlapRows CONSTANT)
  // The identifier field.
  Q_PROPERTY(corvane::KeyedListModel* suggestions READ suggestions CONSTANT)
  Q_PROPERTY(bool identifierFocused READ identifierFocused NOTIFY changed)
  Q_PROPERTY(bool showsSuggestions READ showsSuggestions NOTIFY changed)
  Q_PROPERTY(int highlight READ highlight NOTIFY changed)

 public:
  enum OverlapState { OverlapOff, OverlapEmpty, OverlapList };
  Q_ENUM(OverlapState)
  // The draft's kinds by name for the form (`RuleEditorModel.PathApp`), in RuleDraft's order.
  enum AppKindChoice { SignedByApp, SignedPrefixApp, PathApp, AnyApp };
  Q_ENUM(AppKindChoice)
  enum HostKindChoice { AnyHost, ExactHost, SuffixHost, AddressHost, CIDRHost };
  Q_ENUM(HostKindChoice)

  // `dateText` writes an expiry in the summary; `timeText` and `parseTime` the date field.
  RuleEditorModel(RulesEnvironment* environment, const Rule& rule, bool isNew, QObject* parent = nullptr);

  const RuleDraft& draft() const { return draft_; }
  bool isNew() const { return isNew_; }

  QString title() const { return isNew_ ? QStringLiteral("New Rule") : QStringLiteral("Edit Rule"); }
  QString primaryTitle() const { return isNew_ ? QStringLiteral("Add Rule") : QStringLiteral("Save"); }
  bool showsDelete() const { return !isNew_; }
  bool enabled() const { return draft_.enabled; }
  int action() const { return static_cast<int>(draft_.action); }
  int appKind() const { return static_cast<int>(draft_.appKind); }
  QString signingIdentifier() const { return QString::fromStdString(draft_.signingIdentifier); }
  QString teamIdentifier() const { return QString::fromStdString(draft_.teamIdentifier); }
  QString path() const { return QString::fromStdString(draft_.path); }
  int hostKind() const { return static_cast<int>(draft_.hostKind); }
  QString hostValue() const { return QString::fromStdString(draft_.hostValue); }
  QString hostLabel() const { return QString::fromUtf8(hostValueLabel(draft_.hostKind).data()); }
  QString hostPlaceholder() const { return QString::fromStdString(hostValuePlaceholder(draft_.hostKind)); }
  bool portEnabled() const { return draft_.portEnabled; }
  QString portText() const { return QString::number(draft_.port); }
  int transport() const { return static_cast<int>(draft_.transport); }
  bool expires() const { return draft_.expires; }
  QString expiresAtText() const;
  QVariantList appKindOptions() const;
  QVariantList hostKindOptions() const;
  QVariantList transportOptions() const;
  bool seenAppsEmpty() const { return shown_.seenAppsEmpty; }

  QString summarySentence() const { return shown_.summary; }
  QString validationMessage() const { return shown_.validation; }
  bool canSave() const { return shown_.validation.isEmpty(); }
  bool pipsHost() const { return shown_.pips.host; }
  bool pipsPort() const { return shown_.pips.port; }
  bool pipsTransport() const { return shown_.pips.transport; }
  QString scoreText() const { return QString::fromStdString(corvane::scoreText(shown_.pips)); }
  int overlapState() const { return shown_.overlapState; }
  QString overlapCaption() const { return shown_.overlapCaption; }
  QString overlapMore() const { return shown_.overlapMore; }
  QString overlapNote() const { return shown_.overlapNote; }
  KeyedMapRows* overlapRows() const { return overlapRows_.get(); }

  KeyedMapRows* suggestions() const { return suggestions_.get(); }
  bool identifierFocused() const { return focused_; }
  bool showsSuggestions() const { return focused_ && suggestions_->count() > 0; }
  int highlight() const { return highlight_; }

  // Form controls.
  Q_INVOKABLE void setEnabled(bool on);
  Q_INVOKABLE void setAction(int verdict);
  Q_INVOKABLE void setAppKind(int kind);
  Q_INVOKABLE void setSigningIdentifier(const QString& text);
  Q_INVOKABLE void setTeamIdentifier(const QString& text);
  Q_INVOKABLE void setPath(const QString& text);
  Q_INVOKABLE void setHostKind(int kind);
  Q_INVOKABLE void setHostValue(const QString& text);
  Q_INVOKABLE void setPortEnabled(bool on);
  // Keeps the digits of `text`; the port is them read as a number, 0 when there are none or too many.
  Q_INVOKABLE void setPortText(const QString& text);
  Q_INVOKABLE void setTransport(int choice);
  Q_INVOKABLE void setExpires(bool on);
  // "yyyy-MM-dd HH:mm" in local time; a text that does not read as a moment changes nothing.
  Q_INVOKABLE void setExpiresAtText(const QString& text);
  // "1 hour", "1 day", "1 week": the current time plus 3600, 86400 or 604800 seconds.
  Q_INVOKABLE void applyExpiryPreset(int seconds);
  Q_INVOKABLE QVariantList expiryPresets() const;

  // The identifier field.
  Q_INVOKABLE void setIdentifierFocused(bool focused);
  // Key handlers: true when the key was taken.
  Q_INVOKABLE bool moveHighlight(int delta);
  Q_INVOKABLE bool pickHighlighted();
  Q_INVOKABLE bool closeSuggestions();
  Q_INVOKABLE void pick(const QString& key);

  // Footer.
  Q_INVOKABLE void save();
  Q_INVOKABLE void deleteRule();
  Q_INVOKABLE void cancel();
  // Recomputes the explanations now (they follow the rules, settings and log on the next turn).
  Q_INVOKABLE void flush();

 Q_SIGNALS:
  void changed();
  // The sheet is done: saved, deleted or cancelled.
  void closed();

 private:
  struct Shown {
    QString summary;
    QString validation;
    SpecificityPips pips;
    int overlapState = OverlapEmpty;
    QString overlapCaption;
    QString overlapMore;
    QString overlapNote;
    bool seenAppsEmpty = true;
    bool operator==(const Shown&) const = default;
  };

  void edited();
  void refresh();
  void scheduleRefresh();
  std::vector<SeenApp> editorApps() const;
  void refreshSuggestions();

  QPointer<RulesEnvironment> environment_;
  RuleDraft draft_;
  bool isNew_;
  Shown shown_;
  bool focused_ = false;
  int highlight_ = 0;
  bool refreshPosted_ = false;
  bool closed_ = false;
  std::unique_ptr<KeyedMapRows> overlapRows_;
  std::unique_ptr<KeyedMapRows> suggestions_;
};

}  // namespace corvane
