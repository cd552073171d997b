#include "corvane/app/devices/SensorLogStream.hpp"

#include <pipewire/pipewire.h>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include <QPointer>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <mutex>

#include "corvane/platform/Log.hpp"

namespace corvane {

namespace {

const Logger& log() {
  static const Logger logger("quillot.corvane", "sensor-log");
  return logger;
}

std::optional<std::string> prop(const std::map<std::string, std::string>& props, const char* key) {
  const auto found = props.find(key);
  if (found == props.end() || found->second.empty()) return std::nullopt;
  return found->second;
}

std::optional<std::int32_t> number(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::int32_t value = 0;
  const auto [end, failure] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (failure != std::errc{} || end != text->data() + text->size() || value <= 0) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> objectID(const std::map<std::string, std::string>& props, const char* key) {
  const std::optional<std::int32_t> id = number(prop(props, key));
  if (!id) return std::nullopt;
  return static_cast<std::uint32_t>(*id);
}

bool startsWith(const std::optional<std::string>& text, std::string_view prefix) {
  return text && std::string_view(*text).starts_with(prefix);
}

}  // namespace

std::vector<DeviceUsage> pipeWireUsages(const std::map<std::uint32_t, SoundServerObject>& objects) {
  using Kind = SoundServerObject::Kind;
  const auto node = [&](std::optional<std::uint32_t> id) -> const SoundServerObject* {
    if (!id) return nullptr;
    const auto found = objects.find(*id);
    return found != objects.end() && found->second.kind == Kind::node ? &found->second : nullptr;
  };
  // Each capture stream with the sources linked into it, in id order.
  std::map<std::uint32_t, std::vector<std::uint32_t>> sourcesOf;
  for (const auto& [id, object] : objects) {
    if (object.kind != Kind::link) continue;
    const std::optional<std::uint32_t> output = objectID(object.props, "link.output.node");
    const std::optional<std::uint32_t> input = objectID(object.props, "link.input.node");
    if (!node(output) || !node(input)) continue;
    std::vector<std::uint32_t>& sources = sourcesOf[*input];
    if (std::ranges::find(sources, *output) == sources.end()) sources.push_back(*output);
  }
  std::vector<DeviceUsage> usages;
  for (const auto& [streamID, sources] : sourcesOf) {
    const SoundServerObject& stream = *node(streamID);
    const std::optional<std::string> streamClass = prop(stream.props, "media.class");
    const bool audio = streamClass == "Stream/Input/Audio";
    if (!audio && streamClass != "Stream/Input/Video") continue;
    AttributedApp app;
    app.displayName = prop(stream.props, "application.name");
    std::optional<std::int32_t> pid;
    if (const SoundServerObject* client = [&]() -> const SoundServerObject* {
          const std::optional<std::uint32_t> id = objectID(stream.props, "client.id");
          if (!id) return nullptr;
          const auto found = objects.find(*id);
          return found != objects.end() && found->second.kind == Kind::client ? &found->second : nullptr;
        }()) {
      pid = number(prop(client->props, "pipewire.sec.pid"));
      if (!app.displayName) app.displayName = prop(client->props, "application.name");
    }
    // A stream's own word for its process is only a guess: the client wrote it.
    const bool vouched = pid.has_value();
    if (!pid) pid = number(prop(stream.props, "application.process.id"));
    app.pid = pid;
    const bool named = app.pid || app.displayName;
    for (const std::uint32_t sourceID : sources) {
      const SoundServerObject& source = *node(sourceID);
      const std::optional<std::string> sourceClass = prop(source.props, "media.class");
      if (!startsWith(sourceClass, audio ? "Audio/Source" : "Video/Source")) continue;
      usages.push_back({audio ? CaptureDevice::microphone : CaptureDevice::camera, prop(source.props, "node.name"),
                        prop(source.props, "node.description"), named ? std::optional(app) : std::nullopt,
                        vouched   ? AttributionConfidence::exact
                        : app.pid ? AttributionConfidence::inferred
                                  : AttributionConfidence::unknown});
    }
  }
  return usages;
}

// The registry, read on PipeWire's own loop thread; each change of the uses goes to the owner.
struct SensorLogStream::PipeWire {
  QPointer<SensorLogStream> owner;
  pw_thread_loop* loop = nullptr;
  pw_context* context = nullptr;
  pw_core* core = nullptr;
  pw_registry* registry = nullptr;
  spa_hook coreListener{};
  spa_hook registryListener{};
  std::map<std::uint32_t, SoundServerObject> objects;
  std::vector<DeviceUsage> last;
  bool told = false;

