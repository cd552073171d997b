#include "corvane/shared/records/PromptAsker.hpp"

namespace corvane {

int promptAskerRank(const PromptRequest& request, std::uint32_t viewer) {
  if (!request.uid || *request.uid == viewer) return 0;
  return *request.uid == 0 ? 1 : 2;
}

std::size_t promptInsertionIndex(const std::vector<PromptRequest>& waiting, const PromptRequest& request,
                                 std::uint32_t viewer) {
  const int rank = promptAskerRank(request, viewer);
  std::size_t index = waiting.size();
  while (index > 1 && promptAskerRank(waiting[index - 1], viewer) > rank) --index;
  return index;
}

std::optional<std::string> promptAskerText(const PromptRequest& request, std::uint32_t viewer) {
  if (promptAskerRank(request, viewer) == 0) return std::nullopt;
  std::string text = "Another user's program: ";
  if (request.userName && !request.userName->empty()) {
    text += *request.userName + " (uid " + std::to_string(*request.uid) + ")";
  } else {
    text += "uid " + std::to_string(*request.uid);
  }
  return text;
}

}  // namespace corvane
