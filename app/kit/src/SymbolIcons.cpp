#include "corvane/app/kit/SymbolIcons.hpp"

#include <QFile>
#include <QLoggingCategory>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <map>

namespace corvane {
namespace {

// THE table: symbol name -> icon file in app/kit/symbols/ (bundled under :/corvane/symbols/).
// An icon may stand for several names. Add a row here, and the file beside the others, for every
// symbol name the views use.
const std::map<QString, QString>& table() {
  static const std::map<QString, QString> rows = {
      // Sections of the main window.
      {"shield.lefthalf.filled", "shield-lefthalf-filled"},
      {"globe.europe.africa", "globe-europe-africa"},
      {"point.3.connected.trianglepath.dotted", "point-3-connected-trianglepath-dotted"},
      {"square.grid.2x2", "square-grid-2x2"},
      {"list.bullet.rectangle", "list-bullet-rectangle"},
      {"camera", "camera"},
      {"arrow.down.left.circle", "arrow-down-left-circle"},
      {"gauge.with.dots.needle.33percent", "gauge-with-dots-needle-33percent"},
      {"square.stack.3d.up", "square-stack-3d-up"},
      {"cpu", "cpu"},
      {"server.rack", "server-rack"},
      {"network", "network"},
      // The Wi-Fi guard's panel.
      {"wifi.slash", "wifi-slash"},
      {"checkmark.shield", "checkmark-shield"},
      {"bell.slash", "bell-slash"},
      {"doc.text.magnifyingglass", "doc-text-magnifyingglass"},
      {"gearshape", "gearshape"},
      // The tray label.
      {"shield.lefthalf.filled.badge.checkmark", "shield-lefthalf-filled-badge-checkmark"},
      {"shield.slash", "shield-slash"},
      {"airplane", "airplane"},
      {"lock.shield.fill", "lock-shield-fill"},
      {"exclamationmark.shield.fill", "exclamationmark-shield-fill"},
      // The computer itself, by its model.
      {"macbook", "laptopcomputer"},
      {"laptopcomputer", "laptopcomputer"},
      {"desktopcomputer", "desktopcomputer"},
      {"macmini", "macmini"},
      {"macstudio", "macstudio"},
      {"macpro.gen3", "macpro-gen3"},
      // Common controls.
      {"checkmark", "checkmark"},
      {"xmark", "xmark"},
      {"magnifyingglass", "magnifyingglass"},
      {"power", "power"},
      {"macwindow", "macwindow"},
      {"exclamationmark.triangle", "exclamationmark-triangle"},
      {"chevron.down", "chevron-down"},
      // The connection prompt.
      {"clock", "clock"},
      {"sparkle", "sparkle"},
      {"checkmark.seal", "checkmark-seal"},
      // The Inspector's status panel and certificate step.
      {"record.circle", "record-circle"},
      {"pause.circle", "pause-circle"},
      {"seal", "seal"},
      {"checkmark.seal.fill", "checkmark-seal-fill"},
      // A program without an icon of its own.
      {"terminal", "terminal"},
      // The kit's toolbar controls and banners.
      {"xmark.circle.fill", "xmark-circle-fill"},
      {"arrow.triangle.2.circlepath", "arrow-triangle-2-circlepath"},
      {"info.circle", "info-circle"},
      // The rules views.
      {"lock", "lock"},
      {"lock.shield", "lock-shield"},
      {"plus", "plus"},
      {"trash", "trash"},
      {"chevron.left", "chevron-left"},
      // The connection views.
      {"pause.fill", "pause-fill"},
      {"play.fill", "play-fill"},
      {"tablecells", "tablecells"},
      {"sidebar.trailing", "sidebar-trailing"},
      {"square.and.arrow.up", "square-and-arrow-up"},
      {"arrow.down.left", "arrow-down-left"},
      {"arrow.up.right", "arrow-up-right"},
      // The traffic widget's rates.
      {"arrow.down", "arrow-down"},
      {"arrow.up", "arrow-up"},
      {"chevron.right", "chevron-right"},
      {"line.3.horizontal.decrease", "line-3-horizontal-decrease"},
      // The modules and the scene profiles.
      {"hand.raised.slash", "hand-raised-slash"},
      {"wifi.exclamationmark", "wifi-exclamationmark"},
      {"speedometer", "speedometer"},
      {"mappin.and.ellipse", "mappin-and-ellipse"},
      {"house", "house"},
      {"briefcase", "briefcase"},
      {"slider.horizontal.3", "slider-horizontal-3"},
      {"building.2", "building-2"},
      {"star", "star"},
      // The rest of the symbols a profile can take.
      {"cup.and.saucer", "cup-and-saucer"},
      {"wifi", "wifi"},
      {"moon", "moon"},
      {"gamecontroller", "gamecontroller"},
      {"graduationcap", "graduationcap"},
      {"bolt", "bolt"},
      // The tray panel's rows.
      {"camera.fill", "camera"},
      {"mic.fill", "mic"},
      {"globe", "globe-europe-africa"},
      {"list.bullet", "list-bullet-rectangle"},
      {"lock.fill", "lock"},
      {"questionmark", "questionmark"},
      // The banner over the agent calls that first sent a secret.
      {"key.fill", "key"},
      // The kinds of devices on the local network.
      {"wifi.router", "wifi-router"},
      {"iphone", "iphone"},
      {"ipad", "ipad"},
      {"applewatch", "applewatch"},
      {"appletv", "appletv"},
      {"hifispeaker", "hifispeaker"},
      {"printer", "printer"},
      {"externaldrive.connected.to.line.below", "externaldrive-connected"},
      {"dot.radiowaves.left.and.right", "dot-radiowaves"},
      {"questionmark.circle", "questionmark-circle"},
      // The camera and microphone views.
      {"mic", "mic"},
      {"camera.slash", "camera-slash"},
      {"questionmark.app.dashed", "questionmark-app-dashed"},
      {"circle.fill", "circle-fill"},
      // The Composer's editors.
      {"doc", "doc"},
      {"doc.badge.plus", "doc-badge-plus"},
      {"hammer", "hammer"},
      {"checkmark.circle", "checkmark-circle"},
      {"xmark.circle", "xmark-circle"},
      // The Composer's response pane.
      {"paperplane", "paperplane"},
      {"stop.circle", "stop-circle"},
      {"clock.arrow.circlepath", "clock-arrow-circlepath"},
      // The Composer's environments sheet.
      {"minus", "minus"},
      // The fallback, shown for any name not above.
      {SymbolIcons::fallbackName, "questionmark-square-dashed"},
  };
  return rows;
}

constexpr int defaultSide = 24;

// A view asking for a symbol the table lacks: QmlWarnings counts this category as QML's, so the
// view's tests and the screenshot command fail on it.
Q_LOGGING_CATEGORY(symbolsLog, "corvane.qml.symbols")

QByteArray fileText(const QString& file) {
  QFile svg(QStringLiteral(":/corvane/symbols/%1.svg").arg(file));
  if (!svg.open(QIODevice::ReadOnly)) return {};
  return svg.readAll();
}

QString colourText(const QColor& color) {
  return color.alpha() == 255 ? color.name(QColor::HexRgb) : color.name(QColor::HexArgb);
}

}  // namespace

QStringList SymbolIcons::names() {
  QStringList all;
  for (const auto& [name, file] : table()) all.append(name);
  return all;
}

bool SymbolIcons::has(const QString& name) { return table().contains(name); }

QByteArray SymbolIcons::svg(const QString& name, const QColor& color) {
  const auto row = table().find(name);
  const QString file = row != table().end() ? row->second : table().at(fallbackName);
  QByteArray text = fileText(file);
  // SVG Tiny has no alpha in colour values: the colour's opacity goes into opacity attributes.
  const QColor opaque(color.red(), color.green(), color.blue());
  text.replace("currentColor", opaque.name(QColor::HexRgb).toLatin1());
  if (color.alpha() != 255) {
    text.replace("<svg ", "<svg opacity=\"" + QByteArray::number(color.alphaF(), 'f', 3) + "\" ");
  }
  return text;
}

QImage SymbolIcons::image(const QString& name, const QColor& color, QSize size) {
  if (!size.isValid() || size.isEmpty()) size = QSize(defaultSide, defaultSide);
  QSvgRenderer renderer(svg(name, color));
  if (!renderer.isValid()) return {};
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  painter.end();
  return image;
}

QIcon SymbolIcons::icon(const QString& name, const QColor& color) {
  QIcon icon;
  for (const int side : {16, 22, 24, 32, 48, 64}) {
    icon.addPixmap(QPixmap::fromImage(image(name, color, QSize(side, side))));
  }
  return icon;
}

QUrl SymbolIcons::url(const QString& name, const QColor& color) {
  if (name.isEmpty()) return {};
  if (!has(name)) {
    qCWarning(symbolsLog, "The symbol \"%s\" has no icon in SymbolIcons' table: the fallback icon shows.",
              qPrintable(name));
  }
  QString hex = colourText(color.isValid() ? color : QColor(Qt::black));
  hex.remove(0, 1);
  return QUrl(QStringLiteral("image://%1/%2/%3").arg(QLatin1String(providerId), hex, name));
}

SymbolImageProvider::SymbolImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage SymbolImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  const qsizetype slash = id.indexOf(QLatin1Char('/'));
  QColor color(Qt::black);
  QString name = id;
  if (slash > 0) {
    const QColor parsed(QLatin1Char('#') + id.left(slash));
    if (parsed.isValid()) color = parsed;
    name = id.mid(slash + 1);
  }
  QSize wanted = requestedSize;
  if (wanted.width() <= 0 && wanted.height() <= 0) wanted = QSize(defaultSide, defaultSide);
  if (wanted.width() <= 0) wanted.setWidth(wanted.height());
  if (wanted.height() <= 0) wanted.setHeight(wanted.width());
  QImage made = SymbolIcons::image(name, color, wanted);
  if (size) *size = made.size();
  return made;
}

}  // namespace corvane
