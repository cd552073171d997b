#pragma once
// The application's appearance: light or dark, increased contrast and reduced motion, following
// the desktop (AppearanceRules.hpp says from where). One Appearance per engine, which every view
// reads as the QML singleton `Appearance` of Corvane.Kit (`Appearance.dark`); the kit's Colors
// gives the colours for it. KitEngine::prepare gives an engine its Appearance; an engine without
// one gets one made from the environment override alone.

#include <QtQml/qqmlregistration.h>
#include <QDBusVariant>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>

#include "corvane/app/kit/AppearanceRules.hpp"
#include "corvane/platform/linux/UserDefaults.hpp"

class QQmlEngine;
class QJSEngine;

namespace corvane {

// Where the desktop's choices come from: the settings portal (PortalAppearanceSource), or a
// stand-in in tests. `changed` whenever a value may have changed.
class AppearanceSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual PortalAppearance read() const = 0;
 Q_SIGNALS:
  void changed();
};

class Appearance : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
  Q_PROPERTY(bool increasedContrast READ increasedContrast NOTIFY increasedContrastChanged)
  Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)

 public:
  struct Inputs {
    // None: no portal (its values have no say). Not owned; it must outlive the appearance.
    AppearanceSource* portal = nullptr;
    // None: no settings.
    UserDefaultsPtr defaults;
    // CORVANE_APPEARANCE's text, read at each refresh; none when unset. Empty function: the
    // process environment.
    std::function<std::optional<std::string>()> environment;
  };

  explicit Appearance(Inputs inputs, QObject* parent = nullptr);

  bool dark() const { return values_.dark; }
  bool increasedContrast() const { return values_.increasedContrast; }
  bool reduceMotion() const { return values_.reduceMotion; }
  AppearanceValues values() const { return values_; }

  // Reads every source again (after the application changed its setting, say).
  Q_INVOKABLE void refresh();
  // Holds the values at `values` whatever the sources say (the screenshot command renders each
  // screen light and dark); none follows the sources again.
  void force(std::optional<AppearanceValues> values);

  // The QML singleton's factory: the engine's appearance.
  static Appearance* create(QQmlEngine* engine, QJSEngine* script);
  // Gives `engine` its appearance (not owned), before any QML reads it.
  static void attach(QQmlEngine& engine, Appearance* appearance);
  // The engine's appearance, made from the environment override alone when none was attached.
  static Appearance* of(QQmlEngine* engine);

 Q_SIGNALS:
  void darkChanged();
  void increasedContrastChanged();
  void reduceMotionChanged();
  // After any of the three changed.
  void changed();

 private:
  void set(const AppearanceValues& values);

  Inputs inputs_;
  std::optional<AppearanceValues> forced_;
  AppearanceValues values_;
};

// The freedesktop settings portal (org.freedesktop.portal.Settings on the session bus), read once
// at creation and followed on its SettingChanged signal. Without a session bus or a portal it
// answers nothing, and the other sources decide.
class PortalAppearanceSource : public AppearanceSource {
  Q_OBJECT
 public:
  explicit PortalAppearanceSource(QObject* parent = nullptr);
  PortalAppearance read() const override { return values_; }
  bool available() const { return available_; }

 private Q_SLOTS:
  void onSettingChanged(const QString& space, const QString& key, const QDBusVariant& value);

 private:
  PortalAppearance values_;
  bool available_ = false;
};

}  // namespace corvane
