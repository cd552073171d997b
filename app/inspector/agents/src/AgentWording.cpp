#include "corvane/app/inspector/agents/AgentWording.hpp"

#include <QString>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>

namespace corvane {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string decimal(std::int64_t value) { return std::to_string(value); }

}  // namespace

std::string fixedText(double value, int decimals) {
  if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return "0";
  return std::string(buffer, result.ptr);
}

std::optional<std::string> AgentOutcome::tagText() const {
  switch (kind) {
    case Case::tools: {
      if (tools.empty()) return std::nullopt;
      std::string out = tools[0];
      if (tools.size() >= 2) out += ", " + tools[1];
      if (tools.size() >= 3) out += " +" + std::to_string(tools.size() - 2);
      return out;
    }
    case Case::stop: return label;
    case Case::error: return std::string("error");
    case Case::running: return std::string("running");
    case Case::none: return std::nullopt;
  }
  return std::nullopt;
}

AgentOutcome outcome(const AgentCall& call) {
  AgentOutcome out;
  if (call.response.error) {
    out.kind = AgentOutcome::Case::error;
    return out;
  }
  if (call.endpoint == AgentEndpoint::countTokens) return out;
  if (!call.response.toolCalls.empty()) {
    out.kind = AgentOutcome::Case::tools;
    std::set<std::string, std::less<>> seen;
    for (const std::string& name : call.response.toolCalls) {
      if (seen.insert(name).second) out.tools.push_back(name);
    }
    return out;
  }
  if (call.response.stopReason) {
    if (auto label = stopReasonLabel(*call.response.stopReason)) {
      out.kind = AgentOutcome::Case::stop;
      out.label = std::move(*label);
      return out;
    }
  }
  out.kind = call.isComplete ? AgentOutcome::Case::none : AgentOutcome::Case::running;
  return out;
}

std::optional<std::string> stopReasonLabel(std::string_view reason) {
  const std::string r = lower(reason);
  if (r.empty() || r == "in_progress" || r == "queued") return std::nullopt;
  if (r == "end_turn" || r == "stop" || r == "completed") return "end turn";
  if (r == "max_tokens" || r == "length" || r == "max_output_tokens") return "max tokens";
  if (r == "stop_sequence") return "stop sequence";
  if (r == "refusal" || r == "content_filter") return "refusal";
  if (r == "pause_turn") return "pause turn";
  if (r == "tool_use" || r == "tool_calls" || r == "function_call") return "tool use";
  if (r == "model_context_window_exceeded") return "context full";
  std::string out = r;
  for (char& c : out) {
    if (c == '_') c = ' ';
  }
  return out;
}

std::string errorSummary(const AgentError& error) {
  std::string status;
  if (error.status) {
    status = decimal(static_cast<std::int64_t>(*error.status));
  } else {
    switch (error.kind) {
      case AgentErrorKind::rateLimit: status = "429"; break;
      case AgentErrorKind::overloaded: status = "529"; break;
      case AgentErrorKind::server: status = "5xx"; break;
      case AgentErrorKind::client: status = "4xx"; break;
      case AgentErrorKind::stream: break;
    }
  }
  std::string out;
  switch (error.kind) {
    case AgentErrorKind::rateLimit: out = status + " rate limit"; break;
    case AgentErrorKind::overloaded: out = status + " overloaded"; break;
    case AgentErrorKind::server: out = status + " server error"; break;
    case AgentErrorKind::client: out = status + " " + (error.type ? *error.type : std::string("request error")); break;
    case AgentErrorKind::stream:
      out = "stream error";
      if (error.type) out += ", " + *error.type;
      break;
  }
  if (error.retryAfter) {
    // A wait that is not a number or does not fit a whole 64-bit count says nothing useful.
    const double rounded = std::round(*error.retryAfter);
    constexpr double limit = 9.2e18;
    if (std::isfinite(rounded) && rounded > -limit && rounded < limit) {
      out += ", retry after " + decimal(static_cast<std::int64_t>(rounded)) + " s";
    }
  }
  return out;
}

