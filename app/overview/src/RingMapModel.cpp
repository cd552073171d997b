#include "corvane/app/overview/RingMapModel.hpp"

#include <cmath>

#include "corvane/app/connections/AppSummary.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {

RingMapModel::RingMapModel(OverviewEnvironment* environment, QObject* parent)
    : QObject(parent), environment_(environment) {
  lastCount_ = environment->connectionLog().events().size();
  scene_.programEntries = environment->programEntries();
  connect(&environment->connectionLog(), &ConnectionLog::eventsChanged, this, &RingMapModel::logChanged);
  connect(&environment->prompts(), &PromptCenter::pendingChanged, this, &RingMapModel::frame);
  connect(environment, &OverviewEnvironment::protectionChanged, this, &RingMapModel::frame);
  // The map comes up moving.
  wakeMotion();
}

RingMapModel::~RingMapModel() {
  if (!environment_) return;
  if (motionTimer_) environment_->scheduler().cancel(*motionTimer_);
  if (frameTimer_) environment_->scheduler().cancel(*frameTimer_);
}

ProtectionStatus::Case RingMapModel::status() const {
  return environment_ ? environment_->protection().kind : ProtectionStatus::Case::connecting;
}

void RingMapModel::logChanged() {
  const std::size_t count = environment_->connectionLog().events().size();
  if (count != lastCount_) {
    lastCount_ = count;
    wakeMotion();
  }
  // The picture follows the data even while nothing moves.
  frame();
}

void RingMapModel::wakeMotion() {
  if (!environment_) return;
  Scheduler& scheduler = environment_->scheduler();
  if (motionTimer_) scheduler.cancel(*motionTimer_);
  motionActive_ = true;
  QPointer<RingMapModel> self(this);
  motionTimer_ = scheduler.scheduleAfter(motionPeriod, [self] {
    if (self) self->endMotion();
  });
  reconsider();
}

void RingMapModel::endMotion() {
  motionTimer_.reset();
  motionActive_ = false;
  reconsider();
}

void RingMapModel::reconsider() {
  if (!environment_) return;
  const bool animating = windowVisible_ && active_ && !reduceMotion_ && motionActive_;
  Scheduler& scheduler = environment_->scheduler();
  if (animating && !frameTimer_) {
    QPointer<RingMapModel> self(this);
    frameTimer_ = scheduler.scheduleRepeating(frameInterval, [self] {
      if (self) self->frame();
    });
  } else if (!animating && frameTimer_) {
    scheduler.cancel(*frameTimer_);
    frameTimer_.reset();
  }
  if (animating == animating_) return;
  animating_ = animating;
  Q_EMIT animatingChanged();
  // Moving frames start, or the still picture replaces the moving one.
  frame();
}

void RingMapModel::frame() {
  if (!environment_) return;
  const double now = environment_->now().sinceReference;
  const auto& events = environment_->connectionLog().events();
  const auto& pending = environment_->prompts().pending();
  scene_.update(events, pending, MapStyle::ambient, animating_, size_, now);
  frameTime_ = now;
  moving_ = animating_;
  ++frames_;
  Q_EMIT frameChanged();
}

void RingMapModel::setSize(double width, double height) {
  const MapSize size{std::max(0.0, width), std::max(0.0, height)};
  if (size == size_) return;
  size_ = size;
  frame();
}

void RingMapModel::setWindowVisible(bool visible) {
  if (visible == windowVisible_) return;
  windowVisible_ = visible;
  // Coming on screen the first time starts a motion period; uncovering later only resumes one.
  if (visible && !seen_) {
    seen_ = true;
    wakeMotion();
    return;
  }
  reconsider();
}

void RingMapModel::setApplicationActive(bool active) {
  if (active == active_) return;
  active_ = active;
  reconsider();
}

void RingMapModel::setReduceMotion(bool reduce) {
  if (reduce == reduceMotion_) return;
  reduceMotion_ = reduce;
  reconsider();
}

void RingMapModel::setAppearance(bool dark, bool increasedContrast) {
  const MapWeights* weights = &MapWeights::forAppearance(!dark, increasedContrast);
  if (weights == weights_) return;
  weights_ = weights;
  frame();
}

QString RingMapModel::appAt(double x, double y) const {
  // Programs lie over servers: the last drawn program under the point wins.
  for (auto app = scene_.graph.apps.rbegin(); app != scene_.graph.apps.rend(); ++app) {
    const auto at = scene_.position(app->id);
    if (at && std::abs(at->x - x) <= 13 && std::abs(at->y - y) <= 13) return QString::fromStdString(app->id);
  }
  return {};
}

QString RingMapModel::appHelp(const QString& id) const {
  for (const MapGraph::AppNode& app : scene_.graph.apps) {
    if (QString::fromStdString(app.id) != id) continue;
    std::string text = app.name + ", " + std::to_string(app.count) + " connection" + (app.count == 1 ? "" : "s");
    if (app.denied >= 1) text += ", " + std::to_string(app.denied) + " blocked";
    return QString::fromStdString(text + ". Click to open in Apps.");
  }
  return {};
}

void RingMapModel::openApp(const QString& id) {
  if (!environment_) return;
  for (const MapGraph::AppNode& app : scene_.graph.apps) {
    if (QString::fromStdString(app.id) == id) {
      environment_->showApp(app.identity);
      return;
    }
  }
}

}  // namespace corvane
