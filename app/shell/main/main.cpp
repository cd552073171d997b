// The program Corvane: a desktop application (QApplication with a QML engine) running the
// application model, live on the filter link or in demo mode. It still writes every flow, prompt
// and rule change as one line on standard output; live, it also says when the link to the filter
// comes up or drops. Without a display it says so and runs on the offscreen platform. One runs
// per user: a second launch brings the running one's main window forward and exits.
// `--screenshot DIR` renders every registered screen to DIR instead; with an X display, the screens
// drawn by Qt Quick 3D are drawn again by a second run on OpenGL (Mesa's, without a GPU).
//
// This file is the program around the application: platform choice, single instance, screenshot
// mode and signal handling. What the application constructs is Application's (Application.hpp).

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSocketNotifier>
#include <QStringList>
#include <QSurfaceFormat>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <variant>

#include "Application.hpp"
#include "ApplicationSymbols.hpp"
#include "DesktopBuses.hpp"
#include "PlatformChoice.hpp"
#include "ProgramOptions.hpp"
#include "TestConsole.hpp"
#include "corvane/app/apps/AppIconCacheDemo.hpp"
#include "corvane/app/kit/DesktopLaunch.hpp"
#include "corvane/app/kit/QmlView.hpp"
#include "corvane/app/kit/Screenshots.hpp"
#include "corvane/app/kit/SingleInstance.hpp"
#include "corvane/app/shell/MainThreadScheduler.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/linux/ConnectingGroup.hpp"
#include "corvane/platform/linux/CrashRecorder.hpp"
#include "corvane/platform/linux/SecureStart.hpp"
#include "corvane/platform/linux/SystemClock.hpp"
#include "corvane/platform/linux/ThreadScheduler.hpp"

