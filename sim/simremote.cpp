#include "simremote.h"

namespace kiro::sim {

namespace {

constexpr int RecordCount = 25;
constexpr int DirectoryEntries = 25;

bool usesDirectory(const SimState &state)
{
    return state.model == Model::KiroG || state.maker == Maker::Motorola;
}

void storeRecord(SimState &state, int record, const QByteArray &text)
{
    if (!usesDirectory(state)) {
        StoredMessage m;
        m.text = text;
        state.messages[record + 1] = m;
        return;
    }
    const int entry = record + 1;
    const QByteArray name = "PX" + QByteArray::number(entry);
    auto found = state.phonebook.find(entry);
    if (found != state.phonebook.end() && found->second.text == name) {
        bool ok = false;
        const int index = found->second.number.toInt(&ok);
        auto message = ok ? state.messages.find(index) : state.messages.end();
        if (message != state.messages.end()) {
            message->second.text = text;
            return;
        }
    }
    const int index = state.lowestFreeIndex();
    if (index == 0)
        return;   // store full: the module keeps what it had
    StoredMessage m;
    m.text = text;
    state.messages[index] = m;
    PhoneEntry e;
    e.number = QByteArray::number(index);
    e.text = name;
    state.phonebook[entry] = e;
}

// The text between the n-th and the (n+1)-th double quote (n from 0); empty when missing.
QByteArray quotedField(const QByteArray &text, int n)
{
    qsizetype from = -1;
    for (int i = 0; i <= 2 * n; ++i) {
        from = text.indexOf('"', from + 1);
        if (from < 0)
            return {};
    }
    const qsizetype to = text.indexOf('"', from + 1);
    return to < 0 ? QByteArray() : text.mid(from + 1, to - from - 1);
}

bool storeEntry(SimState &state, const QByteArray &body)
{
    const qsizetype comma = body.indexOf(',');
    bool ok = false;
    const int nn = body.left(comma < 0 ? body.size() : comma).trimmed().toInt(&ok);
    if (!ok || nn < 1 || nn > 99)
        return false;
    const int index = usesDirectory(state) ? 100 + nn : nn;
    if (comma < 0) {
        state.phonebook.erase(index);
        return true;
    }
    PhoneEntry e;
    e.number = quotedField(body, 0);
    e.type = e.number.startsWith('+') ? 145 : 129;
    e.text = quotedField(body, 1).left(usesDirectory(state) ? state.phonebookTextLength : 255);
    state.phonebook[index] = e;
    return true;
}

} // namespace

bool ApplyRemoteCommand(SimState &state, const QByteArray &text)
{
    if (state.model == Model::KiroA)
        return false;
    if (text.size() < 5 || !text.startsWith("#*") || text.at(3) != '*' || !text.endsWith('*'))
        return false;
    const char letter = text.at(2);
    const QByteArray body = text.mid(4, text.size() - 5);
    if (letter == 'r')
        return storeEntry(state, body);
    if (letter < 'a' || letter >= 'a' + RecordCount)
        return false;
    storeRecord(state, letter - 'a', body);
    return true;
}

int ApplyRemoteMessages(SimState &state, const std::vector<SentMessage> &messages, const QByteArray &number)
{
    int applied = 0;
    for (const SentMessage &m : messages) {
        if (!number.isEmpty() && m.to != number)
            continue;
        if (ApplyRemoteCommand(state, m.text))
            ++applied;
    }
    return applied;
}

} // namespace kiro::sim
