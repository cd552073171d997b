#pragma once
// The stand-in host in the filter's test and demo build (quillot.corvane.filter-stand-in); the
// installed filter has no definition of it and never calls it.

#include "corvane/filter/ContentFilterWatch.hpp"

namespace corvane {

// Runs the content filter on a fresh SimulatedFilterHost each time it turns on, driven through its
// control socket, which is open only while that host runs.
void useStandInHost(ContentFilterWatch::Environment& watching);

}  // namespace corvane
