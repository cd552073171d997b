#pragma once
// The Auth tab over the draft's authentication: the kind, the user name or header name that goes
// with it, and the secret, read and written through the store under the draft's secret reference
// (never a field of the request). All kinds with a secret share the one secret of the request.
// The caption says where the secret is kept: the keyring, or private files on a session without
// a Secret Service. A draft opened from a capture shown masked carries no credential; a note in
// amber says so until a value is entered.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/app/kit/Tone.hpp"

namespace corvane {

class ComposerAuthEditorModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString typeTitle READ typeTitle CONSTANT)
  Q_PROPERTY(QVariantList kindChoices READ kindChoices CONSTANT)
  Q_PROPERTY(int kindIndex READ kindIndex NOTIFY changed)
  Q_PROPERTY(bool hasSecret READ hasSecret NOTIFY changed)
  Q_PROPERTY(bool showsUsername READ showsUsername NOTIFY changed)
  Q_PROPERTY(bool showsHeaderName READ showsHeaderName NOTIFY changed)
  Q_PROPERTY(QString usernameTitle READ usernameTitle CONSTANT)
  Q_PROPERTY(QString headerNameTitle READ headerNameTitle CONSTANT)
  Q_PROPERTY(QString secretTitle READ secretTitle NOTIFY changed)
  Q_PROPERTY(QString secretPlaceholder READ secretPlaceholder NOTIFY changed)
  Q_PROPERTY(QString username READ username NOTIFY changed)
  Q_PROPERTY(QString headerName READ headerName NOTIFY changed)
  Q_PROPERTY(QString secret READ secret NOTIFY changed)
  Q_PROPERTY(QString noneLine READ noneLine CONSTANT)
  Q_PROPERTY(QString caption READ caption NOTIFY changed)
  Q_PROPERTY(QString withheldNote READ withheldNote NOTIFY changed)
  Q_PROPERTY(corvane::tones::Tone withheldInk READ withheldInk CONSTANT)

 public:
  explicit ComposerAuthEditorModel(ComposerStore* store, QObject* parent = nullptr);

  QString typeTitle() const { return QStringLiteral("Type"); }
  // {title} per kind, in case order.
  QVariantList kindChoices() const;
  int kindIndex() const { return static_cast<int>(state_.kind); }
  bool hasSecret() const { return state_.kind != ComposerAuthKind::none; }
  bool showsUsername() const { return state_.kind == ComposerAuthKind::basic; }
  bool showsHeaderName() const { return state_.kind == ComposerAuthKind::apiKey; }
  QString usernameTitle() const { return QStringLiteral("Username"); }
  QString headerNameTitle() const { return QStringLiteral("Header"); }
  QString secretTitle() const;
  QString secretPlaceholder() const;
  QString username() const { return QString::fromStdString(state_.username); }
  QString headerName() const { return QString::fromStdString(state_.headerName); }
  QString secret() const { return QString::fromStdString(state_.secret); }
  QString noneLine() const { return QStringLiteral("No Authorization header is added."); }
  QString caption() const;
  // Empty unless the draft's credential, or a header or query value, was masked in the Inspector
  // and so never came over; then what is missing and how to get it.
  QString withheldNote() const;
  Tone withheldInk() const { return Tone::Amber; }

  Q_INVOKABLE void chooseKind(int index);
  Q_INVOKABLE void setUsername(const QString& text);
  Q_INVOKABLE void setHeaderName(const QString& text);
  Q_INVOKABLE void setSecret(const QString& text);

 Q_SIGNALS:
  void changed();

 private:
  struct State {
    ComposerAuthKind kind = ComposerAuthKind::none;
    std::string username;
    std::string headerName;
    std::string secret;
    ComposerSecretPlace place = ComposerSecretPlace::memory;
    bool withheld = false;
    bool operator==(const State&) const = default;
  };
  void refresh();

  QPointer<ComposerStore> store_;
  State state_;
};

}  // namespace corvane
