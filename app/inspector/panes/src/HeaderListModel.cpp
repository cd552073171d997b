#include "corvane/app/inspector/panes/HeaderListModel.hpp"

#include <QVariantMap>

namespace corvane {
namespace {

QString qt(const std::string& text) { return QString::fromStdString(text); }

// Rich text collapses runs of spaces and drops line breaks; captured values keep theirs.
QString escapedKeepingSpaces(const std::string& text) {
  return qt(text).toHtmlEscaped().replace(QStringLiteral("  "), QStringLiteral(" &nbsp;"));
}

}  // namespace

HeaderListModel::HeaderListModel(QObject* parent) : QObject(parent) {}

void HeaderListModel::show(std::vector<HTTPHeader> headers, std::optional<std::string> firstLine,
                           std::string emptyText) {
  const QString first = firstLine ? qt(*firstLine) : QString();
  const QString empty = qt(emptyText);
  if (headers == headers_ && first == firstLine_ && firstLine.has_value() == hasFirstLine_ && empty == emptyText_) {
    return;
  }
  headers_ = std::move(headers);
  firstLine_ = first;
  hasFirstLine_ = firstLine.has_value();
  emptyText_ = empty;
  ++revision_;
  Q_EMIT changed();
}

QVariantList HeaderListModel::rows() const {
  QVariantList rows;
  for (const HTTPHeader& header : headers_) {
    rows.append(QVariantMap{{QStringLiteral("name"), qt(header.name)}, {QStringLiteral("value"), qt(header.value)}});
  }
  return rows;
}

QString HeaderListModel::styledText(const QColor& name, const QColor& separator) const {
  QString text;
  for (const HTTPHeader& header : headers_) {
    if (!text.isEmpty()) text += QStringLiteral("<br>");
    text += QStringLiteral("<span style=\"color:%1\">").arg(name.name(QColor::HexArgb)) +
            escapedKeepingSpaces(header.name) + QStringLiteral("</span>") +
            QStringLiteral("<span style=\"color:%1\">: </span>").arg(separator.name(QColor::HexArgb)) +
            escapedKeepingSpaces(header.value);
  }
  return text;
}

QString HeaderListModel::plainText() const {
  QString text;
  for (const HTTPHeader& header : headers_) text += qt(header.name) + QStringLiteral(": ") + qt(header.value) + '\n';
  return text;
}

}  // namespace corvane
