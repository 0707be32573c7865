// SPDX-License-Identifier: GPL-3.0-or-later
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
// KIRO_ARCHIVE_NEW_PASSPHRASE), never from an argument. Exit codes: 0 done;
// 1 wrong passphrase or archive failure; 2 usage error.

#include "cli/archiveargs.h"
#include "cli/commands.h"
#include "cli/passphrase.h"

#include "core/model/archive.h"
#include "core/model/secret.h"
#include "core/app/lang.h"

#include <cstdio>

namespace kiro::cli {

namespace {

constexpr int MinPassphraseLength = 8;

const char PassphraseVariable[] = "KIRO_ARCHIVE_PASSPHRASE";
const char NewPassphraseVariable[] = "KIRO_ARCHIVE_NEW_PASSPHRASE";

// A new passphrase: typed twice, long enough.
bool newPassphrase(const char *variable, const QString &prompt, QByteArray *out, int *code)
{
    QString error;
    if (!ReadPassphrase(variable, prompt, true, out, &error)) {
        *code = Fail(1, error);
        return false;
    }
    if (QString::fromUtf8(*out).size() < MinPassphraseLength) {
        *code = Fail(1, LangLine(7041, "the passphrase is too short: take at least %1 characters, better a few words")
                            .arg(MinPassphraseLength));
        return false;
    }
    return true;
}

bool currentPassphrase(QByteArray *out, int *code)
{
    QString error;
    if (!ReadPassphrase(PassphraseVariable, LangLine(7042, "Office passphrase of the archive: "), false, out, &error)) {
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
        line += LangLine(7043, "; the archive key is kept for this user in %1").arg(r.keptIn);
    if (r.reprotected > 0)
        line += LangLine(7044, "; %1 stored passwords (kept versions included) saved with this user's own key are now protected with it").arg(r.reprotected);
    Warn(line);
    if (r.othersLeft > 0)
        Warn(LangLine(7045, "%1 stored passwords were saved with another installer's own key and stay readable only by that "
                            "installer until they run kiro-cli archive key unlock on this archive")
                 .arg(r.othersLeft));
    if (LowPassphraseCost())
        Warn(LangLine(7046, "the passphrase hash used the low cost of the tests (KIRO_TEST_PASSPHRASE_COST)"));
    return 0;
}

int runKey(const Arguments &args)
{
    const QString action = args.command().section(u' ', -1);
    Archive archive(ArchiveOf(args.value(QStringLiteral("archive")), args.value(QStringLiteral("data"))));
    int code = 0;
    if (action == QLatin1String("create")) {
        QByteArray passphrase;
        if (!newPassphrase(PassphraseVariable, LangLine(7047, "New office passphrase for the archive: "), &passphrase, &code))
            return code;
        return report(archive, archive.CreateKey(passphrase), LangLine(7048, "the archive's office key was created"));
    }
    QByteArray passphrase;
    if (!currentPassphrase(&passphrase, &code))
        return code;
    if (action == QLatin1String("unlock"))
        return report(archive, archive.UnlockKey(passphrase), LangLine(7049, "the archive was unlocked"));
    QByteArray fresh;
    if (!newPassphrase(NewPassphraseVariable, LangLine(7050, "New office passphrase: "), &fresh, &code))
        return code;
    return report(archive, archive.ChangePassphrase(passphrase, fresh),
                  LangLine(7051, "the office passphrase was changed; every password stays readable"));
}

CommandDescription keyAction(const QString &name, const QString &summary, const QString &example)
{
    CommandDescription c;
    c.name = name;
    c.summary = summary;
    c.options = ArchiveOptions();
    c.notes = {LangLine(7052, "The passphrase is typed on the terminal (not shown) or taken from "
                              "KIRO_ARCHIVE_PASSPHRASE (key change: the new one from KIRO_ARCHIVE_NEW_PASSPHRASE); "
                              "never from an argument, where other users and the shell's history would see it.")};
    c.examples = {example};
    c.exitCodes = ExitCodes(LangLine(7053, "done (a line on stderr says what changed)"),
                            LangLine(7054, "a wrong or too short passphrase, or the archive failed"));
    c.run = runKey;
    c.usageHint = LangLine(7055, "the passphrase is never an argument: type it, or set %1")
                      .arg(QLatin1String(PassphraseVariable));
    return c;
}

} // namespace

CommandDescription ArchiveKeyCommand()
{
    CommandDescription c;
    c.name = QStringLiteral("key");
    c.summary = LangLine(7056, "the archive's office key for its passwords: create, unlock, change");
    c.usageHint = LangLine(7055, "the passphrase is never an argument: type it, or set %1")
                      .arg(QLatin1String(PassphraseVariable));
    c.actions = {
        keyAction(QStringLiteral("create"),
                  LangLine(7057, "gives the archive an office key for its passwords, protected by a new office "
                                 "passphrase (typed twice); the passwords this user saved with their own key move "
                                 "to it"),
                  QStringLiteral("kiro-cli archive key create --archive postgresql://kiro@server.office/kiro")),
        keyAction(QStringLiteral("unlock"),
                  LangLine(7058, "keeps the archive key for this user once the office passphrase is given (and "
                                 "moves this user's own passwords to it)"),
                  QStringLiteral("kiro-cli archive key unlock --data ~/kiro/Data")),
        keyAction(QStringLiteral("change"),
                  LangLine(7059, "protects the archive key with a new passphrase (the current one first); no "
                                 "password is encrypted again"),
                  QStringLiteral("kiro-cli archive key change")),
    };
    return c;
}

} // namespace kiro::cli
