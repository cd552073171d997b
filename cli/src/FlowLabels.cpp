#include "corvane/cli/FlowLabels.hpp"

#include <charconv>

#include "corvane/platform/helpers/Unicode.hpp"

namespace corvane {

std::string programName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  std::string_view name = (slash == std::string_view::npos || path.size() == 1) ? path : path.substr(slash + 1);
  // A leading dot names a hidden file rather than starting an extension: cutting there would
  // leave the program without a name.
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return escapedForDisplay(name);
}

std::string programPath(std::string_view path) { return escapedForDisplay(path); }

void writeDestinationLabel(const RemoteEndpoint& remote, std::string& out) {
  out.assign(remote.hostname ? *remote.hostname : remote.address);
  char digits[8];
  const auto end = std::to_chars(digits, digits + sizeof digits, remote.port).ptr;
  out.push_back(':');
  out.append(digits, end);
}

std::string destinationLabel(const FlowEvent& event) {
  std::string label;
  writeDestinationLabel(event.remote, label);
  return label;
}

}  // namespace corvane
