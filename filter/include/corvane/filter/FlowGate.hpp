#pragma once
// The filter's one state object: settings, the user's stored rules, rules kept until restart, the
// organisation's rules, the tracker state, the inbound port blocks and the compiled rule engine,
// with the files they live in and the per-flow verdicts drawn from them.
//
// Files, all in the container directory: "settings.json", "rules.json" (through the rule store),
// "organization-rules.json", "blocklist.index" with "blocklist.index.sha256", and, read at start
// only, "inbound-blocks.json". A file that exists but cannot be read is logged and moved aside
// before anything is written in its place; the filter then starts from that part's defaults.
//
// Thread-safe. One lock orders the changes; it is held only for copies, table accesses and the
// rule-engine cache, never while decoding, encoding, writing files or logging. Verdicts take no
// lock: each change publishes the state with the engine compiled for it as one immutable
// snapshot, copied into a slot per group of reader threads, so readers on different cores touch
// no line another one writes. Update operations
// change memory only after their file was written; only values the managed preferences force are
// put in force when their file cannot be written.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/filter/CrashBlockSource.hpp"
#include "corvane/platform/Clock.hpp"
#include "corvane/platform/Log.hpp"
#include "corvane/shared/blocklist/TrackerList.hpp"
#include "corvane/shared/dns/DNSAttribution.hpp"
#include "corvane/shared/evaluation/RuleStore.hpp"
#include "corvane/shared/evaluation/TieredRuleEngine.hpp"
#include "corvane/shared/managed/ManagedSettings.hpp"
#include "corvane/shared/protocol/FilterSettings.hpp"
#include "corvane/shared/records/AppIdentity.hpp"
#include "corvane/shared/records/FlowEvent.hpp"
#include "corvane/shared/records/InboundBlockList.hpp"
#include "corvane/shared/rules/Rule.hpp"

namespace corvane {

class FlowGate {
 public:
  static constexpr std::string_view rulesFileName = "rules.json";
  static constexpr std::string_view settingsFileName = "settings.json";
  static constexpr std::string_view organizationFileName = "organization-rules.json";
  static constexpr std::string_view inboundBlocksFileName = "inbound-blocks.json";
  // Past this a tracker list is held as hashes only.
  static constexpr std::size_t trackerListCap = 1000;
  // A stored file larger than this is refused unread.
  static constexpr std::uintmax_t maximumFileSize = 64 * 1024 * 1024;

  // What the filter read of the running process of a helper daemon's flow, all of that very
  // process (a pidfd of it held across the reads).
  struct HelperProcess {
    // Whether the filter vouches for the code it runs (not just its executable).
    bool vouched = false;
    std::uint32_t realUID = 0;
    std::uint32_t effectiveUID = 0;
    // Its cgroup v2 path, "/system.slice/quillot.corvane.dnshelper.service" for the DNS helper's unit.
    std::string cgroup;
  };

  // Where the application's local network scan sends, now: one empty datagram to the discard port
  // of each host address of the on-link IPv4 prefixes (this computer's addresses with their
  // lengths), and its name queries to the default gateway's port 53.
  struct LANScanDestinations {
    struct Prefix {
      std::uint32_t address = 0;  // this computer's, host order
      std::uint8_t length = 0;
    };
    std::vector<Prefix> prefixes;
    // The gateway's canonical address text.
    std::optional<std::string> gateway;
  };
  // Whether `remote` is one of those: a host address of a prefix (not its network or broadcast
  // address, nor one of this computer's own) on port 9, or the gateway on port 53.
  static bool isLANScanDestination(const LANScanDestinations& destinations, const RemoteEndpoint& remote);

