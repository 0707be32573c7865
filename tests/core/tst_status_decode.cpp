// The status decoders: captured controller frames and modem replies in,
// snapshot fields and what the pages show out.

#include "core/model/image.h"
#include "core/status/statusdecode.h"

#include <QJsonArray>
#include <QtTest>

using namespace kiro;

namespace {

Frame frameOf(const QByteArray &bytes)
{
    Frame f;
    for (qsizetype i = 0; i < bytes.size() && i < 101; ++i)
        f.bytes[size_t(i)] = quint8(bytes.at(i));
    f.count = int(bytes.size());
    return f;
}

QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

} // namespace

class TestStatusDecode : public QObject
{
    Q_OBJECT

private slots:
    void frames_data()
    {
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<QByteArray>("command");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("expected");   // fields after applying, "name=value" joined by " "
        QTest::addColumn<bool>("changed");
        QTest::newRow("7 signal warnings supply") << 22 << QByteArray("7") << hex("c80311") << "S=200 A=3 V=17" << true;
        QTest::newRow("7 unchanged") << 22 << QByteArray("7") << hex("00 00 ff") << "S=0 A=0 V=255" << false;
        QTest::newRow("8 low nibble active, high polarity") << 22 << QByteArray("8") << hex("a5 c1 1e")
                                                           << "act=5 pol=10 opt=193 u2=30" << true;
        QTest::newRow("8 options alone are no input change") << 22 << QByteArray("8") << hex("00 fc 00")
                                                             << "act=0 pol=0 opt=252 u2=0" << false;
        QTest::newRow(": byte 0 state, 1 polarity, 2 timed") << 22 << QByteArray(":") << hex("04 1f 02")
                                                            << "u0=31 u1=4 u7=2" << true;
        QTest::newRow("9 times of outputs 2-4") << 22 << QByteArray("9") << hex("05 ff 07") << "u3=5 u4=255 u5=7" << true;
        QTest::newRow("= warnings and module state") << 19 << QByteArray("=") << hex("81 02 00") << "A=129 M=2" << true;
    }
    void frames()
    {
        QFETCH(int, deviceType);
        QFETCH(QByteArray, command);
        QFETCH(QByteArray, frame);
        QFETCH(QString, expected);
        QFETCH(bool, changed);
        StatusSnapshot s;
        s.deviceType = deviceType;
        const Frame f = frameOf(frame);
        bool was = true;
        QString got;
        switch (command.at(0)) {
        case '7':
            was = ApplySignalFrame(s, f);
            got = QStringLiteral("S=%1 A=%2 V=%3").arg(s.Segnale).arg(s.Allarmi).arg(s.Alimentazione);
            break;
        case '8':
            was = ApplyInputsFrame(s, f);
            got = QStringLiteral("act=%1 pol=%2 opt=%3 u2=%4").arg(s.Attivi).arg(s.Polarita).arg(s.Opzioni).arg(s.StatoUscite[2]);
            break;
        case ':':
            was = ApplyOutputsFrame(s, f);
            got = QStringLiteral("u0=%1 u1=%2 u7=%3").arg(s.StatoUscite[0]).arg(s.StatoUscite[1]).arg(s.StatoUscite[7]);
            break;
        case '9':
            was = ApplyOutputTimesFrame(s, f);
            got = QStringLiteral("u3=%1 u4=%2 u5=%3").arg(s.StatoUscite[3]).arg(s.StatoUscite[4]).arg(s.StatoUscite[5]);
            break;
        case '=':
            ApplyModuleStatusFrame(s, f);
            got = QStringLiteral("A=%1 M=%2").arg(s.Allarmi).arg(s.StatoModulo);
            break;
        }
        QCOMPARE(got, expected);
        QCOMPARE(was, changed);
    }

