// corvanectl: the terminal monitor, the decisions pane, the stream printer and the Inspector control
// of Corvane.

#include <string>
#include <vector>

#include "corvane/cli/CommandLine.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return corvane::runCommandLine(arguments);
}
