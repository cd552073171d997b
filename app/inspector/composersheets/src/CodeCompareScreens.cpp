#include "corvane/app/inspector/composersheets/CodeCompareScreens.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>

#include "SheetScreens.hpp"
#include "corvane/app/inspector/composerpanes/ComposerDemo.hpp"
#include "corvane/app/inspector/composersheets/CaptureCompareSheetModel.hpp"
#include "corvane/app/inspector/composersheets/CodeExportSheetModel.hpp"
#include "corvane/app/inspector/composersheets/ComposerSheetFrame.hpp"

namespace corvane {
namespace {

using sheetscreens::addScreen;
using sheetscreens::Held;

// The screens' server: every send gets the demo's recorded "List users" answer.
class RecordedAnswer final : public ComposerTransport {
 public:
  explicit RecordedAnswer(ComposerResponse response) : response_(std::move(response)) {}
  std::expected<ComposerResponse, ComposerTransportError> send(const PreparedRequest&, const ComposerOptions&,
                                                               const EventCallback&, ComposerCancel*) override {
    return response_;
  }

 private:
  ComposerResponse response_;
};

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// The exchange a program made earlier: the same call, answered by an older build of the server
// over older data.
InspectorSession capturedListUsers(const ComposerResponse& now) {
  InspectorSession s;
  s.id = Uuid::random();
  s.sequence = 318;
  s.started = Date::fromUnix(1'767'000'000);
  s.app.path = "/usr/bin/node";
  s.remote = {"10.20.0.14", 443, std::nullopt};
  s.serverName = "staging.api.example.com";
  s.phase = SessionPhase::complete;
  s.request = HTTPRequestRecord{"GET",
                                "/v2/users?limit=20",
                                "HTTP/1.1",
                                {{"Host", "staging.api.example.com"}, {"Accept", "application/json"}},
                                {}};
  std::vector<HTTPHeader> headers = now.headers;
  for (HTTPHeader& header : headers) {
    if (header.isNamed("Server")) header.value = "nginx/1.20.1";
    if (header.isNamed("Cache-Control")) header.value = "max-age=60";
  }
  headers.push_back({"X-Served-By", "api-old-3"});
  HTTPResponseRecord response{200, "OK", headers, {}};
  // The same list before a user's e-mail changed and the newest user joined.
  response.body.data = bytesOf(R"({"page":1,"total":41,"users":[)"
                               R"({"id":7,"name":"Ada Lovelace","email":"ada@example.dev","admin":true},)"
                               R"({"id":8,"name":"Grace Hopper","email":"grace@old.example.dev","admin":false}]})");
  response.body.size = static_cast<std::int64_t>(response.body.data.size());
  s.response = response;
  s.timing.completed = 0.212;
  s.bytesReceived = 1840;
  return s;
}

void settle(const std::function<bool()>& done) {
  QDeadlineTimer deadline(3000);
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
}

ComposerRequest bearerRequest() {
  ComposerRequest request;
  request.name = "Create user";
  request.method = "POST";
  request.url = "{{baseUrl}}/{{apiVersion}}/users";
  request.params = {{Uuid::random(), "notify", "true", true}};
  request.headers = {{Uuid::random(), "X-Request-Source", "composer", true}};
  request.auth.kind = ComposerAuthKind::bearer;
  request.body.kind = ComposerBodyKind::json;
  request.body.text = "{\n  \"name\": \"Ada Lovelace\",\n  \"role\": \"admin\"\n}";
  return request;
}

void codeSheet(Held& h, bool keep, CodeExport::Language language) {
  const ComposerRequest request = bearerRequest();
  h.store->setDraft(request, std::nullopt);
  h.store->setSecret("eyJhbGciOiJIUzI1NiJ9.demo", request.auth.secretRef);
  auto model = std::make_unique<CodeExportSheetModel>(h.store.get(), h.defaults);
  model->setLanguage(language);
  model->setKeepVariables(keep);
  h.frame = std::make_unique<ComposerSheetFrame>(ComposerSheetFrame::Content::Code, model->title(), model->width(),
                                                 model->height());
  h.content = std::move(model);
}

void compareSheet(Held& h, bool send, CaptureCompare::Part part) {
  const ComposerRunOutcome recorded = composerDemoListOutcome(h.clock->now());
  const ComposerResponse answer = recorded.response.value_or(ComposerResponse{});
  h.store->setTransport(std::make_shared<RecordedAnswer>(answer));
  (void)h.store->openCapture(capturedListUsers(answer));
  if (send) {
    h.store->send();
    ComposerStore* store = h.store.get();
    settle([store] { return store->outcome() && store->outcome()->response; });
  }
  auto model = std::make_unique<CaptureCompareSheetModel>(h.store.get());
  model->setPart(part);
  h.frame = std::make_unique<ComposerSheetFrame>(ComposerSheetFrame::Content::Compare, model->title(), model->width(),
                                                 model->height());
  h.content = std::move(model);
}

}  // namespace

void registerCodeCompareScreens(ScreenRegistry& registry, ClockPtr clock) {
  using Part = CaptureCompare::Part;
  addScreen(registry, clock, QStringLiteral("composer-sheet-code"), "CodeExportSheet",
            [](Held& h) { codeSheet(h, false, CodeExport::Language::python); });
  addScreen(registry, clock, QStringLiteral("composer-sheet-code-kept"), "CodeExportSheet",
            [](Held& h) { codeSheet(h, true, CodeExport::Language::curl); });
  addScreen(registry, clock, QStringLiteral("composer-sheet-compare-waiting"), "CaptureCompareSheet",
            [](Held& h) { compareSheet(h, false, Part::headers); });
  addScreen(registry, clock, QStringLiteral("composer-sheet-compare-headers"), "CaptureCompareSheet",
            [](Held& h) { compareSheet(h, true, Part::headers); });
  addScreen(registry, clock, QStringLiteral("composer-sheet-compare-body"), "CaptureCompareSheet",
            [](Held& h) { compareSheet(h, true, Part::body); });
}

}  // namespace corvane
