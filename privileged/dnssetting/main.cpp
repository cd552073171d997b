#include <iostream>
#include <string>
#include <vector>

#include "corvane/dnssetting/DNSSetting.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const corvane::dnssetting::Outcome outcome =
      corvane::dnssetting::runProgram(arguments, corvane::dnssetting::invocationFromEnvironment());
  if (!outcome.message.empty()) std::cerr << outcome.message << '\n';
  return outcome.status;
}
