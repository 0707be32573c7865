#pragma once
// A fuzz input read as a modem's answers: "+CPBR:" lines become phone-book
// entries, a "+CMGL:" line and the line after it one listed message, as
// the KIRO-G and KIRO-I readers gather them.

#include "fuzzutil.h"

#include "core/transfer/transfer_records.h"

#include <vector>

namespace kiro::fuzz {

struct Listing {
    std::vector<stRecAgenda> entries;
    std::vector<stSms> messages;
};

inline Listing ReadListing(const QByteArray &input)
{
    Listing out;
    const QList<QByteArray> lines = Lines(input);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (line.contains("+CPBR:") && out.entries.size() < size_t(PhonebookListMax)) {
            out.entries.push_back(ParsePhonebookLine(line));
        } else if (line.contains("+CMGL:") && out.messages.size() < size_t(MessageListMax)) {
            stSms m;
            m.Intestazione = line;
            if (i + 1 < lines.size() && !lines[i + 1].contains("+CMGL:"))
                m.Testo = lines[++i];
            out.messages.push_back(m);
        }
    }
    return out;
}

} // namespace kiro::fuzz
