#include "cli/passphrase.h"
#include "core/app/lang.h"

#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace kiro::cli {

namespace {

constexpr int MaxPassphraseBytes = 1024;

#ifdef Q_OS_WIN

// One line from the console with echo off; false when there is no console.
bool readHidden(const QString &prompt, QByteArray *line)
{
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return false;
    DWORD mode = 0;
    if (!GetConsoleMode(in, &mode)) {
        CloseHandle(in);
        return false;
    }
    std::fprintf(stderr, "%s", qPrintable(prompt));
    std::fflush(stderr);
    SetConsoleMode(in, (mode & ~DWORD(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT);
    wchar_t buffer[MaxPassphraseBytes];
    DWORD got = 0;
    const BOOL ok = ReadConsoleW(in, buffer, MaxPassphraseBytes - 1, &got, nullptr);
    SetConsoleMode(in, mode);
    CloseHandle(in);
    std::fprintf(stderr, "\n");
    if (!ok)
        return false;
    QString text = QString::fromWCharArray(buffer, int(got));
    SecureZeroMemory(buffer, sizeof buffer);
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    *line = text.toUtf8();
    return true;
}

#else

// The terminal's settings while echo is off, put back by a signal that ends
// the program meanwhile.
int g_ttyFd = -1;
struct termios g_saved;

void restoreAndRaise(int sig)
{
    if (g_ttyFd >= 0)
        tcsetattr(g_ttyFd, TCSAFLUSH, &g_saved);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// One line from the controlling terminal with echo off; false when there is
// no terminal.
bool readHidden(const QString &prompt, QByteArray *line)
{
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct termios saved;
    if (tcgetattr(fd, &saved) != 0) {
        close(fd);
        return false;
    }
    g_saved = saved;
    g_ttyFd = fd;
    auto oldInt = std::signal(SIGINT, restoreAndRaise);
    auto oldTerm = std::signal(SIGTERM, restoreAndRaise);
    // Echo off before the prompt shows: what is typed (or pasted) once it
    // shows is neither shown nor thrown away.
    struct termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ICANON;
    tcsetattr(fd, TCSAFLUSH, &quiet);
    const QByteArray text = prompt.toLocal8Bit();
    if (write(fd, text.constData(), size_t(text.size())) < 0) {
        tcsetattr(fd, TCSANOW, &saved);
        g_ttyFd = -1;
        std::signal(SIGINT, oldInt);
        std::signal(SIGTERM, oldTerm);
        close(fd);
        return false;
    }
    QByteArray got;
    char c = 0;
    bool ended = false;
    for (;;) {
        const ssize_t n = read(fd, &c, 1);
        if (n <= 0)
            break;
        if (c == '\n' || c == '\r') {
            ended = true;
            break;
        }
        if (got.size() < MaxPassphraseBytes)
            got.append(c);
    }
    tcsetattr(fd, TCSANOW, &saved);
    g_ttyFd = -1;
    std::signal(SIGINT, oldInt);
    std::signal(SIGTERM, oldTerm);
    if (write(fd, "\n", 1) < 0) {
        // The line ended all the same.
    }
    close(fd);
    if (!ended && got.isEmpty())
        return false;
    *line = got;
    got.fill('\0');
    return true;
}

#endif

} // namespace

bool ReadPassphrase(const char *envName, const QString &prompt, bool confirm, QByteArray *out, QString *error)
{
    if (qEnvironmentVariableIsSet(envName)) {
        *out = qgetenv(envName);
        return true;
    }
    QByteArray first;
    if (!readHidden(prompt, &first)) {
        if (error)
            *error = LangLine(7268, "no passphrase: type it on a terminal or set %1").arg(QLatin1String(envName));
        return false;
    }
    if (confirm) {
        QByteArray again;
        if (!readHidden(LangLine(7269, "Type it again: "), &again) || again != first) {
            first.fill('\0');
            again.fill('\0');
            if (error)
                *error = LangLine(7270, "the two passphrases typed differ; nothing was changed");
            return false;
        }
        again.fill('\0');
    }
    *out = first;
    first.fill('\0');
    return true;
}

} // namespace kiro::cli
