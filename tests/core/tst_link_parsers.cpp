// Reply parsers and matchers of the device link: tables of captured replies
// in, values out. No port involved.

#include "core/app/settings.h"
#include "core/link/atchannel.h"
#include "core/link/comm.h"
#include "core/link/identify.h"
#include "core/link/modemerrors.h"
#include "core/model/image.h"

#include <QElapsedTimer>
#include <QtTest>

#include <memory>

using namespace kiro;

namespace {

Frame frameOf(const QByteArray &bytes)
{
    Frame f;
    for (char c : bytes)
        f.bytes[size_t(f.count++)] = quint8(c);
    return f;
}

} // namespace

class TestLinkParsers : public QObject
{
    Q_OBJECT

private slots:
    // The modem's numbered errors said in words, each meaning once; an
    // unknown code or a bare ERROR adds nothing.
    void modemErrorsInWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("words");
        QTest::newRow("empty message slot") << QStringLiteral("the modem answered \"+CMS ERROR: 321\" to \"AT+CMGR=3\"")
                                            << QStringLiteral("+CMS ERROR: 321 means: no message is stored at that place");
        QTest::newRow("PIN") << QStringLiteral("the modem answered \"+CME ERROR: 11\"")
                             << QStringLiteral("+CME ERROR: 11 means: the SIM asks for its PIN");
        QTest::newRow("twice") << QStringLiteral("+CMS ERROR: 322 then +CMS ERROR: 322")
                               << QStringLiteral("+CMS ERROR: 322 means: the message memory is full");
        QTest::newRow("two codes") << QStringLiteral("+CME ERROR: 10; +CMS ERROR: 331")
                                   << QStringLiteral("+CME ERROR: 10 means: there is no SIM; +CMS ERROR: 331 means: the modem is not on the network");
        QTest::newRow("unknown code") << QStringLiteral("the modem answered \"+CMS ERROR: 500\"") << QString();
        QTest::newRow("bare ERROR") << QStringLiteral("the modem answered \"ERROR\"") << QString();
    }
    void modemErrorsInWords()
    {
        QFETCH(QString, text);
        QFETCH(QString, words);
        QCOMPARE(ModemErrorsInWords(text), words);
    }

    void frameChecksum_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ok");
        QTest::newRow("PRG E9") << QByteArray("PRG\xE9") << true;
        QTest::newRow("PRG E8") << QByteArray("PRG\xE8") << false;
        QTest::newRow("single zero byte: empty sum 0") << QByteArray(1, '\0') << true;
        QTest::newRow("single non-zero byte") << QByteArray("P") << false;
        QTest::newRow("sum wraps modulo 256") << QByteArray("\xFF\x02\x00\x01", 4) << true;
        QTest::newRow("short frame, checksum last") << QByteArray("\x10\x20\x30", 3) << true;
    }
    void frameChecksum()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ok);
        const Frame f = frameOf(bytes);
        QCOMPARE(FrameChecksumOk(f, f.count - 1), ok);
    }

    void frameText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("PRG") << QByteArray("PRG\xE9") << 0 << 3 << QByteArray("PRG");
        QTest::newRow("controls left out") << QByteArray("E\x01R\x1FR") << 0 << 5 << QByteArray("ERR");
        QTest::newRow("blanks trimmed") << QByteArray(" OK ") << 0 << 4 << QByteArray("OK");
        QTest::newRow("window") << QByteArray("xxPRGyy") << 2 << 3 << QByteArray("PRG");
        QTest::newRow("zero bytes") << QByteArray(3, '\0') << 0 << 3 << QByteArray();
    }
    void frameText()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, start);
        QFETCH(int, count);
        QFETCH(QByteArray, text);
        QCOMPARE(FrameText(frameOf(bytes), start, count), text);
    }

    void waitOkFinished_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("done");
        QTest::newRow("OK") << QByteArray("OK") << true;
        QTest::newRow("lower ok") << QByteArray("ok") << true;
        QTest::newRow("ERROR") << QByteArray("ERROR") << true;
        QTest::newRow("+CMS ERROR") << QByteArray("+CMS ERROR: 321") << true;
        QTest::newRow("echo") << QByteArray("AT+CMGF=1") << false;
        QTest::newRow("empty") << QByteArray() << false;
        // A text line that happens to hold "ok" ends the wait as well.
        QTest::newRow("word with ok") << QByteArray("Book") << true;
    }
    void waitOkFinished()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, done);
        QCOMPARE(WaitOkFinished(reply), done);
    }

    void getReplyFinished_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<bool>("done");
        QTest::newRow("echo passed over") << QByteArray("AT+CGMI") << QByteArray("AT+CGMI\r") << false;
        QTest::newRow("bare OK passed over") << QByteArray("OK") << QByteArray("AT+CGMI\r") << false;
        QTest::newRow("four characters passed over") << QByteArray("ABCD") << QByteArray("AT+CGMI\r") << false;
        QTest::newRow("maker") << QByteArray("MOTOROLA") << QByteArray("AT+CGMI\r") << true;
        QTest::newRow("ERROR ends") << QByteArray("ERROR") << QByteArray("AT+CGMI\r") << true;
        QTest::newRow("echo with LF") << QByteArray("AT+COPS?") << QByteArray("AT+COPS?\r\n") << false;
    }
    void getReplyFinished()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, command);
        QFETCH(bool, done);
        QCOMPARE(GetReplyFinished(reply, command), done);
    }

    void probeModemResult_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("result");
        QTest::newRow("OK") << QByteArray("OK") << 0;
        QTest::newRow("none") << QByteArray() << 1;
        QTest::newRow("echo") << QByteArray("AT") << 2;
        QTest::newRow("lower ok is not OK") << QByteArray("ok") << 2;
    }
    void probeModemResult()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, result);
        QCOMPARE(ProbeModemResult(reply), result);
    }

    void maker_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("maker");
        QTest::newRow("unquoted as sent") << QByteArray("MOTOROLA") << QStringLiteral("MOTOROLA");
        QTest::newRow("unquoted mixed case kept") << QByteArray("Ericsson") << QStringLiteral("Ericsson");
        QTest::newRow("quoted mixed case upper-cased") << QByteArray("+CGMI: \"Motorola\"") << QStringLiteral("MOTOROLA");
        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("blank") << QByteArray("   ") << QString();
        QTest::newRow("one quote only") << QByteArray("+CGMI: \"Moto") << QString();
    }
    void maker()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, maker);
        QCOMPARE(ParseMaker(reply), maker);
    }

    void model_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("maker");
        QTest::addColumn<QString>("model");
        QTest::newRow("GM47") << QByteArray("GM47") << QStringLiteral("ERICSSON") << QStringLiteral("GM47 EU");
        QTest::newRow("GM48 in text") << QByteArray("1140101-BVGM48") << QStringLiteral("ERICSSON") << QStringLiteral("GM48 AM");
        QTest::newRow("other as is") << QByteArray("T39m") << QStringLiteral("ERICSSON") << QStringLiteral("T39m");
        QTest::newRow("moto 900") << QByteArray("+CGMM: \"GSM900\",\"GSM1800\",\"MODEL=A008\"")
                                  << QStringLiteral("MOTOROLA") << QStringLiteral("A008 EU");
        QTest::newRow("moto tri-band is EU") << QByteArray("+CGMM: \"GSM900\",\"GSM1800\",\"GSM1900\",\"MODEL=G20\"")
                                             << QStringLiteral("MOTOROLA") << QStringLiteral("G20 EU");
        QTest::newRow("moto 1900") << QByteArray("+CGMM: \"GSM1900\",\"MODEL=G18\"") << QStringLiteral("MOTOROLA")
                                   << QStringLiteral("G18 AM");
        QTest::newRow("moto no band") << QByteArray("+CGMM: \"MODEL=X1\"") << QStringLiteral("MOTOROLA")
                                      << QStringLiteral("X1");
        QTest::newRow("moto GM47 text is not Ericsson's rule")
            << QByteArray("+CGMM: \"MODEL=GM47\"") << QStringLiteral("MOTOROLA") << QStringLiteral("GM47");
    }
    void model()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, maker);
        QFETCH(QString, model);
        QCOMPARE(ParseModel(reply, maker), model);
    }

    void fields()
    {
        QCOMPARE(ParseQuotedField("+CGMR: \"G20_G_0C.11.45R\"", QStringLiteral("MOTOROLA")),
                 QStringLiteral("G20_G_0C.11.45R"));
        QCOMPARE(ParseQuotedField("R2A07", QStringLiteral("ERICSSON")), QStringLiteral("R2A07"));
        QCOMPARE(ParseSimIdentity("+CRSM: 144,0,98940010", QStringLiteral("MOTOROLA")), QStringLiteral("0,98940010"));
        QCOMPARE(ParseSimIdentity("+CRSM: 144,0,98940010", QStringLiteral("ERICSSON")),
                 QStringLiteral("+CRSM: 144,0,98940010"));
        QCOMPARE(ParseOperator("+COPS: 0,0,\"I TIM\""), QStringLiteral("I TIM"));
        QCOMPARE(ParseOperator("+COPS: 0"), QString());
    }

    void splitReplyLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::newRow("entry, final OK without CR")
            << QByteArray("\r\n+CPBR: 1,\"3331234\",129,\"Casa\"\r\n\r\nOK")
            << QList<QByteArray>{"+CPBR: 1,\"3331234\",129,\"Casa\""};
        QTest::newRow("NUL and LF dropped") << QByteArray("A\0B\nC\r", 6) << QList<QByteArray>{"ABC"};
        QTest::newRow("two lines") << QByteArray("one\rtwo\r") << QList<QByteArray>{"one", "two"};
        QTest::newRow("empty") << QByteArray() << QList<QByteArray>{};
    }
    void splitReplyLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<QByteArray>, lines);
        QCOMPARE(SplitReplyLines(text), lines);
    }

    void creditAnswer()
    {
        QVERIFY(!CreditAnswerText("  ").has_value());
        QCOMPARE(CreditAnswerText("+CUSD: 0,\"Credit 5.00 EUR\",15").value(),
                 QStringLiteral("\"Credit 5.00 EUR\",15"));
        QVERIFY(CreditAnswerText("+CUSD: 4").has_value());   // text 164
    }

    void firmwareLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("after");
        QTest::newRow("1.12 module, 1.00 chosen") << QByteArray("KIRO-A rev. 1.12") << "1.00" << 1 << "1.12";
        QTest::newRow("then the same family") << QByteArray("KIRO-A rev. 1.12") << "1.12" << 0 << "1.12";
        QTest::newRow("1.05 module, 1.00 chosen") << QByteArray("KIRO-A rev. 1.05") << "1.00" << 0 << "1.05";
        QTest::newRow("1.09 module, 1.15 chosen") << QByteArray("KIRO-A rev. 1.09") << "1.15" << 1 << "1.09";
        QTest::newRow("upper bounds inclusive") << QByteArray("KIRO rev. 1.19") << "1.10" << 0 << "1.19";
        QTest::newRow("not KIRO") << QByteArray("+CMGR: \"REC READ\"") << "1.00" << 3 << "1.00";
        QTest::newRow("chosen in no family") << QByteArray("KIRO-A rev. 1.05") << "2.10" << 1 << "2.10";
        QTest::newRow("module in no family") << QByteArray("KIRO-A rev. 1.20") << "1.12" << 1 << "1.20";
        QTest::newRow("no version") << QByteArray("KIRO-A rev x") << "1.00" << 3 << "1.00";
    }
    void firmwareLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, current);
        QFETCH(int, result);
        QFETCH(QString, after);
        QString rel = current;
        QCOMPARE(EvaluateFirmwareLine(line, rel), result);
        QCOMPARE(rel, after);
    }

    void controllerVersion()
    {
        QCOMPARE(ControllerVersionNumber(frameOf("109")).value(), 1.09);
        QCOMPARE(ControllerVersionNumber(frameOf("210")).value(), 2.10);
        QVERIFY(!ControllerVersionNumber(frameOf("1\x01" "0")).has_value());
        QVERIFY(!ControllerVersionNumber(frameOf("ERR")).has_value());
    }

    void commErrorTexts_data()
    {
        QTest::addColumn<quint32>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1u << "Receive Queue overflow ";
        QTest::newRow("8") << 8u << "Receive Framing error ";
        QTest::newRow("32768") << 32768u << "Requested mode unsupported ";
        QTest::newRow("high bits ignored") << 0x10004u << "Receive Parity Error ";
        QTest::newRow("other") << 5u << "General error 5 ";
    }
    void commErrorTexts()
    {
        QFETCH(quint32, code);
        QFETCH(QString, text);
        QCOMPARE(CommErrorText(code), text);
    }

    void baudTable()
    {
        QCOMPARE(BaudRateOfIndex(0), 110);
        QCOMPARE(BaudRateOfIndex(6), 9600);
        QCOMPARE(BaudRateOfIndex(12), 256000);
        QCOMPARE(BaudRateOfIndex(13), 0);   // leaves the driver's rate
    }

    // The waiting exchanges over a replayed module (no port): each ends on
    // its answer, and a line that never stops talking ends them with a
    // message at once instead of a spin until their 20-s limit.
    void replayedExchange_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("getReply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        QByteArray chatter;
        while (chatter.size() <= 300 * 1024)
            chatter += "RING\r\n";
        QTest::newRow("OK") << QByteArray("AT\r\r\nOK\r\n") << false << true << QString();
        QTest::newRow("ERROR") << QByteArray("AT\r\r\nERROR\r\n") << false << false << "answered \"ERROR\"";
        QTest::newRow("reply") << QByteArray("AT+CGMI\r\r\nMOTOROLA\r\n") << true << true << QString();
        QTest::newRow("chatter, waiting for OK") << chatter << false << false << "never stops talking";
        QTest::newRow("chatter, waiting for a reply") << chatter << true << false << "never stops talking";
    }

    void replayedExchange()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, getReply);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        TComm port;
        port.Replay = std::make_shared<ByteReplay>();
        port.Replay->input = input;
        port.Replay->failAtEnd = true;   // a used-up input is a pulled adapter: no waiting
        QVERIFY(port.isOpen());
        AtChannel ch(port);
        ch.setDeviceType(DeviceKiroI);
        QElapsedTimer clock;
        clock.start();
        QByteArray reply;
        const bool result = getReply ? ch.SendAndGetReply("AT+CGMI", reply) : ch.SendAndWaitOk("AT");
        QCOMPARE(result, ok);
        QVERIFY2(ch.statusText().contains(message), qPrintable(ch.statusText()));
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(port.Replay->written, getReply ? QByteArray("AT+CGMI") : QByteArray("AT"));
        if (getReply && ok)
            QCOMPARE(reply, QByteArray("MOTOROLA"));
    }

    // A fast-mode answer on a line that never stops talking (and never ends
    // a line with a final answer) stops at the reply limit, not at the end
    // of its time limit. Regression input from the line-reader fuzzer.
    void modemAnswerStopsAtReplyLimit()
    {
        QByteArray input;
        while (input.size() <= 300 * 1024)
            input += QByteArray::fromBase64("xHpSRw==");
        TComm port;
        port.Replay = std::make_shared<ByteReplay>();
        port.Replay->input = input;
        AtChannel ch(port);
        ch.setDeviceType(DeviceKiroI);
        QVERIFY(ch.SendLine("AT"));
        const ModemAnswer answer = ch.ReadModemAnswer(false);
        QCOMPARE(answer.kind, FinalAnswer::None);
        QVERIFY2(ch.statusText().contains(QLatin1String("never stops talking")), qPrintable(ch.statusText()));
        QVERIFY2(port.Replay->pos <= 257 * 1024, qPrintable(QString::number(port.Replay->pos)));
    }

    void openMissingPort()
    {
        TComm port;
        port.PortName = QStringLiteral("/dev/kiro-no-such-port");
        QVERIFY(!OpenPort(port));
        QCOMPARE(port.LastError, QStringLiteral("Device identifier is invalid or unsupported"));
        QVERIFY(port.LastOpenDetail.contains(QLatin1String("does not exist")));
        QVERIFY(!port.isOpen());
        ClosePort(port);
        ClosePort(port);   // twice is harmless
        QCOMPARE(BytesWaiting(port), 0);
    }
};

QTEST_GUILESS_MAIN(TestLinkParsers)
#include "tst_link_parsers.moc"
