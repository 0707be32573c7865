#include "simmodem.h"

#include <QDateTime>

#include <cctype>

namespace kiro::sim {

namespace {

constexpr char CtrlZ = 26;
constexpr char Esc = 27;

QByteArray crlf(const QByteArray &line) { return "\r\n" + line + "\r\n"; }

QByteArray quoted(const QByteArray &text) { return '"' + text + '"'; }

bool toInt(const QByteArray &text, int *value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (ok)
        *value = v;
    return ok;
}

// The service centre time stamp of a received message ("yy/MM/dd,hh:mm:ss"
// and the zone in quarter hours). The module keeps none of its own; a
// received message shows this one.
constexpr char ReceivedTimestamp[] = "26/01/01,12:00:00+04";

bool isReceived(const StoredMessage &m)
{
    return m.status.startsWith("REC ");
}

constexpr char ServiceCentre[] = "+393359609600";

// Type of the address: 145 international ("+" first), 129 otherwise.
QByteArray addressType(const StoredMessage &m)
{
    return m.address.startsWith('+') ? "145" : "129";
}

// Commands that need the SIM unlocked.
bool needsSim(const QByteArray &name)
{
    static const QByteArrayList names = {"+CMGL", "+CMGR", "+CMGW", "+CMGD", "+CMGS", "+CPBR", "+CPBW",
                                         "+CPBS", "+CPMS", "+CIMI", "+CUSD", "+COPS", "+CRSM"};
    return names.contains(name);
}

} // namespace

QByteArrayList splitArgs(const QByteArray &args)
{
    QByteArrayList out;
    QByteArray cur;
    bool inQuote = false;
    for (char c : args) {
        if (c == '"')
            inQuote = !inQuote;
        if (c == ',' && !inQuote) {
            out.append(cur);
            cur.clear();
        } else {
            cur.append(c);
        }
    }
    out.append(cur);
    return out;
}

QByteArray unquote(const QByteArray &text)
{
    QByteArray t = text.trimmed();
    if (t.size() >= 2 && t.startsWith('"') && t.endsWith('"'))
        return t.mid(1, t.size() - 2);
    if (t.startsWith('"'))
        return t.mid(1);
    return t;
}

Modem::Modem(SimState &state, const Behaviour &behaviour, std::function<CommandFate(const QByteArray &)> decide)
    : m_state(state), m_behaviour(behaviour), m_decide(std::move(decide))
{
    powerUp();
}

void Modem::resetSettings()
{
    m_echo = m_behaviour.echo >= 0 ? m_behaviour.echo != 0 : m_state.model == Model::KiroA;
    m_cmee = 0;
    m_csdh = 0;
}

void Modem::powerUp()
{
    resetSettings();
    m_book = "SM";
    m_line.clear();
    m_textEntry = TextEntry::None;
    m_state.sim.pinRequired = m_state.sim.pinEnabled || m_state.sim.pinRequired;
}

QByteArray Modem::cmeError(int code) const
{
    return m_cmee ? "+CME ERROR: " + QByteArray::number(code) : QByteArray("ERROR");
}

void Modem::feed(char byte, QList<OutChunk> &out)
{
    if (m_textEntry != TextEntry::None) {
        if (byte == CtrlZ) {
            finishText(out);
        } else if (byte == Esc) {
            m_textEntry = TextEntry::None;
            out.append({crlf("OK"), true});
        } else {
            m_textBody.append(byte);
        }
        return;
    }
    if (m_echo)
        out.append({QByteArray(1, byte), false});
    if (byte == '\n')
        return;
    if (byte == '\b') {
        m_line.chop(1);
        return;
    }
    if (byte == '\r') {
        const QByteArray line = m_line;
        m_line.clear();
        runLine(line, out);
        return;
    }
    if (m_line.size() < 2048)
        m_line.append(byte);
}

void Modem::finishText(QList<OutChunk> &out)
{
    const TextEntry kind = m_textEntry;
    m_textEntry = TextEntry::None;
    if (kind == TextEntry::Send) {
        ++m_smsCount;
        if (m_behaviour.refuseSms > 0 && m_smsCount == m_behaviour.refuseSms) {
            m_events << "+CMS ERROR: 500 to message " + QByteArray::number(m_smsCount) + " for " + m_textAddress;
            out.append({crlf("+CMS ERROR: 500"), true});
            return;
        }
        m_state.sent.push_back({m_textAddress, m_textBody});
        m_events << "sms " + QByteArray::number(m_smsCount) + " to " + m_textAddress + ": " + m_textBody;
        out.append({crlf("+CMGS: " + QByteArray::number(int(m_state.sent.size() % 256))) + crlf("OK"), true});
        return;
    }
    int index = m_state.lowestFreeIndex();
    while (index > 0 && m_lostIndexes.count(index)) {
        index = 0;
        for (int i = 1; i <= m_state.storeCapacity && index == 0; ++i) {
            if (!m_state.messages.count(i) && !m_lostIndexes.count(i))
                index = i;
        }
    }
    if (index == 0) {
        out.append({crlf("+CMS ERROR: 322"), true});
        return;
    }
    if (m_loseWrite > 0 && ++m_stores == m_loseWrite) {
        m_lostIndexes.insert(index);
        out.append({crlf("+CMGW: " + QByteArray::number(index)) + crlf("OK"), true});
        return;
    }
    StoredMessage m;
    m.status = m_textStatus;
    m.address = m_textAddress;
    m.text = m_textBody;
    m_state.messages[index] = m;
    out.append({crlf("+CMGW: " + QByteArray::number(index)) + crlf("OK"), true});
}

void Modem::runLine(const QByteArray &raw, QList<OutChunk> &out)
{
    // A modem listens for "AT"; anything before it, or a line without it,
    // is noise and gets no answer.
    const QByteArray upper = raw.toUpper();
    const int at = upper.indexOf("AT");
    if (at < 0)
        return;
    const QByteArray line = raw.mid(at);
    const CommandFate fate = m_decide(line);
    if (fate == CommandFate::Silent)
        return;
    if (fate == CommandFate::AnswerError) {
        out.append({crlf("ERROR"), true});
        return;
    }
    if (const QByteArrayList *canned = cannedReply(line, m_behaviour)) {
        QByteArrayList lines = *canned;
        QByteArray final = "OK";
        if (!lines.isEmpty() && lines.last().toUpper().contains("ERROR"))
            final = lines.takeLast();
        QByteArray reply;
        if (!lines.isEmpty())
            reply = "\r\n" + lines.join("\r\n") + "\r\n";
        out.append({reply + crlf(final), true});
        return;
    }

    Result r;
    QByteArray rest = line.mid(2);
    while (!rest.isEmpty() && r.error.isEmpty() && !r.prompt) {
        const char c = rest.at(0);
        if (c == ' ' ) {
            rest.remove(0, 1);
            continue;
        }
        if (c == '+' || c == '^' || c == '*' || c == '$' || c == '%') {
            // Extended command up to ';' outside quotes.
            int end = 0;
            bool inQuote = false;
            for (; end < rest.size(); ++end) {
                if (rest.at(end) == '"')
                    inQuote = !inQuote;
                else if (rest.at(end) == ';' && !inQuote)
                    break;
            }
            const QByteArray cmd = rest.left(end);
            rest.remove(0, end + 1);
            runExtended(cmd, r);
            continue;
        }
        const char letter = char(QChar::toUpper(char16_t(quint8(c))));
        if (letter == 'D') {
            // Dial: a voice call ends in ';'. Nothing is connected.
            rest.clear();
            if (m_state.sim.pinRequired)
                r.error = cmeError(11);
            continue;
        }
        int pos = 1;
        char name = letter;
        if (letter == '&' && rest.size() > 1) {
            name = char(QChar::toUpper(char16_t(quint8(rest.at(1)))));
            pos = 2;
        }
        if (letter == 'S') {
            // S-register: Sn=v or Sn?
            while (pos < rest.size() && (std::isdigit(quint8(rest.at(pos))) || rest.at(pos) == '=' || rest.at(pos) == '?'))
                ++pos;
            rest.remove(0, pos);
            continue;
        }
        int start = pos;
        while (pos < rest.size() && std::isdigit(quint8(rest.at(pos))))
            ++pos;
        const int value = pos > start ? rest.mid(start, pos - start).toInt() : 0;
        rest.remove(0, pos);
        if (letter == '&')
            continue;   // &F, &C, &D, &W...: accepted
        runBasic(name, value, r);
    }

    // Information lines form one block: CR LF before the first, CR LF after
    // each; the final result follows as its own CR LF framed line.
    QByteArray reply;
    if (!r.lines.isEmpty())
        reply = "\r\n" + r.lines.join("\r\n") + "\r\n";
    if (r.prompt) {
        reply += "\r\n> ";
    } else {
        reply += crlf(r.error.isEmpty() ? QByteArray("OK") : r.error);
        reply += r.after.isEmpty() ? QByteArray() : crlf(r.after);
    }
    out.append({reply, true});
}

bool Modem::runBasic(char letter, int value, Result &r)
{
    switch (letter) {
    case 'E': m_echo = value != 0; break;
    case 'Z': resetSettings(); break;
    case 'I':
        r.lines << m_state.identity.manufacturer << m_state.identity.model << m_state.identity.revision;
        break;
    case 'H': case 'V': case 'Q': case 'X': case 'A': case 'O': case 'L': case 'M':
        break;
    default:
        r.error = "ERROR";
        return false;
    }
    return true;
}

void Modem::identification(const QByteArray &name, Result &r)
{
    const bool moto = m_state.maker == Maker::Motorola;
    const Identity &id = m_state.identity;
    if (name == "+CGMI" || name == "+GMI") {
        r.lines << (moto ? "+CGMI: " + quoted(id.manufacturer) : id.manufacturer);
    } else if (name == "+CGMM" || name == "+GMM") {
        r.lines << (moto ? "+CGMM: \"GSM900\",\"GSM1800\",\"GSM1900\",\"MODEL=" + id.model + '"' : id.model);
    } else if (name == "+CGMR" || name == "+GMR") {
        r.lines << (moto ? "+CGMR: " + quoted(id.revision) : id.revision);
    } else if (name == "+CGSN" || name == "+GSN") {
        r.lines << (moto ? "+CGSN: " + quoted(id.imei) : id.imei);
    }
}

std::map<int, PhoneEntry> &Modem::currentBook()
{
    if (m_book == "RC" || m_book == "MC" || m_book == "DC")
        return m_state.calls[m_book];
    return m_state.phonebook;
}

int Modem::currentBookCapacity() const
{
    if (m_book == "RC" || m_book == "MC" || m_book == "DC")
        return 10;
    return m_state.phonebookCapacity;
}

bool Modem::runExtended(const QByteArray &cmdRaw, Result &r)
{
    // Split into name and form: "+CPBR=1,10" -> "+CPBR", set "1,10".
    int i = 1;
    while (i < cmdRaw.size() && cmdRaw.at(i) != '=' && cmdRaw.at(i) != '?')
        ++i;
    const QByteArray name = cmdRaw.left(i).trimmed().toUpper();
    const QByteArray form = cmdRaw.mid(i);
    const bool test = form == "=?";
    const bool read = form == "?";
    const bool set = form.startsWith('=') && !test;
    const QByteArray args = set ? form.mid(1) : QByteArray();
    const QByteArrayList a = splitArgs(args);
    const bool moto = m_state.maker == Maker::Motorola;
    SimState &s = m_state;

    if (s.sim.pinRequired && needsSim(name) && !(name == "+COPS" && read)) {
        const bool sms = name.startsWith("+CMG") || name == "+CPMS";
        r.error = sms ? QByteArray("+CMS ERROR: 311") : cmeError(11);
        return false;
    }
    // Commands whose test form only says "supported".
    static const QByteArrayList plainTest = {
        "+CGMI", "+GMI", "+CGMM", "+GMM", "+CGMR", "+GMR", "+CGSN", "+GSN", "+CIMI", "+CCID", "^SCID", "+CRSM",
        "+GCAP", "+CSQ", "+CREG", "^MONP", "+CMGR", "+CMGD", "+CMGW", "+CMGS", "+CNMI", "+CSMP", "+CLIP",
        "+CRC", "+CVHU", "+CMER", "+CGREG", "+CNMA", "+CSMS", "+CSCA", "+CPAS", "+CFUN", "+CBC", "+CPIN", "+CUSD",
        "+CCLK", "+CHUP"};
    if (test && plainTest.contains(name))
        return true;

    if (name == "+CGMI" || name == "+GMI" || name == "+CGMM" || name == "+GMM" || name == "+CGMR" || name == "+GMR"
        || name == "+CGSN" || name == "+GSN") {
        identification(name, r);
    } else if (name == "+CIMI") {
        r.lines << s.identity.imsi;
    } else if (name == "+CCID") {
        r.lines << "+CCID: " + s.identity.iccid;
    } else if (name == "^SCID") {
        r.lines << "^SCID: " + s.identity.iccid;
    } else if (name == "+CRSM") {
        // READ BINARY (176) of the ICCID file (242 = 0x2FE2).
        int cmd = 0, file = 0;
        if (a.size() >= 2 && toInt(a.at(0), &cmd) && toInt(a.at(1), &file) && cmd == 176 && (file == 242 || file == 12258))
            r.lines << "+CRSM: 144,0," + s.identity.iccid;
        else
            r.lines << "+CRSM: 106,130";
    } else if (name == "+GCAP") {
        r.lines << "+GCAP: +CGSM";
    } else if (name == "+CSQ") {
        r.lines << "+CSQ: " + QByteArray::number(s.identity.signal) + ',' + QByteArray::number(s.identity.ber);
    } else if (name == "+CREG") {
        if (read)
            r.lines << QByteArray(s.sim.pinRequired ? "+CREG: 0,0" : "+CREG: 0,1");
    } else if (name == "+COPS") {
        if (read)
            r.lines << (s.sim.pinRequired ? QByteArray("+COPS: 0") : "+COPS: 0,0," + quoted(s.identity.operatorName));
        else if (test)
            r.lines << "+COPS: (2," + quoted(s.identity.operatorName) + ",\"\",\"22201\"),,(0-4),(0,2)";
    } else if (name == "^MONP") {
        r.lines << "chann rs  dBm   PLMN  BCC C1 C2";
        for (const Cell &c : s.cells)
            r.lines << QByteArray::number(c.channel).leftJustified(6, ' ') + QByteArray::number(c.level).leftJustified(4, ' ')
                           + QByteArray::number(-113 + 2 * c.level).leftJustified(6, ' ') + "22201 1   20 20";
    } else if (name == "+CMEE") {
        if (set && !toInt(a.value(0), &m_cmee))
            r.error = "ERROR";
        else if (read)
            r.lines << "+CMEE: " + QByteArray::number(m_cmee);
        else if (test)
            r.lines << "+CMEE: (0-2)";
    } else if (name == "+CSCS") {
        if (set)
            m_charset = unquote(a.value(0)).toUpper();
        else if (read)
            r.lines << "+CSCS: " + quoted(m_charset);
        else if (test)
            r.lines << "+CSCS: (\"IRA\",\"GSM\",\"8859-1\")";
    } else if (name == "+CMGF") {
        // Text mode only: the module never leaves it.
        int mode = 1;
        if (set && (!toInt(a.value(0), &mode) || mode != 1))
            r.error = "+CMS ERROR: 303";
        else if (read)
            r.lines << "+CMGF: 1";
        else if (test)
            r.lines << "+CMGF: (1)";
    } else if (name == "+CPMS") {
        const QByteArray used = QByteArray::number(int(s.messages.size()));
        const QByteArray total = QByteArray::number(s.storeCapacity);
        if (set) {
            // One store: every selection is accepted and switches nothing.
            const QByteArray mem = unquote(a.value(0)).toUpper();
            if (!mem.isEmpty())
                m_store = mem;
            r.lines << "+CPMS: " + used + ',' + total + ',' + used + ',' + total + ',' + used + ',' + total;
        } else if (read) {
            const QByteArray one = quoted(m_store) + ',' + used + ',' + total;
            r.lines << "+CPMS: " + one + ',' + one + ',' + one;
        } else if (test) {
            r.lines << "+CPMS: (\"SM\",\"ME\",\"MT\"),(\"SM\",\"ME\",\"MT\"),(\"SM\",\"ME\",\"MT\")";
        }
    } else if (name == "+CMGL") {
        if (test)
            r.lines << "+CMGL: (\"REC UNREAD\",\"REC READ\",\"STO UNSENT\",\"STO SENT\",\"ALL\")";
        else
            messageList(args, r);
    } else if (name == "+CMGR") {
        messageRead(args, r);
    } else if (name == "+CMGD") {
        messageDelete(args, r);
    } else if (name == "+CMGW") {
        m_textEntry = TextEntry::Store;
        m_textBody.clear();
        m_textAddress = unquote(a.value(0));
        const QByteArray st = unquote(a.value(2)).toUpper();
        m_textStatus = (st == "REC UNREAD" || st == "REC READ" || st == "STO SENT") ? st : QByteArray("STO UNSENT");
        r.prompt = true;
    } else if (name == "+CMGS") {
        if (!set || unquote(a.value(0)).isEmpty()) {
            r.error = "+CMS ERROR: 304";
        } else {
            m_textEntry = TextEntry::Send;
            m_textBody.clear();
            m_textAddress = unquote(a.value(0));
            r.prompt = true;
        }
    } else if (name == "+CSDH") {
        if (set && (!toInt(a.value(0), &m_csdh) || m_csdh < 0 || m_csdh > 1))
            r.error = "ERROR";
        else if (read)
            r.lines << "+CSDH: " + QByteArray::number(m_csdh);
        else if (test)
            r.lines << "+CSDH: (0,1)";
    } else if (name == "+CNMI" || name == "+CSMP" || name == "+CLIP" || name == "+CRC"
               || name == "+CVHU" || name == "+CMER" || name == "+CGREG" || name == "+CNMA" || name == "+CSMS") {
        // Settings the module accepts and ignores.
    } else if (name == "+CSCA") {
        if (read)
            r.lines << "+CSCA: " + quoted(ServiceCentre) + ",145";
    } else if (name == "+CHUP") {
        // No call to end.
    } else if (name == "+CPAS") {
        r.lines << "+CPAS: 0";
    } else if (name == "+CFUN") {
        if (read)
            r.lines << "+CFUN: 1";
    } else if (name == "+CBC") {
        r.lines << "+CBC: 0,90";
    } else if (name == "+CPBS") {
        phonebookSelect(args, r);
        if (read) {
            r.lines << "+CPBS: " + quoted(m_book) + ',' + QByteArray::number(int(currentBook().size())) + ','
                           + QByteArray::number(currentBookCapacity());
        } else if (test) {
            r.lines << "+CPBS: (\"SM\",\"ME\",\"MT\",\"RC\",\"MC\",\"DC\")";
        }
    } else if (name == "+CPBR") {
        if (test)
            r.lines << "+CPBR: (1-" + QByteArray::number(currentBookCapacity()) + "),"
                           + QByteArray::number(s.phonebookNumberLength) + ',' + QByteArray::number(s.phonebookTextLength);
        else
            phonebookRead(args, r);
    } else if (name == "+CPBW") {
        if (test)
            r.lines << "+CPBW: (1-" + QByteArray::number(currentBookCapacity()) + "),"
                           + QByteArray::number(s.phonebookNumberLength) + ",(129,145,161),"
                           + QByteArray::number(s.phonebookTextLength);
        else
            phonebookWrite(args, r);
    } else if (name == "+CPIN") {
        if (read) {
            QByteArray st = "READY";
            if (s.sim.pinRequired)
                st = s.sim.pinAttempts > 0 ? "SIM PIN" : "SIM PUK";
            r.lines << "+CPIN: " + st;
        } else if (set) {
            pinEnter(args, r);
        }
    } else if (name == "+CLCK") {
        if (test)
            r.lines << "+CLCK: (\"SC\")";
        else
            facilityLock(args, r);
    } else if (name == "+CUSD") {
        if (read) {
            r.lines << "+CUSD: 1";
        } else if (set) {
            int n = 0;
            toInt(a.value(0), &n);
            if (a.size() >= 2 && !unquote(a.value(1)).isEmpty())
                r.after = s.ussdReply;
        }
    } else if (name == "+CCLK") {
        if (read) {
            const QDateTime t = QDateTime::currentDateTime().addSecs(s.clockOffset);
            r.lines << "+CCLK: \"" + t.toString(QStringLiteral("yy/MM/dd,HH:mm:ss")).toLatin1() + '"';
        } else if (set) {
            QDateTime t = QDateTime::fromString(QString::fromLatin1(unquote(args).left(17)), QStringLiteral("yy/MM/dd,HH:mm:ss"));
            if (!t.isValid()) {
                r.error = cmeError(4);
            } else {
                if (t.date().year() < 1970)
                    t = t.addYears(100);
                s.clockOffset = QDateTime::currentDateTime().secsTo(t);
            }
        }
    } else if (moto && name == "+MIPCALL") {
        if (read)
            r.lines << "+MIPCALL: 0";
    } else if (moto && name == "+MIPCLOSE") {
        // No socket is open: closing is accepted.
    } else {
        r.error = moto ? QByteArray("ERROR") : cmeError(4);
        return false;
    }
    return r.error.isEmpty();
}

void Modem::messageList(const QByteArray &args, Result &r)
{
    QByteArray want = unquote(args).toUpper();
    if (want.isEmpty())
        want = "REC UNREAD";
    static const QByteArrayList byNumber = {"REC UNREAD", "REC READ", "STO UNSENT", "STO SENT", "ALL"};
    int n = -1;
    if (toInt(want, &n)) {
        if (n < 0 || n > 4) {
            r.error = "+CMS ERROR: 302";
            return;
        }
        want = byNumber.at(n);
    }
    if (!byNumber.contains(want)) {
        r.error = "+CMS ERROR: 302";
        return;
    }
    for (auto &[index, m] : m_state.messages) {
        if (want != "ALL" && m.status != want)
            continue;
        QByteArray header = "+CMGL: " + QByteArray::number(index) + ',' + quoted(m.status) + ',' + quoted(m.address)
                            + ",," + (isReceived(m) ? quoted(ReceivedTimestamp) : QByteArray());
        if (m_csdh)
            header += ',' + addressType(m) + ',' + QByteArray::number(m.text.size());
        r.lines << header;
        r.lines << m.text;
        if (m.status == "REC UNREAD")
            m.status = "REC READ";
    }
}

void Modem::messageRead(const QByteArray &args, Result &r)
{
    int index = 0;
    if (!toInt(args, &index) || index < 1 || index > m_state.storeCapacity) {
        r.error = "+CMS ERROR: 321";
        return;
    }
    auto it = m_state.messages.find(index);
    if (it == m_state.messages.end()) {
        r.error = "+CMS ERROR: 321";
        return;
    }
    StoredMessage &m = it->second;
    // Text mode: a received message's header carries the service centre's
    // time stamp after the (empty) alpha field; a stored one to send has none.
    // With AT+CSDH=1 the parameters follow: type of address, first octet
    // (4 an SMS-DELIVER, 17 an SMS-SUBMIT with a relative validity period),
    // protocol identifier, data coding (0: the default alphabet), validity
    // period of a message to send, service centre and its type, text length.
    QByteArray header = "+CMGR: " + quoted(m.status) + ',' + quoted(m.address) + ','
                        + (isReceived(m) ? ',' + quoted(ReceivedTimestamp) : QByteArray());
    if (m_csdh)
        header += ',' + addressType(m) + (isReceived(m) ? QByteArray(",4,0,0,") : QByteArray(",17,0,0,167,"))
                  + quoted(ServiceCentre) + ",145," + QByteArray::number(m.text.size());
    r.lines << header;
    r.lines << m.text;
    if (m.status == "REC UNREAD")
        m.status = "REC READ";
}

void Modem::messageDelete(const QByteArray &args, Result &r)
{
    const QByteArrayList a = splitArgs(args);
    int index = 0, flag = 0;
    if (!toInt(a.value(0), &index) || (a.size() > 1 && !toInt(a.value(1), &flag)) || flag < 0 || flag > 4) {
        r.error = "+CMS ERROR: 302";
        return;
    }
    if (flag == 0) {
        if (index < 1 || index > m_state.storeCapacity) {
            r.error = "+CMS ERROR: 321";
            return;
        }
        m_state.messages.erase(index);   // an empty slot answers OK as well
        return;
    }
    // 1 read, 2 read and sent, 3 read, sent and unsent, 4 all.
    for (auto it = m_state.messages.begin(); it != m_state.messages.end();) {
        const QByteArray &st = it->second.status;
        const bool del = flag == 4 || st == "REC READ" || (flag >= 2 && st == "STO SENT") || (flag >= 3 && st == "STO UNSENT");
        it = del ? m_state.messages.erase(it) : std::next(it);
    }
}

void Modem::phonebookSelect(const QByteArray &args, Result &r)
{
    if (args.isEmpty())
        return;
    const QByteArray mem = unquote(splitArgs(args).value(0)).toUpper();
    static const QByteArrayList known = {"SM", "ME", "MT", "RC", "MC", "DC", "ON", "FD", "LD", "EN"};
    if (!known.contains(mem)) {
        r.error = cmeError(3);
        return;
    }
    m_book = mem;
}

void Modem::phonebookRead(const QByteArray &args, Result &r)
{
    const QByteArrayList a = splitArgs(args);
    int first = 0, last = 0;
    if (!toInt(a.value(0), &first)) {
        r.error = cmeError(21);
        return;
    }
    last = first;
    if (a.size() > 1 && !toInt(a.value(1), &last)) {
        r.error = cmeError(21);
        return;
    }
    const int cap = currentBookCapacity();
    if (first < 1 || first > cap || last < first) {
        r.error = cmeError(21);
        return;
    }
    last = std::min(last, cap);
    const auto &book = currentBook();
    for (auto it = book.lower_bound(first); it != book.end() && it->first <= last; ++it)
        r.lines << "+CPBR: " + QByteArray::number(it->first) + ',' + quoted(it->second.number) + ','
                       + QByteArray::number(it->second.type) + ',' + quoted(it->second.text);
}

void Modem::phonebookWrite(const QByteArray &args, Result &r)
{
    const QByteArrayList a = splitArgs(args);
    int index = 0;
    if (!toInt(a.value(0), &index) || index < 1 || index > currentBookCapacity()) {
        r.error = cmeError(21);
        return;
    }
    auto &book = currentBook();
    const QByteArray number = unquote(a.value(1));
    if (a.size() < 2 || number.isEmpty()) {
        book.erase(index);   // clearing an empty entry answers OK
        return;
    }
    if (number.size() > m_state.phonebookNumberLength) {
        r.error = cmeError(26);
        return;
    }
    PhoneEntry e;
    e.number = number;
    int type = 0;
    e.type = toInt(a.value(2), &type) ? type : (number.startsWith('+') ? 145 : 129);
    e.text = unquote(a.mid(3).join(','));
    if (e.text.size() > m_state.phonebookTextLength) {
        r.error = cmeError(24);
        return;
    }
    book[index] = e;
}

void Modem::pinEnter(const QByteArray &args, Result &r)
{
    SimCard &sim = m_state.sim;
    const QByteArrayList a = splitArgs(args);
    const QByteArray code = unquote(a.value(0));
    if (!sim.pinRequired)
        return;   // already unlocked: accepted
    if (sim.pinAttempts <= 0) {
        // PUK and new PIN.
        if (code == sim.puk && a.size() > 1) {
            sim.pin = unquote(a.value(1));
            sim.pinAttempts = 3;
            sim.pinRequired = false;
        } else {
            r.error = cmeError(16);
        }
        return;
    }
    if (code == sim.pin) {
        sim.pinAttempts = 3;
        sim.pinRequired = false;
    } else {
        --sim.pinAttempts;
        r.error = cmeError(sim.pinAttempts > 0 ? 16 : 12);
    }
}

void Modem::facilityLock(const QByteArray &args, Result &r)
{
    SimCard &sim = m_state.sim;
    const QByteArrayList a = splitArgs(args);
    const QByteArray fac = unquote(a.value(0)).toUpper();
    int mode = -1;
    if (fac != "SC" || !toInt(a.value(1), &mode) || mode < 0 || mode > 2) {
        r.error = cmeError(4);
        return;
    }
    if (sim.pinRequired) {
        r.error = cmeError(11);
        return;
    }
    if (mode == 2) {
        r.lines << QByteArray(sim.pinEnabled ? "+CLCK: 1" : "+CLCK: 0");
        return;
    }
    if (unquote(a.value(2)) != sim.pin) {
        --sim.pinAttempts;
        if (sim.pinAttempts <= 0)
            sim.pinRequired = true;
        r.error = cmeError(16);
        return;
    }
    sim.pinAttempts = 3;
    sim.pinEnabled = mode == 1;
}

} // namespace kiro::sim
