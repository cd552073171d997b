// Feeds arbitrary paths, with arbitrary bodies, to the response path parser and evaluator. The
// first byte chooses where the rest splits into the path and the body. Traps when a path that
// parses does not parse again, written back in the bracketed form, to the same target; when one
// that does not parse yields a value; when the status, the time or a header comes back otherwise
// than the response holds it; when a JSON value's text is not JSON that reads back, as a whole
// body, to the same value; or when a number's display text does not read back to the number. The
// number reader is held to strtod over the same text, and a check on the path is evaluated.

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "composer_properties.hpp"
#include "corvane/app/inspector/composer/ComposerChecks.hpp"
#include "corvane/app/inspector/composer/ResponsePath.hpp"

namespace {

namespace ResponsePath = corvane::ResponsePath;
using corvane::fuzz::require;

// The target as a path in its bracketed form; none for a key the form cannot hold (one with "]").
std::optional<std::string> written(const ResponsePath::Target& target) {
  if (std::holds_alternative<ResponsePath::Status>(target)) return "status";
  if (std::holds_alternative<ResponsePath::Duration>(target)) return "time";
  if (const auto* header = std::get_if<ResponsePath::Header>(&target)) return "header:" + header->name;
  std::string out = "body";
  for (const ResponsePath::Component& component : std::get<ResponsePath::Body>(target).components) {
    if (const auto* key = std::get_if<ResponsePath::Key>(&component)) {
      if (key->name.find(']') != std::string::npos) return std::nullopt;
      out += "['" + key->name + "']";
    } else {
      out += "[" + std::to_string(std::get<ResponsePath::Index>(component).position) + "]";
    }
  }
  return out;
}

bool sameNumber(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t at = rest.empty() ? 0 : (static_cast<std::size_t>(data[0]) * rest.size()) / 255;
  const std::string_view path = rest.substr(0, at);
  const std::string_view body = rest.substr(at);

  corvane::ComposerResponse response;
  response.status = 200 + data[0] % 7;
  response.timing.total = 0.25 + data[0] / 1000.0;
  response.headers = {{"X-Id", "1"}, {"Content-Type", "application/json"}};
  response.body.assign(body.begin(), body.end());

  const auto target = ResponsePath::parse(path);
  const auto value = ResponsePath::value(path, response);
  if (!target) {
    require(!value, "a path that does not parse yields nothing");
  } else {
    if (const auto again = written(*target)) {
      require(ResponsePath::parse(*again) == target, "a parsed path written back parses to the same target");
      require(ResponsePath::value(*again, response) == value, "a path written back yields the same value");
    }
    if (std::holds_alternative<ResponsePath::Status>(*target)) {
      require(value && value->number == static_cast<double>(response.status), "the status is the response's");
    } else if (std::holds_alternative<ResponsePath::Duration>(*target)) {
      require(value && value->number == std::round(response.timing.total * 1000), "the time is the response's");
    } else if (const auto* header = std::get_if<ResponsePath::Header>(&*target)) {
      bool held = false;
      for (const corvane::HTTPHeader& line : response.headers) held = held || line.isNamed(header->name);
      require(value.has_value() == held, "a header yields a value exactly when the response holds it");
    }
  }

  if (value && value->kind == ResponsePath::Value::Kind::json) {
    corvane::ComposerResponse whole;
    whole.body.assign(value->text.begin(), value->text.end());
    require(ResponsePath::value("body", whole) == value, "a JSON value's text reads back to the same value");
  }
  if (value && value->kind == ResponsePath::Value::Kind::number && std::isfinite(value->number)) {
    const auto again = ResponsePath::readNumber(value->displayText());
    require(again && sameNumber(*again, value->number), "a number's display text reads back to the number");
  }

  // The number reader against strtod in the "C" locale: what it reads, strtod reads whole and alike.
  if (const auto number = ResponsePath::readNumber(path)) {
    static const locale_t posix = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string text(path);
    char* end = nullptr;
    const double expected = ::strtod_l(text.c_str(), &end, posix);
    require(end == text.c_str() + text.size() && sameNumber(*number, expected), "a number reads as strtod reads it");
  }

  if (const auto check = corvane::parseCheck(std::string(path) + " == 7")) {
    corvane::evaluateCheck(*check, response, corvane::VariableResolver{});
  }
  return 0;
}
