#include <iostream>
#include <string>
#include <vector>

#include "corvane/guard/switch/GuardSwitch.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const corvane::guardswitch::Outcome outcome =
      corvane::guardswitch::runProgram(arguments, corvane::guardswitch::invocationFromEnvironment());
  if (!outcome.message.empty()) std::cerr << outcome.message << '\n';
  return outcome.status;
}
