#pragma once
// Who records from the microphone, and which cameras the sound server hands to programs, as the
// session's sound server reports it: PipeWire's registry (a `Stream/Input/Audio` node linked from
// an `Audio/Source` node, a `Stream/Input/Video` node linked from a `Video/Source` node), else
// PulseAudio's source outputs. The program is the one the server saw connect (PipeWire's
// pipewire.sec.pid, from the socket's peer credentials; PulseAudio's application.process.id), the
// device's id the source's node name. One connection, on a thread of its own; when the server
// goes away it is tried again every 2 s. Main thread otherwise.
//
// Only PipeWire's peer credentials make a use exact; a process id a client gave of itself (the
// stream's application.process.id, PulseAudio's) makes it inferred.

#include <QObject>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "corvane/app/devices/DeviceUsage.hpp"

namespace corvane {

// One object of PipeWire's registry, as far as the uses need it.
struct SoundServerObject {
  enum class Kind : std::uint8_t { node, link, client };
  Kind kind = Kind::node;
  std::map<std::string, std::string> props;
};

// The uses the registry's objects (by id) give, capture streams in id order.
std::vector<DeviceUsage> pipeWireUsages(const std::map<std::uint32_t, SoundServerObject>& objects);

class SensorLogStream : public QObject {
  Q_OBJECT

 public:
  enum class Server : std::uint8_t { none, pipeWire, pulseAudio };

  explicit SensorLogStream(QObject* parent = nullptr);
  ~SensorLogStream() override;

  // Idempotent; connects to PipeWire, else PulseAudio; tries again while neither answers.
  void start();
  void stop();
  bool isStreaming() const { return server_ != Server::none; }
  Server server() const { return server_; }
  const std::vector<DeviceUsage>& usages(CaptureDevice device) const;

 Q_SIGNALS:
  void streamingChanged(bool streaming);
  // The complete uses of `device` after a change the server reported.
  void usagesChanged(corvane::CaptureDevice device);

 private:
  struct PipeWire;
  struct PulseAudio;
  void connectServer();
  void lost();
  void receive(Server from, std::vector<DeviceUsage> usages);
  void setServer(Server server);

  bool running_ = false;
  Server server_ = Server::none;
  QTimer retry_;
  std::vector<DeviceUsage> microphone_;
  std::vector<DeviceUsage> camera_;
  std::unique_ptr<PipeWire> pipeWire_;
  std::unique_ptr<PulseAudio> pulseAudio_;
};

}  // namespace corvane
