// KIRO-A record decoders: a stored message text for each record number and
// firmware family, and a phone-book reply line.

#include "fuzzutil.h"

#include "core/model/image.h"
#include "core/transfer/kiroa_records.h"

#include <memory>

using namespace kiro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const quint8 selector = data[0];
    const QByteArray text = fuzz::Input(data + 1, size - 1);
    const KiroAFamily family = selector & 0x80 ? KiroAFamily::F11 : KiroAFamily::F10;
    const int record = selector & 0x1F;
    auto image = std::make_unique<Tag_GlobalBuffer>();
    ResetImage(*image, DeviceKiroA, 0);
    QString problem;
    int conditions = 7;
    IdentifyRecordKiroA(text);
    IsIgnoredRecordText(record, text);
    ParseRecordKiroA(record, text, *image, family, &problem, &conditions);
    ParsePhoneEntryKiroA(record % 8, text, *image, &problem);
    // What was read must encode again.
    EncodeRecordsKiroA(*image, family);
    return 0;
}