    void versions_data()
    {
        QTest::addColumn<QByteArray>("frame6");
        QTest::addColumn<QByteArray>("frame5");   // empty: KIRO-I
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("compatible");
        QTest::addColumn<bool>("resetAllowed");
        QTest::newRow("1.04: no reset") << QByteArray("104") << QByteArray() << "1.04" << true << false;
        QTest::newRow("1.05: reset") << QByteArray("105") << QByteArray() << "1.05" << true << true;
        QTest::newRow("1.09 last compatible") << QByteArray("109") << QByteArray() << "1.09" << true << true;
        QTest::newRow("1.10 incompatible") << QByteArray("110") << QByteArray() << "1.10" << false << true;
        QTest::newRow("not digits") << QByteArray("1x5") << QByteArray() << "1.x5" << false << true;
        QTest::newRow("KIRO-G 2.10") << QByteArray("210") << QByteArray("100") << "1.00.01.210" << true << false;
        QTest::newRow("KIRO-G 2.11") << QByteArray("211") << QByteArray("100") << "1.00.01.211" << false << false;
        QTest::newRow("KIRO-G board unreadable") << QByteArray("210") << QByteArray("ERR") << "E.RR.01.210" << false << false;
    }
    void versions()
    {
        QFETCH(QByteArray, frame6);
        QFETCH(QByteArray, frame5);
        QFETCH(QString, text);
        QFETCH(bool, compatible);
        QFETCH(bool, resetAllowed);
        const ControllerVersion v = frame5.isEmpty() ? DecodeControllerVersion(frameOf(frame6))
                                                     : DecodeControllerVersionsKiroG(frameOf(frame6), frameOf(frame5));
        QCOMPARE(v.text, text);
        QCOMPARE(v.compatible, compatible);
        if (frame5.isEmpty())
            QCOMPARE(ResetAllowed(v.text), resetAllowed);
    }