  // What the gate reads from the rest of the filter; the filter's entry fills them in. An empty
  // member falls back to what the comment says.
  struct Options {
    // Wall time for the locks, the inbound block ends and the dates of moved-aside files; required
    // (std::invalid_argument when empty).
    ClockPtr clock;
    // The system's resolver addresses (canonical texts) at a moment; none known when empty.
    std::function<std::set<std::string>(Date)> resolverAddresses;
    // Whether the crash block holds; no block when empty, until setCrashBlockSource gives one.
    CrashBlockSourcePtr crashBlock;
    // The identity manifest's `system` flag for a program; by default the root-owned manifest in
    // $CORVANE_ETC_DIR/identities.d.
    std::function<bool(const AppIdentity&)> isSystemProgram;
    // Switches per-program traffic counting (the traffic meter's setEnabled); nothing is counted
    // when empty.
    std::function<void(bool)> setMeasureTraffic;
    // The system's DNS responder, which the kill switch lets reach port 53.
    DNSResponderIdentity dnsResponder;
    // The running process of a helper daemon's flow, or of any flow the update lock would refuse
    // (its cgroup names the update's install unit); none when it cannot be read (it has ended).
    // A helper passes before the rules only as its own unit (vouched for, root in every user id,
    // in its unit's cgroup: productHelperUnit, isUnitCgroup) and only to its own destinations;
    // when empty, no flow is exempt.
    std::function<std::optional<HelperProcess>(const FlowEvent&)> helperProcess;
    // The cgroup that stands for every helper's unit, in tests only: the filter's entry gives it
    // only when it is the filter's own cgroup. Empty: each helper's own unit.
    std::optional<std::string> helperUnitCgroupOfTests;
    // The DNS helper's own destinations on port 53 (canonical address texts): the servers it set
    // on the network services and the local resolver its watchdog probes, as its root-owned state
    // file names them. None when empty. The throttle helper has no destination of its own.
    std::function<std::set<std::string>()> dnsHelperResolvers;
    // The application's client group (ClientGroup), which only the installed application and
    // corvanectl hold, and those only around their own sends. A datagram whose sending thread held
    // it, as the kernel's record read it, to a destination of the LAN scan passes before the rules
    // (never given to the kernel); none: no flow passes so.
    std::optional<std::uint32_t> clientGroup;
    // The LAN scan's destinations now; read only for such a datagram. None when empty.
    std::function<LANScanDestinations()> lanScanDestinations;
    // Where the application keeps the inbound blocks; "inbound-blocks.json" in the directory.
    std::optional<std::filesystem::path> inboundBlocksFile;
  };

  // $CORVANE_GROUP_DIR when it is a folder of this user's that nobody else may write to, or can be
  // created as one; otherwise the user's private folder (never a fixed name in a shared folder).
  // Nothing is created here.
  static std::filesystem::path containerDirectory();

  // Loads every file of `directory`; never fails (each part falls back to its defaults).
  explicit FlowGate(std::filesystem::path directory, Options options = {});
  FlowGate(const FlowGate&) = delete;
  FlowGate& operator=(const FlowGate&) = delete;

  // --- Updates from the application (the filter's service checks the caller and decodes the
  // records). False (or -1) means nothing changed.

