#include "corvane/app/sessiondetail/HARExportFlow.hpp"

#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

#include "corvane/app/inspector/HARExport.hpp"

namespace corvane::HARExportFlow {
namespace {

bool bodyMissing(const CapturedBody& body) { return body.size > 0 && body.data.empty(); }

std::string sentence(std::string text) {
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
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
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return failed(file.errorString());

  const double expected = static_cast<double>(std::max<std::int64_t>(1, estimatedSize(sessions)));
  std::int64_t written = 0;
  bool writeFailed = false;
  const auto encoded = HARExport::write(sessions, includeSecrets, creatorVersion, [&](std::string_view piece) {
    if (writeFailed) return;
    if (file.write(piece.data(), static_cast<qint64>(piece.size())) != static_cast<qint64>(piece.size())) {
      writeFailed = true;
      return;
    }
    written += static_cast<std::int64_t>(piece.size());
    if (progress) progress(std::min(0.99, static_cast<double>(written) / expected));
  });
  if (!encoded) {
    file.cancelWriting();
    return Outcome{sentence("The requests could not be written as HAR: " + encoded.error().message)};
  }
  if (writeFailed) {
    const QString reason = file.errorString();
    file.cancelWriting();
    return failed(reason);
  }
  if (!file.commit()) return failed(file.errorString());
  return {};
}

}  // namespace corvane::HARExportFlow
