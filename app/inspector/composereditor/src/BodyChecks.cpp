#include "corvane/app/inspector/composereditor/BodyChecks.hpp"

#include <nlohmann/json.hpp>
#include <span>
#include <variant>

#include "corvane/app/inspector/composer/VariableResolver.hpp"
#include "corvane/app/inspector/data/InspectorFormat.hpp"

namespace corvane {
namespace {

// Reads every value and keeps only the first error.
struct ErrorOnly final : nlohmann::json_sax<nlohmann::json> {
  std::optional<std::string> error;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& problem) override {
    error = sentence(problem.what());
    return false;
  }

  // "[json.exception.parse_error.101] parse error at line 1, ..." as "Parse error at line 1, ...".
  static std::string sentence(std::string_view what) {
    if (const auto close = what.find("] "); what.starts_with("[") && close != std::string_view::npos) {
      what.remove_prefix(close + 2);
    }
    std::string text(what);
    if (!text.empty() && text.front() >= 'a' && text.front() <= 'z')
      text.front() = static_cast<char>(text.front() - 'a' + 'A');
    return text.empty() ? "Not valid JSON" : text;
  }
};

std::optional<std::string> parseProblem(std::string_view text) {
  ErrorOnly handler;
  const bool parsed =
      nlohmann::json::sax_parse(text.begin(), text.end(), &handler, nlohmann::json::input_format_t::json, true);
  if (parsed) return std::nullopt;
  return handler.error.value_or("Not valid JSON");
}

bool isBlank(std::string_view text) { return text.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos; }

std::string filledIn(std::string_view text) {
  std::string filled;
  filled.reserve(text.size());
  for (const VariableSyntax::Segment& segment : VariableSyntax::segments(text)) {
    if (const auto* literal = std::get_if<VariableSyntax::Text>(&segment)) {
      filled += literal->text;
    } else {
      filled += '0';
    }
  }
  return filled;
}

}  // namespace

std::optional<std::string> jsonProblem(std::string_view text) {
  if (text.find("{{") == std::string_view::npos) return parseProblem(text);
  return parseProblem(filledIn(text));
}

JsonStatus jsonStatus(std::string_view text) {
  if (isBlank(text)) return {};
  if (auto problem = jsonProblem(text)) return {JsonStatus::Kind::problem, std::move(*problem)};
  const bool references = text.find("{{") != std::string_view::npos;
  return {JsonStatus::Kind::valid, references ? "Valid JSON once variables are filled in" : "Valid JSON"};
}

bool parsesAsJson(std::string_view text) { return !text.empty() && !parseProblem(text).has_value(); }

std::optional<std::string> prettyJsonForm(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return InspectorFormat::prettyBody(std::span<const std::uint8_t>(bytes, text.size()), "  ");
}

bool graphQLVariablesInvalid(std::string_view text) {
  if (isBlank(text) || text.find("{{") != std::string_view::npos) return false;
  const auto first = text.find_first_not_of(" \t\n\r\v\f");
  if (text[first] != '{' && text[first] != '[') return true;
  return parseProblem(text).has_value();
}

}  // namespace corvane