  // The user's stored rules, whole. The managed preferences leave the user's rules to the user.
  bool replaceRules(std::vector<Rule> rules);
  // The settings, taken whole as the managed preferences allow (ManagedPolicy): with forced values
  // held, or refused with a log line naming the managed key; observers hear of an applied one
  // afterwards.
  bool updateSettings(FilterSettings settings);
  // The organisation's rules, stored with ISO 8601 dates. Refused, with a log line naming the
  // managed key, while the managed preferences hold the organisation rules.
  bool updateOrganizationRules(std::vector<Rule> rules);
  // A rule from the application joined to the session rules at the clock's now: held in memory
  // only, as an until-restart prompt answer is.
  bool addSessionRule(Rule rule);
  // Host names, held in memory only. A list longer than trackerListCap is also compiled into an
  // in-memory index that replaces the index in force.
  bool updateTrackerList(const std::vector<std::string>& hosts);
  // What updateTrackerList(hosts) puts in force in place of `inForce`.
  static TrackerBlocklist withTrackerList(const TrackerBlocklist& inForce, const std::vector<std::string>& hosts);
  // Installs the index file behind `fd` (not closed here) when `sha256` differs from the index in
  // force; gives the number of hashes in force, or -1 when the file was refused. Installs are
  // serialised here: a second call waits for the first.
  std::int64_t installBlocklistIndex(int fd, std::string_view sha256);
  // Replaces the inbound blocks whole. In the standard place (no inboundBlocksFile given) the list
  // is also kept in the filter's own "inbound-blocks.json", so a filter started again blocks what
  // was blocked before the application is back; a file there that cannot be read is moved aside
  // first. The inbound observer hears of it afterwards.
  bool updateInboundBlocks(std::vector<InboundBlockList::Entry> entries);
  // The blocks the kernel is to hold now: the list while blockInbound is on, none while it is off.
  std::vector<InboundBlockList::Entry> inboundBlocksInForce() const;
  // Called after each change of the inbound blocks (not of the settings: those have their own
  // observers); one observer, replaced by the next call.
  void onInboundBlocksChanged(std::function<void()> observer);

  // --- The managed preferences, which the filter reads itself

  // Makes `managed` the payload in force: its forced values go into the settings in force at once
  // (and into their file; observers hear of it as of an update), its "Rules" become the
  // organisation rules (and their file), and organisation rules the previous payload forced are
  // cleared when this one forces none. The empty payload until the first call.
  void applyManaged(ManagedSettings managed);
  ManagedSettings managedSettings() const;

  // Whether the data of an open flow must be dropped now: the network lock, or an update lock in
  // force and the program (nullptr when it was not identified) is not a VPN client, nor the flow
  // one the lock let pass as the update's install unit (`updateInstall`).
  bool blocksOpenFlow(const AppIdentity* program, bool updateInstall = false) const;
  // Whether an update lock holds and the flow's process runs in the update's install unit, whose
  // package manager must reach its sources while the lock keeps everything else out. Judged by
  // the process's cgroup alone (the kernel's word: only root or systemd puts a process there),
  // never by a program's name: apt's download methods run as _apt.
  bool passesUpdateLock(const FlowEvent& event) const;

  // --- Verdicts

  // The longest a verdict is given to the kernel fast path, so that what no change announces
  // (a program's identity read anew from its manifest) reaches the kernel's answers in time.
  static constexpr double kernelAnswerSeconds = 60;

  // allow, deny or ask for an outbound flow. The program's `system` flag, which only the system
  // programs' pass reads, is asked of Options::isSystemProgram.
  Verdict evaluate(const FlowEvent& event);
  // The same, and in `kernelUntil` until when the verdict hangs on nothing but the program (its
  // file version), the remote address and port and the protocol, so the kernel may give it for
  // them: nothing for asks, the locks, the kill switch, the crash response, the filter's own and
  // vouched flows, the system programs' pass; else at most kernelAnswerSeconds, and never past the
  // next expiry of a rule. A flow with a host name lasts only while the address reads as that name:
  // `nameAnswerEnds` is when the DNS answer that named it ends (the caller forgets the kernel's
  // answers when a new answer names the address, or the name is pushed out); without it, a flow
  // with a name is never given to the kernel.
  Verdict evaluate(const FlowEvent& event, std::optional<Date>& kernelUntil,
                   std::optional<Date> nameAnswerEnds = std::nullopt);
  // The same, with the flag as the identity resolver gave it with the program.
  Verdict evaluate(const FlowEvent& event, bool programIsSystem);
  // allow or deny for an inbound flow; never ask.
  Verdict evaluateInbound(const FlowEvent& event) const;

  // --- For the prompt exchange, the filter's service and the provider

