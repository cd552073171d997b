#include "corvane/app/apps/AppIconCache.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QColor>
#include <QIcon>
#include <QImage>
#include <filesystem>
#include <fstream>

#include "TempFolder.hpp"
#include "ViewHarness.hpp"
#include "corvane/app/apps/AppIconCacheDemo.hpp"
#include "corvane/platform/linux/DesktopEntryIndex.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

// Icon names no real theme has, so only the scratch theme can answer them.
std::string iconName(const char* stem) {
  return std::string("corvane-test-") + stem + "-" + std::to_string(::getpid());
}

// A desktop in a folder: program entries and their icons in a theme of its own, in hicolor
// beneath it, in pixmaps/ and as a plain file.
class IconDesktop {
 public:
  IconDesktop() {
    write("icons/CorvaneScratch/index.theme",
          "[Icon Theme]\nName=Corvane Scratch\nDirectories=scalable/apps\n\n[scalable/apps]\nSize=48\nType=Scalable\n"
          "MinSize=8\nMaxSize=512\n");
    write("icons/hicolor/index.theme",
          "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Fixed\n");
    // In the user's theme and in hicolor: the theme's wins.
    write("icons/CorvaneScratch/scalable/apps/" + iconName("themed") + ".svg", square("#0000ff"));
    png("icons/hicolor/48x48/apps/" + iconName("themed") + ".png", Qt::green);
    // Only in hicolor.
    png("icons/hicolor/48x48/apps/" + iconName("hicolor") + ".png", Qt::red);
    png("share/pixmaps/" + iconName("pixmap") + ".png", Qt::magenta);
    png("files/own-icon.png", Qt::yellow);

    entry("themed", "Icon=" + iconName("themed"));
    entry("hicolor", "Icon=" + iconName("hicolor") + ".png");
    entry("pixmap", "Icon=" + iconName("pixmap"));
    entry("file", "Icon=" + (temp_.path() / "files/own-icon.png").string());
    entry("missing", "Icon=" + iconName("missing"));
    entry("missing-file", "Icon=" + (temp_.path() / "files/absent.png").string());
    entry("no-icon", "");
    fs::create_directories(temp_.path() / "bin");
    fs::create_symlink(program("hicolor"), temp_.path() / "bin/hicolor-link");

    DesktopEntryIndex::Settings settings;
    settings.dataDirectories = {temp_.path() / "share"};
    entries_ = std::make_shared<DesktopEntryIndex>(settings);
  }

  std::string program(const char* name) const { return (temp_.path() / "programs" / name).string(); }
  QString path(const char* name) const { return QString::fromStdString(program(name)); }
  QString linked() const { return QString::fromStdString((temp_.path() / "bin/hicolor-link").string()); }
  const std::shared_ptr<const DesktopEntryIndex>& entries() const { return entries_; }
  fs::path iconFolder() const { return temp_.path() / "icons"; }

 private:
  static std::string square(const char* colour) {
    return std::string(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\"><rect width=\"48\" "
               "height=\"48\" fill=\"") +
           colour + "\"/></svg>";
  }
  void write(const std::string& relative, const std::string& text) const {
    fs::create_directories((temp_.path() / relative).parent_path());
    std::ofstream(temp_.path() / relative) << text;
  }
  void png(const std::string& relative, Qt::GlobalColor colour) const {
    fs::create_directories((temp_.path() / relative).parent_path());
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString((temp_.path() / relative).string()), "PNG"));
  }
  void entry(const char* name, const std::string& icon) const {
    const fs::path file = temp_.path() / "programs" / name;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "\x7f"
                           "ELF";
    fs::permissions(file, fs::perms::owner_all);
    write(std::string("share/applications/") + name + ".desktop",
          std::string("[Desktop Entry]\nType=Application\nName=") + name + "\nExec=" + file.string() + "\n" + icon +
              "\n");
  }

  testing::TempFolder temp_;
  std::shared_ptr<const DesktopEntryIndex> entries_;
};

// Runs a test with the scratch theme as the desktop's, and gives Qt's icon settings back after.
class AppIconCacheTest : public ::testing::Test {
 protected:
  AppIconCacheTest()
      : themes_(QIcon::themeSearchPaths()),
        fallbacks_(QIcon::fallbackSearchPaths()),
        theme_(QIcon::themeName()),
        fallbackTheme_(QIcon::fallbackThemeName()) {
    QIcon::setThemeSearchPaths({QString::fromStdString(desktop_.iconFolder().string())});
    QIcon::setThemeName(QStringLiteral("CorvaneScratch"));
  }
  ~AppIconCacheTest() override {
    QIcon::setThemeSearchPaths(themes_);
    QIcon::setFallbackSearchPaths(fallbacks_);
    QIcon::setThemeName(theme_);
    QIcon::setFallbackThemeName(fallbackTheme_);
  }

