#pragma once
// Moved to core/base/cp1252.h; this forwarding header goes once every include uses the new place.
#include "core/base/cp1252.h"