  // A copy of the settings in force.
  FilterSettings settings() const;
  // The settings in force, shared: for a reader of a field or two on a flow's way, which a copy
  // of them all (lists and texts included) would cost a few microseconds.
  std::shared_ptr<const FilterSettings> sharedSettings() const;
  // Drops the session rules expired at `now`, appends `rule` and raises their version.
  void addSessionRule(Rule rule, Date now);
  std::vector<Rule> sessionRules() const;
  std::vector<Rule> organizationRules() const;
  RuleStore& store() { return store_; }
  const RuleStore& store() const { return store_; }
  // Called, without the gate's lock, after every applied settings update, once the new settings
  // can be read; on the thread that updated them. The id removes it again.
  using SettingsObserverId = std::uint64_t;
  SettingsObserverId addSettingsObserver(std::function<void()> observer);
  // An observer removed while an update is under way may still hear of that update once.
  void removeSettingsObserver(SettingsObserverId id);
  // The filter's watchdog, which is built after the gate since it reads the gate's crash response.
  void setCrashBlockSource(CrashBlockSourcePtr source);

  const std::filesystem::path& directory() const { return directory_; }
  const Logger& log() const { return log_; }
  std::size_t blocklistCount() const;
  std::optional<std::string> mappedIndexDigest() const;
  InboundBlockList inboundBlocks() const;
  // The tracker state in force: a new object after each change of it.
  std::shared_ptr<const TrackerBlocklist> trackers() const;
  // Called, without the gate's lock, after every change that may change a verdict: rules (the
  // store's, the session's, the organisation's), settings, the blocklist and tracker list, the
  // inbound blocks, the managed payload, the crash block's source. Kernel answers are forgotten
  // here. One observer; an empty function removes it.
  void onVerdictsChanged(std::function<void()> observer);
  // For the store's changes made through store() (the prompt exchange's added rules).
  void noteVerdictsChanged();

  // How many times the rule engine was compiled (diagnostics).
  std::uint64_t engineBuilds() const;
  // Whether the engine for the rules in force is compiled already, so a verdict compiles nothing.
  bool rulesCompiled() const;

 private:
  struct EngineCacheKey {
    std::int64_t storeGeneration = 0;
    std::int64_t sessionVersion = 0;
    std::int64_t organizationVersion = 0;
    // Deny while travel mode is on, else the settings' default verdict.
    Verdict defaultVerdict = Verdict::ask;
    bool preferExactHost = true;

    bool operator==(const EngineCacheKey&) const = default;
  };

  // Everything a verdict reads but the rule store and the engine, replaced whole at each change so
  // that a verdict copies one pointer under the lock.
  struct State;
  // The compiled engine with the key it was built for.
  struct CachedEngine;

  // A stored file of the gate's own and whether an unreadable one still waits to be moved aside.
  struct StoredFile {
    std::filesystem::path path;
    std::mutex writeLock;
    bool awaitingMoveAside = false;  // guarded by writeLock
  };

  Verdict judgeOutbound(const FlowEvent& event, std::optional<bool> programIsSystem, std::optional<Date>* kernelUntil,
                        std::optional<Date> nameAnswerEnds = std::nullopt);
  // Whether a flow is a helper daemon's own, made as its unit to a destination of its own.
  bool passesAsHelperUnit(const FlowEvent& event) const;
  // Whether a flow is one of the application's LAN scan probes or its name queries to the gateway.
  bool passesAsLANScan(const FlowEvent& event) const;
  std::shared_ptr<const CachedEngine> engineFor(const State& state, const EngineCacheKey& key);
  // Replaces the state with a copy that `change` edited, under the lock, and publishes it.
  template <class Change>
  void changeState(Change&& change);
  std::shared_ptr<const State> currentState() const;
  // What a verdict reads: the state and the engine compiled last (perhaps for an older state or
  // rule store generation, which the verdict checks), padded to lines of its own.
  struct Snapshot;
  // One reader slot; threads are spread over them, so a verdict's lock and reference counts stay
  // on lines its core alone writes, as far as there are slots. The slot's own mutex is taken only
  // by its few readers and by a publish, so it is uncontended: it costs what libstdc++'s
  // std::atomic<std::shared_ptr> costs (a spin lock in the pointer's low bit), and unlike that one
  // ThreadSanitizer can follow it.
  struct alignas(64) ReaderSlot {
    std::mutex lock;
    std::shared_ptr<const Snapshot> snapshot;
  };
  static constexpr std::size_t readerSlotCount = 32;
  // Makes state_ and cachedEngine_ what every slot gives; the caller holds lock_.
  void publishLocked();
  std::shared_ptr<const Snapshot> snapshotForVerdict() const;
  // The stored files (FlowGateStoredFiles.cpp).

