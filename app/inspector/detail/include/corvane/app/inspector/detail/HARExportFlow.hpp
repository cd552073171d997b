#pragma once
// The steps of saving the request table as a HAR 1.2 file around the pure export: which rows go,
// the proposed file name, which sessions came back from the filter without their bodies, the
// file written whole or not at all, and the sentences the button shows. The write runs on a
// worker thread; everything else is pure.

#include <QDateTime>
#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvane/shared/inspector/InspectorSession.hpp"

namespace corvane::HARExportFlow {

inline constexpr std::string_view buttonText = "Export HAR";
inline constexpr std::string_view exportingText = "Exporting";
inline constexpr std::string_view buttonSymbol = "square.and.arrow.up";
inline constexpr std::string_view buttonTooltip =
    "Save the requests in the table as a HAR 1.2 file. Secrets are masked unless you include them.";
inline constexpr std::string_view dialogTitle = "Export HAR";
inline constexpr std::string_view includeSecretsText = "Include secrets unmasked";
inline constexpr std::string_view failureTitle = "The HAR file could not be saved";
inline constexpr std::string_view partialTitle = "Some requests were saved without bodies";

// "Corvane-2025-03-04-102030.har": the local time when the save dialog opens.
QString proposedFileName(const QDateTime& now);

bool hasRequest(const InspectorSession& session);
// The rows that have a captured request, in table order.
std::vector<InspectorSession> exportable(std::span<const InspectorSession> rows);

// Whether a body known to hold bytes came without them: the filter no longer held the session
// when the export asked for it whole.
bool withoutBodies(const InspectorSession& session);
std::size_t countWithoutBodies(std::span<const InspectorSession> sessions);

// "3 of the 12 requests were saved without bodies: the filter no longer holds them."
std::string partialText(std::size_t withoutBodies, std::size_t entries);

// About how many bytes the file will hold, for the progress.
std::int64_t estimatedSize(std::span<const InspectorSession> sessions);

struct Outcome {
  // None when the file was saved.
  std::optional<std::string> error;
  bool operator==(const Outcome&) const = default;
};

// Writes the sessions' HAR document to `path` through a temporary file that replaces it only once
// complete, so a failed export leaves whatever was there. Secrets masked unless `includeSecrets`.
// `progress` hears the share written, from 0 to below 1, on the calling thread.
Outcome writeFile(const QString& path, std::span<const InspectorSession> sessions, bool includeSecrets,
                  const std::string& creatorVersion, const std::function<void(double)>& progress = {});

}  // namespace corvane::HARExportFlow
