#include <iostream>
#include <string>
#include <vector>

#include "corvane/filter/switch/FilterSwitch.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const corvane::filterswitch::Outcome outcome =
      corvane::filterswitch::runProgram(arguments, corvane::filterswitch::invocationFromEnvironment());
  if (!outcome.message.empty()) std::cerr << outcome.message << '\n';
  return outcome.status;
}
