#pragma once
// Whether corvanectl may answer a prompt: never for the program that asked, nor for anything of
// the asker's own process tree, which could otherwise answer its own prompt. Judged when the
// answer comes, from the processes as they are then, against the asker as it was when it asked:
// the answerer is not the asker, neither its ancestor nor its descendant (both walked through the
// live parent links), not in the asker's session or process group, has no ancestor in the
// asker's session (a double fork without setsid), and answers from a controlling terminal other
// than the asker's (a double fork with setsid has none). Every process is named by its pid and its
// start time, so a pid given to another process since is not taken for the one it named.

#include <expected>
#include <string>

#include "corvane/platform/linux/ProcessLineage.hpp"

namespace corvane {

// Nothing when `answerer` (as seen when it connected) may answer the prompt of `asker` (as seen
// when the prompt went out); else why not, in a sentence.
std::expected<void, std::string> mayAnswerPromptOf(const ProcessTable& processes, const ProcessLineage& answerer,
                                                   const ProcessLineage& asker);

}  // namespace corvane