    void counters_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("value");
        QTest::newRow("ERR") << QByteArray("ERR\x00", 4) << 0;
        QTest::newRow("90 minutes") << hex("5a000000") << 90;
        QTest::newRow("little-endian, four bytes") << hex("01020304") << 0x04030201;
        QTest::newRow("three bytes read, fourth zero-filled") << hex("ffff01") << 0x1ffff;
    }
    void counters()
    {
        QFETCH(QByteArray, frame);
        QFETCH(int, value);
        QCOMPARE(DecodeCounterFrame(frameOf(frame)), value);
    }

    void monp_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QList<int>>("levels");
        QTest::newRow("two neighbours")
            << QByteArray("\r\nchann rs  dBm   MCC MNC BCC C1 C2\r\n 510  30  -80  222 01  7  25 25\r\n 12 40 -95 222 01 3 10 10\r\n\r\nOK\r\n")
            << QList<int>{30, 40, -1, -1, -1, -1};
        QTest::newRow("seven lines: six neighbours") << QByteArray("h\r1 1\r2 2\r3 3\r4 4\r5 5\r6 6\r7 7\r")
                                                      << QList<int>{1, 2, 3, 4, 5, 6};
        QTest::newRow("echo of the command passed over")
            << QByteArray("at^monp\r\r\nhead\r\n510 22\r\n\r\nOK\r\n") << QList<int>{22, -1, -1, -1, -1, -1};
        QTest::newRow("level not a number") << QByteArray("head\r510 xx\r") << QList<int>{0, -1, -1, -1, -1, -1};
        QTest::newRow("heading only") << QByteArray("head\r\nOK\r\n") << QList<int>{-1, -1, -1, -1, -1, -1};
    }
    void monp()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QList<int>, levels);
        const std::array<int, 6> got = DecodeMonp(reply);
        QCOMPARE(QList<int>(got.begin(), got.end()), levels);
    }

    void cellPictures_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "lcd-sign1.bmp";
        QTest::newRow("17") << 17 << "lcd-sign6.bmp";
        QTest::newRow("31") << 31 << "lcd-sign10.bmp";
        QTest::newRow("40: none") << 40 << "none.bmp";
        QTest::newRow("99: none") << 99 << "none.bmp";
        QTest::newRow("-1: cleared") << -1 << "";
    }
    void cellPictures()
    {
        QFETCH(int, level);
        QFETCH(QString, name);
        QCOMPARE(CellBitmapName(level), name);
    }

    void csq_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("level");
        QTest::newRow("17") << QByteArray("+CSQ: 17,99") << 17;
        QTest::newRow("one digit") << QByteArray("+CSQ: 7,0") << 7;
        QTest::newRow("no comma") << QByteArray("+CSQ: 17") << 0;
        QTest::newRow("garbage") << QByteArray("+CSQ: ab,0") << 0;
    }
    void csq()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, level);
        QCOMPARE(DecodeCsq(line), level);
    }

    void calls_data()
    {
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<QStringList>("entries");   // "number|name"
        QTest::newRow("number and name") << QList<QByteArray>{"+CPBR: 1,\"0212345678\",129,\"Office\""}
                                         << QStringList{"0212345678|Office"};
        QTest::newRow("empty number adds no row")
            << QList<QByteArray>{"+CPBR: 1,\"\",129,\"X\"", "+CPBR: 2,\"333\",129,\"\""} << QStringList{"333|"};
        QTest::newRow("no name field") << QList<QByteArray>{"+CPBR: 3,\"+39333\",145"} << QStringList{"+39333|"};
        QTest::newRow("OK and blank lines") << QList<QByteArray>{"OK", "AT+CPBR=1,10"} << QStringList{};
        QTest::newRow("Windows-1252 name") << QList<QByteArray>{"+CPBR: 1,\"1\",129,\"Citt\xe0\""}
                                           << QStringList{QStringLiteral("1|Citt\u00e0")};
    }
    void calls()
    {
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QStringList, entries);
        const QList<CallEntry> got = DecodeCallList(lines);
        CallLists lists;
        lists.received = got;
        const QJsonArray json = CallListsJson(lists, DeviceKiroI).value(QStringLiteral("received")).toArray();
        QStringList shown;
        for (const QJsonValue &v : json)
            shown << v[QStringLiteral("number")].toString() + QLatin1Char('|') + v[QStringLiteral("name")].toString();
        QCOMPARE(shown, entries);
    }

    void supply_data()
    {
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<int>("icon");
        QTest::newRow("KIRO-I 200") << 22 << 200 << " 12.90 Volt" << 7;
        QTest::newRow("KIRO-G 200") << 19 << 200 << " 12.89 Volt" << 7;
        QTest::newRow("KIRO-I unknown") << 22 << 255 << "" << 7;
        QTest::newRow("below 130: first icon") << 22 << 10 << "  1.31 Volt" << 4;
        QTest::newRow("151: last of the first step") << 22 << 151 << "  9.91 Volt" << 4;
        QTest::newRow("152: second step") << 22 << 152 << "  9.97 Volt" << 5;
    }
    void supply()
    {
        QFETCH(int, deviceType);
        QFETCH(int, value);
        QFETCH(QString, hint);
        QFETCH(int, icon);
        QCOMPARE(SupplyHint(deviceType, quint8(value)), hint);
        QCOMPARE(SupplyIcon(quint8(value)), icon);
    }

    void lcdImage_data()
    {
        QTest::addColumn<int>("segnale");
        QTest::addColumn<int>("image");
        QTest::newRow("24: no network") << 24 << 0;
        QTest::newRow("25: first bar") << 25 << 1;
        QTest::newRow("200: image 8") << 200 << 8;
        QTest::newRow("255: image 10") << 255 << 10;
    }
    void lcdImage()
    {
        QFETCH(int, segnale);
        QFETCH(int, image);
        QCOMPARE(LcdSignalImage(quint8(segnale)), image);
    }

    void warnings_data()
    {
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<int>("allarmi");
        QTest::addColumn<int>("statoModulo");
        QTest::addColumn<QList<int>>("onTexts");
        QTest::newRow("KIRO-I bits 0 and 7") << 22 << 0x81 << 0 << QList<int>{220, 227};
        QTest::newRow("KIRO-I module state ignored") << 22 << 0 << 0xff << QList<int>{};
        QTest::newRow("KIRO-G state bits 0,1,2,3") << 19 << 0 << 0x0f << QList<int>{602, 600, 601, 223};
        QTest::newRow("KIRO-G warnings 2 and 4") << 19 << 0x14 << 0 << QList<int>{222, 224};
    }
    void warnings()
    {
        QFETCH(int, deviceType);
        QFETCH(int, allarmi);
        QFETCH(int, statoModulo);
        QFETCH(QList<int>, onTexts);
        StatusSnapshot s;
        s.deviceType = deviceType;
        s.Allarmi = quint8(allarmi);
        s.StatoModulo = quint8(statoModulo);
        const QList<WarningRow> rows = WarningRows(s);
        QCOMPARE(rows.size(), deviceType == DeviceKiroG ? 11 : 8);
        QList<int> on;
        for (const WarningRow &w : rows) {
            if (w.on)
                on << w.text;
        }
        QCOMPARE(on, onTexts);
    }

    void inputs_data()
    {
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<int>("frame0");
        QTest::addColumn<int>("opzioni");
        QTest::addColumn<QString>("rows");   // per input: polarity, on, optionOn, texts
        QTest::newRow("KIRO-I active differs from polarity") << 22 << 0x12 << 0 << "1,1,0,|0,1,0,|0,0,0,|0,0";
        QTest::newRow("KIRO-I options of input 1") << 22 << 0 << 0xc0 << "0,0,1,177+176|0,0,0,|0,0,0,|0,0";
        QTest::newRow("KIRO-I options of input 3") << 22 << 0 << 0x0c << "0,0,0,|0,0,0,|0,0,1,504+180|0,0";
        QTest::newRow("KIRO-G names by another mapping") << 19 << 0 << 0xc0 << "0,0,1,|0,0,0,177+176|0,0,0,|0,0";
    }
    void inputs()
    {
        QFETCH(int, deviceType);
        QFETCH(int, frame0);
        QFETCH(int, opzioni);
        QFETCH(QString, rows);
        StatusSnapshot s;
        s.deviceType = deviceType;
        Frame f = frameOf(QByteArray(1, char(frame0)) + char(opzioni) + char(0));
        ApplyInputsFrame(s, f);
        QStringList got;
        for (const InputRow &r : InputRows(s)) {
            QStringList texts;
            for (int t : r.optionTexts)
                texts << QString::number(t);
            got << (r.hasOptions ? QStringLiteral("%1,%2,%3,%4").arg(int(r.polarity)).arg(int(r.on)).arg(int(r.optionOn)).arg(texts.join(QLatin1Char('+')))
                                 : QStringLiteral("%1,%2").arg(int(r.polarity)).arg(int(r.on)));
        }
        QCOMPARE(got.join(QLatin1Char('|')), rows);
    }

    void outputs_data()
    {
        QTest::addColumn<QByteArray>("colon");
        QTest::addColumn<QByteArray>("eight");
        QTest::addColumn<QByteArray>("nine");
        QTest::addColumn<QString>("rows");   // polarity on timed left
        QTest::newRow("output 3 on") << hex("04 1f 00") << hex("00 00 ff") << hex("ff ff ff")
                                     << "100|100|110|100|100";
        QTest::newRow("output 1 timed 30, output 2 timed unknown")
            << hex("01 00 03") << hex("00 00 1e") << hex("ff 00 00") << "011:30|001|000|000|000";
        QTest::newRow("output 5 timed: byte 6 never filled") << hex("00 00 10") << hex("00 00 00") << hex("00 00 00")
                                                              << "000|000|000|000|001:0";
    }
    void outputs()
    {
        QFETCH(QByteArray, colon);
        QFETCH(QByteArray, eight);
        QFETCH(QByteArray, nine);
        QFETCH(QString, rows);
        StatusSnapshot s;
        ApplyOutputsFrame(s, frameOf(colon));
        ApplyInputsFrame(s, frameOf(eight));
        ApplyOutputTimesFrame(s, frameOf(nine));
        QStringList got;
        for (const OutputRow &r : OutputRows(s)) {
            QString t = QStringLiteral("%1%2%3").arg(int(r.polarity)).arg(int(r.on)).arg(int(r.timed));
            if (r.timeLeft)
                t += QLatin1Char(':') + QString::number(*r.timeLeft);
            got << t;
        }
        QCOMPARE(got.join(QLatin1Char('|')), rows);
    }

    void nextEvents()
    {
        const QDateTime now(QDate(2026, 12, 15), QTime(20, 0));
        QCOMPARE(NextEventTime(DeviceKiroI, 90, now), now.addSecs(5400));
        QVERIFY(!NextEventTime(DeviceKiroI, 0, now).isValid());
        QCOMPARE(NextEventTime(DeviceKiroG, 1800000000, now), QDateTime::fromSecsSinceEpoch(1800000000));
        QVERIFY(NextEventText(QDateTime()).isEmpty());
        const QString t = NextEventText(now.addSecs(5400));
        QVERIFY2(t.startsWith(QLatin1String("15")) && t.endsWith(QLatin1String("26 21:30")), qPrintable(t));
    }

    void json()
    {
        StatusSnapshot s;
        s.deviceType = DeviceKiroI;
        s.Alimentazione = 200;
        s.Allarmi = 0x02;
        const QJsonObject o = StatusSnapshotJson(s);
        QCOMPARE(o.value(QStringLiteral("volts")).toDouble(), 12.9);
        QCOMPARE(o.value(QStringLiteral("activeWarnings")).toArray().size(), 1);
        QCOMPARE(o.value(QStringLiteral("outputs")).toArray().size(), 5);
        s.Alimentazione = 255;
        QVERIFY(StatusSnapshotJson(s).value(QStringLiteral("volts")).isNull());
    }
};

QTEST_GUILESS_MAIN(TestStatusDecode)
#include "tst_status_decode.moc"
