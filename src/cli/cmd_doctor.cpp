// SPDX-License-Identifier: GPL-3.0-or-later
// kiro-cli doctor: checks that a serial port can be used, or that an
// archive's data folder is kept from other users of the computer, and says
// how to fix what stands in the way (one line per check). Without --port
// (and without --data) it checks the saved port, and says so.

#include "cli/commands.h"
#include "cli/doctor.h"
#include "cli/streams.h"

#include "core/app/oneline.h"
#include "core/app/settings.h"
#include "core/model/archive.h"

#include "core/link/comm.h"
#include "core/app/lang.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kiro::cli {

namespace {

struct Report {
    int problems = 0;
    void ok(const QString &check, const QString &text) { line("ok", check, text); }
    void problem(const QString &check, const QString &text)
    {
        ++problems;
        line("PROBLEM", check, text);
    }
    void info(const QString &check, const QString &text) { line("note", check, text); }
    static void line(const char *status, const QString &check, const QString &text)
    {
        PrintText(QStringLiteral("%1 %2 %3\n").arg(QLatin1String(status), -8).arg(check, -12).arg(OneLine(text)));
    }
};

#ifdef Q_OS_LINUX
QString processName(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(f.read(256)).trimmed();   // a name is at most 16 bytes
}

bool processAlive(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Every other process with the device open.
QStringList holders(const QString &device)
{
    QStringList found;
    const qint64 self = QCoreApplication::applicationPid();
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid || pid == self)
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            if (fd.symLinkTarget() == device) {
                found << QStringLiteral("%1 (pid %2)").arg(processName(pid), QString::number(pid));
                break;
            }
        }
    }
    return found;
}

bool modemManagerRunning()
{
    const QDir proc(QStringLiteral("/proc"));
    for (const QString &entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (isPid && processName(pid) == QLatin1String("ModemManager"))
            return true;
    }
    return false;
}

void checkPermission(Report &r, const QString &device)
{
    const QByteArray path = QFile::encodeName(device);
    if (::access(path.constData(), R_OK | W_OK) == 0) {
        r.ok(QStringLiteral("permission"), LangLine(7075, "this user may read and write %1").arg(device));
        return;
    }
    struct stat st {};
    QString groupName, mode;
    if (::stat(path.constData(), &st) == 0) {
        const struct group *g = ::getgrgid(st.st_gid);
        groupName = g ? QString::fromLocal8Bit(g->gr_name) : QString::number(st.st_gid);
        mode = QStringLiteral("%1").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    }
    // Is the user listed in the group, with the session not yet knowing it?
    bool listed = false;
    if (const struct group *g = ::getgrnam(groupName.toLocal8Bit().constData())) {
        const char *user = ::getlogin();
        const QByteArray name = user ? QByteArray(user) : qgetenv("USER");
        for (char **m = g->gr_mem; m && *m; ++m)
            listed = listed || name == *m;
    }
    r.problem(QStringLiteral("permission"), PermissionAdvice(device, groupName, mode, listed));
}

// Others holding the device matter only when they keep it from opening
// (a pseudo-terminal's peer, for one, holds it all the time).
void checkHolders(Report &r, const QString &device, bool opens)
{
    const QStringList others = holders(device);
    if (!others.isEmpty() && opens) {
        r.info(LangLine(7076, "in use"), LangLine(7077, "also open in %1, but it does not keep the port from opening")
                                             .arg(others.join(QStringLiteral(", "))));
    } else if (others.isEmpty()) {
        r.ok(LangLine(7076, "in use"), LangLine(7078, "no other program has %1 open").arg(device));
    } else if (others.join(QChar(u' ')).contains(QLatin1String("ModemManager"))) {
        r.problem(LangLine(7076, "in use"),
                  LangLine(7079, "ModemManager is probing the adapter (%1); stop it with: sudo systemctl stop "
                                 "ModemManager, or keep it off the adapter for good with a udev rule setting "
                                 "ENV{ID_MM_DEVICE_IGNORE}=\"1\"").arg(others.join(QStringLiteral(", "))));
    } else {
        r.problem(LangLine(7076, "in use"),
                  LangLine(7080, "%1 is held by %2; close that program first").arg(device, others.join(QStringLiteral(", "))));
    }
    const QString base = QFileInfo(device).fileName();
    if (others.isEmpty() && modemManagerRunning()
        && (base.startsWith(QLatin1String("ttyUSB")) || base.startsWith(QLatin1String("ttyACM"))))
        r.info(LangLine(7076, "in use"),
               LangLine(7081, "ModemManager is running and may probe USB adapters when they are plugged in"));
}

