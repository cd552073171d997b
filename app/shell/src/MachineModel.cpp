#include "corvane/app/shell/MachineModel.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <utility>

#include "corvane/app/shell/CrashReport.hpp"
#include "corvane/platform/helpers/FileReading.hpp"
#include "corvane/platform/helpers/Unicode.hpp"

namespace corvane {

std::string stringFromNulTerminated(std::span<const char> buffer) {
  const auto nul = std::find(buffer.begin(), buffer.end(), '\0');
  return CrashReport::decodeUTF8(std::string_view(buffer.data(), static_cast<std::size_t>(nul - buffer.begin())));
}

MachineModel::MachineModel(std::filesystem::path folder) : folder_(std::move(folder)) {}

std::optional<std::string> MachineModel::readFile(const char* name) const {
  // The firmware's strings are short; a file far longer is not one of them.
  std::expected<std::string, int> bytes = readAtMost(folder_ / name, 4096, Overlong::cut);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::string MachineModel::modelIdentifier() const {
  std::optional<std::string> bytes = readFile("product_name");
  if (!bytes) return {};
  bytes->push_back('\0');
  std::string text = stringFromNulTerminated(*bytes);
  if (const auto end = text.find('\n'); end != std::string::npos) text.resize(end);
  return text;
}

std::optional<std::string> MachineModel::productName() const {
  const std::optional<std::string> bytes = readFile("product_name");
  if (!bytes) return std::nullopt;
  const std::string text = CrashReport::decodeUTF8(*bytes);
  // White space and the NULs a firmware string may be padded with, at both ends.
  const auto trimmable = [](char c) { return c == '\0' || c == ' ' || (c >= '\t' && c <= '\r'); };
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && trimmable(text[start])) ++start;
  while (end > start && trimmable(text[end - 1])) --end;
  if (start == end) return std::nullopt;
  return text.substr(start, end - start);
}

std::string MachineModel::symbolFor(std::string_view name, std::optional<int> chassisType) {
  const std::string lower = lowercased(name);
  const auto has = [&lower](std::string_view part) { return lower.find(part) != std::string::npos; };
  if (has("macbook air") || has("macbookair")) return "macbook";
  if (has("macbook pro") || has("macbookpro")) return "laptopcomputer";
  if (has("macbook")) return "macbook";
  if (has("imac")) return "desktopcomputer";
  if (has("mac studio") || has("macstudio")) return "macstudio";
  if (has("mac mini") || has("macmini")) return "macmini";
  if (has("mac pro") || has("macpro")) return "macpro.gen3";
  if (chassisType) {
    switch (*chassisType) {
      // Portable, laptop, notebook, hand held, sub notebook, tablet, convertible, detachable.
      case 8:
      case 9:
      case 10:
      case 11:
      case 14:
      case 30:
      case 31:
      case 32: return "laptopcomputer";
      // Mini PC, stick PC.
      case 35:
      case 36: return "macmini";
      // Tower, main server chassis, rack mount chassis.
      case 7:
      case 17:
      case 23: return "macpro.gen3";
      default: break;
    }
  }
  return "desktopcomputer";
}

const std::string& MachineModel::symbol() const {
  std::call_once(once_, [this] {
    const std::optional<std::string> product = productName();
    std::optional<int> chassis;
    if (const std::optional<std::string> raw = readFile("chassis_type")) {
      const std::string_view digits = trimmingWhitespace(*raw);
      int value = 0;
      const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty()) chassis = value;
    }
    symbol_ = symbolFor(product ? *product : modelIdentifier(), chassis);
  });
  return symbol_;
}

}  // namespace corvane
