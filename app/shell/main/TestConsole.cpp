#include "TestConsole.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <QMetaObject>
#include <cstdlib>
#include <string_view>

#include "corvane/app/onboarding/OnboardingViewModel.hpp"
#include "corvane/app/settings/SettingsViewModel.hpp"
#include "corvane/app/shell/SidebarModel.hpp"
#include "corvane/platform/linux/TestSeams.hpp"

namespace corvane::program {

bool TestConsole::requested() { return testseams::value("CORVANE_TEST_CONSOLE") == "1"; }

TestConsole::TestConsole(MainWindowModel* window, std::function<void(const std::string&)> writeLine, QObject* parent)
    : QObject(parent), window_(window), writeLine_(std::move(writeLine)) {
  const int flags = ::fcntl(STDIN_FILENO, F_GETFL);
  if (flags >= 0) (void)::fcntl(STDIN_FILENO, F_SETFL, flags | O_NONBLOCK);
  input_ = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
  connect(input_.get(), &QSocketNotifier::activated, this, &TestConsole::readInput);
  // Looked at often rather than hooked to every signal the line reads: it is for tests only.
  watch_.setInterval(50);
  connect(&watch_, &QTimer::timeout, this, &TestConsole::report);
  watch_.start();
  report();
}

std::string TestConsole::stateLine() const {
  const OnboardingViewModel* guide = window_->guide();
  std::string line = "state guide=";
  line += window_->guideInSectionPlace() ? "shown" : window_->guideBesideSection() ? "beside" : "hidden";
  // The step by name, as the guide's rail counts them.
  static constexpr const char* steps[] = {"install", "approve", "allow", "failmode", "done"};
  const int step = guide ? guide->step() : 0;
  line += std::string(" step=") + (step >= 0 && step < 5 ? steps[step] : "unknown");
  line += std::string(" complete=") + (guide && guide->complete() ? "1" : "0");
  line += " section=" + window_->selectedSection().toStdString();
  line += " status=" + (window_->sidebar() ? window_->sidebar()->statusTitle().toStdString() : std::string());
  return line;
}

std::string TestConsole::run(const std::string& line) {
  const std::size_t first = line.find(' ');
  if (first == std::string::npos) return "a command names a target and a method";
  const std::string target = line.substr(0, first);
  std::string rest = line.substr(first + 1);
  const std::size_t second = rest.find(' ');
  const std::string method = rest.substr(0, second);
  const bool hasText = second != std::string::npos;
  const QString text = hasText ? QString::fromStdString(rest.substr(second + 1)) : QString();
  QObject* object = nullptr;
  if (target == "window") object = window_;
  if (target == "guide") object = window_->guide();
  if (target == "sidebar") object = window_->sidebar();
  if (target == "settings") object = window_->settings();
  if (object == nullptr) return "no target \"" + target + "\"";
  const bool called = hasText ? QMetaObject::invokeMethod(object, method.c_str(), Q_ARG(QString, text))
                              : QMetaObject::invokeMethod(object, method.c_str());
  if (!called) return "no method \"" + method + "\" of " + target;
  return {};
}

void TestConsole::readInput() {
  char chunk[512];
  for (;;) {
    const ssize_t length = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (length > 0) {
      pending_.append(chunk, static_cast<std::size_t>(length));
      continue;
    }
    // The end of the input: nothing more comes.
    if (length == 0) input_->setEnabled(false);
    break;
  }
  for (std::size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
    const std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    if (line.empty()) continue;
    const std::string refusal = run(line);
    writeLine_(refusal.empty() ? "done " + line : "refused " + line + ": " + refusal);
    report();
  }
}

void TestConsole::report() {
  std::string line = stateLine();
  if (line == lastState_) return;
  lastState_ = line;
  writeLine_(line);
}

}  // namespace corvane::program
