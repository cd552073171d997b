// The prompt view's model (choices, answers, keys, countdown) and the panel's model that follows
// the queue: one view model per front request, the user's choices kept while it stays in front.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <QSignalSpy>

#include <filesystem>
#include <fstream>

#include "InstalledDesktopEntry.hpp"
#include "PromptTestSupport.hpp"
#include "RootCheck.hpp"
#include "TempFolder.hpp"
#include "corvane/app/prompts/PromptPanelModel.hpp"
#include "corvane/app/prompts/PromptViewModel.hpp"
#include "corvane/platform/linux/DesktopEntryIndex.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"
#include "corvane/shared/ruletools/DisplayWording.hpp"

namespace corvane {
namespace {

struct ViewModelFixture {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{1000});
  std::vector<PromptDecision> answers;
  PromptViewModel model{
      testing::promptRequest(), {}, clock, [this](const PromptDecision& decision) { answers.push_back(decision); }};
};

TEST(PromptViewModel, ButtonsAnswerWithTheChoicesAndSimpleModeCoversTheWholeProgram) {
  ViewModelFixture f;
  f.model.setInputs({1, false, std::nullopt, {}, 300});
  f.model.pickScope(static_cast<int>(RuleScope::untilQuit));
  f.model.pickGranularity(static_cast<int>(RuleGranularity::appHostAndPort));
  f.model.allow();
  f.model.deny();
  f.model.setInputs({1, true, std::nullopt, {}, 300});
  EXPECT_EQ(f.model.granularity(), RuleGranularity::appHostAndPort) << "kept, but ignored in simple mode";
  f.model.allow();
  f.model.pickScope(static_cast<int>(RuleScope::forever));
  f.model.denyOnce();
  EXPECT_EQ(f.answers, (std::vector<PromptDecision>{
                           {Verdict::allow, RuleScope::untilQuit, RuleGranularity::appHostAndPort},
                           {Verdict::deny, RuleScope::untilQuit, RuleGranularity::appHostAndPort},
                           {Verdict::allow, RuleScope::untilQuit, RuleGranularity::app},
                           {Verdict::deny, RuleScope::once, RuleGranularity::app},
                       }));
  // Out-of-range choices change nothing.
  f.model.pickScope(7);
  f.model.pickGranularity(-1);
  EXPECT_EQ(f.model.scope(), RuleScope::forever);
}

TEST(PromptViewModel, KeysActOnlyOnceTheUserClickedIntoThePrompt) {
  ViewModelFixture f;
  QSignalSpy armed(&f.model, &PromptViewModel::keysArmedChanged);
  EXPECT_FALSE(f.model.key(Qt::Key_Return, Qt::NoModifier));
  EXPECT_FALSE(f.model.key(Qt::Key_Escape, Qt::NoModifier));
  EXPECT_FALSE(f.model.key(Qt::Key_D, Qt::ControlModifier));
  EXPECT_TRUE(f.answers.empty());

  f.model.arm();
  f.model.arm();
  EXPECT_EQ(armed.count(), 1);
  EXPECT_FALSE(f.model.key(Qt::Key_D, Qt::NoModifier)) << "a plain D types nothing into an answer";
  EXPECT_FALSE(f.model.key(Qt::Key_Return, Qt::ControlModifier));
  EXPECT_TRUE(f.model.key(Qt::Key_Return, Qt::NoModifier));
  EXPECT_TRUE(f.model.key(Qt::Key_Escape, Qt::NoModifier));
  EXPECT_TRUE(f.model.key(Qt::Key_D, Qt::ControlModifier));
  EXPECT_EQ(f.answers, (std::vector<PromptDecision>{{Verdict::allow, RuleScope::forever, RuleGranularity::app},
                                                    {Verdict::deny, RuleScope::once, RuleGranularity::app},
                                                    {Verdict::deny, RuleScope::forever, RuleGranularity::app}}));
}

TEST(PromptViewModel, CountdownFollowsTheClockAndSignalsOnlyWhenItMoves) {
  ViewModelFixture f;  // the flow was held at 1000, its deadline is 1030
  f.model.setInputs({1, true, std::nullopt, {}, 300});
  QSignalSpy countdown(&f.model, &PromptViewModel::countdownChanged);
  EXPECT_DOUBLE_EQ(f.model.countdownFraction(), 1.0);
  EXPECT_EQ(f.model.countdownSeconds(), "30");
  EXPECT_EQ(f.model.countdownSuffix(), " s blocks it, asks again in 5 min.");
  f.model.tick();
  EXPECT_EQ(countdown.count(), 0);
  f.clock->advance(std::chrono::milliseconds(17800));
  f.model.tick();
  EXPECT_EQ(countdown.count(), 1);
  EXPECT_EQ(f.model.countdownSeconds(), "13");
  EXPECT_EQ(f.model.countdownValue(), "13 seconds");
  EXPECT_NEAR(f.model.countdownFraction(), 12.2 / 30, 1e-9);
  f.clock->advance(std::chrono::seconds(60));
  f.model.tick();
  EXPECT_EQ(f.model.countdownSeconds(), "0") << "past the deadline it reads 0";
  EXPECT_DOUBLE_EQ(f.model.countdownFraction(), 0);

  f.model.setInputs({1, false, std::nullopt, {}, 45});
  EXPECT_EQ(f.model.countdownSuffix(), " s denies it, asks again in 45 s.");
  f.model.setInputs({1, false, std::nullopt, {}, 90});
  EXPECT_EQ(f.model.countdownSuffix(), " s denies it, asks again in 2 min.");
}

TEST(PromptViewModel, WaitingBadgeShowsFromTwoWithAtMostFourIcons) {
  ViewModelFixture f;
  EXPECT_FALSE(f.model.showsWaitingBadge());
  AppIdentity other;
  other.path = "/usr/bin/other";
  f.model.setInputs({3, true, std::nullopt, {other, other}, 300});
  EXPECT_TRUE(f.model.showsWaitingBadge());
  EXPECT_EQ(f.model.waitingBadgeText(), "1 of 3");
  EXPECT_EQ(f.model.waitingIcons(), (QStringList{"/usr/bin/other", "/usr/bin/other"}));
  f.model.setInputs({7, true, std::nullopt, std::vector<AppIdentity>(6, other), 300});
  EXPECT_EQ(f.model.waitingBadgeText(), "1 of 7");
  EXPECT_EQ(f.model.waitingIcons().size(), 4);
  QSignalSpy changed(&f.model, &PromptViewModel::changed);
  f.model.setInputs(f.model.inputs());
  EXPECT_EQ(changed.count(), 0) << "the same inputs are no change";
}

struct PanelFixture {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{1000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  PromptCenter prompts{scheduler, clock};
  ConnectionLog log;
  double reAsk = 300;
  bool simple = true;
  std::shared_ptr<testing::RecordingPromptLink> link = std::make_shared<testing::RecordingPromptLink>();
  const std::vector<std::pair<Uuid, PromptDecision>>& answers = link->answers;
  PromptPanelModel panel{{&prompts, &log, clock, [this] { return reAsk; }, [this] { return simple; }}};
  PanelFixture() { prompts.setLink(link); }
};

// Every text the prompt shows of a program, for one held flow.
QStringList programTexts(const PromptViewModel& model) {
  QStringList texts{model.programName(), model.explanationTarget(), model.explanationSentence(), model.launchedByName(),
                    model.signatureText()};
  for (const QVariant& row : model.detailRows()) {
    texts << row.toMap().value(QStringLiteral("value")).toString()
          << row.toMap().value(QStringLiteral("tooltip")).toString();
  }
  return texts;
}

TEST(PromptViewModel, AFileNameCannotReorderAddLinesOrBorrowAName) {
  struct Spoof {
    const char* what;
    std::string path;
    const char* name;
    const char* shownPath;
  };
  const Spoof spoofs[] = {
      {"a right-to-left override reverses nothing", "/home/mallory/\u202Exofrif", "\\u202Exofrif",
       "/home/mallory/\\u202Exofrif"},
      {"an isolate", "/home/mallory/fire\u2066fox", "fire\\u2066fox", "/home/mallory/fire\\u2066fox"},
      {"a newline adds no line", "/home/mallory/firefox\nSigned, team Mozilla Corporation",
       "firefox\\nSigned, team Mozilla Corporation", "/home/mallory/firefox\\nSigned, team Mozilla Corporation"},
      {"a tab", "/home/mallory/fire\tfox", "fire\\tfox", "/home/mallory/fire\\tfox"},
      {"another user's Firefox.app folder names nothing", "/home/mallory/Firefox.app/Contents/MacOS/payload", "payload",
       "/home/mallory/Firefox.app/Contents/MacOS/payload"},
  };
  for (const Spoof& spoof : spoofs) {
    SCOPED_TRACE(spoof.what);
    FlowEvent event = testing::promptFlow();
    event.app = AppIdentity{.path = spoof.path};
    event.parent = AppIdentity{.path = spoof.path};
    PromptViewModel model{
        testing::promptRequest(event), {}, std::make_shared<ManualClock>(Date{1000}), [](const PromptDecision&) {}};
    model.setInputs({1, false, std::nullopt, {}, 300});
    EXPECT_EQ(model.programName().toStdString(), spoof.name);
    EXPECT_EQ(model.launchedByName().toStdString(), spoof.name);
    EXPECT_EQ(model.explanationTarget().toStdString(), "everything from " + std::string(spoof.name));
    const QVariantMap path = model.detailRows().back().toMap();
    EXPECT_EQ(path.value(QStringLiteral("value")).toString().toStdString(),
              std::string(spoof.shownPath) + "  pid 4242");
    EXPECT_EQ(path.value(QStringLiteral("tooltip")).toString().toStdString(), spoof.shownPath);
    for (const QString& text : programTexts(model)) {
      for (const QChar c : text) {
        EXPECT_FALSE(c.category() == QChar::Other_Control || c.category() == QChar::Other_Format ||
                     c.category() == QChar::Separator_Line || c.category() == QChar::Separator_Paragraph)
            << text.toStdString();
      }
    }
  }
}

// A desktop folder with Firefox's entry for the program at program().
class FirefoxEntryFolder {
 public:
  explicit FirefoxEntryFolder(std::optional<uid_t> owner) {
    std::filesystem::create_directories(folder_.path() / "share/applications");
    std::ofstream(folder_.path() / "share/applications/firefox-esr.desktop")
        << "[Desktop Entry]\nType=Application\nName=Firefox ESR\nIcon=firefox-esr\nExec=" << program() << " %u\n";
    if (owner) {
      for (const char* part : {"share", "share/applications", "share/applications/firefox-esr.desktop"}) {
        EXPECT_EQ(::chown((folder_.path() / part).c_str(), *owner, *owner), 0) << part;
      }
    }
    DesktopEntryIndex::Settings settings;
    settings.dataDirectories = {folder_.path() / "share"};
    index_ = std::make_shared<const DesktopEntryIndex>(settings);
  }
  std::string program() const { return (folder_.path() / "lib/firefox-esr/firefox-esr").string(); }
  const std::shared_ptr<const DesktopEntryIndex>& index() const { return index_; }

