#pragma once
// The comparison a Load offers: did someone change the module on site?

#include "core/model/configdiff.h"

#include <QString>

#include <vector>

namespace kiro {

// After a Load: what the module's configuration differs in from the
// customer as archived, counting only what both keep. The archived side is
// archivedImage as LoadCustomer gave it; the module side is the image the
// Load read and the firmware it reported (moduleFirmware; empty: not read).
// Left out: the customer's own details (only the firmware comes from the
// module), what the archive does not keep (phone entries and inputs beyond
// those of the device type, the KIRO-G flags no column carries, the GPRS
// settings of the other types, seconds of the KIRO-G report times) and the
// KIRO-A and KIRO-I first-report times (KIRO-A keeps none, KIRO-I counts
// them down from the programming, so they never match a stored moment).
std::vector<FieldDifference> DiffModuleWithArchive(const Tag_Cliente &archivedCustomer,
                                                   const Tag_GlobalBuffer &archivedImage,
                                                   const QString &moduleFirmware,
                                                   const Tag_GlobalBuffer &moduleImage);

} // namespace kiro
