#include "corvane/app/inspector/detail/HARExportFlow.hpp"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>

#include "corvane/app/inspector/data/HARExport.hpp"
#include "corvane/platform/helpers/AtomicFile.hpp"
#include "corvane/platform/helpers/SecureRandom.hpp"
#include "corvane/platform/helpers/StagedFile.hpp"

namespace corvane::HARExportFlow {
namespace {

bool bodyMissing(const CapturedBody& body) { return body.size > 0 && body.data.empty(); }

std::string sentence(std::string text) {
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

// The system's words for why a file could not be written.
std::string reasonOf(const FileError& error) {
  return error.systemError != 0 ? std::string(std::strerror(error.systemError)) : error.message;
}

// A name beside the export that no other file has: the half-written file never replaces anything.
std::filesystem::path stagingPath(const std::filesystem::path& target) {
  std::array<std::uint8_t, 8> random{};
  secureRandomBytes(random);
  std::string suffix;
  for (const std::uint8_t byte : random) {
    static constexpr char hex[] = "0123456789abcdef";
    suffix += hex[byte >> 4];
    suffix += hex[byte & 0xF];
  }
  return target.parent_path() / ("." + target.filename().string() + ".partial-" + suffix);
}

}  // namespace

QString proposedFileName(const QDateTime& now) {
  return QStringLiteral("Corvane-") + now.toString(QStringLiteral("yyyy-MM-dd-HHmmss")) + QStringLiteral(".har");
}

bool hasRequest(const InspectorSession& session) { return session.request.has_value(); }

std::vector<InspectorSession> exportable(std::span<const InspectorSession> rows) {
  std::vector<InspectorSession> out;
  for (const InspectorSession& row : rows) {
    if (hasRequest(row)) out.push_back(row);
  }
  return out;
}

bool withoutBodies(const InspectorSession& session) {
  return (session.request && bodyMissing(session.request->body)) ||
         (session.response && bodyMissing(session.response->body));
}

std::size_t countWithoutBodies(std::span<const InspectorSession> sessions) {
  return static_cast<std::size_t>(std::ranges::count_if(sessions, withoutBodies));
}

std::string partialText(std::size_t withoutBodies, std::size_t entries) {
  const std::string of =
      std::to_string(withoutBodies) + " of the " + std::to_string(entries) + (entries == 1 ? " request" : " requests");
  return withoutBodies == 1 ? of + " was saved without its bodies: the filter no longer holds it."
                            : of + " were saved without bodies: the filter no longer holds them.";
}

std::int64_t estimatedSize(std::span<const InspectorSession> sessions) {
  std::int64_t total = 256;
  // Headers and texts cost about as much as held; bodies may go out in Base64.
  for (const InspectorSession& session : sessions) total += 1024 + session.approximateSize() * 4 / 3;
  return total;
}

Outcome writeFile(const QString& path, std::span<const InspectorSession> sessions, bool includeSecrets,
                  const std::string& creatorVersion, const std::function<void(double)>& progress) {
  const QString name = QFileInfo(path).fileName();
  const auto failed = [&](const QString& reason) {
    return Outcome{sentence("\u201c" + name.toStdString() + "\u201d could not be written: " + reason.toStdString())};
  };
  // Created 0600 before a byte is written: the captured requests (their tokens too, when asked
  // for) are the owner's alone, whatever the umask says.
  const std::filesystem::path target(QFile::encodeName(path).toStdString());
  auto staged = StagedFile::create(target, stagingPath(target), 0600);
  if (!staged) return failed(QString::fromStdString(reasonOf(staged.error())));

  const double expected = static_cast<double>(std::max<std::int64_t>(1, estimatedSize(sessions)));
  std::int64_t written = 0;
  std::optional<FileError> writeFailed;
  const auto encoded = HARExport::write(sessions, includeSecrets, creatorVersion, [&](std::string_view piece) {
    if (writeFailed) return;
    if (auto appended = staged->append(piece); !appended) {
      writeFailed = appended.error();
      return;
    }
    written += static_cast<std::int64_t>(piece.size());
    if (progress) progress(std::min(0.99, static_cast<double>(written) / expected));
  });
  if (!encoded) return Outcome{sentence("The requests could not be written as HAR: " + encoded.error().message)};
  if (writeFailed) return failed(QString::fromStdString(reasonOf(*writeFailed)));
  if (auto synced = staged->sync(); !synced) return failed(QString::fromStdString(reasonOf(synced.error())));
  if (auto committed = staged->commit(); !committed) {
    return failed(QString::fromStdString(reasonOf(committed.error())));
  }
  // The export is in place; a folder that cannot be synced loses nothing already written.
  (void)syncFolder(target.parent_path());
  return {};
}

}  // namespace corvane::HARExportFlow
