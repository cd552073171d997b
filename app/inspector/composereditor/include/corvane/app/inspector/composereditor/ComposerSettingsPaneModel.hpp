#pragma once
// The Settings tab: the draft's send options (redirects, time-out, cookie sharing), each change
// written into the draft at once, and two notes on how a send is made here and why the Inspector
// never shows it. A typed time-out that is not a number in the user's locale leaves the value;
// no range is enforced (the transport uses at least 1 s).

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>

#include "corvane/app/inspector/composer/ComposerStore.hpp"

namespace corvane {

class ComposerSettingsPaneModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool followRedirects READ followRedirects NOTIFY changed)
  Q_PROPERTY(bool shareCookies READ shareCookies NOTIFY changed)
  Q_PROPERTY(QString timeoutText READ timeoutText NOTIFY changed)
  Q_PROPERTY(QString followRedirectsTitle READ followRedirectsTitle CONSTANT)
  Q_PROPERTY(QString timeoutTitle READ timeoutTitle CONSTANT)
  Q_PROPERTY(QString secondsTitle READ secondsTitle CONSTANT)
  Q_PROPERTY(QString shareCookiesTitle READ shareCookiesTitle CONSTANT)
  Q_PROPERTY(QString sessionNote READ sessionNote CONSTANT)
  Q_PROPERTY(QString trafficNote READ trafficNote CONSTANT)

 public:
  explicit ComposerSettingsPaneModel(ComposerStore* store, QLocale locale = QLocale(), QObject* parent = nullptr);

  bool followRedirects() const { return options().followRedirects; }
  bool shareCookies() const { return options().shareCookies; }
  QString timeoutText() const;
  QString followRedirectsTitle() const { return QStringLiteral("Follow redirects"); }
  QString timeoutTitle() const { return QStringLiteral("Timeout"); }
  QString secondsTitle() const { return QStringLiteral("seconds"); }
  QString shareCookiesTitle() const { return QStringLiteral("Share cookies with Corvane's cookie jar"); }
  QString sessionNote() const;
  QString trafficNote() const;

  Q_INVOKABLE void setFollowRedirects(bool on);
  Q_INVOKABLE void setShareCookies(bool on);
  Q_INVOKABLE void setTimeoutText(const QString& text);

 Q_SIGNALS:
  void changed();

 private:
  ComposerOptions options() const { return store_ ? store_->draft().options : ComposerOptions{}; }
  void refresh();

  QPointer<ComposerStore> store_;
  QLocale locale_;
  ComposerOptions shown_;
};

}  // namespace corvane