 private:
  testing::TempFolder folder_;
  std::shared_ptr<const DesktopEntryIndex> index_;
};

TEST(PromptViewModel, AnEntryInAUsersOwnFolderDoesNotNameTheProgram) {
  if (const auto why = testing::unlessRoot("gives a desktop folder to another user")) GTEST_SKIP() << *why;
  for (const std::optional<uid_t> owner : {std::optional<uid_t>(), std::optional<uid_t>(65534)}) {
    SCOPED_TRACE(owner ? "the user's own folder" : "root's folder");
    const FirefoxEntryFolder desktop(owner);
    FlowEvent event = testing::promptFlow();
    event.app = AppIdentity{.path = desktop.program()};
    PromptViewModel::Inputs inputs;
    inputs.programEntries = desktop.index();
    PromptViewModel model{testing::promptRequest(event), inputs, std::make_shared<ManualClock>(Date{1000}),
                          [](const PromptDecision&) {}};
    EXPECT_EQ(model.programName(), owner ? QStringLiteral("firefox-esr") : QStringLiteral("Firefox ESR"));
  }
}

// Each panel names programs by the index it was handed: two in one process, one given the
// desktop's entries and one given none, name the same held program each its own way, in every
// text that holds the name.
TEST(PromptPanelModel, NamesTheProgramByTheIndexItWasGiven) {
  const testing::InstalledDesktopEntry desktop;
  PanelFixture named;
  PanelFixture plain;
  PromptPanelModel withEntries{
      {&named.prompts, &named.log, named.clock, [] { return 300.0; }, [] { return true; }, desktop.index()}};
  FlowEvent event = testing::promptFlow();
  event.app = AppIdentity{.path = desktop.program()};
  named.prompts.enqueue(testing::promptRequest(event));
  plain.prompts.enqueue(testing::promptRequest(event));
  withEntries.flush();
  plain.panel.flush();
  ASSERT_NE(withEntries.prompt(), nullptr);
  ASSERT_NE(plain.panel.prompt(), nullptr);
  EXPECT_EQ(withEntries.prompt()->programName(), QStringLiteral("Firefox ESR"));
  EXPECT_TRUE(withEntries.prompt()->explanationTarget().contains(QStringLiteral("Firefox ESR")))
      << withEntries.prompt()->explanationTarget().toStdString();
  EXPECT_EQ(plain.panel.prompt()->programName(), QStringLiteral("firefox-esr"));
  EXPECT_FALSE(plain.panel.prompt()->explanationTarget().contains(QStringLiteral("Firefox ESR")));
}

TEST(PromptPanelModel, ShowsTheFrontRequestAndKeepsTheChoicesWhileItStaysInFront) {
  PanelFixture f;
  EXPECT_EQ(f.panel.prompt(), nullptr);
  FlowEvent own = testing::promptFlow();
  const PromptRequest first = testing::promptRequest(own);
  f.log.append(own);  // the prompted flow is logged too: it is not its own history
  f.prompts.enqueue(first);
  f.panel.flush();
  ASSERT_NE(f.panel.prompt(), nullptr);
  EXPECT_EQ(f.panel.prompt()->request().id, first.id);
  EXPECT_EQ(f.panel.prompt()->queue(), 1);
  EXPECT_FALSE(f.panel.prompt()->showsWaitingBadge());
  ASSERT_TRUE(f.panel.prompt()->inputs().history);
  EXPECT_EQ(f.panel.prompt()->inputs().history->connections, 0);
  EXPECT_TRUE(f.panel.prompt()->historyFirstTime());

  PromptViewModel* shown = f.panel.prompt();
  shown->pickScope(static_cast<int>(RuleScope::untilQuit));
  const PromptRequest second = testing::promptRequest();
  f.prompts.enqueue(second);
  f.reAsk = 60;
  f.simple = false;
  f.panel.refresh();
  f.panel.flush();
  EXPECT_EQ(f.panel.prompt(), shown) << "the same front request keeps its view";
  EXPECT_EQ(shown->scope(), RuleScope::untilQuit);
  EXPECT_EQ(shown->queue(), 2);
  EXPECT_EQ(shown->inputs().waiting, (std::vector<AppIdentity>{second.event.app}));
  EXPECT_EQ(shown->inputs().reAsk, 60);
  EXPECT_FALSE(shown->simple());

  // The answer goes to the queue with the prompt's id; the next request starts afresh.
  shown->allow();
  ASSERT_EQ(f.answers.size(), 1u);
  EXPECT_EQ(f.answers[0].first, first.id);
  EXPECT_EQ(f.answers[0].second, (PromptDecision{Verdict::allow, RuleScope::untilQuit, RuleGranularity::app}));
  f.panel.flush();
  ASSERT_NE(f.panel.prompt(), nullptr);
  EXPECT_EQ(f.panel.prompt()->request().id, second.id);
  EXPECT_EQ(f.panel.prompt()->scope(), RuleScope::forever);
  EXPECT_EQ(f.panel.prompt()->granularity(), RuleGranularity::app);
  ASSERT_TRUE(f.panel.prompt()->inputs().history);
  EXPECT_EQ(f.panel.prompt()->inputs().history->connections, 1) << "the first flow of the same program";

  f.prompts.remove(second.id);
  f.panel.flush();
  EXPECT_EQ(f.panel.prompt(), nullptr);
}

TEST(PromptPanelModel, RevealScaleAndOpacity) {
  PromptReveal reveal;
  QSignalSpy changed(&reveal, &PromptReveal::changed);
  EXPECT_DOUBLE_EQ(reveal.scale(), 1);
  EXPECT_DOUBLE_EQ(reveal.opacity(), 1);
  reveal.setProgress(0.5);
  EXPECT_DOUBLE_EQ(reveal.scale(), 0.55);
  EXPECT_DOUBLE_EQ(reveal.opacity(), 0.75);
  reveal.setFadeOnly(true);
  EXPECT_DOUBLE_EQ(reveal.scale(), 1);
  EXPECT_DOUBLE_EQ(reveal.opacity(), 0.75);
  reveal.setProgress(0);
  EXPECT_DOUBLE_EQ(reveal.opacity(), 0);
  EXPECT_EQ(changed.count(), 3);
  reveal.setProgress(0);
  reveal.setAnchor(QPointF(0.5, 0.5));
  EXPECT_EQ(changed.count(), 3) << "equal values notify nobody";
}

}  // namespace
}  // namespace corvane
