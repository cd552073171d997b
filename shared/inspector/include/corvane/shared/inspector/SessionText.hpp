#pragma once
// Texts of a captured session that the command-line tool and the application both show, so the two
// programs name a URL, a byte count and a pass-through reason alike.

#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/shared/inspector/InspectorSession.hpp"
#include "corvane/shared/inspector/PassThroughReason.hpp"

namespace corvane {

// "1023 B", "1.0 KB", "1024.0 KB", "1.0 MB".
std::string inspectorByteText(std::int64_t bytes);
// The label of an exclusion category ("Banks and payments").
std::string_view exclusionCategoryTitle(ExclusionCategory category);

// Why a connection was relayed sealed, in words ("excluded: Banks and payments", "pinning detected").
std::string passThroughLabel(const PassThroughReason& reason);

// The request's full URL: an absolute-form path as it is, else scheme, host (an IPv6 address in
// brackets), the port when it is not the scheme's default, and the path.
std::string originText(const InspectorSession& session, const HTTPRequestRecord& request);

}  // namespace corvane
