// SPDX-License-Identifier: GPL-3.0-or-later
// kiro-cli records --model M -i FILE [--firmware X.YY]
//
// Encodes a configuration file into the record texts the module would store
// as messages, in storage order, one per line on stdout (UTF-8); empty
// records are left out and phone-book entries are not part of it. The
// firmware release is the file's customer Rel_firmware unless --firmware
// gives one. Nothing is printed on stdout unless every record was built.
//
// Exit codes: 0 done; 1 the file cannot be read or holds a value the module
// cannot store; 2 usage error.
//
// Adding a model: write a function with the signature of RecordsEncoder in
// your own file (kirog_*.cpp / kiroi_*.cpp under src/core/transfer, or a
// cli file of yours), declare it below next to EncodeKiroA and add one row
// to recordModels(). Nothing else here needs to change.

#include "cli/commands.h"
#include "cli/streams.h"

#include "core/app/oneline.h"
#include "core/model/configfile.h"
#include "core/base/cp1252.h"
#include "core/model/image.h"
#include "core/transfer/kiroa_records.h"
#include "core/transfer/kirog_records.h"
#include "core/transfer/kiroi_records.h"
#include "core/app/lang.h"

#include <QFile>

#include <cstdio>

namespace kiro::cli {

namespace {

// Fills *texts with the non-empty record texts in storage order; on failure
// returns false with a one-line *error.
using RecordsEncoder = bool (*)(const Tag_Cliente &customer, const Tag_GlobalBuffer &image, const QString &firmware,
                                QList<QByteArray> *texts, QString *error);

bool EncodeKiroA(const Tag_Cliente &, const Tag_GlobalBuffer &image, const QString &firmware,
                 QList<QByteArray> *texts, QString *error)
{
    const KiroAFamily family = KiroAFamilyOf(firmware);
    if (family == KiroAFamily::None) {
        *error = LangLine(7128, "firmware release \"%1\" is not a KIRO-A release (1.00 to 1.19)").arg(firmware);
        return false;
    }
    if (const std::optional<FieldProblem> p = CheckFieldsKiroA(image, family)) {
        *error = QStringLiteral("image.") + p->message();
        return false;
    }
    for (const KiroARecord &r : EncodeRecordsKiroA(image, family).records) {
        if (!r.empty)
            texts->append(r.text);
    }
    return true;
}

bool EncodeKiroI(const Tag_Cliente &, const Tag_GlobalBuffer &image, const QString &, QList<QByteArray> *texts,
                 QString *error)
{
    if (!SendRecordTextsKiroI(image, NowDateTime(), texts, error)) {
        *error = QStringLiteral("image.") + *error;
        return false;
    }
    return true;
}

bool EncodeKiroG(const Tag_Cliente &, const Tag_GlobalBuffer &image, const QString &, QList<QByteArray> *texts,
                 QString *error)
{
    if (!SendRecordTextsKiroG(image, NowDateTime(), texts, error)) {
        *error = QStringLiteral("image.") + *error;
        return false;
    }
    return true;
}

struct RecordsModel {
    const char *name;          // the --model value
    RecordsEncoder encode;
};

const std::vector<RecordsModel> &recordModels()
{
    static const std::vector<RecordsModel> models = {
        {"kiro-a", EncodeKiroA},
        {"kiro-i", EncodeKiroI},
        {"kiro-g", EncodeKiroG},
    };
    return models;
}

int runRecords(const Arguments &args)
{
    const QString model = args.value(QStringLiteral("model"));
    const QString input = args.value(QStringLiteral("input"));
    QString firmware = args.value(QStringLiteral("firmware"));
    const RecordsModel *row = nullptr;
    for (const RecordsModel &m : recordModels()) {
        if (model == QLatin1String(m.name))
            row = &m;
    }
    if (!row)
        return Fail(1, LangLine(7129, "records: encoding for %1 is not available in this build").arg(model));

    QByteArray json;
    QString error;
    if (!ReadConfigurationInput(input, &json, &error))
        return Fail(1, LangLine(7130, "records: cannot read %1").arg(error));
    Tag_Cliente customer;
    Tag_GlobalBuffer image;
    QStringList notes;
    if (!ReadConfigurationJson(json, customer, image, &error, &notes))
        return Fail(1, QStringLiteral("records: %1: %2").arg(input, error));
    for (const QString &note : notes)
        Warn(QStringLiteral("records: %1: %2").arg(input, note));
    if (firmware.isEmpty())
        firmware = customer.Rel_firmware.text();

    QList<QByteArray> texts;
    if (!row->encode(customer, image, firmware, &texts, &error))
        return Fail(1, QStringLiteral("records: %1").arg(error));

    QString out;
    for (const QByteArray &t : texts)
        out += EscapeControls(DecodeCp1252(t)) + u'\n';
    PrintText(out);
    return 0;
}

} // namespace

CommandDescription RecordsCommand()
{
    CommandDescription c;
    c.name = QStringLiteral("records");
    c.summary = LangLine(7131, "the record texts a module would store for a configuration file");
    c.options = {
        ModelOption(),
        InputOption(LangLine(7027, "the configuration file (JSON)")),
        Value({QStringLiteral("firmware")}, QStringLiteral("X.YY"), ValueKind::Text,
              LangLine(7132, "the firmware release (default: the file's Rel_firmware)")),
    };
    c.notes = {LangLine(7133, "One text a line, in storage order; empty records are left out and phone-book "
                              "entries are not part of it. Nothing is printed unless every record was built.")};
    c.examples = {QStringLiteral("kiro-cli records --model kiro-g -i shop.json")};
    c.exitCodes = ExitCodes(LangLine(7134, "every record was built"),
                            LangLine(7135, "the file cannot be read or holds a value the module cannot store"));
    c.run = runRecords;
    return c;
}

} // namespace kiro::cli