  static void global(void* data, std::uint32_t id, std::uint32_t, const char* type, std::uint32_t,
                     const spa_dict* props) {
    auto* self = static_cast<PipeWire*>(data);
    SoundServerObject object;
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
      object.kind = SoundServerObject::Kind::node;
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Link) == 0) {
      object.kind = SoundServerObject::Kind::link;
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Client) == 0) {
      object.kind = SoundServerObject::Kind::client;
    } else {
      return;
    }
    if (props != nullptr) {
      const spa_dict_item* item = nullptr;
      spa_dict_for_each(item, props) {
        if (item->key != nullptr && item->value != nullptr) object.props.emplace(item->key, item->value);
      }
    }
    self->objects[id] = std::move(object);
    self->publish();
  }

  static void globalRemove(void* data, std::uint32_t id) {
    auto* self = static_cast<PipeWire*>(data);
    if (self->objects.erase(id) > 0) self->publish();
  }

  static void coreError(void* data, std::uint32_t id, int, int result, const char* message) {
    auto* self = static_cast<PipeWire*>(data);
    if (id != PW_ID_CORE || result != -EPIPE) return;
    log().error(std::string("the PipeWire connection ended: ") + (message != nullptr ? message : ""));
    QMetaObject::invokeMethod(
        self->owner.data(),
        [owner = self->owner] {
          if (owner) owner->lost();
        },
        Qt::QueuedConnection);
  }

  void publish() {
    std::vector<DeviceUsage> usages = pipeWireUsages(objects);
    if (told && usages == last) return;
    told = true;
    last = usages;
    QMetaObject::invokeMethod(
        owner.data(),
        [owner = owner, usages = std::move(usages)]() mutable {
          if (owner) owner->receive(Server::pipeWire, std::move(usages));
        },
        Qt::QueuedConnection);
  }

  bool connect() {
    static const pw_registry_events registryEvents = [] {
      pw_registry_events events{};
      events.version = PW_VERSION_REGISTRY_EVENTS;
      events.global = &PipeWire::global;
      events.global_remove = &PipeWire::globalRemove;
      return events;
    }();
    static const pw_core_events coreEvents = [] {
      pw_core_events events{};
      events.version = PW_VERSION_CORE_EVENTS;
      events.error = &PipeWire::coreError;
      return events;
    }();
    loop = pw_thread_loop_new("sensor-log", nullptr);
    if (loop == nullptr) return false;
    context = pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0);
    if (context == nullptr) return false;
    core = pw_context_connect(context, nullptr, 0);
    if (core == nullptr) return false;
    registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
    if (registry == nullptr) return false;
    pw_core_add_listener(core, &coreListener, &coreEvents, this);
    pw_registry_add_listener(registry, &registryListener, &registryEvents, this);
    // A server with no stream sends no object worth a change: the first reading is the empty one.
    publish();
    return pw_thread_loop_start(loop) == 0;
  }

  ~PipeWire() {
    if (loop != nullptr) pw_thread_loop_stop(loop);
    if (registry != nullptr) {
      spa_hook_remove(&registryListener);
      pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
    }
    if (core != nullptr) {
      spa_hook_remove(&coreListener);
      pw_core_disconnect(core);
    }
    if (context != nullptr) pw_context_destroy(context);
    if (loop != nullptr) pw_thread_loop_destroy(loop);
  }
};

// PulseAudio's source outputs, read again on each change of a source or a source output.
struct SensorLogStream::PulseAudio {
  struct Source {
    std::string name;
    std::string description;
  };

  QPointer<SensorLogStream> owner;
  pa_threaded_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  // Loop thread only.
  bool reading = false;
  bool readAgain = false;
  std::map<std::uint32_t, Source> sources;
  std::vector<DeviceUsage> reading_;
  std::vector<DeviceUsage> last;
  bool told = false;

  void post(std::function<void(SensorLogStream&)> call) {
    QMetaObject::invokeMethod(
        owner.data(),
        [owner = owner, call = std::move(call)] {
          if (owner) call(*owner);
        },
        Qt::QueuedConnection);
  }