  // What the folder held at start; each part that is missing or unreadable has its default (an
  // unreadable file is logged, and moved aside when it is the gate's own).
  struct StoredAtStart {
    FilterSettings settings;
    std::optional<std::vector<Rule>> organizationRules;
    BlocklistIndex index;
    std::optional<std::string> indexDigest;
    std::optional<InboundBlockList> inboundBlocks;
  };
  StoredAtStart readStoredFiles();
  // Each writes its record whole, the error's sentence on failure. The callers hold the file's
  // write lock; the inbound blocks file is never written over when it does not read as a list.
  std::optional<std::string> writeSettingsFile(const FilterSettings& settings);
  std::optional<std::string> writeOrganizationRulesFile(const std::vector<Rule>& rules);
  std::optional<std::string> writeInboundBlocksFile(const InboundBlockList& list);
  // Writes `text` into `file` (moving an unreadable predecessor aside first); the error's
  // sentence on failure.
  std::optional<std::string> writeStored(StoredFile& file, std::string_view text);
  // The file's text, nothing when missing; an unreadable one is logged and moved aside.
  std::optional<std::string> readStored(StoredFile& file, std::string_view what);
  void refuseStored(StoredFile& file, std::string_view what, const std::string& why);
  // Writes `settings` into their file and puts them in force, gathering the observers to call;
  // the error's sentence on failure. The caller holds settingsFile_.writeLock.
  std::optional<std::string> storeSettingsLocked(const std::shared_ptr<const FilterSettings>& settings,
                                                 std::vector<std::function<void()>>& observers);
  // The same for the organisation rules; the caller holds organizationFile_.writeLock.
  std::optional<std::string> storeOrganizationRulesLocked(const std::shared_ptr<const std::vector<Rule>>& list);

  const Logger log_;
  const Options options_;
  const std::filesystem::path directory_;
  RuleStore store_;
  StoredFile settingsFile_;
  StoredFile organizationFile_;
  // Held through a whole install; never taken while the gate's lock is held.
  std::mutex indexInstallLock_;

  mutable std::mutex lock_;
  std::shared_ptr<const State> state_;
  // Replaced only with both files' write locks held (applyManaged).
  std::shared_ptr<const ManagedSettings> managed_ = std::make_shared<const ManagedSettings>();
  std::optional<std::string> mappedIndexDigest_;
  std::shared_ptr<const CachedEngine> cachedEngine_;
  std::uint64_t engineBuilds_ = 0;
  // Written only under lock_ (publishLocked), read by verdicts without it, each under its slot's own lock.
  std::unique_ptr<ReaderSlot[]> readerSlots_;
  std::vector<std::pair<SettingsObserverId, std::function<void()>>> settingsObservers_;
  mutable std::mutex verdictsObserverLock_;
  std::shared_ptr<const std::function<void()>> verdictsObserver_;
  std::shared_ptr<const std::function<void()>> inboundObserver_;
  SettingsObserverId nextObserverId_ = 1;
  // The plain tracker list answered for want of an index; logged once until an index arrives.
  std::atomic<bool> loggedPlainTrackerList_{false};
};

}  // namespace corvane
