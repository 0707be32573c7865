#pragma once
// The simulated GSM modem: an AT command interpreter over the state of
// simstate.h. Bytes go in one at a time; what the modem sends back is
// appended to an output list (echo and replies kept apart, so that a reply
// delay can be applied to replies only).

#include "simfaults.h"
#include "simstate.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>

#include <functional>
#include <utility>
#include <set>

namespace kiro::sim {

struct OutChunk
{
    QByteArray bytes;
    bool reply = false;       // an answer to a command (delayed by --delay); echo is not
};

// What the module decides about one command before the modem runs it.
enum class CommandFate { Answer, AnswerError, Silent };

class Modem
{
public:
    // decide is asked once per complete command line (controller commands
    // are counted by the module itself).
    Modem(SimState &state, const Behaviour &behaviour, std::function<CommandFate(const QByteArray &line)> decide);

    // Power-up defaults: echo on for KIRO-A, off otherwise; text mode on;
    // the SIM asks for its PIN when its PIN request is enabled.
    void powerUp();
    // Echo, AT+CMEE and AT+CSDH as after power-up (also ATZ).
    void resetSettings();

    void feed(char byte, QList<OutChunk> &out);

    bool echo() const { return m_echo; }
    // Fault: the n-th message stored is answered as stored but not kept (0 = off).
    void setLoseWrite(int n) { m_loseWrite = n; }
    bool inTextEntry() const { return m_textEntry != TextEntry::None; }
    // Events for the exchange log since the last call (messages sent or refused).
    QByteArrayList takeEvents() { return std::exchange(m_events, {}); }

private:
    struct Result
    {
        QByteArrayList lines;
        QByteArray error;     // empty = OK
        bool prompt = false;  // answered with "> ", no final result yet
        QByteArray after;     // unsolicited line after the final result (USSD)
    };

    void runLine(const QByteArray &line, QList<OutChunk> &out);
    bool runExtended(const QByteArray &cmd, Result &r);
    bool runBasic(char letter, int value, Result &r);
    void finishText(QList<OutChunk> &out);
    QByteArray cmeError(int code) const;

    // Command handlers: name without "AT", form is the text after the name.
    void identification(const QByteArray &name, Result &r);
    void messageList(const QByteArray &args, Result &r);
    void messageRead(const QByteArray &args, Result &r);
    void messageDelete(const QByteArray &args, Result &r);
    void phonebookSelect(const QByteArray &args, Result &r);
    void phonebookRead(const QByteArray &args, Result &r);
    void phonebookWrite(const QByteArray &args, Result &r);
    void pinEnter(const QByteArray &args, Result &r);
    void facilityLock(const QByteArray &args, Result &r);
    std::map<int, PhoneEntry> &currentBook();
    int currentBookCapacity() const;

    SimState &m_state;
    Behaviour m_behaviour;
    std::function<CommandFate(const QByteArray &)> m_decide;
    bool m_echo = false;
    int m_cmee = 0;
    int m_csdh = 0;   // AT+CSDH: text-mode headers with their parameters
    QByteArray m_charset = "IRA";
    QByteArray m_book = "SM";               // selected phone-book memory
    QByteArray m_store = "SM";              // name shown for the message store
    QByteArray m_line;
    enum class TextEntry { None, Store, Send } m_textEntry = TextEntry::None;
    QByteArray m_textBody;
    QByteArray m_textStatus;
    QByteArray m_textAddress;
    int m_smsCount = 0;                     // messages given to +CMGS, refused ones included
    QByteArrayList m_events;
    int m_loseWrite = 0;
    int m_stores = 0;
    std::set<int> m_lostIndexes;            // indexes of lost messages: taken, but holding nothing
};

// Splits "a,\"b,c\",,d" at commas outside quotes; quotes are kept.
QByteArrayList splitArgs(const QByteArray &args);
// Removes one pair of surrounding double quotes and blanks.
QByteArray unquote(const QByteArray &text);

} // namespace kiro::sim
