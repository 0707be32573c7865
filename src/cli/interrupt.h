#pragma once
// Ctrl+C (SIGINT) and SIGTERM during a device command: instead of ending the
// process at once (and leaving a KIRO-I/KIRO-G module in pass-through), the
// first signal asks the running job to stop at its next exchange; the
// session then ends as always (0xFF to the controller, port closed) and the
// command reports what was and was not done. A second signal ends the
// process the usual way.
//
//     InterruptGuard guard;            // for the length of the device job
//     ... run the job ...
//     if (const int sig = InterruptSignal())
//         return InterruptExitCode(sig); // 130 for SIGINT, 143 for SIGTERM

namespace kiro::cli {

class InterruptGuard
{
public:
    InterruptGuard();
    ~InterruptGuard();
    InterruptGuard(const InterruptGuard &) = delete;
    InterruptGuard &operator=(const InterruptGuard &) = delete;
};

// The signal that interrupted the command, 0 when none did.
int InterruptSignal();
// 128 + the signal's number (130 SIGINT, 143 SIGTERM).
int InterruptExitCode(int signal);
// "SIGINT", "SIGTERM".
const char *InterruptName(int signal);

} // namespace kiro::cli
