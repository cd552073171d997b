#pragma once
// Who uses the microphone: the capture streams the sound server reports (SensorLogStream), each
// an exact use when the server saw its process, else a use with no program. Main thread.

#include <memory>

#include "corvane/app/devices/CaptureMonitor.hpp"
#include "corvane/app/devices/ProcessLookup.hpp"
#include "corvane/app/devices/SensorLogStream.hpp"

namespace corvane {

class MicrophoneMonitor final : public CaptureMonitor {
  Q_OBJECT

 public:
  // `stream`: the sound server's connection, which the camera monitor may share.
  explicit MicrophoneMonitor(std::shared_ptr<SensorLogStream> stream, QObject* parent = nullptr);

  void start() override;
  void stop() override;
  bool attributionAvailable() const override { return stream_->isStreaming(); }

 private:
  void deliver();

  std::shared_ptr<SensorLogStream> stream_;
  ProcessLookup lookup_;
  bool running_ = false;
};

}  // namespace corvane
