// AT reply parsers: identification, operator, SIM identity, credit answer,
// firmware line, the reply tests of the waiting operations, phone-book and
// stored-index replies. Each line of the input goes to every parser.

#include "fuzzutil.h"

#include "core/link/atchannel.h"
#include "core/link/identify.h"
#include "core/transfer/transfer_records.h"

using namespace kiro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::Input(data, size);
    SplitReplyLines(input);
    CreditAnswerText(input);
    for (const QByteArray &line : fuzz::Lines(input)) {
        BetweenQuotes(line);
        for (const QString &maker : {QStringLiteral("MOTOROLA"), QStringLiteral("ERICSSON"), QString()}) {
            ParseModel(line, maker);
            ParseQuotedField(line, maker);
            ParseSimIdentity(line, maker);
        }
        const QString maker = ParseMaker(line);
        IsMotorola(maker);
        ParseOperator(line);
        QString firmware = QStringLiteral("1.00");
        EvaluateFirmwareLine(line, firmware);
        WaitOkFinished(line);
        GetReplyFinished(line, input.left(16));
        ProbeModemResult(line);
        StripLineEnds(line);
        ParsePhonebookLine(line);
        ParsePhonebookTextLength(line);
        ParseStoredIndex(line);
        ChecksumMatches(line);
    }
    return 0;
}