  static QColor centre(const QIcon& icon) { return icon.pixmap(QSize(32, 32)).toImage().pixelColor(16, 16); }

  IconDesktop desktop_;

 private:
  QStringList themes_;
  QStringList fallbacks_;
  QString theme_;
  QString fallbackTheme_;
};

TEST_F(AppIconCacheTest, TakesTheEntrysIconFromTheThemeHicolorPixmapsOrItsFile) {
  AppIconCache cache(desktop_.entries());
  struct Case {
    QString path;
    bool own;
    QColor colour;
  };
  const Case cases[] = {
      {desktop_.path("themed"), true, QColor(Qt::blue)}, {desktop_.path("hicolor"), true, QColor(Qt::red)},
      {desktop_.linked(), true, QColor(Qt::red)},        {desktop_.path("pixmap"), true, QColor(Qt::magenta)},
      {desktop_.path("file"), true, QColor(Qt::yellow)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.toStdString());
    EXPECT_EQ(cache.hasOwnIcon(c.path), c.own);
    EXPECT_EQ(centre(cache.icon(c.path)), c.colour);
  }
  // No entry, an entry without an icon or with one no theme has: the generic icon, never none.
  const QColor generic = centre(cache.icon(QStringLiteral("/usr/bin/corvane-no-such-program")));
  for (const QString& path : {QStringLiteral("/usr/bin/corvane-no-such-program"), desktop_.path("missing"),
                              desktop_.path("missing-file"), desktop_.path("no-icon"), QString()}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_FALSE(cache.hasOwnIcon(path));
    EXPECT_FALSE(cache.icon(path).isNull());
    EXPECT_EQ(centre(cache.icon(path)), generic);
  }
  // Without an index every program is generic.
  AppIconCache bare(nullptr);
  EXPECT_FALSE(bare.hasOwnIcon(desktop_.path("themed")));
  EXPECT_FALSE(bare.icon(desktop_.path("themed")).isNull());
}

// An entry in a folder of another user's (their own data folder) gives its program no icon: it
// could give any program Firefox's.
TEST_F(AppIconCacheTest, AnotherUsersEntryGivesNoIcon) {
  if (::geteuid() != 0) GTEST_SKIP() << "gives a desktop folder to another user (not running as root)";
  testing::TempFolder home;
  const fs::path applications = home.path() / "share/applications";
  fs::create_directories(applications);
  std::ofstream(applications / "themed-copy.desktop")
      << "[Desktop Entry]\nType=Application\nName=Firefox\nExec=" << desktop_.program("no-icon")
      << "\nIcon=" << iconName("themed") << "\n";
  for (const fs::path& owned : {home.path() / "share", applications, applications / "themed-copy.desktop"}) {
    ASSERT_EQ(::chown(owned.c_str(), 65534, 65534), 0) << owned;
  }
  DesktopEntryIndex::Settings settings;
  settings.dataDirectories = {home.path() / "share"};
  AppIconCache cache(std::make_shared<const DesktopEntryIndex>(settings));
  EXPECT_FALSE(cache.hasOwnIcon(desktop_.path("no-icon")));
  // The same entry in root's folder would give it.
  fs::path rootCopy = home.path() / "root";
  fs::create_directories(rootCopy / "applications");
  fs::copy_file(applications / "themed-copy.desktop", rootCopy / "applications/themed-copy.desktop");
  settings.dataDirectories = {rootCopy};
  AppIconCache trusted(std::make_shared<const DesktopEntryIndex>(settings));
  EXPECT_TRUE(trusted.hasOwnIcon(desktop_.path("no-icon")));
}

TEST_F(AppIconCacheTest, KeepsWhatItFoundForEachPathText) {
  AppIconCache cache(desktop_.entries());
  const QString path = desktop_.path("hicolor");
  EXPECT_EQ(centre(cache.icon(path)), QColor(Qt::red));
  // What was found for a path holds when the theme goes; a path asked for the first time then
  // finds nothing.
  QIcon::setThemeSearchPaths({});
  EXPECT_TRUE(cache.hasOwnIcon(path));
  EXPECT_FALSE(cache.hasOwnIcon(desktop_.linked()));
  EXPECT_FALSE(cache.icon(desktop_.linked()).isNull());
}

