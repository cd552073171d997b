#pragma once
// The registered clients of the filter's service: the list the service keeps as peers register
// and leave, the events of AppXPCProtocol sent to them without ever waiting for one, and the
// owners of the prompts sent, for the check of corvanectl's answers. The service, the prompt
// exchange and the event sink share one; it is built before them, so none needs another to be
// set afterwards.
//
// `lock_` guards the list and the prompt owners; it is never held while sending, nor while the
// settings are read.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "corvane/filter/EventClients.hpp"
#include "corvane/filter/PromptClients.hpp"
#include "corvane/filter/RulesProviding.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/platform/Uuid.hpp"
#include "corvane/platform/linux/IpcConnection.hpp"
#include "corvane/platform/linux/ProcessLineage.hpp"
#include "corvane/shared/protocol/FilterProtocol.hpp"

namespace corvane {

class XPCClients final : public EventClients, public PromptClients {
 public:
  struct Options {
    // Required: the settings in force, for whether corvanectl may answer prompts.
    RulesProvidingPtr provider;
    // The processes as they are, for the asker of each prompt; by default /proc.
    ProcessTablePtr processes;
    ClockPtr clock;
  };

  // Who asked a prompt, kept until promptOwnerGrace past its deadline.
  struct PromptOwner {
    std::int32_t pid = 0;
    Date deadline;
    // The asking process when the prompt went out; none when it could not be looked at then.
    std::optional<ProcessLineage> asker;
  };
  static constexpr double promptOwnerGrace = 60;

  // Throws std::invalid_argument without a provider.
  explicit XPCClients(Options options);

  enum class Listing {
    listed,
    // The connection already was.
    alreadyListed,
    // Another process of this uid holds the app role: one application instance per user answers
    // prompts, so one the owner's code starts on a display of its own cannot answer while the
    // owner's runs. Nothing was listed.
    appRoleHeld,
  };
  struct Holder {
    std::int32_t pid = 0;
  };
  // Lists a registered connection of the peer `uid` (SO_PEERCRED's) and `pid`; an app-role one
  // only while no other process of that uid holds the role (a second connection of the holder's
  // own process is the same instance).
  Listing add(const IpcConnectionPtr& connection, XPCClientRole role, std::int32_t pid, std::uint32_t uid);
  // Who holds the app role for `uid`, when a connection does.
  std::optional<Holder> appRoleHolder(std::uint32_t uid);
  // Whether a process of `uid` other than `pid` holds the app role.
  bool anotherHoldsAppRole(std::uint32_t uid, std::int32_t pid);
  // An instance that said goodbye gives the app role up at once: the run that follows it (an
  // update's relaunch, the owner starting it again) registers while its connection still closes.
  void releaseAppRole(const IpcConnection* connection);
  // Unlists a connection that ended; false when it was not listed.
  bool remove(const IpcConnection* connection);
  void clear();

  // An app client is registered, or a cli client while answerPromptsFromCLI is on.
  bool anyClientMayAnswer();
  bool hasAppClient();

  // PromptClients, for the prompt exchange.
  bool anyoneCanAnswer() override { return anyClientMayAnswer(); }
  bool anyAppClientRegistered() override { return hasAppClient(); }
  bool sendPrompt(const PromptRequest& request) override;
  void sendRulesChanged(const std::vector<Rule>& rules) override;

  // EventClients, for the event sink, and the push of every event of AppXPCProtocol: the one
  // place where the filter's events are encoded.
  std::size_t registeredClientCount() override;
  void broadcast(const FilterEvent& event) override;

  std::optional<PromptOwner> promptOwner(const Uuid& id);
  void forgetPromptOwner(const Uuid& id);

 private:
  struct Client {
    IpcConnectionPtr connection;
    XPCClientRole role = XPCClientRole::cli;
    std::int32_t pid = 0;
    std::uint32_t uid = 0;
    // Said goodbye: still listed until its connection closes, no longer the app role's holder.
    bool leaving = false;
    // A send to it failed and has not succeeded since: the failure is logged once, not per event.
    std::atomic<bool> failing{false};
  };
  static bool holdsAppRole(const Client& client, std::uint32_t uid);

  // An encoded event frame, its bytes made once for every client.
  void send(const json::Value& frame);
  void notePromptOwner(const PromptRequest& request);

  const Logger log_{"quillot.corvane.filter", "xpc"};
  Options options_;
  std::mutex lock_;
  std::vector<std::shared_ptr<Client>> clients_;
  std::map<Uuid, PromptOwner> promptOwners_;
};

using XPCClientsPtr = std::shared_ptr<XPCClients>;

}  // namespace corvane
