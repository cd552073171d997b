#include "corvane/app/kit/Appearance.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QQmlEngine>
#include <cstdlib>

namespace corvane {
namespace {

constexpr const char* engineProperty = "_corvane_appearance";

std::optional<std::string> processEnvironment() {
  const char* text = std::getenv(appearanceEnvironment);
  if (!text) return std::nullopt;
  return std::string(text);
}

}  // namespace

Appearance::Appearance(Inputs inputs, QObject* parent) : QObject(parent), inputs_(std::move(inputs)) {
  if (inputs_.portal) connect(inputs_.portal, &AppearanceSource::changed, this, &Appearance::refresh);
  refresh();
}

void Appearance::refresh() {
  if (forced_) {
    set(*forced_);
    return;
  }
  const std::optional<std::string> environment = inputs_.environment ? inputs_.environment() : processEnvironment();
  const AppearanceOverride override = parseAppearanceOverride(environment.value_or(std::string()));
  const PortalAppearance portal = inputs_.portal ? inputs_.portal->read() : PortalAppearance{};
  AppearanceSetting setting;
  if (inputs_.defaults) {
    setting.appearance = inputs_.defaults->stringValue(appearanceKey);
    setting.increasedContrast = inputs_.defaults->boolValue(increasedContrastKey);
    setting.reduceMotion = inputs_.defaults->boolValue(reduceMotionKey);
  }
  set(resolveAppearance(override, portal, setting));
}

void Appearance::force(std::optional<AppearanceValues> values) {
  forced_ = values;
  refresh();
}

void Appearance::set(const AppearanceValues& values) {
  const AppearanceValues before = values_;
  values_ = values;
  if (before.dark != values.dark) Q_EMIT darkChanged();
  if (before.increasedContrast != values.increasedContrast) Q_EMIT increasedContrastChanged();
  if (before.reduceMotion != values.reduceMotion) Q_EMIT reduceMotionChanged();
  if (before != values) Q_EMIT changed();
}

Appearance* Appearance::create(QQmlEngine* engine, QJSEngine*) {
  Appearance* appearance = of(engine);
  QJSEngine::setObjectOwnership(appearance, QJSEngine::CppOwnership);
  return appearance;
}

void Appearance::attach(QQmlEngine& engine, Appearance* appearance) {
  engine.setProperty(engineProperty, QVariant::fromValue(static_cast<QObject*>(appearance)));
}

Appearance* Appearance::of(QQmlEngine* engine) {
  if (!engine) return nullptr;
  if (auto* attached = qobject_cast<Appearance*>(engine->property(engineProperty).value<QObject*>())) {
    return attached;
  }
  auto* made = new Appearance(Inputs{}, engine);
  attach(*engine, made);
  return made;
}

namespace {

constexpr const char* portalService = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* portalInterface = "org.freedesktop.portal.Settings";
constexpr const char* appearanceNamespace = "org.freedesktop.appearance";
constexpr int portalTimeoutMs = 1000;

// A portal value arrives as a variant, in older portals a variant inside a variant.
std::optional<std::uint32_t> portalNumber(QVariant value) {
  while (value.userType() == qMetaTypeId<QDBusVariant>()) {
    value = value.value<QDBusVariant>().variant();
  }
  bool ok = false;
  const uint number = value.toUInt(&ok);
  if (!ok) return std::nullopt;
  return number;
}

void store(PortalAppearance& values, const QString& key, std::optional<std::uint32_t> number) {
  if (key == QLatin1String("color-scheme"))
    values.colorScheme = number;
  else if (key == QLatin1String("contrast"))
    values.contrast = number;
  else if (key == QLatin1String("reduced-motion"))
    values.reducedMotion = number;
}

}  // namespace

PortalAppearanceSource::PortalAppearanceSource(QObject* parent) : AppearanceSource(parent) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return;
  // Never start a portal by asking for it: only one that runs is read.
  if (!bus.interface()->isServiceRegistered(QString::fromLatin1(portalService)).value()) return;
  available_ = true;
  for (const char* key : {"color-scheme", "contrast", "reduced-motion"}) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(portalService), QString::fromLatin1(portalPath),
                                       QString::fromLatin1(portalInterface), QStringLiteral("Read"));
    call << QString::fromLatin1(appearanceNamespace) << QString::fromLatin1(key);
    const QDBusMessage reply = bus.call(call, QDBus::Block, portalTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
      store(values_, QString::fromLatin1(key), portalNumber(reply.arguments().first()));
    }
  }
  bus.connect(QString::fromLatin1(portalService), QString::fromLatin1(portalPath), QString::fromLatin1(portalInterface),
              QStringLiteral("SettingChanged"), this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

void PortalAppearanceSource::onSettingChanged(const QString& space, const QString& key, const QDBusVariant& value) {
  if (space != QLatin1String(appearanceNamespace)) return;
  const PortalAppearance before = values_;
  store(values_, key, portalNumber(value.variant()));
  if (values_ != before) Q_EMIT changed();
}

}  // namespace corvane
