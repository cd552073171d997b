#include "corvane/filter/inspector/capture/SSEParser.hpp"

#include <algorithm>
#include <string_view>

#include "corvane/platform/helpers/Utf8.hpp"

namespace corvane {
namespace {

constexpr std::uint8_t CR = '\r';
constexpr std::uint8_t LF = '\n';

// The first `limit` bytes as text; `cut` is set when there were more.
std::string limitedText(std::string_view value, std::size_t limit, bool& cut) {
  if (value.size() > limit) {
    cut = true;
    value = value.substr(0, limit);
  }
  return utf8Repaired(value);
}

}  // namespace

std::size_t SSEParser::pendingBytes() const {
  return line_.size() + data_.size() + name_.size() + (id_ ? id_->size() : 0);
}

std::vector<SSEEvent> SSEParser::feed(std::span<const std::uint8_t> chunk) {
  std::vector<SSEEvent> out;
  const auto* bytes = chunk.data();
  const std::size_t n = chunk.size();
  std::size_t i = 0;
  while (i < n) {
    if (lastWasCR_) {
      lastWasCR_ = false;
      if (bytes[i] == LF) {
        // The LF of a CRLF belongs to the next block.
        ++blockBytes_;
        ++i;
        continue;
      }
    }
    // A run of line bytes up to the next terminator, taken in one step.
    std::size_t end = i;
    while (end < n && bytes[end] != CR && bytes[end] != LF) ++end;
    const std::size_t run = end - i;
    blockBytes_ += static_cast<std::int64_t>(run);
    const std::size_t room = maxLineBytes - std::min(line_.size(), maxLineBytes);
    line_.append(reinterpret_cast<const char*>(bytes + i), std::min(run, room));
    if (run > room) lineTruncated_ = true;
    if (end == n) break;
    ++blockBytes_;
    if (bytes[end] == CR) lastWasCR_ = true;
    endLine(out);
    i = end + 1;
  }
  return out;
}

void SSEParser::endLine(std::vector<SSEEvent>& out) {
  std::string_view line = line_;
  const bool truncated = lineTruncated_;
  lineTruncated_ = false;
  if (atStart_) {
    atStart_ = false;
    if (line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);
  }
  if (line.empty()) {
    line_.clear();
    dispatch(out);
    return;
  }
  if (truncated) blockTruncated_ = true;
  if (line.front() == ':') {
    ++comments_;
    line_.clear();
    return;
  }
  const std::size_t colon = line.find(':');
  const std::string_view field = line.substr(0, colon);
  std::string_view value = colon == std::string_view::npos ? std::string_view{} : line.substr(colon + 1);
  if (value.starts_with(' ')) value.remove_prefix(1);

  if (field == "event") {
    name_ = limitedText(value, maxNameBytes, blockTruncated_);
  } else if (field == "data") {
    appendData(value);
  } else if (field == "id") {
    if (value.find('\0') == std::string_view::npos) id_ = limitedText(value, maxNameBytes, blockTruncated_);
  } else if (field == "retry") {
    const bool digits = !value.empty() && value.size() <= maxRetryDigits &&
                        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits) {
      std::int64_t retry = 0;
      for (char c : value) retry = retry * 10 + (c - '0');
      retry_ = retry;
    }
  }
  line_.clear();
}

void SSEParser::appendData(std::string_view value) {
  if (hasData_) {
    if (data_.size() >= maxDataBytes) {
      blockTruncated_ = true;
      return;
    }
    data_.push_back('\n');
  }
  hasData_ = true;
  const std::size_t room = maxDataBytes - std::min(data_.size(), maxDataBytes);
  if (value.size() > room) {
    value = value.substr(0, room);
    blockTruncated_ = true;
  }
  if (value.empty()) return;
  std::string text = utf8Repaired(value);
  if (text.size() > room) {
    // Replacements are longer than the bytes they stand for: keep the whole scalars that fit.
    std::size_t keep = room;
    while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    text.resize(keep);
  }
  data_ += text;
}

void SSEParser::dispatch(std::vector<SSEEvent>& out) {
  if (hasData_ || id_ || retry_) {
    out.push_back(SSEEvent{name_.empty() ? std::string("message") : std::move(name_), std::move(data_), std::move(id_),
                           retry_, blockBytes_, blockTruncated_});
  }
  name_.clear();
  data_.clear();
  hasData_ = false;
  id_.reset();
  retry_.reset();
  blockBytes_ = 0;
  blockTruncated_ = false;
}

}  // namespace corvane