namespace {

using namespace corvane;
using namespace corvane::program;

void writeLine(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void sayProblem(const std::string& line) { std::fprintf(stderr, "Corvane: %s\n", escapedForLog(line).c_str()); }

// SIGINT and SIGTERM end the event loop through a pipe, so the quit path runs on the main thread.
// Each signal travels as its number and its sender's pid, in one write (atomic below PIPE_BUF).
int signalPipe[2] = {-1, -1};

struct CaughtSignal {
  int number;
  pid_t sender;
};

extern "C" void onQuitSignal(int number, siginfo_t* info, void*) {
  const int saved = errno;
  const CaughtSignal caught{number, info ? info->si_pid : 0};
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &caught, sizeof caught);
  errno = saved;
}

bool catchQuitSignals() {
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_sigaction = onQuitSignal;
  ::sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_SIGINFO;
  return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

// While Qt opens the display: its own complaints about a display it cannot open are left out,
// since the program says so itself in one line.
QtMessageHandler qtHandler = nullptr;

void quietPlatformStart(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (context.category && std::strncmp(context.category, "qt.qpa", 6) == 0) return;
  if (message.contains(QLatin1String("platform plugin"))) return;
  // Qt's note that it makes a runtime folder of its own (the offscreen platform asks for one).
  if (message.contains(QLatin1String("XDG_RUNTIME_DIR"))) return;
  if (qtHandler) qtHandler(type, context, message);
}

// Set for the second run of the screenshot command, which draws only the screens that need Qt
// Quick 3D, on OpenGL.
constexpr char screenshots3DVariable[] = "CORVANE_SCREENSHOT_3D";

bool displayPresent() {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

bool screenshots3DRun() { return std::getenv(screenshots3DVariable) && displayPresent(); }

// A GPU the kernel offers for drawing (a DRM render node); without one OpenGL is drawn in software.
bool gpuRenderNodePresent() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ignored)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

// Draws the screens that need Qt Quick 3D once more in a run of this program on OpenGL, whose
// pictures replace the software renderer's (which show that 3D graphics are missing). False, having
// said why, when that run fails: its pictures may be missing or stale.
bool redrawScreensIn3D(const QString& folder) {
  QProcess run;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QString::fromLatin1(screenshots3DVariable), QStringLiteral("1"));
  run.setProcessEnvironment(environment);
  run.setProcessChannelMode(QProcess::ForwardedChannels);
  run.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--screenshot"), folder});
  const bool finished = run.waitForStarted() && run.waitForFinished(600'000);
  if (finished && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0) return true;
  const std::string why = finished ? "exit " + std::to_string(run.exitCode()) : run.errorString().toStdString();
  sayProblem("the run that draws the Mini Earth's screens on OpenGL, on the display DISPLAY names, failed (" + why +
             "); without DISPLAY they are drawn offscreen with the notice that 3D graphics are missing.");
  return false;
}

int runScreenshots(const std::string& folder, const SchedulerPtr& mainThread, const ClockPtr& clock,
                   const SchedulerPtr& servicesWorker, const SchedulerPtr& removalWorker) {
  const bool only3D = screenshots3DRun();
  // Renders from a clean state: demo mode on user defaults of its own, never the user's.
  QTemporaryDir scratch;
  if (!scratch.isValid()) {
    sayProblem("no temporary folder for the screenshot run's settings.");
    return 1;
  }
  QmlWarnings warnings;
  Application::Settings settings;
  settings.demo = true;
  settings.screenshots = true;
  settings.defaults =
      std::make_shared<UserDefaults>(std::filesystem::path(scratch.filePath("defaults.json").toStdString()), clock);
  settings.mainThread = mainThread;
  settings.clock = clock;
  settings.executable = QCoreApplication::applicationFilePath().toStdString();
  settings.seed = 1;
  settings.writeLine = [](const std::string&) {};
  settings.warnings = &warnings;
  settings.servicesWorker = servicesWorker;
  settings.removalWorker = removalWorker;
  // The demo's programs with their names and icons, the same on every machine.
  if (const auto desktop = writeDemoDesktop(scratch.filePath("desktop").toStdString())) {
    settings.programEntries = std::make_shared<const DesktopEntryIndex>(*desktop);
  }
  Application application(std::move(settings));

  ScreenRegistry all;
  registerKitScreens(all);
  application.registerScreens(all);
  ScreenRegistry threeD;
  for (const Screen& screen : all.screens()) {
    if (screen.needs3D) threeD.add(screen);
  }
  const ScreenRegistry& registry = only3D ? threeD : all;

  QStringList problems;
  for (const QString& missing : applicationSymbolUses().unresolved()) {
    problems.append(QStringLiteral("The symbol of %1 has no icon in SymbolIcons' table.").arg(missing));
  }
  QmlView view(application.engine());
  ScreenStage stage{application.engine(), application.appearance(), view};
  const ScreenshotResult result = renderScreens(registry, stage, QString::fromStdString(folder),
                                                [](const QString& file) { writeLine("wrote " + file.toStdString()); });
  problems.append(result.problems);
  for (const QString& warning : warnings.all()) problems.append(QStringLiteral("QML warning: ") + warning);
  for (const QString& problem : problems) sayProblem(problem.toStdString());
  if (!problems.isEmpty()) return 1;
  if (only3D) {
    writeLine(std::to_string(result.written.size()) + " screens drawn again on OpenGL");
    return 0;
  }
  writeLine(std::to_string(result.written.size()) + " screens written to " + folder);
  if (displayPresent() && !threeD.screens().empty() && !redrawScreensIn3D(QString::fromStdString(folder))) return 1;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Two malloc arenas, before any thread starts: the painters' and the QML loader's threads would
  // each keep an arena of their own, with its free room, for the program's life.
  ::mallopt(M_ARENA_MAX, 2);
  // The filter vouches only for a process that holds its own connection and that no other program
  // of its user may attach to: drop every inherited descriptor (a socket another process connected)
  // before becoming not dumpable, so there is no moment when it is both.
  if (::close_range(3, ~0U, 0) != 0) {
    for (long fd = 3, last = ::sysconf(_SC_OPEN_MAX); fd < last; ++fd) ::close(static_cast<int>(fd));
  }
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  // Installed set-group-ID: without the variables that load code, before any library reads them
  // (executing itself again if it was started with them), and with the group kept for connecting.
  // A played version is this run's alone: taken out before the user's environment is kept.
  runVersion();
  const securestart::StartSettings start = securestart::startCleanly(argv);
  clientgroup::keepForConnecting();
  // QML's JIT runs its code from a memfd, which the filter cannot tell from injected code: the
  // engine interprets (the QML is compiled ahead of time to byte code anyway).
  ::setenv("QV4_FORCE_INTERPRETER", "1", 1);
  // No other JIT either, since the filter refuses a client running code no file holds: Qt's
  // regular expressions interpret (and Mesa without a GPU is left out below).
  ::setenv("QT_ENABLE_REGEXP_JIT", "0", 1);
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
  const auto parsed = parseProgramOptions(arguments);
  if (const auto* problem = std::get_if<std::string>(&parsed)) {
    sayProblem(*problem);
    printUsage(stderr);
    return exitUsage;
  }
  const ProgramOptions options = std::get<ProgramOptions>(parsed);
  if (options.help) {
    printUsage(stdout);
    return 0;
  }
  const bool screenshots = options.screenshotFolder.has_value();

  // The platform: the display's, with offscreen as the fallback, or offscreen when there is none.
  PlatformChoice platform = choosePlatform(platformEnvironment(), screenshots);
  // The screenshot command's run for Qt Quick 3D draws on OpenGL in windows of the X display: the
  // offscreen platform's OpenGL keeps a window's first size (which the screens then change).
  const bool drawIn3D = screenshots && screenshots3DRun();
  if (drawIn3D) platform.platforms = "xcb";
  if (platform.notice) std::fprintf(stderr, "%s\n", platform.notice->c_str());
  ::setenv("QT_QPA_PLATFORM", platform.platforms.c_str(), 1);
  if (screenshots) {
    // The pictures never depend on the desktop: each screen sets its own appearance.
    ::unsetenv("CORVANE_APPEARANCE");
  }
  // GTK refuses a process whose real and saved groups differ, and Qt 6.4 loads a theme plugin of
  // any name in its list before its own themes, naming gtk3 for the desktops XDG_CURRENT_DESKTOP
  // names: for Qt's start only, the theme is named and the desktop is one no plugin is named after.
  // Both are put back once Qt has chosen, so the programs this one starts choose their own.
  const char* desktopVariable = std::getenv("XDG_CURRENT_DESKTOP");
  const std::optional<std::string> desktop =
      desktopVariable ? std::optional<std::string>(desktopVariable) : std::nullopt;
  if (start.secure) {
    const std::string theme = themeWithoutGtk(desktop);
    ::setenv("QT_QPA_PLATFORMTHEME", theme.c_str(), 1);
    ::setenv("XDG_CURRENT_DESKTOP", theme == "kde" ? "KDE" : "X-Corvane", 1);
  }
  connectDesktopBuses(start);
  // In the core profile Qt Quick 3D asks for.
  if (drawIn3D) {
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
  }
  qtHandler = qInstallMessageHandler(quietPlatformStart);
  QApplication app(argc, argv);
  qInstallMessageHandler(qtHandler);
  if (start.secure) {
    ::unsetenv("QT_QPA_PLATFORMTHEME");
    if (desktop)
      ::setenv("XDG_CURRENT_DESKTOP", desktop->c_str(), 1);
    else
      ::unsetenv("XDG_CURRENT_DESKTOP");
  }
  // Addresses open through xdg-open started with the user's own group (DesktopUrlOpener), never
  // through Qt's launcher, whose children would inherit the group kept for connecting.
  DesktopUrlOpener urlOpener;
  if (clientgroup::kept()) urlOpener.install();
  QCoreApplication::setApplicationName("Corvane");
  if (drawIn3D) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
  } else if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
    // No GPU to draw with offscreen: Qt Quick's software renderer, which can also grab pictures.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    if (platform.platforms != "offscreen" && platform.platforms.find("offscreen") != 0) {
      std::fprintf(stderr, "%s\n", fallbackNotice(platform.platforms).c_str());
    }
  } else if (start.secure && !gpuRenderNodePresent()) {
    // Without a GPU Mesa draws OpenGL in software, and every such renderer of it (llvmpipe, and
    // softpipe's vertex stage) compiles code into anonymous memory, which the filter refuses in a
    // client: Qt Quick's own software renderer draws instead (without the 3D globe).
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  }

  // The composition root: the one user defaults, clock and main-thread scheduler of the process,
  // and the queues of its work that waits on other programs, handed to everything that needs them.
  const corvane::SchedulerPtr mainThread = std::make_shared<corvane::MainThreadScheduler>();
  const corvane::ClockPtr clock = std::make_shared<corvane::SystemClock>();
  const corvane::SchedulerPtr servicesWorker = std::make_shared<corvane::ThreadScheduler>("quillot.corvane.services");
  const corvane::SchedulerPtr removalWorker = std::make_shared<corvane::ThreadScheduler>("quillot.corvane.uninstall");
  if (screenshots) return runScreenshots(*options.screenshotFolder, mainThread, clock, servicesWorker, removalWorker);

  // A fatal signal leaves a crash record where the problem report looks for the application's own.
  if (auto recorder = installCrashRecorder(CrashGuard::ReportPlaces::fromSystem().crashFolders.front(), "Corvane",
                                           CORVANE_SHORT_VERSION);
      !recorder) {
    sayProblem("no crash records: " + recorder.error());
  }

  const auto defaults = std::make_shared<corvane::UserDefaults>(clock);
  const bool demo = options.demo || demoFromEnvironment() || defaults->boolValue("CorvaneDemo").value_or(false);

  // One Corvane per user (and one demo): a second launch hands over to the first and ends.
  std::unique_ptr<SingleInstance> instance;
  if (const auto place = instanceFolder()) {
    const std::filesystem::path& folder = place->folder;
    if (place->notice) sayProblem(*place->notice);
    instance =
        std::make_unique<SingleInstance>(folder, demo ? QStringLiteral("Corvane-demo") : QStringLiteral("Corvane"));
    switch (instance->start()) {
      case SingleInstance::Role::primary: break;
      case SingleInstance::Role::secondary:
        if (instance->askToReopen()) {
          std::fprintf(stderr, "Corvane: already running%s; its main window comes forward.\n",
                       demo ? " in demo mode" : "");
          return 0;
        }
        sayProblem("another Corvane holds the lock in " + folder.string() + " but does not answer.");
        return 1;
      case SingleInstance::Role::alone:
        sayProblem("running without the one-instance check: " + instance->problem());
        break;
    }
  } else {
    sayProblem("running without the one-instance check: " + place.error());
  }

  // A terminal signal asks for a quit; SIGTERM comes from another process, SIGINT from the user.
  // The handler is in place from here on; a signal that comes while the application is still
  // being made waits in the pipe until the event loop runs.
  const bool signalsCaught = catchQuitSignals();

  if (const auto notice = promptsNotice(demo, QGuiApplication::platformName().toStdString())) writeLine(*notice);

  std::random_device entropy;
  Application::Settings settings;
  settings.demo = demo;
  settings.demoUserAnswers = demoUserAnswersFromEnvironment();
  settings.defaults = defaults;
  settings.mainThread = mainThread;
  settings.clock = clock;
  settings.executable = QCoreApplication::applicationFilePath().toStdString();
  settings.seed = (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy();
  settings.writeLine = writeLine;
  settings.servicesWorker = servicesWorker;
  settings.removalWorker = removalWorker;
  Application application(std::move(settings));
  // --kit-gallery: the UI kit's gallery in a window of its own, beside the demo.
  std::unique_ptr<corvane::QmlView> kitGallery;
  if (options.kitGallery) {
    kitGallery = std::make_unique<corvane::QmlView>(application.engine());
    if (kitGallery->loadType(QStringLiteral("Corvane.Kit"), QStringLiteral("KitGalleryWindow"))) {
      kitGallery->show();
    } else {
      sayProblem("the kit gallery did not load: " + kitGallery->errorText().toStdString());
    }
  }
  if (instance && instance->role() == SingleInstance::Role::primary) {
    QObject::connect(instance.get(), &SingleInstance::reopenRequested, &application, &Application::launchedAgain);
    if (!instance->listen()) sayProblem("a second launch cannot reach this one: " + instance->problem());
  }
  // A terminal signal asks for a quit; the lifecycle judges its sender when the quit happens. Of
  // several signals, one from another program outweighs the owner's.
  std::unique_ptr<QSocketNotifier> quitSignals;
  if (signalsCaught) {
    quitSignals = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(quitSignals.get(), &QSocketNotifier::activated, [&application] {
      CaughtSignal caught{};
      std::optional<ApplicationLifecycle::QuitSignal> chosen;
      while (::read(signalPipe[0], &caught, sizeof caught) == static_cast<ssize_t>(sizeof caught)) {
        const ApplicationLifecycle::QuitSignal signal{caught.number, caught.sender};
        if (!chosen || !application.lifecycle().quitStartedByOwner(signal)) chosen = signal;
      }
      if (chosen) application.quitFromSignal(*chosen);
      // exit, not quit: a quit asks every window to close first, and a window may refuse.
      QCoreApplication::exit(0);
    });
  }

  QObject::connect(&application, &Application::quitRequested, [] { QCoreApplication::exit(0); });
  // The program's own end-to-end tests drive it from standard input (their test setting only).
  std::unique_ptr<TestConsole> testConsole;
  if (TestConsole::requested()) testConsole = std::make_unique<TestConsole>(&application.mainWindowModel(), writeLine);

  if (options.seconds) {
    mainThread->scheduleAfter(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(*options.seconds)),
        [] { QCoreApplication::exit(0); });
  }
  // The lifecycle and the crash guard run at aboutToQuit, as exec returns.
  const int status = QCoreApplication::exec();
  // "Open Installed Corvane": started once this run no longer holds the one-instance lock, so it
  // does not hand over to a run that is ending.
  if (const auto program = application.programAfterExit()) {
    instance.reset();
    if (!startDesktopProgram(QString::fromStdString(*program), {})) {
      sayProblem("the installed Corvane at " + *program + " could not be started.");
    }
  }
  return status;
}
