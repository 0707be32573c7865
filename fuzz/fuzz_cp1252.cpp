// Windows-1252 conversion both ways: bytes to text, the text back to bytes.

#include "fuzzutil.h"

#include "core/base/cp1252.h"

using namespace kiro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::Input(data, size);
    const QString text = DecodeCp1252(bytes);
    EncodeCp1252(text);
    EncodeCp1252Lossy(text);
    // The input read as UTF-8 (what the configuration file holds).
    const QString utf8 = QString::fromUtf8(bytes);
    EncodeCp1252(utf8);
    EncodeCp1252Lossy(utf8);
    for (const char32_t ch : utf8.toUcs4())
        UnicodeToCp1252(ch);
    return 0;
}
