#pragma once
// The tray panel's model over fakes and a manual clock: the application's centres as the panel
// sees them (log, prompts, devices, interfaces, throughput), with the links faked.

#include <gtest/gtest.h>

#include <memory>

#include "FakeModelLink.hpp"
#include "FakeTrayPanelLink.hpp"
#include "PanelTestSupport.hpp"
#include "corvane/app/shell/TrayPanelModel.hpp"
#include "corvane/platform/sim/ManualClock.hpp"
#include "corvane/platform/sim/ManualScheduler.hpp"

namespace corvane::testing {

struct TrayPanelFixture : ::testing::Test {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Date{800'000'000});
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>(clock);
  FakeTrayPanelLink link;
  FakeModelLink root;
  ConnectionLog log;
  PromptCenter prompts{scheduler, clock};
  DeviceCenter devices{clock};
  int interfaceReads = 0;
  InterfaceMonitor interfaces{[this] {
                                ++interfaceReads;
                                return std::vector<InterfaceReading>{};
                              },
                              clock, scheduler};
  TrafficFeed feed;
  std::unique_ptr<ThroughputMonitor> throughput;
  std::unique_ptr<TrayPanelModel> panel;

  TrayPanelFixture() {
    link.inputs.status = ProtectionStatus::Case::protected_;
    root.clock = clock->now();
    ThroughputMonitor::Links links;
    links.feed = &feed;
    links.clock = clock;
    links.scheduler = scheduler;
    links.loadHistory = [](std::function<void(TrafficHistory)>) {};
    links.readHistory = [] { return TrafficHistory{}; };
    links.writeHistory = [](const TrafficHistory&) { return true; };
    throughput = std::make_unique<ThroughputMonitor>(std::move(links));
    panel = std::make_unique<TrayPanelModel>(
        TrayPanelModel::Parts{&link, &root, &log, &prompts, &devices, &interfaces, throughput.get(), scheduler, clock});
  }
  ~TrayPanelFixture() override { panel.reset(); }

  void logFlow(Verdict verdict, std::string path = "/usr/bin/curl", std::string host = "example.com") {
    log.append(panelFlow(clock->now(), verdict, std::move(path), std::move(host)));
  }
  void waitingPrompts(int count) {
    for (int i = 0; i < count; ++i) {
      PromptRequest request;
      request.id = Uuid::random();
      request.deadline = clock->now() + 3600;
      prompts.enqueue(request);
    }
  }
};

}  // namespace corvane::testing
