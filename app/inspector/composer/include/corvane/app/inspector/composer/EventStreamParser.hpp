#pragma once
// The server-sent-event reader of one response, fed decoded text as it arrives: a line ends at a
// line feed, a carriage return and line feed, or a lone carriage return; an empty line dispatches
// the event gathered since the last one. Unlike the whole-text reader of the Inspector, it keeps
// the stream's last "id" across events, as a client reconnecting would send it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/inspector/composer/ComposerResponse.hpp"

namespace corvane {

class EventStreamParser {
 public:
  // The events the text completes, in order, each received at `receivedAt`.
  std::vector<StreamEvent> feed(std::string_view text, Date receivedAt);
  // Ends the stream: an unfinished last line is read, then the event gathered is dispatched.
  std::vector<StreamEvent> finish(Date receivedAt);

 private:
  void line(std::string_view text, Date receivedAt, std::vector<StreamEvent>& out);
  void dispatch(Date receivedAt, std::vector<StreamEvent>& out);

  std::string buffer_;
  // A carriage return ended the last line; a line feed right after it ends nothing more.
  bool afterCarriageReturn_ = false;
  std::optional<std::string> eventName_;
  std::vector<std::string> dataLines_;
  std::optional<std::string> lastEventID_;
};

}  // namespace corvane
