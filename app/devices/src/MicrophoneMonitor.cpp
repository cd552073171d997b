#include "corvane/app/devices/MicrophoneMonitor.hpp"

namespace corvane {

MicrophoneMonitor::MicrophoneMonitor(std::shared_ptr<SensorLogStream> stream, QObject* parent)
    : CaptureMonitor(parent), stream_(std::move(stream)), lookup_({"/proc", nullptr}) {
  connect(stream_.get(), &SensorLogStream::usagesChanged, this, [this](CaptureDevice device) {
    if (device == CaptureDevice::microphone) deliver();
  });
  connect(stream_.get(), &SensorLogStream::streamingChanged, this, &CaptureMonitor::attributionChanged);
}

void MicrophoneMonitor::start() {
  if (running_) return;
  running_ = true;
  stream_->start();
  deliver();
}

void MicrophoneMonitor::stop() {
  if (!running_) return;
  running_ = false;
  stream_->stop();
}

void MicrophoneMonitor::deliver() {
  if (!running_) return;
  std::vector<DeviceUsage> usages = stream_->usages(CaptureDevice::microphone);
  // The path of the program the server saw, for its label and the force quit's check.
  for (DeviceUsage& usage : usages) {
    if (usage.app && usage.app->pid && !usage.app->path) usage.app->path = lookup_.path(*usage.app->pid);
  }
  Q_EMIT snapshot(usages);
}

}  // namespace corvane
