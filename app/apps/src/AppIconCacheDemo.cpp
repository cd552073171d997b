#include "corvane/app/apps/AppIconCacheDemo.hpp"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <fstream>
#include <system_error>

namespace corvane {
namespace {

struct DemoApp {
  const char* path;
  const char* id;
  const char* name;
  const char* letters;
  QRgb colour;
};

constexpr DemoApp demoApps[] = {
    {"/usr/lib/firefox/firefox", "firefox", "Firefox", "F", 0xe8590c},
    {"/opt/google/chrome/chrome", "google-chrome", "Google Chrome", "C", 0x1a73e8},
    {"/usr/lib/thunderbird/thunderbird", "thunderbird", "Thunderbird", "T", 0x2a6fc9},
    {"/usr/share/discord/Discord", "discord", "Discord", "D", 0x5865f2},
    {"/usr/bin/gnome-software", "org.gnome.Software", "Software", "S", 0xe5a50a},
    {"/usr/share/spotify/spotify", "spotify", "Spotify", "S", 0x1db954},
    {"/usr/lib/slack/slack", "slack", "Slack", "S", 0x611f69},
    {"/usr/share/code/code", "code", "Visual Studio Code", "VS", 0x0078d4},
    {"/opt/Signal/signal-desktop", "signal-desktop", "Signal", "S", 0x3a76f0},
};

constexpr int iconSide = 256;

// A rounded tile in the program's colour with its letters: a plain stand-in for its artwork.
QImage tile(const DemoApp& app) {
  QImage image(iconSide, iconSide, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor colour = QColor::fromRgb(app.colour);
  QLinearGradient fill(0, 0, 0, iconSide);
  fill.setColorAt(0, colour.lighter(125));
  fill.setColorAt(1, colour.darker(110));
  QPainterPath shape;
  const qreal inset = iconSide * 0.06;
  shape.addRoundedRect(QRectF(inset, inset, iconSide - 2 * inset, iconSide - 2 * inset), iconSide * 0.2,
                       iconSide * 0.2);
  painter.fillPath(shape, fill);
  QFont font;
  font.setBold(true);
  font.setPixelSize(static_cast<int>(iconSide * (std::char_traits<char>::length(app.letters) > 1 ? 0.36 : 0.5)));
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRectF(0, 0, iconSide, iconSide), Qt::AlignCenter, QString::fromLatin1(app.letters));
  return image;
}

}  // namespace

std::optional<DesktopEntryIndex::Settings> writeDemoDesktop(const std::filesystem::path& folder) {
  const std::filesystem::path share = folder / "share";
  const std::filesystem::path icons = share / "icons/hicolor/256x256/apps";
  std::error_code error;
  std::filesystem::create_directories(share / "applications", error);
  if (!error) std::filesystem::create_directories(icons, error);
  if (error) return std::nullopt;
  {
    std::ofstream index(share / "icons/hicolor/index.theme");
    index << "[Icon Theme]\nName=Hicolor\nDirectories=256x256/apps\n\n[256x256/apps]\nSize=256\nType=Threshold\n";
  }
  for (const DemoApp& app : demoApps) {
    const std::string icon = std::string("corvane-demo-") + app.id;
    if (!tile(app).save(QString::fromStdString((icons / (icon + ".png")).string()), "PNG")) return std::nullopt;
    std::ofstream entry(share / "applications" / (std::string(app.id) + ".desktop"));
    entry << "[Desktop Entry]\nType=Application\nName=" << app.name << "\nExec=" << app.path << " %U\nIcon=" << icon
          << "\nCategories=Network;\n";
    if (!entry) return std::nullopt;
  }
  DesktopEntryIndex::Settings settings;
  settings.dataDirectories = {share};
  return settings;
}

}  // namespace corvane
