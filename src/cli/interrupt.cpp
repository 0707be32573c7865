#include "cli/interrupt.h"

#include "core/app/settings.h"

#include <atomic>
#include <csignal>

namespace kiro::cli {

namespace {

std::atomic<int> caught{0};

extern "C" void onSignal(int sig)
{
    // Only lock-free atomics here: the job sees the cancel between exchanges.
    int none = 0;
    caught.compare_exchange_strong(none, sig);
    Flags.CancelRequested.store(true);
    // The next one ends the process.
    std::signal(sig, SIG_DFL);
}

} // namespace

InterruptGuard::InterruptGuard()
{
    caught = 0;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

InterruptGuard::~InterruptGuard()
{
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

int InterruptSignal()
{
    return caught.load();
}

int InterruptExitCode(int signal)
{
    return 128 + signal;
}

const char *InterruptName(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    default: return "a signal";
    }
}

} // namespace kiro::cli
