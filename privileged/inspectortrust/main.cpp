#include <iostream>
#include <string>
#include <vector>

#include "corvane/inspectortrust/InspectorTrust.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const corvane::inspectortrust::Outcome outcome =
      corvane::inspectortrust::runProgram(arguments, corvane::inspectortrust::invocationFromEnvironment());
  if (!outcome.message.empty()) std::cerr << outcome.message << '\n';
  return outcome.status;
}
