// Controller frames: a reply of up to 101 bytes as ReadFrame fills it, with
// the checksum test at every length, the text of every window and the
// version digits.

#include "fuzzutil.h"

#include "core/link/atchannel.h"
#include "core/link/identify.h"

#include <algorithm>

using namespace kiro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Frame frame;
    frame.count = int(std::min(size, frame.bytes.size()));
    std::copy_n(data, size_t(frame.count), frame.bytes.begin());
    for (int k = -1; k <= frame.count + 1; ++k)
        FrameChecksumOk(frame, k);
    for (int start = -2; start <= frame.count; start += 1)
        FrameText(frame, start, 3 + (start & 3));
    FrameText(frame, 0, 200);
    ControllerVersionNumber(frame);
    return 0;
}
