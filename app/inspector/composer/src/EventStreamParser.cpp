#include "corvane/app/inspector/composer/EventStreamParser.hpp"

namespace corvane {

std::vector<StreamEvent> EventStreamParser::feed(std::string_view text, Date receivedAt) {
  std::vector<StreamEvent> out;
  // A CR LF pair may be cut between two feeds: the LF that follows a line's CR belongs to it.
  if (afterCarriageReturn_ && !text.empty()) {
    if (text.front() == '\n') text.remove_prefix(1);
    afterCarriageReturn_ = false;
  }
  buffer_.append(text);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = buffer_.find_first_of("\r\n", start);
    if (end == std::string::npos) break;
    std::size_t next = end + 1;
    if (buffer_[end] == '\r') {
      if (next < buffer_.size()) {
        if (buffer_[next] == '\n') ++next;
      } else {
        afterCarriageReturn_ = true;
      }
    }
    line(std::string_view(buffer_).substr(start, end - start), receivedAt, out);
    start = next;
  }
  buffer_.erase(0, start);
  return out;
}

std::vector<StreamEvent> EventStreamParser::finish(Date receivedAt) {
  std::vector<StreamEvent> out;
  if (!buffer_.empty()) {
    const std::string last = std::move(buffer_);
    buffer_.clear();
    line(last, receivedAt, out);
  }
  line({}, receivedAt, out);
  afterCarriageReturn_ = false;
  return out;
}

void EventStreamParser::line(std::string_view text, Date receivedAt, std::vector<StreamEvent>& out) {
  if (text.empty()) {
    dispatch(receivedAt, out);
    return;
  }
  if (text.front() == ':') return;
  const std::size_t colon = text.find(':');
  const std::string_view name = text.substr(0, colon);
  std::string_view value = colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (name == "event") {
    eventName_ = std::string(value);
  } else if (name == "data") {
    dataLines_.emplace_back(value);
  } else if (name == "id") {
    lastEventID_ = std::string(value);
  }
}

void EventStreamParser::dispatch(Date receivedAt, std::vector<StreamEvent>& out) {
  if (!dataLines_.empty()) {
    StreamEvent event;
    event.received = receivedAt;
    event.event = eventName_;
    for (std::size_t i = 0; i < dataLines_.size(); ++i) {
      if (i > 0) event.data.push_back('\n');
      event.data += dataLines_[i];
    }
    event.eventID = lastEventID_;
    out.push_back(std::move(event));
  }
  eventName_.reset();
  dataLines_.clear();
}

}  // namespace corvane
