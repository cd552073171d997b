#pragma once
// The Composer that demo mode and the screenshots start with: two collections with folders and
// collection variables, the three environments with "staging" active, values saved from a login,
// and a history of sends with their recorded outcomes (a JSON list, a created user, a 404, a
// refused connection and an event stream), so the panes show real-looking responses without a
// network. Written only into the store it is given, whose folder is demo mode's own.

#include "corvane/app/inspector/composer/ComposerStore.hpp"
#include "corvane/platform/Date.hpp"

namespace corvane {

// Fills a store whose folder holds no collections yet; a store already written to is left alone.
// `now`: the newest send's time; older sends go back from it.
void fillComposerDemo(ComposerStore& store, Date now);

// The recorded outcome of the demo's "List users" send: 200 with a JSON body, checks and a saved
// value (also the screens' received response).
ComposerRunOutcome composerDemoListOutcome(Date sent);

}  // namespace corvane
