// The Mini Earth in a real window on an X display of its own (Xvfb, drawn by Mesa), driven by the
// X server's own pointer (xdotool): the globe draws, turns by itself while it animates, a mark
// under the pointer is hovered, a click selects it and turns the globe toward it, and a drag turns
// the globe without clicking. Without Xvfb or xdotool every test skips and says why.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSurfaceFormat>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/geo/WorldFile.hpp"
#include "corvane/app/map/MiniEarthStage.hpp"

extern char** environ;

namespace corvane {
namespace {

std::optional<std::filesystem::path> onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= rest.size();) {
    const std::size_t end = rest.find(':', start);
    const std::filesystem::path candidate =
        std::filesystem::path(rest.substr(start, end == std::string::npos ? std::string::npos : end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

// Runs `arguments` and waits for it; its exit status, -1 when it could not start.
int run(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The X server of this test program and the application on it, made once by the first test.
struct Display {
  std::optional<std::string> unavailable;
  pid_t server = 0;
  std::filesystem::path xdotool;
  QGuiApplication* application = nullptr;
};

// The server to stop at the end, once a test started it.
pid_t startedServer = 0;

// Qt Quick 3D's and QML's warnings, which fail the test that saw them; the platform's own (a
// missing runtime folder, ...) are only printed.
std::mutex warningsMutex;
std::vector<std::string> warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg) return;
  std::fprintf(stderr, "%s: %s\n", context.category ? context.category : "", qPrintable(message));
  const QString category = QString::fromLatin1(context.category ? context.category : "");
  if (category.startsWith(QLatin1String("qt.quick3d")) || category.startsWith(QLatin1String("qt.rhi")) ||
      category.startsWith(QLatin1String("qml")) || category == QLatin1String("js") ||
      message.contains(QLatin1String("qrc:")) || message.contains(QLatin1String("Quick3D"))) {
    std::lock_guard lock(warningsMutex);
    warnings.push_back(message.toStdString());
  }
}

// Starts Xvfb on the first free display it finds (it writes the number to a pipe), and the
// application on it with the OpenGL core profile Qt Quick 3D wants.
Display& display() {
  static Display d;
  static const bool started = [] {
    auto xvfb = onPath("Xvfb");
    auto xdotool = onPath("xdotool");
    if (!xvfb || !xdotool) {
      d.unavailable = "needs Xvfb and xdotool (Debian's xvfb and xdotool packages), which are not installed";
      return false;
    }
    d.xdotool = *xdotool;
    int pipe[2];
    if (::pipe(pipe) != 0) {
      d.unavailable = "no pipe for Xvfb's display number";
      return false;
    }
    const std::string fd = std::to_string(pipe[1]);
    std::vector<std::string> arguments = {xvfb->string(), "-displayfd", fd,    "-screen", "0",
                                          "1280x800x24",  "-nolisten",  "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&d.server, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
      d.unavailable = "Xvfb did not start";
      return false;
    }
    startedServer = d.server;
    ::close(pipe[1]);
    std::string number;
    char c = 0;
    while (::read(pipe[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    ::close(pipe[0]);
    if (number.empty()) {
      d.unavailable = "Xvfb gave no display number";
      return false;
    }
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
    static int argc = 1;
    static char name[] = "app_map_display_tests";
    static char* args[] = {name, nullptr};
    qInstallMessageHandler(collectWarnings);
    d.application = new QGuiApplication(argc, args);
    if (!QSGRendererInterface::isApiRhiBased(QQuickWindow::graphicsApi())) {
      d.unavailable = "the display offers no 3D graphics";
      return false;
    }
    return true;
  }();
  (void)started;
  return d;
}

bool processUntil(const std::function<bool()>& done, int milliseconds = 5000) {
  QElapsedTimer waited;
  waited.start();
  while (!done()) {
    if (waited.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

void settleFor(int milliseconds) {
  (void)processUntil([] { return false; }, milliseconds);
}

MapDestination destination(const std::string& id, GeoCoord at) {
  MapDestination d;
  d.id = id;
  d.allowed = 1;
  d.place.coord = at;
  return d;
}

class MiniEarthOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    Display& d = display();
    if (d.unavailable) GTEST_SKIP() << "The Mini Earth's window tests " << *d.unavailable << ".";
    {
      std::lock_guard lock(warningsMutex);
      warnings.clear();
    }
    view = std::make_unique<QQuickView>();
    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setFlag(Qt::FramelessWindowHint);
    view->setGeometry(100, 80, 900, 560);
    view->setSource(QUrl(QStringLiteral("qrc:/qt/qml/Corvane/Map/MiniEarthView.qml")));
    stage = qobject_cast<MiniEarthStage*>(view->rootObject());
    ASSERT_NE(stage, nullptr) << "the Mini Earth's view did not load";
    connect();
    // Nothing under the pointer while the window comes up (no --sync: it may be there already,
    // and xdotool would wait for a move that never comes).
    pointer("mousemove", {"2", "2"});
    view->show();
    ASSERT_TRUE(processUntil([&] { return view->isExposed(); }));
    stage->setAssets({.home = HomePlace{.code = "HH", .name = "Home", .coord = {0, 0}}});
    WorldMapData data;
    data.destinations = {destination("front.example", {24, 10}), destination("back.example", {180, 0})};
    stage->setData(data);
    stage->install(std::make_shared<const MiniEarthMesh>(MiniEarthMesh::build(
                       std::vector<float>(std::size_t(WorldFile::maskWidth) * WorldFile::maskHeight, 0), 8)),
                   true);
    ASSERT_TRUE(stage->ready()) << stage->message().toStdString();
    // Home to the front, as a still globe turns at once; then nothing selected.
    stage->setSelection(QStringLiteral("home"));
    stage->setSelection(QString());
    ASSERT_NEAR(stage->scene().yaw(), 0, 1e-6);
    ASSERT_TRUE(processUntil([&] { return frames >= 2; })) << "the globe drew no frame";
  }

  void TearDown() override {
    view.reset();
    if (display().unavailable) return;
    std::lock_guard lock(warningsMutex);
    for (const std::string& warning : warnings) ADD_FAILURE() << "Qt warned: " << warning;
  }

  void connect() {
    QObject::connect(view.get(), &QQuickWindow::frameSwapped, view.get(), [this] { ++frames; });
  }

  // One xdotool command; the test fails when it does.
  void pointer(const std::string& command, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {display().xdotool.string(), command});
    ASSERT_EQ(run(arguments), 0) << "xdotool " << command;
  }
  void moveTo(QPointF at) {
    const QPoint global = view->mapToGlobal(at.toPoint());
    pointer("mousemove", {"--sync", std::to_string(global.x()), std::to_string(global.y())});
  }

  QPointF anchor(const std::string& id) const {
    for (const auto& a : stage->scene().anchors())
      if (a.id == id) return {a.x, a.y};
    ADD_FAILURE() << id << " has no anchor";
    return {};
  }

  std::unique_ptr<QQuickView> view;
  MiniEarthStage* stage = nullptr;
  int frames = 0;
};

TEST_F(MiniEarthOnDisplay, AnAnimatedGlobeTurnsByItselfAndDrawsEveryTurn) {
  // Xvfb's OpenGL is Mesa's software rasteriser: the globe draws without multisampling there.
  EXPECT_TRUE(MiniEarthStage::softwareRasteriser());
  QObject* environment = stage->findChild<QObject*>(QStringLiteral("miniEarthEnvironment"));
  ASSERT_NE(environment, nullptr);
  EXPECT_EQ(environment->property("antialiasingMode").toInt(), 0);
  // The globe is drawn: the middle of the window is not the background, its corner is. The picture
  // goes where the view tests put theirs.
  const QImage shot = view->grabWindow();
  ASSERT_FALSE(shot.isNull());
  const QColor background = stage->background();
  const auto near = [](QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 12;
  };
  EXPECT_FALSE(near(shot.pixelColor(shot.width() / 2, shot.height() / 2 - 40), background));
  EXPECT_TRUE(near(shot.pixelColor(3, 3), background)) << shot.pixelColor(3, 3).name().toStdString();
  const char* pictures = std::getenv("CORVANE_VIEW_PICTURES");
  const std::filesystem::path folder = pictures ? pictures : std::filesystem::temp_directory_path().c_str();
  EXPECT_TRUE(shot.save(QString::fromStdString((folder / "mini-earth-on-xvfb.png").string())));
  const float yaw = stage->scene().yaw();
  const int before = frames;
  stage->setAnimate(true);
  ASSERT_TRUE(stage->ticking());
  ASSERT_TRUE(processUntil([&] { return stage->scene().yaw() > yaw + 0.01F && frames >= before + 5; }, 10000))
      << "yaw " << stage->scene().yaw() << ", " << frames - before << " frames";
  // Still, it stops: no timer, and the window draws no more frames of its own.
  stage->setAnimate(false);
  settleFor(300);
  EXPECT_FALSE(stage->ticking());
  const int still = frames;
  const float stillYaw = stage->scene().yaw();
  settleFor(700);
  EXPECT_EQ(frames, still);
  EXPECT_EQ(stage->scene().yaw(), stillYaw);
}

TEST_F(MiniEarthOnDisplay, ThePointerHoversAMarkAndAClickSelectsItAndTurnsTheGlobe) {
  const QPointF front = anchor("front.example");
  moveTo(front);
  ASSERT_TRUE(processUntil([&] { return stage->hover() == "front.example"; }))
      << "hover " << stage->hover().toStdString();
  EXPECT_LE((stage->hoverPoint() - front).manhattanLength(), 2.0);
  EXPECT_EQ(stage->scene().focus(), "front.example");

  pointer("click", {"1"});
  ASSERT_TRUE(processUntil([&] { return stage->selection() == "front.example"; }));
  // A still globe turns at once to the middle of home's arc to it, near (12, 5).
  EXPECT_NEAR(stage->scene().yaw(), -12.0 * std::numbers::pi / 180, 0.02);
  EXPECT_GT(stage->scene().pitch(), 0.0F);

  // Off the globe: the hover goes, and a click there clears the selection.
  moveTo({20, 20});
  ASSERT_TRUE(processUntil([&] { return stage->hover().isEmpty(); }));
  pointer("click", {"1"});
  ASSERT_TRUE(processUntil([&] { return stage->selection().isEmpty(); }));
}

TEST_F(MiniEarthOnDisplay, ADragTurnsTheGlobeWithoutClickingAndLeavingClearsTheHover) {
  const QPointF front = anchor("front.example");
  moveTo(front);
  ASSERT_TRUE(processUntil([&] { return stage->hover() == "front.example"; }));
  const float yaw = stage->scene().yaw();
  const int before = frames;
  pointer("mousedown", {"1"});
  for (int step = 1; step <= 8; ++step) moveTo(front + QPointF(10 * step, 0));
  pointer("mouseup", {"1"});
  // 80 points right, less the steps before the press travelled more than 4.
  ASSERT_TRUE(processUntil([&] { return stage->scene().yaw() > yaw + 0.4F; })) << "yaw " << stage->scene().yaw() - yaw;
  EXPECT_LE(stage->scene().yaw(), yaw + 80 * 0.007F + 1e-4F);
  EXPECT_TRUE(stage->selection().isEmpty()) << "a drag is no click";
  EXPECT_TRUE(stage->hover().isEmpty());
  EXPECT_FALSE(stage->scene().dragging());
  EXPECT_TRUE(processUntil([&] { return frames > before; })) << "the dragged globe was drawn again";

  // The pointer leaving the window clears the hover it had.
  moveTo(anchor("front.example"));
  ASSERT_TRUE(processUntil([&] { return stage->hover() == "front.example"; }));
  pointer("mousemove", {"--sync", "2", "2"});  // off the window, which starts at (100, 80)
  EXPECT_TRUE(processUntil([&] { return stage->hover().isEmpty(); }));
}

}  // namespace
}  // namespace corvane

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  // As the application's other tests end: without tearing Qt down under queued events.
  std::fflush(nullptr);
  if (corvane::startedServer > 0) ::kill(corvane::startedServer, SIGTERM);
  std::_Exit(status);
}