std::string headline(const AgentCall& call) {
  if (call.response.error) return errorSummary(*call.response.error);
  if (call.endpoint == AgentEndpoint::countTokens) return "Count tokens";
  const auto& results = call.request.toolResults;
  if (!results.empty()) {
    const std::size_t from = results.size() >= 2 ? results.size() - 2 : 0;
    std::string out;
    for (std::size_t i = from; i < results.size(); ++i) {
      const auto& result = results[i];
      if (!out.empty()) out += "; ";
      if (result.name == "tool") {
        out += "Tool result, " + byteSizeText(result.resultBytes);
      } else {
        out += "Result of " + result.name;
        if (result.target && !result.target->empty()) out += " " + *result.target;
        if (result.resultBytes > 0) out += ", " + byteSizeText(result.resultBytes);
      }
    }
    if (results.size() >= 3) out += " and " + std::to_string(results.size() - 2) + " more";
    return out;
  }
  if (call.request.userText && !call.request.userText->empty()) return snippet(*call.request.userText, 140);
  if (!call.response.toolCalls.empty()) {
    std::string out = "Asked for ";
    for (std::size_t i = 0; i < call.response.toolCalls.size(); ++i) {
      if (i > 0) out += ", ";
      out += call.response.toolCalls[i];
    }
    return out;
  }
  if (call.response.text && !call.response.text->empty()) return snippet(*call.response.text, 140);
  return {};
}

std::string snippet(std::string_view text, std::size_t limit) {
  const QString whole = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // Every kind of line break, CR LF counted once; empty lines dropped.
  QStringList lines;
  QString line;
  for (qsizetype i = 0; i < whole.size(); ++i) {
    const char16_t c = whole.at(i).unicode();
    const bool lineBreak =
        c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' || c == 0x0085 || c == 0x2028 || c == 0x2029;
    if (!lineBreak) {
      line.append(whole.at(i));
      continue;
    }
    if (c == u'\r' && i + 1 < whole.size() && whole.at(i + 1) == u'\n') ++i;
    if (!line.isEmpty()) lines.append(line);
    line.clear();
  }
  if (!line.isEmpty()) lines.append(line);
  QString joined = lines.join(u' ');
  // Horizontal space only: blanks, tabs and the Unicode space separators.
  const auto horizontal = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
  qsizetype start = 0;
  qsizetype end = joined.size();
  while (start < end && horizontal(joined.at(start))) ++start;
  while (end > start && horizontal(joined.at(end - 1))) --end;
  joined = joined.mid(start, end - start);

  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, joined);
  std::size_t count = 0;
  qsizetype cut = -1;
  for (qsizetype at = graphemes.toNextBoundary(); at != -1; at = graphemes.toNextBoundary()) {
    ++count;
    if (count == limit) cut = at;
    if (count > limit) {
      return (joined.left(cut < 0 ? 0 : cut) + QStringLiteral("...")).toStdString();
    }
  }
  return joined.toStdString();
}

std::string byteSizeText(std::int64_t n) {
  if (n <= 999) return decimal(n) + " B";
  if (n <= 999'999) return fixedText(static_cast<double>(n) / 1000.0, 1) + " kB";
  return fixedText(static_cast<double>(n) / 1'000'000.0, 1) + " MB";
}

std::string tokenCountText(std::int64_t n) {
  if (n <= 999) return decimal(n);
  if (n <= 999'999) return fixedText(static_cast<double>(n) / 1000.0, 1) + " k";
  return fixedText(static_cast<double>(n) / 1'000'000.0, 2) + " M";
}

std::string costText(std::optional<double> dollars) {
  if (!dollars) return "-";
  if (*dollars > 0 && *dollars < 0.01) return fixedText(*dollars, 3) + " USD";
  return fixedText(*dollars, 2) + " USD";
}

}  // namespace corvane
