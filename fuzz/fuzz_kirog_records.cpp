// KIRO-G records: a phone-book and message listing as the modem answers it
// (both makers list the same way), gathered into slots and parsed; and
// one record text for a chosen slot.

#include "listing.h"

#include "core/model/image.h"
#include "core/transfer/kirog_records.h"

#include <memory>

using namespace kiro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int slot = data[0] % (SlotCount + 2);
    const QByteArray input = fuzz::Input(data + 1, size - 1);
    auto image = std::make_unique<Tag_GlobalBuffer>();
    ResetImage(*image, DeviceKiroG, 0);

    const fuzz::Listing listing = fuzz::ReadListing(input);
    ApplyPhonebookKiroG(listing.entries, *image);
    const SlotTexts texts = CollectSlotTextsKiroG(listing.entries, listing.messages);
    ParseSlotsKiroG(texts, *image);
    ParseRecordKiroG(slot, input, *image);
    // What was read must encode again.
    QList<QByteArray> out;
    QString error;
    SendRecordTextsKiroG(*image, 46000.5, &out, &error);
    return 0;
}