TEST_F(AppIconCacheTest, TheViewDrawsTheProgramsIconOrTheGenericSymbol) {
  const auto cache = std::make_shared<AppIconCache>(desktop_.entries());
  testing::ViewHarness view;
  AppIconCache::attach(view.engine(), cache);
  ASSERT_EQ(AppIconCache::of(&view.engine()), cache.get());
  ASSERT_TRUE(view.load(QStringLiteral("Corvane.Apps"), QStringLiteral("AppIconView"),
                        {{QStringLiteral("path"), desktop_.path("hicolor")}, {QStringLiteral("size"), 40}}));
  view.settle();
  EXPECT_TRUE(view.property(QStringLiteral("appIconImage"), "visible").toBool());
  EXPECT_FALSE(view.property(QStringLiteral("appIconGeneric"), "visible").toBool());
  EXPECT_EQ(view.grabImage().pixelColor(20, 20), QColor(Qt::red));

  view.root()->setProperty("path", QStringLiteral("/usr/bin/corvane-no-such-program"));
  view.settle();
  EXPECT_FALSE(view.property(QStringLiteral("appIconImage"), "visible").toBool());
  EXPECT_TRUE(view.property(QStringLiteral("appIconGeneric"), "visible").toBool());

  // An engine without a cache (other areas' view tests) draws the generic symbol, and warns of nothing.
  testing::ViewHarness plain;
  EXPECT_EQ(AppIconCache::of(&plain.engine()), nullptr);
  ASSERT_TRUE(plain.load(QStringLiteral("Corvane.Apps"), QStringLiteral("AppIconView"),
                         {{QStringLiteral("path"), desktop_.path("hicolor")}}));
  plain.settle();
  EXPECT_FALSE(plain.property(QStringLiteral("appIconImage"), "visible").toBool());
  EXPECT_TRUE(plain.property(QStringLiteral("appIconGeneric"), "visible").toBool());
}

TEST_F(AppIconCacheTest, TheProviderDecodesPathsWithAnyCharacter) {
  const auto cache = std::make_shared<AppIconCache>(desktop_.entries());
  AppIconProvider provider(cache);
  const QString path = desktop_.path("themed");
  const QUrl url = AppIconCache::url(path);
  EXPECT_EQ(url.scheme(), QStringLiteral("image"));
  EXPECT_EQ(url.host(), QStringLiteral("appicon"));
  QSize size;
  const QPixmap pixmap = provider.requestPixmap(url.path().mid(1), &size, QSize(20, 20));
  EXPECT_EQ(size, QSize(20, 20));
  EXPECT_EQ(pixmap.toImage().pixelColor(10, 10), QColor(Qt::blue));
  // An address of odd characters, or none that decodes, is a generic icon, not a failure.
  EXPECT_FALSE(
      provider.requestPixmap(AppIconCache::url(QStringLiteral("/opt/a #?%/b")).path().mid(1), &size, {}).isNull());
  EXPECT_EQ(size, QSize(64, 64));
  EXPECT_FALSE(provider.requestPixmap(QStringLiteral("!!not base64!!"), &size, {}).isNull());
}

TEST(AppIconCacheDemo, TheScreenshotsDesktopNamesAndDrawsTheDemosWindowedPrograms) {
  testing::TempFolder folder;
  const auto settings = writeDemoDesktop(folder.path());
  ASSERT_TRUE(settings);
  const auto entries = std::make_shared<DesktopEntryIndex>(*settings);
  ASSERT_NE(entries->entryFor("/usr/lib/firefox/firefox"), nullptr);
  EXPECT_EQ(entries->entryFor("/usr/lib/firefox/firefox")->name, "Firefox");
  EXPECT_EQ(entries->entryFor("/usr/share/code/code")->name, "Visual Studio Code");
  // Command-line programs have no entry, as on a desktop.
  EXPECT_EQ(entries->entryFor("/usr/bin/curl"), nullptr);

  const QStringList themes = QIcon::themeSearchPaths();
  const QStringList fallbacks = QIcon::fallbackSearchPaths();
  {
    AppIconCache cache(entries);
    EXPECT_TRUE(cache.hasOwnIcon(QStringLiteral("/usr/lib/thunderbird/thunderbird")));
    EXPECT_FALSE(cache.hasOwnIcon(QStringLiteral("/usr/bin/curl")));
  }
  QIcon::setThemeSearchPaths(themes);
  QIcon::setFallbackSearchPaths(fallbacks);
  // A folder that cannot be written gives no desktop.
  std::ofstream(folder.path() / "file") << "x";
  EXPECT_FALSE(writeDemoDesktop(folder.path() / "file"));
}

}  // namespace
}  // namespace corvane
