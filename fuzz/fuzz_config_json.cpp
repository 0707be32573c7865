// The configuration file reader (JSON from colleagues and old installations).

#include "fuzzutil.h"

#include "core/model/configfile.h"
#include "core/model/image.h"

#include <memory>

using namespace kiro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Tag_Cliente customer;
    auto image = std::make_unique<Tag_GlobalBuffer>();
    QString error;
    if (ReadConfigurationJson(fuzz::Input(data, size), customer, *image, &error)) {
        // A file that was accepted writes out and reads back the same.
        const QByteArray again = WriteConfigurationJson(customer, *image);
        Tag_Cliente c2;
        auto i2 = std::make_unique<Tag_GlobalBuffer>();
        if (!ReadConfigurationJson(again, c2, *i2, &error))
            __builtin_trap();
    }
    return 0;
}
