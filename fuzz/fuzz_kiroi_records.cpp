// KIRO-I records for both modem makers: MOTOROLA gathers its slots from the
// phone-book directory and the message listing, ERICSSON reads one text per
// slot; both then parse the slots and take the phone numbers.

#include "listing.h"

#include "core/model/image.h"
#include "core/transfer/kiroi_records.h"

#include <memory>

using namespace kiro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int slot = data[0] % (SlotCount + 2);
    const bool motorola = data[0] & 0x80;
    const QByteArray input = fuzz::Input(data + 1, size - 1);
    auto image = std::make_unique<Tag_GlobalBuffer>();
    ResetImage(*image, DeviceKiroI, 0);

    const fuzz::Listing listing = fuzz::ReadListing(input);
    SlotTexts texts;
    if (motorola) {
        ApplyPhonebookKiroI(listing.entries, KiroIMaker::Motorola, *image);
        texts = CollectSlotTextsKiroIMotorola(listing.entries, listing.messages);
    } else {
        ApplyPhonebookKiroI(listing.entries, KiroIMaker::Ericsson, *image);
        const QList<QByteArray> lines = fuzz::Lines(input);
        for (qsizetype i = 0; i < lines.size() && i < SlotCount; ++i)
            texts[size_t(i)] = lines[i];
    }
    ParseSlotsKiroI(texts, *image);
    ParseRecordKiroI(slot, input, *image);
    QList<QByteArray> out;
    QString error;
    SendRecordTextsKiroI(*image, 46000.5, &out, &error);
    return 0;
}
