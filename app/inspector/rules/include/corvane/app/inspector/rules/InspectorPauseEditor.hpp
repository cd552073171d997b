#pragma once
// The pause editor's state and what it computes, without Qt's views: the held item's message
// read into editable fields once, the countdown, the status hint, the body's state, the header
// marks, the edited message, the decision of each answer, the rewrite rule made from the edits,
// and the first problem that keeps an edit from being sent. Main thread only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/inspector/ruleeditor/StatusCheck.hpp"
#include "corvane/platform/Date.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/shared/inspector/InspectorPausedItem.hpp"
#include "corvane/shared/inspector/InspectorRule.hpp"

namespace corvane {

struct InspectorPauseEditor {
  struct HeaderRow {
    Uuid id;
    std::string name;
    std::string value;
    bool operator==(const HeaderRow&) const = default;
  };
  enum class Answer : std::uint8_t { send, mock, drop, delay };
  struct MockFile {
    std::string name;
    std::vector<std::uint8_t> data;
    bool operator==(const MockFile&) const = default;
  };
  // The body shown for editing, or why it goes on as held.
  enum class BodyState : std::uint8_t { text, binary, tooLarge };

  static constexpr std::int64_t mockFileLimit = 2'097'152;
  static constexpr int minimumDelay = 1;
  static constexpr int maximumDelay = 60;

  InspectorPausedItem item;
  std::vector<InspectorRule> rules;

  std::string method;
  std::string url;
  std::string status;
  std::vector<HeaderRow> headers;
  std::string bodyText;
  bool bodyIsText = true;
  Answer answer = Answer::send;
  std::string mockStatus = "200";
  std::string mockBody;
  std::optional<MockFile> mockFile;
  int delaySeconds = 3;
  bool pauseResponse = false;
  bool saveAsRewrite = false;
  bool loaded = false;
  bool sending = false;

  InspectorPauseEditor(InspectorPausedItem held, std::vector<InspectorRule> currentRules);

  // Fills the fields from the held item, once.
  void load();

  bool isResponse() const { return item.phase == InspectorPausedItem::Phase::response; }
  std::vector<std::uint8_t> heldBody() const;
  std::vector<HTTPHeader> heldHeaders() const;
  bool heldBodyEditable() const;
  std::int64_t heldBodySize() const;
  // The held response's status, 200 without one.
  std::int64_t heldStatus() const;

  // "Request paused by breakpoint "Checkout"".
  std::string title() const;
  // "Firefox waits. Times out in 42 s and continues unchanged.", or the timed-out sentence.
  std::string countdownText(Date now) const;
  // Whole seconds left, rounded up; 0 once the deadline is past.
  std::int64_t remainingSeconds(Date now) const;
  StatusCheck statusHint() const;
  BodyState bodyState() const;
  // The sentence shown in place of a body that goes on as held; empty for a text body.
  std::string bodyNote() const;

  // "added", "changed" or none.
  std::optional<std::string> headerMark(const HeaderRow& row) const;
  void addHeader();
  void removeHeader(const Uuid& id);
  void setDelaySeconds(int seconds);

  std::vector<HTTPHeader> editedHeaders() const;
  std::vector<std::uint8_t> editedBody() const;
  EditableRequest editedRequest() const;
  std::optional<EditableResponse> editedResponse() const;
  EditableResponse mockResponse() const;

  // The answers this item offers, in order: a held response has no mock.
  std::vector<Answer> answers() const;
  // Execute's decision for the chosen answer.
  InspectorPauseDecision decision() const;
  // Abort and Continue unchanged: the action alone.
  static InspectorPauseDecision plain(InspectorPauseDecision::Action action);
  // Whether the rewrite toggle counts for the chosen answer.
  bool rewriteAllowed() const { return answer == Answer::send || answer == Answer::delay; }
  // The rule Execute saves: only with the toggle on, for send or delay, and edits of headers or
  // body to keep.
  std::optional<InspectorRule> rewriteRule() const;
  // The first typed text the filter could not send as it stands (a method or header name that is
  // no HTTP token, a value or URL with a line break or NUL), for the answers that send the edits.
  std::optional<std::string> problem() const;
};

// A mock body file read as the user: at most mockFileLimit bytes are taken; a longer file, one
// that cannot be read or a folder gives none.
std::optional<InspectorPauseEditor::MockFile> readMockFile(const std::filesystem::path& path);

// The path of a URL text for the queue's chips: percent escapes decoded, query and fragment left
// out; the whole text when it is no URL.
std::string urlPathText(const std::string& url);

}  // namespace corvane
