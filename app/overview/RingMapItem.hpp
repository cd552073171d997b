#pragma once
// Qt's QML type registration includes a registered type's header by its file name, from the
// area's own folder: this forwards to the real one.
#include "corvane/app/overview/RingMapItem.hpp"