void checkLocks(Report &r, const QString &device)
{
    const QString lockName = QStringLiteral("LCK..") + QFileInfo(device).fileName();
    const QStringList dirs = {QStringLiteral("/var/lock"),       QStringLiteral("/run/lock"),
                              QStringLiteral("/etc/locks"),      QStringLiteral("/var/spool/locks"),
                              QStringLiteral("/var/spool/uucp"), QDir::tempPath()};
    bool any = false;
    for (const QString &dir : dirs) {
        const QString path = QDir(dir).filePath(lockName);
        QFile f(path);
        if (!f.exists())
            continue;
        any = true;
        qint64 pid = 0;
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray content = f.read(64);
            bool numeric = false;
            pid = content.trimmed().split('\n').value(0).trimmed().toLongLong(&numeric);
            if (!numeric && content.size() >= 4)   // binary lock files hold a 4-byte pid
                pid = *reinterpret_cast<const qint32 *>(content.constData());
        }
        if (processAlive(pid))
            r.problem(QStringLiteral("lock"), LangLine(7082, "%1 is locked by %2 (pid %3), lock file %4")
                                                  .arg(device, processName(pid), QString::number(pid), path));
        else
            r.problem(QStringLiteral("lock"), LangLine(7083, "stale lock file %1 (process %2 is gone); remove it with: "
                                                             "rm %1 (sudo if needed)").arg(path, QString::number(pid)));
    }
    if (!any)
        r.ok(QStringLiteral("lock"), LangLine(7084, "no lock file for %1").arg(device));
}
#endif

// The archive of a data folder: who may read it, its check, its office key.
void checkArchive(Report &r, const QString &folder)
{
    Archive archive(folder);
    const QString file = QDir(folder).filePath(Archive::FileName());
    if (!QFileInfo::exists(file)) {
        r.ok(QStringLiteral("archive"), LangLine(7085, "no archive in %1 yet; it is made readable by this user only")
                                            .arg(QDir::toNativeSeparators(folder)));
        return;
    }
#ifdef Q_OS_UNIX
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    struct stat st {};
    const auto mode = [&st](const QString &path) {
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    };
    if (QFileInfo(file).permissions() & others)
        r.problem(QStringLiteral("archive"),
                  LangLine(7086, "%1 can be read by other users of this computer (mode %2): the customers' names, "
                                 "addresses and phone numbers are in it; keep it to yourself with: chmod 600 %1")
                      .arg(file, QString::number(mode(file), 8)));
    else
        r.ok(QStringLiteral("archive"), LangLine(7087, "%1 is readable by this user only").arg(file));
    if (QFileInfo(folder).permissions() & others)
        r.info(QStringLiteral("folder"), LangLine(7088, "other users of this computer may list %1 (mode %2); to keep "
                                                        "it to yourself: chmod 700 %1")
                                             .arg(folder, QString::number(mode(folder), 8)));
    else
        r.ok(QStringLiteral("folder"), LangLine(7089, "%1 is open to this user only").arg(folder));
#endif
    QString error;
    if (!archive.IntegrityCheck(&error)) {
        r.problem(QStringLiteral("check"), error);
        return;
    }
    r.ok(QStringLiteral("check"), LangLine(7090, "the archive's integrity check passes"));
    switch (archive.keyState(&error)) {
    case ArchiveKeyState::None:
        r.info(QStringLiteral("passwords"), LangLine(7091, "protected with this user's own key; an office that "
                                                           "shares the archive gives it a key once with kiro-cli "
                                                           "archive key create"));
        break;
    case ArchiveKeyState::Locked:
        r.info(QStringLiteral("passwords"), LangLine(7092, "protected with the office key, locked for this user: "
                                                           "kiro-cli archive key unlock"));
        break;
    case ArchiveKeyState::Unlocked:
        r.ok(QStringLiteral("passwords"), LangLine(7093, "protected with the office key, unlocked for this user"));
        break;
    }
}

