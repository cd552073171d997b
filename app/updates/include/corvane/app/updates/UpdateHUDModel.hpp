#pragma once
// What the update card (UpdateHUD.qml) shows, filled by the update driver screen by screen; the
// card draws it and runs the three actions from its buttons. A property signals only when its
// value really changes, so the driver may set the same progress on every chunk.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <functional>

#include "corvane/app/kit/Tone.hpp"
#include "corvane/app/updates/UpdateScreens.hpp"

namespace corvane {

class UpdateHUDModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The update driver owns the card's model.")
  Q_PROPERTY(bool visible READ visible NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString detail READ detail NOTIFY changed)
  Q_PROPERTY(bool hasDetail READ hasDetail NOTIFY changed)
  Q_PROPERTY(QString note READ note NOTIFY changed)
  Q_PROPERTY(bool hasNote READ hasNote NOTIFY changed)
  Q_PROPERTY(bool hasProgress READ hasProgress NOTIFY changed)
  // Clamped to 0..1 for drawing; 0 without progress.
  Q_PROPERTY(double progress READ progress NOTIFY changed)
  Q_PROPERTY(QString percentText READ percentText NOTIFY changed)
  Q_PROPERTY(bool dismissable READ dismissable NOTIFY changed)
  Q_PROPERTY(bool hasActions READ hasActions NOTIFY changed)
  Q_PROPERTY(QString primaryTitle READ primaryTitle NOTIFY changed)
  Q_PROPERTY(QString secondaryTitle READ secondaryTitle NOTIFY changed)
  Q_PROPERTY(bool isError READ isError NOTIFY changed)
  // The card's mark: red for a failed update, the accent otherwise.
  Q_PROPERTY(corvane::tones::Tone markTone READ markTone NOTIFY changed)
  // What the card shows at its right: 0 nothing, 1 the two actions, 2 "OK", 3 the percent.
  Q_PROPERTY(int trailing READ trailing NOTIFY changed)
  // The strip sweeps: no measurable progress and nothing waits for the user.
  Q_PROPERTY(bool indeterminate READ indeterminate NOTIFY changed)
  Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
  Q_PROPERTY(QString dismissTitle READ dismissTitle CONSTANT)
  Q_PROPERTY(QString accessibleText READ accessibleText NOTIFY changed)

 public:
  enum Trailing { none = 0, actions = 1, ok = 2, percent = 3 };

  explicit UpdateHUDModel(QObject* parent = nullptr) : QObject(parent) {}

  const UpdateCardContent& content() const { return content_; }
  bool visible() const { return visible_; }
  void setVisible(bool visible);
  // A new screen: the content replaces the old one whole and the actions are dropped.
  void showScreen(const UpdateCardContent& content);
  // The current screen advanced (progress, detail, title); the actions stay.
  void advance(const UpdateCardContent& content);

  void setOnInstall(std::function<void()> action) { onInstall_ = std::move(action); }
  void setOnLater(std::function<void()> action) { onLater_ = std::move(action); }
  void setOnDismiss(std::function<void()> action) { onDismiss_ = std::move(action); }

  QString title() const { return QString::fromStdString(content_.title); }
  QString detail() const { return QString::fromStdString(content_.detail.value_or("")); }
  bool hasDetail() const { return content_.detail.has_value(); }
  QString note() const { return QString::fromStdString(content_.note.value_or("")); }
  bool hasNote() const { return content_.note.has_value(); }
  bool hasProgress() const { return content_.progress.has_value(); }
  double progress() const;
  QString percentText() const { return QString::fromStdString(corvane::percentText(content_.progress.value_or(0))); }
  bool dismissable() const { return content_.dismissable; }
  bool hasActions() const { return content_.hasActions; }
  QString primaryTitle() const { return QString::fromStdString(content_.primaryTitle); }
  QString secondaryTitle() const { return QString::fromStdString(content_.secondaryTitle); }
  bool isError() const { return content_.isError; }
  Tone markTone() const { return isError() ? Tone::Red : Tone::Accent; }
  int trailing() const;
  bool indeterminate() const { return !content_.progress && !content_.hasActions && !content_.dismissable; }
  QString symbol() const {
    return content_.isError ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("shield.lefthalf.filled");
  }
  QString dismissTitle() const { return QStringLiteral("OK"); }
  QString accessibleText() const { return title() + QStringLiteral(", ") + detail() + QStringLiteral(", ") + note(); }

  Q_INVOKABLE void install();
  Q_INVOKABLE void later();
  Q_INVOKABLE void dismiss();

 Q_SIGNALS:
  void changed();

 private:
  void replace(const UpdateCardContent& content);

  bool visible_ = false;
  UpdateCardContent content_;
  std::function<void()> onInstall_;
  std::function<void()> onLater_;
  std::function<void()> onDismiss_;
};

}  // namespace corvane
