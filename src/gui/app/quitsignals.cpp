#include "gui/app/quitsignals.h"

#include "core/app/settings.h"

#include <QCoreApplication>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace kiro::gui {

#ifdef Q_OS_UNIX
namespace {

int wakeFds[2] = {-1, -1};

extern "C" void onQuitSignal(int sig)
{
    // Only what is safe in a handler: the flags are lock-free atomics, and
    // the window thread hears of it through the socket.
    Flags.CancelRequested.store(true);
    const char b = char(sig);
    [[maybe_unused]] const ssize_t n = ::write(wakeFds[1], &b, 1);
    std::signal(sig, SIG_DFL);   // a second signal ends the program at once
}

} // namespace

void CatchQuitSignals()
{
    if (wakeFds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, wakeFds) != 0)
        return;
    auto *notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier] {
        char sig = 0;
        if (::read(wakeFds[0], &sig, 1) != 1)
            return;
        notifier->setEnabled(false);
        Flags.ShuttingDown = true;
        // Leaving the event loop destroys the window; its device worker
        // cancels the job and waits for the session to end.
        QCoreApplication::exit(128 + int(sig));
    });
    std::signal(SIGINT, onQuitSignal);
    std::signal(SIGTERM, onQuitSignal);
}
#else
void CatchQuitSignals() {}
#endif

} // namespace kiro::gui
