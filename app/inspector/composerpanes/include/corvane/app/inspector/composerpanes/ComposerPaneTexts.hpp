#pragma once
// What the Composer's sidebar, variables panel, response pane and WebSocket log say, as pure
// functions of the store's values: badges, short URLs and history summaries, the variable rows and
// the credential row, the status tone, tab titles, the request as sent, timing notes, the checks
// summary, the raw body text and the WebSocket chip. Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/app/inspector/composer/ComposerRecords.hpp"
#include "corvane/app/inspector/composer/ComposerResponse.hpp"
#include "corvane/app/inspector/composer/ComposerRunOutcome.hpp"
#include "corvane/app/inspector/composer/ComposerSecretStore.hpp"
#include "corvane/app/inspector/composer/ComposerWebSocket.hpp"
#include "corvane/app/inspector/composer/PreparedRequest.hpp"
#include "corvane/app/inspector/composer/VariableResolver.hpp"
#include "corvane/app/kit/Tone.hpp"
#include "corvane/shared/inspector/ComposerTiming.hpp"

namespace corvane::ComposerPaneTexts {

// ---- The sidebar

// "GQL", "WS", "GRPC", or the method ("DEL" for exactly "DELETE").
std::string badgeText(const ComposerRequest& request);

// Host, ":port" when named, and the path ("/" when empty); the text itself when it is no URL with
// a host.
std::string shortURL(std::string_view text);
// Clock time, status, duration and error, those present, two spaces apart.
std::string historySummary(const ComposerHistoryEntry& entry);
// An error, or a status above 399.
bool historyFailed(const ComposerHistoryEntry& entry);

// The proposed name of a collection's export file ends so.
inline constexpr std::string_view collectionFileSuffix = ".corvane-collection.json";
// Trimmed of spaces and tabs at both ends, never of line breaks.
std::string trimmedName(std::string_view text);

// ---- The variables panel

// "Write {{name}} in the URL, headers or body. Dynamic: {{$uuid}}, ...".
std::string variablesHelpText();

struct VariableRow {
  std::string name;
  std::string value;
  std::string source;
  bool undefined = false;
  bool operator==(const VariableRow&) const = default;
};
// One row per name the draft uses, in order of first use. `environmentName`: the active
// environment's; `collectionName`: that of the collection holding the draft's saved copy.
std::vector<VariableRow> variableRows(const ComposerRequest& draft, const VariableResolver& resolver,
                                      const std::optional<std::string>& environmentName,
                                      const std::optional<std::string>& collectionName);
// The credential row of the draft's authentication; none for `none`. `secret`: the stored text;
// `place`: where the store keeps it, which the row's source names.
std::optional<VariableRow> credentialRow(ComposerAuthKind kind, std::string_view secret, ComposerSecretPlace place);

// ---- The response pane

Tone statusTone(int status);
// "200 OK", "204 " for an empty reason.
std::string statusChipText(const ComposerResponse& response);
// "85 ms  1.0 KB".
std::string responseFigures(const ComposerResponse& response);
// "History, sent 09:41:05.250".
std::string historyLabel(Date date);

enum class ResponseTab : int { body, headers, events, timing, request };
struct ResponseTabTitle {
  ResponseTab tab = ResponseTab::body;
  std::string title;
  bool operator==(const ResponseTabTitle&) const = default;
};
// Body, "Headers N", "Events N" (a stream only), Timing, "Request sent".
std::vector<ResponseTabTitle> responseTabs(const ComposerResponse& response);

// The method and URL, the headers, and after an empty line the body's first 200,000 bytes as
// UTF-8 (or "(binary, N bytes)"); no final line feed.
inline constexpr std::size_t requestBodyLimit = 200'000;
std::string requestText(const PreparedRequest& request);
std::vector<std::string> timingNotes(const ComposerTiming& timing);

struct ChecksSummary {
  std::string text;
  bool allPassed = false;
  bool operator==(const ChecksSummary&) const = default;
};
// "2 of 3 checks passed"; none without checks.
std::optional<ChecksSummary> checksSummary(const std::vector<CheckOutcome>& checks);

// "Waiting for the response", or "Streaming, N events".
std::string sendingText(std::size_t liveEvents);
// The outcome's error, or "No response".
std::string failureText(const ComposerRunOutcome& outcome);
// Exactly "Cancelled".
bool isCancelled(const ComposerRunOutcome& outcome);

// Raw mode: the body's first 2,000,000 bytes as UTF-8, else "binary N bytes" (plain digits).
inline constexpr std::size_t rawBodyLimit = 2'000'000;
std::string rawBodyText(const ComposerResponse& response);
// "first 20.0 MB of 28.6 MB" when fewer bytes are kept than were received.
std::optional<std::string> truncationNote(const ComposerResponse& response);
// "got <actual>" under a failed check that has an actual value.
std::optional<std::string> checkActualText(const CheckOutcome& check);

// ---- The WebSocket log

std::string webSocketChipText(ComposerWebSocket::State state, std::string_view reason);
Tone webSocketChipTone(ComposerWebSocket::State state);
// JSON re-indented by two spaces, else the text as it came.
std::string messageDisplayText(std::string_view text);
// Open, and anything typed (white space counts).
bool webSocketSendEnabled(ComposerWebSocket::State state, std::string_view message);

}  // namespace corvane::ComposerPaneTexts
