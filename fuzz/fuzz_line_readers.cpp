// The port's line and frame readers (AtChannel over a replayed input): every
// line, chunk, frame and modem answer a module could send, read by each
// reader until the input is used up. Checks the bounds each reader promises
// (line lengths, the 256 KiB a reply may take after a command) and traps
// when one is broken.
//
// Byte 0 of the input chooses: bit 0 the end of the input is a failed port
// (else a silent line); bits 1-3 the frame length asked for. With bits 2-6
// all set (one value in 32; a chattering line costs far more than the
// rest) the line never stops talking: the rest is repeated past 256 KiB
// and bits 0, 1 and 7 choose the one reader that gets it.

#include "fuzzutil.h"

#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/link/comm.h"

#include <algorithm>
#include <memory>

using namespace kiro;

namespace {

constexpr qsizetype ReplyLimit = 256 * 1024;   // what a reader takes after a command
constexpr qsizetype ChatterBytes = ReplyLimit + 40 * 1024;

void check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

// A channel on a fresh replay of the input, a command sent first (the
// 256 KiB count starts at every command).
struct Line {
    TComm port;
    std::unique_ptr<AtChannel> at;
    Line(const QByteArray &input, bool failAtEnd)
    {
        port.Replay = std::make_shared<ByteReplay>();
        port.Replay->input = input;
        port.Replay->failAtEnd = failAtEnd;
        at = std::make_unique<AtChannel>(port);
        at->SendLine(QByteArrayLiteral("AT"));
    }
    qsizetype read() const { return port.Replay->pos; }
    bool usedUp() const { return port.Replay->pos >= port.Replay->input.size(); }
};

// Calls one reader until it refuses or the input is used up; each call
// must take at least one byte or stop, and none may read on long past the
// reply limit.
template <class Fn> void drain(const QByteArray &input, bool failAtEnd, Fn readOnce)
{
    Line l(input, failAtEnd);
    for (;;) {
        const qsizetype before = l.read();
        if (!readOnce(*l.at) || l.usedUp() || l.read() == before)
            break;
    }
    check(l.read() <= ReplyLimit + 1024);
}

// A line that never stops talking, read by one reader: each must give up
// after 256 KiB, and the waiting exchanges must end then too (not spin on
// to their time limit).
void chatter(const QByteArray &input, bool failAtEnd, int reader)
{
    QByteArray text;
    switch (reader) {
    case 0: drain(input, failAtEnd, [&](AtChannel &at) { return at.ReadLine(text); }); break;
    case 1: drain(input, failAtEnd, [&](AtChannel &at) { return at.ReadLongLine(text); }); break;
    case 2: drain(input, failAtEnd, [&](AtChannel &at) { return at.ReadRawLine(text); }); break;
    case 3: drain(input, failAtEnd, [&](AtChannel &at) { return at.ReadUntilOk(text); }); break;
    case 4: drain(input, failAtEnd, [](AtChannel &at) { return at.ReadModemAnswer(false).kind != FinalAnswer::None; }); break;
    case 5: {
        Line l(input, failAtEnd);
        l.at->SendAndWaitOk(QByteArrayLiteral("AT"));
        check(l.read() <= ReplyLimit + 1024 || l.at->status() == LinkStatus::Ok);
        break;
    }
    case 6: {
        Line l(input, failAtEnd);
        l.at->SendAndGetReply(QByteArrayLiteral("AT+CGMI"), text);
        check(l.read() <= ReplyLimit + 1024 || l.at->status() == LinkStatus::Ok);
        break;
    }
    default: {
        Line l(input, failAtEnd);
        Flags.MonitorRunning = true;
        l.at->LineQuiet();
        Flags.MonitorRunning = false;
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const quint8 choice = data[0];
    const bool failAtEnd = choice & 1;
    constexpr int FrameLengths[] = {3, 4, 8, 16, 32, 64, 99, 100};
    const int frameLength = FrameLengths[(choice >> 1) & 7];
    QByteArray input = fuzz::Input(data + 1, size - 1);
    if ((choice & 0x7C) == 0x7C && !input.isEmpty()) {
        const QByteArray once = input;
        while (input.size() < ChatterBytes)
            input += once;
        chatter(input, false, (choice & 3) | ((choice >> 5) & 4));
        return 0;
    }

    drain(input, failAtEnd, [](AtChannel &at) {
        QByteArray line;
        const bool ok = at.ReadLine(line);
        check(line.size() <= 65 && !line.contains('\r') && !line.contains('\n'));
        return ok;
    });
    drain(input, failAtEnd, [](AtChannel &at) {
        QByteArray line;
        const bool ok = at.ReadLongLine(line);
        check(line.size() <= 161 && !line.contains('\r') && !line.contains('\n'));
        return ok;
    });
    drain(input, failAtEnd, [](AtChannel &at) {
        QByteArray line;
        const bool ok = at.ReadRawLine(line);
        check(line.size() <= 160 && !line.contains('\r'));
        return ok;
    });
    drain(input, failAtEnd, [](AtChannel &at) {
        QByteArray text;
        const bool ok = at.ReadUntilOk(text);
        check(text.size() <= 501);
        return ok;
    });
    drain(input, failAtEnd, [](AtChannel &at) {
        QByteArray text;
        at.ReadChunk(text);
        check(text.size() <= 33);
        return !text.isEmpty();
    });
    drain(input, failAtEnd, [frameLength](AtChannel &at) {
        Frame frame;
        const bool ok = at.ReadFrame(frame, frameLength, true);
        check(frame.count >= 0 && frame.count <= std::min(frameLength + 1, 101));
        if (ok)
            FrameText(frame, 0, frame.count);
        return ok;
    });
    for (const bool promptEnds : {false, true}) {
        drain(input, failAtEnd, [promptEnds](AtChannel &at) {
            const ModemAnswer a = at.ReadModemAnswer(promptEnds);
            for (const QByteArray &line : a.lines)
                check(!line.contains('\r'));
            return a.kind != FinalAnswer::None;
        });
    }
    {
        Line l(input, failAtEnd);
        l.at->WaitQuiet(50);
    }
    // The waiting exchanges read until an answer or their time limit: only
    // on a line that ends in a failed port, which ends them at once.
    {
        Line l(input, true);
        l.at->SendAndWaitOk(QByteArrayLiteral("AT+CPBS=\"SM\""));
        QByteArray reply;
        l.at->SendAndGetReply(QByteArrayLiteral("AT+CGMI"), reply);
        check(reply.size() <= 65);
    }
    return 0;
}
