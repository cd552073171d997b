#pragma once
// A console on standard input for the program's own end-to-end tests, made only when the test
// setting CORVANE_TEST_CONSOLE is "1": each line "<target> <method> [text]" calls that invokable
// method of the main window's models ("window", "guide", "sidebar", "settings"), the same entry
// points the views' buttons call; an unknown target or method is said and ignored. It writes a
// "state" line whenever what a user sees of the guide, the window and the status changes:
// "state guide=<shown|beside|hidden> step=<install|approve|allow|failmode|done> complete=<0|1> section=<id>
// status=<title>".

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "corvane/app/shell/MainWindowModel.hpp"

namespace corvane::program {

class TestConsole : public QObject {
  Q_OBJECT

 public:
  // Whether the test setting asks for it.
  static bool requested();

  TestConsole(MainWindowModel* window, std::function<void(const std::string&)> writeLine, QObject* parent = nullptr);

  // The state line as it reads now.
  std::string stateLine() const;
  // Runs one command line; what it says back, when it refuses.
  std::string run(const std::string& line);

 private:
  void readInput();
  void report();

  MainWindowModel* window_;
  std::function<void(const std::string&)> writeLine_;
  std::unique_ptr<QSocketNotifier> input_;
  std::string pending_;
  std::string lastState_;
  QTimer watch_;
};

}  // namespace corvane::program
