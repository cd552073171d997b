#include "corvane/app/inspector/composersheets/CaptureCompareSheetModel.hpp"

namespace corvane {
namespace {

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QVariantMap columnMap(const CaptureCompare::Column& column) {
  return {{QStringLiteral("title"), QString::fromStdString(column.title)},
          {QStringLiteral("status"), QString::fromStdString(column.status)},
          {QStringLiteral("figures"), QString::fromStdString(column.figures)}};
}

DiffLinesModel::Kind kindOf(LineDiff::Kind kind) {
  switch (kind) {
    case LineDiff::Kind::added: return DiffLinesModel::Added;
    case LineDiff::Kind::removed: return DiffLinesModel::Removed;
    case LineDiff::Kind::same: return DiffLinesModel::Same;
  }
  return DiffLinesModel::Same;
}

}  // namespace

int DiffLinesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant DiffLinesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const LineDiff::Line& line = lines_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case KindRole: return static_cast<int>(kindOf(line.kind));
    case SignRole: return qt(CaptureCompare::sign(line.kind));
    // An empty line keeps its row's height.
    case TextRole: return line.text.empty() ? QStringLiteral(" ") : QString::fromStdString(line.text);
    case ToneRole: return QVariant::fromValue(tone(line.kind));
    case MarkedRole: return line.kind != LineDiff::Kind::same;
    default: return {};
  }
}

QHash<int, QByteArray> DiffLinesModel::roleNames() const {
  return {{KindRole, "kind"}, {SignRole, "sign"}, {TextRole, "text"}, {ToneRole, "tone"}, {MarkedRole, "marked"}};
}

void DiffLinesModel::setLines(std::vector<LineDiff::Line> lines) {
  if (lines == lines_) return;
  const bool counted = lines.size() != lines_.size();
  beginResetModel();
  lines_ = std::move(lines);
  endResetModel();
  if (counted) Q_EMIT countChanged();
}

Tone DiffLinesModel::tone(LineDiff::Kind kind) {
  switch (kind) {
    case LineDiff::Kind::added: return Tone::Success;
    case LineDiff::Kind::removed: return Tone::Red;
    case LineDiff::Kind::same: return Tone::Secondary;
  }
  return Tone::Secondary;
}

CaptureCompareSheetModel::CaptureCompareSheetModel(ComposerStore* store, QObject* parent)
    : QObject(parent), store_(store) {
  if (store_) {
    for (auto signal : {&ComposerStore::draftChanged, &ComposerStore::outcomeChanged}) {
      connect(store_, signal, this, &CaptureCompareSheetModel::refresh);
    }
  }
  refresh();
}

QString CaptureCompareSheetModel::title() const { return qt(CaptureCompare::title); }
QString CaptureCompareSheetModel::waitingText() const { return qt(CaptureCompare::waitingText); }
QString CaptureCompareSheetModel::legend() const { return qt(CaptureCompare::legend); }
QString CaptureCompareSheetModel::bothEmptyText() const { return qt(CaptureCompare::bothEmptyText); }

QVariantList CaptureCompareSheetModel::parts() const {
  return {QVariantMap{{QStringLiteral("tab"), static_cast<int>(CaptureCompare::Part::headers)},
                      {QStringLiteral("title"), QStringLiteral("Headers")}},
          QVariantMap{{QStringLiteral("tab"), static_cast<int>(CaptureCompare::Part::body)},
                      {QStringLiteral("title"), QStringLiteral("Body")}}};
}

void CaptureCompareSheetModel::selectPart(int index) {
  if (index == static_cast<int>(CaptureCompare::Part::headers)) setPart(CaptureCompare::Part::headers);
  if (index == static_cast<int>(CaptureCompare::Part::body)) setPart(CaptureCompare::Part::body);
}

void CaptureCompareSheetModel::setPart(CaptureCompare::Part part) {
  if (part == part_) return;
  part_ = part;
  refresh();
}

void CaptureCompareSheetModel::refresh() {
  const std::optional<InspectorSession>* capture = store_ ? &store_->capture() : nullptr;
  const std::optional<ComposerRunOutcome>* outcome = store_ ? &store_->outcome() : nullptr;
  ready_ = capture && capture->has_value() && outcome && outcome->has_value() && (*outcome)->response.has_value();
  if (ready_) {
    const InspectorSession& session = **capture;
    const ComposerResponse& response = *(*outcome)->response;
    captured_ = columnMap(CaptureCompare::captured(session));
    composer_ = columnMap(CaptureCompare::composer(response));
    lines_.setLines(CaptureCompare::lines(session, response, part_));
    const std::optional<std::string> note = CaptureCompare::emptyNote(session, part_);
    emptyNote_ = note ? QString::fromStdString(*note) : QString();
  } else {
    // Every key is still there for the hidden summary to read.
    captured_ = columnMap({});
    composer_ = columnMap({});
    lines_.setLines({});
    emptyNote_.clear();
  }
  Q_EMIT changed();
}

}  // namespace corvane
