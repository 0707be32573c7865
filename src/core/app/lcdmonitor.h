#pragma once
// Moved to core/status/lcdmonitor.h; this forwarding header goes once every include uses the new place.
#include "core/status/lcdmonitor.h"
