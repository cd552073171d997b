#pragma once
// A stand-in of the kernel's traffic control for the shaper's tests: it keeps the root qdiscs,
// ingress redirects and ifb device as the kernel would, records every call as a line, and fails
// the calls whose line starts with a given text.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corvane/throttlehelper/ShaperKernel.hpp"

namespace corvane::testing {

class RecordingShaperKernel final : public ShaperKernel {
 public:
  RecordingShaperKernel() {
    links_ = {{"lo", 1, true, false}, {"eth0", 2, false, false}};
    roots_[1] = ShaperQdisc{"noqueue", 0};
    roots_[2] = ShaperQdisc{"pfifo_fast", 0};
  }

  std::vector<std::string> calls;
  // Calls whose line starts with this fail.
  std::optional<std::string> failing;

  void addLink(ShaperInterface link, std::optional<ShaperQdisc> root) {
    if (root) roots_[link.index] = *root;
    links_.push_back(std::move(link));
  }
  std::optional<ShaperQdisc> root(int interface) const {
    auto found = roots_.find(interface);
    return found == roots_.end() ? std::nullopt : std::optional(found->second);
  }
  bool redirected(int interface) const { return redirects_.contains(interface); }
  bool hasIFB() const {
    for (const ShaperInterface& link : links_)
      if (link.ifb && link.name == "corvane-ifb0") return true;
    return false;
  }
  // Calls whose line starts with `prefix`.
  std::vector<std::string> callsStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : calls)
      if (call.starts_with(prefix)) found.push_back(call);
    return found;
  }

  std::expected<std::vector<ShaperInterface>, std::string> interfaces() override {
    if (!record("interfaces")) return std::unexpected(std::string("failed"));
    return links_;
  }
  std::expected<std::optional<ShaperQdisc>, std::string> rootQdisc(int interface) override {
    if (!record("root " + std::to_string(interface))) return std::unexpected(std::string("failed"));
    return root(interface);
  }
  Result replaceRootHTB(int interface, std::uint16_t major, std::optional<std::uint16_t> defaultClass) override {
    if (!record("htb " + std::to_string(interface) + " default " +
                (defaultClass ? std::to_string(*defaultClass) : std::string("none"))))
      return fail();
    roots_[interface] = ShaperQdisc{"htb", std::uint32_t{major} << 16};
    return {};
  }
  Result deleteRootQdisc(int interface) override {
    if (!record("delete root " + std::to_string(interface))) return fail();
    roots_[interface] = ShaperQdisc{"noqueue", 0};
    return {};
  }
  Result addHTBClass(int interface, std::uint16_t, const ThrottleRuleset::Class& shapingClass) override {
    if (!record("class " + std::to_string(interface) + " " + std::to_string(shapingClass.minor) + " " +
                std::to_string(shapingClass.bitsPerSecond)))
      return fail();
    return {};
  }
  Result addU32Filter(int interface, std::uint16_t, const ThrottleRuleset::Filter& filter) override {
    if (!record("filter " + std::to_string(interface) + " class " + std::to_string(filter.classMinor))) return fail();
    return {};
  }
  std::expected<int, std::string> ensureIFB(const std::string& name) override {
    if (!record("ifb " + name)) return std::unexpected(std::string("failed"));
    for (const ShaperInterface& link : links_)
      if (link.name == name) return link.index;
    links_.push_back({name, 9, false, true});
    roots_[9] = ShaperQdisc{"noqueue", 0};
    return 9;
  }
  Result deleteLink(const std::string& name) override {
    if (!record("delete link " + name)) return fail();
    std::erase_if(links_, [&](const ShaperInterface& link) { return link.name == name; });
    return {};
  }
  Result addIngressRedirect(int interface, int ifb, std::uint16_t) override {
    if (!record("redirect " + std::to_string(interface) + " to " + std::to_string(ifb))) return fail();
    redirects_[interface] = ifb;
    return {};
  }
  Result removeIngressRedirect(int interface, std::uint16_t) override {
    if (!record("unredirect " + std::to_string(interface))) return fail();
    redirects_.erase(interface);
    return {};
  }

 private:
  bool record(std::string line) {
    const bool fails = failing && line.starts_with(*failing);
    calls.push_back(std::move(line));
    return !fails;
  }
  static Result fail() { return std::unexpected(std::string("the stand-in was told to fail")); }

  std::vector<ShaperInterface> links_;
  std::map<int, ShaperQdisc> roots_;
  std::map<int, int> redirects_;
};

}  // namespace corvane::testing
