// kiro-cli archive key create|unlock|change [--data DIR | --archive URL]
//
//   create   gives the archive an office key for its passwords, protected
//            by a new office passphrase (typed twice); the passwords this
//            user saved with their own key are moved to it
//   unlock   keeps the archive key for this user, once the office
//            passphrase is given (and moves this user's own passwords to it)
//   change   protects the archive key with a new passphrase (the current
//            one first); no password is encrypted again
//
// The passphrase is typed on the terminal without echo, or taken from
// KIRO_ARCHIVE_PASSPHRASE (change: the new one from
// KIRO_ARCHIVE_NEW_PASSPHRASE). Exit codes: 0 done; 1 wrong passphrase or
// archive failure; 2 usage error.

#include "cli/archiveargs.h"
#include "cli/commands.h"
#include "cli/passphrase.h"

#include "core/model/archive.h"
#include "core/model/secret.h"

#include <cstdio>

namespace kiro::cli {

namespace {

constexpr int MinPassphraseLength = 8;

const char PassphraseVariable[] = "KIRO_ARCHIVE_PASSPHRASE";
const char NewPassphraseVariable[] = "KIRO_ARCHIVE_NEW_PASSPHRASE";

int usage()
{
    return Fail(2, QStringLiteral("usage: kiro-cli archive key create|unlock|change [--data DIR | --archive URL]"));
}

// A new passphrase: typed twice, long enough.
bool newPassphrase(const char *variable, const QString &prompt, QByteArray *out, int *code)
{
    QString error;
    if (!ReadPassphrase(variable, prompt, true, out, &error)) {
        *code = Fail(1, error);
        return false;
    }
    if (QString::fromUtf8(*out).size() < MinPassphraseLength) {
        *code = Fail(1, QStringLiteral("the passphrase is too short: take at least %1 characters, better a few words")
                            .arg(MinPassphraseLength));
        return false;
    }
    return true;
}

bool currentPassphrase(QByteArray *out, int *code)
{
    QString error;
    if (!ReadPassphrase(PassphraseVariable, QStringLiteral("Office passphrase of the archive: "), false, out, &error)) {
        *code = Fail(1, error);
        return false;
    }
    return true;
}

// The report of a finished command, or its failure.
int report(const Archive &archive, const ArchiveKeyResult &r, const QString &done)
{
    if (!r.ok)
        return Fail(1, r.message);
    QString line = QStringLiteral("%1 (%2)").arg(done, archive.filePath());
    if (!r.keptIn.isEmpty())
        line += QStringLiteral("; the archive key is kept for this user in %1").arg(r.keptIn);
    if (r.reprotected > 0)
        line += QStringLiteral("; %1 stored passwords (kept versions included) saved with this user's own key are now protected with it").arg(r.reprotected);
    Warn(line);
    if (r.othersLeft > 0)
        Warn(QStringLiteral("%1 stored passwords were saved with another installer's own key and stay readable only by that "
                            "installer until they run kiro-cli archive key unlock on this archive")
                 .arg(r.othersLeft));
    if (LowPassphraseCost())
        Warn(QStringLiteral("the passphrase hash used the low cost of the tests (KIRO_TEST_PASSPHRASE_COST)"));
    return 0;
}

} // namespace

int RunArchiveKey(const QStringList &args)
{
    QString action, data, where;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a == QLatin1String("--data") || a == QLatin1String("--archive")) {
            if (i + 1 >= args.size())
                return Fail(2, QStringLiteral("%1 needs a value").arg(a));
            (a == QLatin1String("--data") ? data : where) = args.at(++i);
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            return Fail(2, QStringLiteral("archive key: unknown option '%1' (the passphrase is never an argument: "
                                          "type it, or set %2)")
                               .arg(a, QLatin1String(PassphraseVariable)));
        } else if (action.isEmpty()) {
            action = a;
        } else {
            return usage();
        }
    }
    if (action != QLatin1String("create") && action != QLatin1String("unlock") && action != QLatin1String("change"))
        return usage();
    Archive archive(ArchiveOf(where, data));
    int code = 0;
    if (action == QLatin1String("create")) {
        QByteArray passphrase;
        if (!newPassphrase(PassphraseVariable, QStringLiteral("New office passphrase for the archive: "), &passphrase, &code))
            return code;
        return report(archive, archive.CreateKey(passphrase), QStringLiteral("the archive's office key was created"));
    }
    QByteArray passphrase;
    if (!currentPassphrase(&passphrase, &code))
        return code;
    if (action == QLatin1String("unlock"))
        return report(archive, archive.UnlockKey(passphrase), QStringLiteral("the archive was unlocked"));
    QByteArray fresh;
    if (!newPassphrase(NewPassphraseVariable, QStringLiteral("New office passphrase: "), &fresh, &code))
        return code;
    return report(archive, archive.ChangePassphrase(passphrase, fresh),
                  QStringLiteral("the office passphrase was changed; every password stays readable"));
}

} // namespace kiro::cli