  static void state(pa_context* context, void* data) {
    auto* self = static_cast<PulseAudio*>(data);
    switch (pa_context_get_state(context)) {
      case PA_CONTEXT_READY:
        pa_context_set_subscribe_callback(context, &PulseAudio::changed, self);
        pa_operation_unref(pa_context_subscribe(
            context,
            static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT),
            nullptr, nullptr));
        self->read();
        break;
      case PA_CONTEXT_FAILED:
      case PA_CONTEXT_TERMINATED: self->post([](SensorLogStream& owner) { owner.lost(); }); break;
      default: break;
    }
  }

  static void changed(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* data) {
    static_cast<PulseAudio*>(data)->read();
  }

  void read() {
    if (reading) {
      readAgain = true;
      return;
    }
    reading = true;
    sources.clear();
    reading_.clear();
    pa_operation_unref(pa_context_get_source_info_list(context, &PulseAudio::source, this));
  }

  static void source(pa_context* context, const pa_source_info* info, int end, void* data) {
    auto* self = static_cast<PulseAudio*>(data);
    if (end == 0 && info != nullptr) {
      // A sink's monitor is what a program plays, not a microphone.
      if (info->monitor_of_sink == PA_INVALID_INDEX) {
        self->sources[info->index] = {info->name != nullptr ? info->name : "",
                                      info->description != nullptr ? info->description : ""};
      }
      return;
    }
    pa_operation_unref(pa_context_get_source_output_info_list(context, &PulseAudio::output, self));
  }

  static void output(pa_context*, const pa_source_output_info* info, int end, void* data) {
    auto* self = static_cast<PulseAudio*>(data);
    if (end == 0 && info != nullptr) {
      const auto found = self->sources.find(info->source);
      if (found == self->sources.end()) return;
      AttributedApp app;
      const auto text = [&](const char* key) -> std::optional<std::string> {
        const char* value = pa_proplist_gets(info->proplist, key);
        if (value == nullptr || *value == '\0') return std::nullopt;
        return std::string(value);
      };
      app.pid = number(text(PA_PROP_APPLICATION_PROCESS_ID));
      app.displayName = text(PA_PROP_APPLICATION_NAME);
      const bool named = app.pid || app.displayName;
      self->reading_.push_back(
          {CaptureDevice::microphone, found->second.name,
           found->second.description.empty() ? std::nullopt : std::optional(found->second.description),
           named ? std::optional(app) : std::nullopt,
           // The client's own word: PulseAudio does not vouch for it.
           app.pid ? AttributionConfidence::inferred : AttributionConfidence::unknown});
      return;
    }
    self->reading = false;
    if (!self->told || self->reading_ != self->last) {
      self->told = true;
      self->last = self->reading_;
      self->post([usages = self->last](SensorLogStream& owner) { owner.receive(Server::pulseAudio, usages); });
    }
    if (self->readAgain) {
      self->readAgain = false;
      self->read();
    }
  }

  bool connect() {
    loop = pa_threaded_mainloop_new();
    if (loop == nullptr) return false;
    context = pa_context_new(pa_threaded_mainloop_get_api(loop), "Corvane");
    if (context == nullptr) return false;
    pa_context_set_state_callback(context, &PulseAudio::state, this);
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
    return pa_threaded_mainloop_start(loop) == 0;
  }

  ~PulseAudio() {
    if (loop != nullptr) pa_threaded_mainloop_stop(loop);
    if (context != nullptr) {
      pa_context_set_state_callback(context, nullptr, nullptr);
      pa_context_set_subscribe_callback(context, nullptr, nullptr);
      pa_context_disconnect(context);
      pa_context_unref(context);
    }
    if (loop != nullptr) pa_threaded_mainloop_free(loop);
  }
};

SensorLogStream::SensorLogStream(QObject* parent) : QObject(parent) {
  retry_.setSingleShot(true);
  retry_.setInterval(std::chrono::seconds(2));
  connect(&retry_, &QTimer::timeout, this, &SensorLogStream::connectServer);
}

SensorLogStream::~SensorLogStream() { stop(); }

void SensorLogStream::start() {
  if (running_) return;
  running_ = true;
  connectServer();
}

void SensorLogStream::stop() {
  if (!running_) return;
  running_ = false;
  retry_.stop();
  pipeWire_.reset();
  pulseAudio_.reset();
  microphone_.clear();
  camera_.clear();
  setServer(Server::none);
}

const std::vector<DeviceUsage>& SensorLogStream::usages(CaptureDevice device) const {
  return device == CaptureDevice::camera ? camera_ : microphone_;
}

void SensorLogStream::connectServer() {
  if (!running_) return;
  static std::once_flag initialised;
  std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
  pipeWire_ = std::make_unique<PipeWire>();
  pipeWire_->owner = this;
  if (pipeWire_->connect()) return;
  pipeWire_.reset();
  pulseAudio_ = std::make_unique<PulseAudio>();
  pulseAudio_->owner = this;
  if (pulseAudio_->connect()) return;
  pulseAudio_.reset();
  lost();
}

// The server went away or never answered: no use is known now, and it is tried again.
void SensorLogStream::lost() {
  if (!running_) return;
  pipeWire_.reset();
  pulseAudio_.reset();
  const bool hadMicrophone = !microphone_.empty(), hadCamera = !camera_.empty();
  microphone_.clear();
  camera_.clear();
  if (server_ != Server::none) log().error("the sound server is gone; trying again every 2 s");
  setServer(Server::none);
  if (hadMicrophone) Q_EMIT usagesChanged(CaptureDevice::microphone);
  if (hadCamera) Q_EMIT usagesChanged(CaptureDevice::camera);
  retry_.start();
}

void SensorLogStream::receive(Server from, std::vector<DeviceUsage> usages) {
  const bool current = (from == Server::pipeWire && pipeWire_) || (from == Server::pulseAudio && pulseAudio_);
  if (!running_ || !current) return;
  setServer(from);
  std::vector<DeviceUsage> microphone, camera;
  for (DeviceUsage& usage : usages) {
    (usage.device == CaptureDevice::camera ? camera : microphone).push_back(std::move(usage));
  }
  microphone_ = std::move(microphone);
  camera_ = std::move(camera);
  // Every reading is a complete list; the first after connecting is told even when empty.
  Q_EMIT usagesChanged(CaptureDevice::microphone);
  Q_EMIT usagesChanged(CaptureDevice::camera);
}

void SensorLogStream::setServer(Server server) {
  if (server == server_) return;
  const bool was = isStreaming();
  server_ = server;
  if (was != isStreaming()) Q_EMIT streamingChanged(isStreaming());
}

}  // namespace corvane