int runDoctor(const Arguments &args)
{
    Report r;
    // --data alone checks the archive's folder only; --port, or neither, the port.
    if (args.isSet(QStringLiteral("data"))) {
        checkArchive(r, args.value(QStringLiteral("data")));
        if (!args.isSet(QStringLiteral("port")))
            return r.problems == 0 ? 0 : 1;
    }
    const bool saved = !args.isSet(QStringLiteral("port"));
    const QString portName = args.value(QStringLiteral("port"), SavedPortName(Settings));
    if (portName.isEmpty())
        return Fail(2, LangLine(7094, "doctor: no port is saved; give one with --port PATH"));
    if (saved)
        r.info(QStringLiteral("port"), LangLine(7095, "%1, the saved port (the desktop program's port setting; "
                                                      "--port PATH checks another)").arg(portName));
    QString device = portName;
#ifdef Q_OS_UNIX
    const QFileInfo fi(portName);
    if (!fi.exists()) {
        QStringList names;
        for (const PortChoice &c : AvailablePorts())
            names << c.name;
        r.problem(QStringLiteral("exists"), LangLine(7096, "%1 does not exist (adapter unplugged?); ports found: %2")
                                                .arg(portName, names.isEmpty() ? QStringLiteral("none") : names.join(QStringLiteral(", "))));
        return 1;
    }
    device = fi.canonicalFilePath();
    r.ok(QStringLiteral("exists"), device == portName ? portName : QStringLiteral("%1 -> %2").arg(portName, device));
#endif
    TComm port;
    port.PortName = portName;
    const bool opens = OpenPort(port);
    ClosePort(port);
#ifdef Q_OS_LINUX
    checkPermission(r, device);
    checkHolders(r, device, opens);
    checkLocks(r, device);
#endif
    if (opens)
        r.ok(QStringLiteral("open"), LangLine(7097, "%1 opens at 9600 baud, 8N1, no flow control").arg(portName));
    else
        r.problem(QStringLiteral("open"), port.LastOpenDetail.isEmpty() ? port.LastError : port.LastOpenDetail);
    return r.problems == 0 ? 0 : 1;
}

} // namespace

QString PermissionAdvice(const QString &device, const QString &group, const QString &mode, bool listed)
{
    if (group == QLatin1String("dialout") || group == QLatin1String("uucp")) {
        if (listed)
            return LangLine(7098, "no access to %1 yet: you were added to the '%2' group but this session does not "
                                  "know it; log out and in again (or run: newgrp %2)").arg(device, group);
        return LangLine(7099, "no access to %1: add yourself to the '%2' group with: sudo usermod -aG %2 $USER "
                              "then log out and in again").arg(device, group);
    }
    // Joining the owning group (root, tty, a user's own) would give far
    // more than the port: the port itself must be given to dialout.
    const QString owner = group.isEmpty() ? LangLine(7100, "its owner unknown")
                                          : LangLine(6563, "group %1, mode %2").arg(group, mode);
    return LangLine(7101, "no access to %1 (%2), and that is no group for serial ports: give the port to the "
                          "dialout group with a udev rule, a file /etc/udev/rules.d/70-kiro-serial.rules holding "
                          "SUBSYSTEM==\"tty\", KERNEL==\"%3\", GROUP=\"dialout\", MODE=\"0660\" (then: sudo udevadm "
                          "trigger, and join dialout if you are not in it); or, until the adapter is plugged in "
                          "again: sudo chmod a+rw %1")
        .arg(device, owner, QFileInfo(device).fileName());
}

CommandDescription DoctorCommand()
{
    CommandDescription c;
    c.name = QStringLiteral("doctor");
    c.summary = LangLine(7102, "checks that a serial port or an archive's data folder can be used and says how to "
                               "fix what stands in the way");
    c.options = {
        Value({QStringLiteral("port")}, QStringLiteral("PATH"), ValueKind::Port,
              LangLine(7103, "the serial port to check (default: the saved port, which this command names; with "
                             "--data alone no port is checked)")),
        Value({QStringLiteral("data")}, QStringLiteral("DIR"), ValueKind::Folder,
              LangLine(7104, "the archive's data folder: who may read it, its integrity check, its office key")),
    };
    c.notes = {LangLine(7105, "One line per check: that the port exists, this user's permission (on Linux the "
                              "dialout group, else a udev rule), other programs holding it (ModemManager), a "
                              "stale lock file, and that it opens at 9600 baud.")};
    c.examples = {QStringLiteral("kiro-cli doctor --port /dev/ttyUSB0"), QStringLiteral("kiro-cli doctor"),
                  QStringLiteral("kiro-cli doctor --data ~/kiro/Data")};
    c.exitCodes = ExitCodes(LangLine(7106, "the port can be used"),
                            LangLine(7107, "a check found a problem (each says how to fix it)"));
    c.run = runDoctor;
    return c;
}

} // namespace kiro::cli
