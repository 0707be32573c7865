#include "simstate.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>

namespace kiro::sim {

QString modelName(Model model)
{
    switch (model) {
    case Model::KiroA: return QStringLiteral("kiro-a");
    case Model::KiroI: return QStringLiteral("kiro-i");
    case Model::KiroG: return QStringLiteral("kiro-g");
    }
    return {};
}

bool parseModel(const QString &text, Model *model)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("kiro-a")) *model = Model::KiroA;
    else if (t == QLatin1String("kiro-i")) *model = Model::KiroI;
    else if (t == QLatin1String("kiro-g")) *model = Model::KiroG;
    else return false;
    return true;
}

QString makerName(Maker maker)
{
    return maker == Maker::Motorola ? QStringLiteral("motorola") : QStringLiteral("ericsson");
}

bool parseMaker(const QString &text, Maker *maker)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("motorola")) *maker = Maker::Motorola;
    else if (t == QLatin1String("ericsson")) *maker = Maker::Ericsson;
    else return false;
    return true;
}

QString bytesToJson(const QByteArray &bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (char c : bytes)
        out.append(QChar(char16_t(quint8(c))));
    return out;
}

QByteArray bytesFromJson(const QString &text)
{
    // Characters above U+00FF that Windows-1252 holds in 0x80..0x9F (a
    // hand-written file may say "€" rather than "\u0080"); others become "?".
    static const char16_t high[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
                                      0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        char b = '?';
        if (u <= 0xff) {
            b = char(u);
        } else {
            for (int i = 0; i < 32; ++i)
                if (high[i] == u)
                    b = char(0x80 + i);
        }
        out.append(b);
    }
    return out;
}

SimState SimState::defaults(Model model, Maker maker, const QString &firmware)
{
    SimState s;
    s.model = model;
    s.maker = maker;
    if (maker == Maker::Motorola) {
        s.identity.manufacturer = "MOTOROLA";
        s.identity.model = "G20";
        s.identity.revision = "G20_G_0C.11.45R";
        s.phonebookTextLength = 16;
    } else {
        s.identity.manufacturer = "ERICSSON";
        s.identity.model = "1130802-BVGM47";
        s.identity.revision = "R2A07";
        s.phonebookTextLength = 20;
    }
    s.identity.imei = "351234567890123";
    s.identity.imsi = "222011234567890";
    s.identity.iccid = "8939010000123456789";
    s.identity.operatorName = "SIMNET";
    s.identity.signal = 17;
    s.identity.ber = 99;
    s.storeCapacity = model == Model::KiroA ? 50 : 100;
    s.phonebookCapacity = 250;
    if (model == Model::KiroA) {
        StoredMessage id;
        id.status = "REC READ";
        id.text = "KIRO-A rev. " + firmware.toLatin1();
        s.messages[1] = id;
    }
    s.cells = {{510, 12}, {518, 9}, {522, 7}, {530, 5}, {61, 3}, {70, 2}};
    s.calls["RC"][1] = {"0212345678", 129, "Office"};
    s.calls["RC"][2] = {"3351112222", 129, ""};
    s.calls["MC"][1] = {"0698765432", 129, "Home"};
    s.calls["DC"][1] = {"112", 129, ""};
    if (model == Model::KiroG) {
        s.controller.version = "210";
        s.controller.versionG = "100";
    } else {
        s.controller.version = "105";
    }
    return s;
}

namespace {

QJsonObject entryToJson(int index, const PhoneEntry &e)
{
    return QJsonObject{{QStringLiteral("index"), index},
                       {QStringLiteral("number"), bytesToJson(e.number)},
                       {QStringLiteral("type"), e.type},
                       {QStringLiteral("text"), bytesToJson(e.text)}};
}

QJsonArray bookToJson(const std::map<int, PhoneEntry> &book)
{
    QJsonArray a;
    for (const auto &[i, e] : book)
        a.append(entryToJson(i, e));
    return a;
}

bool bookFromJson(const QJsonValue &v, std::map<int, PhoneEntry> *book, QString *error)
{
    book->clear();
    if (v.isUndefined())
        return true;
    if (!v.isArray()) {
        *error = QStringLiteral("a phone book is not an array");
        return false;
    }
    for (const QJsonValue &item : v.toArray()) {
        const QJsonObject o = item.toObject();
        const int index = o.value(QStringLiteral("index")).toInt(-1);
        if (index < 1) {
            *error = QStringLiteral("a phone-book entry has no valid index");
            return false;
        }
        PhoneEntry e;
        e.number = bytesFromJson(o.value(QStringLiteral("number")).toString());
        e.type = o.value(QStringLiteral("type")).toInt(129);
        e.text = bytesFromJson(o.value(QStringLiteral("text")).toString());
        (*book)[index] = e;
    }
    return true;
}

} // namespace

QJsonObject SimState::toJson() const
{
    QJsonObject o;
    o[QStringLiteral("model")] = modelName(model);
    o[QStringLiteral("maker")] = makerName(maker);
    o[QStringLiteral("identity")] = QJsonObject{
        {QStringLiteral("manufacturer"), bytesToJson(identity.manufacturer)},
        {QStringLiteral("model"), bytesToJson(identity.model)},
        {QStringLiteral("revision"), bytesToJson(identity.revision)},
        {QStringLiteral("imei"), bytesToJson(identity.imei)},
        {QStringLiteral("imsi"), bytesToJson(identity.imsi)},
        {QStringLiteral("iccid"), bytesToJson(identity.iccid)},
        {QStringLiteral("operator"), bytesToJson(identity.operatorName)},
        {QStringLiteral("signal"), identity.signal},
        {QStringLiteral("ber"), identity.ber}};
    o[QStringLiteral("sim")] = QJsonObject{
        {QStringLiteral("pin"), bytesToJson(sim.pin)},
        {QStringLiteral("puk"), bytesToJson(sim.puk)},
        {QStringLiteral("pinEnabled"), sim.pinEnabled},
        {QStringLiteral("pinRequired"), sim.pinRequired},
        {QStringLiteral("pinAttempts"), sim.pinAttempts}};
    o[QStringLiteral("ussdReply")] = bytesToJson(ussdReply);

    QJsonArray msgs;
    for (const auto &[i, m] : messages)
        msgs.append(QJsonObject{{QStringLiteral("index"), i},
                                {QStringLiteral("status"), bytesToJson(m.status)},
                                {QStringLiteral("address"), bytesToJson(m.address)},
                                {QStringLiteral("text"), bytesToJson(m.text)}});
    o[QStringLiteral("store")] = QJsonObject{{QStringLiteral("capacity"), storeCapacity},
                                             {QStringLiteral("messages"), msgs}};
    o[QStringLiteral("phonebook")] = QJsonObject{
        {QStringLiteral("capacity"), phonebookCapacity},
        {QStringLiteral("textLength"), phonebookTextLength},
        {QStringLiteral("numberLength"), phonebookNumberLength},
        {QStringLiteral("entries"), bookToJson(phonebook)}};
    QJsonObject callsObj;
    for (const auto &[mem, book] : calls)
        callsObj[QString::fromLatin1(mem)] = bookToJson(book);
    o[QStringLiteral("calls")] = callsObj;
    QJsonArray cellArr;
    for (const Cell &c : cells)
        cellArr.append(QJsonObject{{QStringLiteral("channel"), c.channel}, {QStringLiteral("level"), c.level}});
    o[QStringLiteral("cells")] = cellArr;
    QJsonArray sentArr;
    for (const SentMessage &m : sent)
        sentArr.append(QJsonObject{{QStringLiteral("to"), bytesToJson(m.to)}, {QStringLiteral("text"), bytesToJson(m.text)}});
    o[QStringLiteral("sent")] = sentArr;

    const Controller &c = controller;
    QJsonArray times;
    for (quint8 t : c.outputTimes)
        times.append(int(t));
    o[QStringLiteral("controller")] = QJsonObject{
        {QStringLiteral("signal"), int(c.signal)},
        {QStringLiteral("alarms"), int(c.alarms)},
        {QStringLiteral("supply"), int(c.supply)},
        {QStringLiteral("statusAlarms"), int(c.statusAlarms)},
        {QStringLiteral("status"), int(c.status)},
        {QStringLiteral("inputs"), int(c.inputs)},
        {QStringLiteral("inputOptions"), int(c.inputOptions)},
        {QStringLiteral("notReady"), c.notReady},
        {QStringLiteral("outputState"), int(c.outputState)},
        {QStringLiteral("outputPolarity"), int(c.outputPolarity)},
        {QStringLiteral("outputTimers"), int(c.outputTimers)},
        {QStringLiteral("outputTimes"), times},
        {QStringLiteral("smsCounter"), double(c.smsCounter)},
        {QStringLiteral("testCounter"), double(c.testCounter)},
        {QStringLiteral("version"), QString::fromLatin1(c.version)},
        {QStringLiteral("versionG"), QString::fromLatin1(c.versionG)}};
    o[QStringLiteral("clockOffset")] = double(clockOffset);
    return o;
}

bool SimState::fromJson(const QJsonObject &o, SimState *out, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    Model model = Model::KiroA;
    Maker maker = Maker::Ericsson;
    if (o.contains(QStringLiteral("model")) && !parseModel(o.value(QStringLiteral("model")).toString(), &model)) {
        *error = QStringLiteral("unknown model in the state file");
        return false;
    }
    if (o.contains(QStringLiteral("maker")) && !parseMaker(o.value(QStringLiteral("maker")).toString(), &maker)) {
        *error = QStringLiteral("unknown maker in the state file");
        return false;
    }
    // Sections missing from the file keep the defaults of a fresh module.
    SimState s = defaults(model, maker);
    if (o.contains(QStringLiteral("store")))
        s.messages.clear();
    if (o.contains(QStringLiteral("calls")))
        s.calls.clear();

    const QJsonObject id = o.value(QStringLiteral("identity")).toObject();
    auto text = [](const QJsonObject &obj, const char *key, const QByteArray &fallback) {
        const QJsonValue v = obj.value(QLatin1String(key));
        return v.isString() ? bytesFromJson(v.toString()) : fallback;
    };
    s.identity.manufacturer = text(id, "manufacturer", s.identity.manufacturer);
    s.identity.model = text(id, "model", s.identity.model);
    s.identity.revision = text(id, "revision", s.identity.revision);
    s.identity.imei = text(id, "imei", s.identity.imei);
    s.identity.imsi = text(id, "imsi", s.identity.imsi);
    s.identity.iccid = text(id, "iccid", s.identity.iccid);
    s.identity.operatorName = text(id, "operator", s.identity.operatorName);
    s.identity.signal = id.value(QStringLiteral("signal")).toInt(s.identity.signal);
    s.identity.ber = id.value(QStringLiteral("ber")).toInt(s.identity.ber);

    const QJsonObject sim = o.value(QStringLiteral("sim")).toObject();
    s.sim.pin = text(sim, "pin", s.sim.pin);
    s.sim.puk = text(sim, "puk", s.sim.puk);
    s.sim.pinEnabled = sim.value(QStringLiteral("pinEnabled")).toBool(s.sim.pinEnabled);
    s.sim.pinRequired = sim.value(QStringLiteral("pinRequired")).toBool(s.sim.pinRequired);
    s.sim.pinAttempts = sim.value(QStringLiteral("pinAttempts")).toInt(s.sim.pinAttempts);
    s.ussdReply = text(o, "ussdReply", s.ussdReply);

    const QJsonObject store = o.value(QStringLiteral("store")).toObject();
    s.storeCapacity = store.value(QStringLiteral("capacity")).toInt(s.storeCapacity);
    if (s.storeCapacity < 1 || s.storeCapacity > 1000) {
        *error = QStringLiteral("store capacity out of range (1-1000)");
        return false;
    }
    for (const QJsonValue &v : store.value(QStringLiteral("messages")).toArray()) {
        const QJsonObject m = v.toObject();
        const int index = m.value(QStringLiteral("index")).toInt(-1);
        if (index < 1 || index > s.storeCapacity) {
            *error = QStringLiteral("a stored message has an index outside the store");
            return false;
        }
        StoredMessage sm;
        sm.status = text(m, "status", sm.status);
        sm.address = text(m, "address", {});
        sm.text = text(m, "text", {});
        s.messages[index] = sm;
    }

    const QJsonObject pb = o.value(QStringLiteral("phonebook")).toObject();
    s.phonebookCapacity = pb.value(QStringLiteral("capacity")).toInt(s.phonebookCapacity);
    s.phonebookTextLength = pb.value(QStringLiteral("textLength")).toInt(s.phonebookTextLength);
    s.phonebookNumberLength = pb.value(QStringLiteral("numberLength")).toInt(s.phonebookNumberLength);
    if (s.phonebookCapacity < 1 || s.phonebookCapacity > 1000) {
        *error = QStringLiteral("phone-book capacity out of range (1-1000)");
        return false;
    }
    if (!bookFromJson(pb.value(QStringLiteral("entries")), &s.phonebook, error))
        return false;
    const QJsonObject callsObj = o.value(QStringLiteral("calls")).toObject();
    for (auto it = callsObj.begin(); it != callsObj.end(); ++it) {
        std::map<int, PhoneEntry> book;
        if (!bookFromJson(it.value(), &book, error))
            return false;
        s.calls[it.key().toLatin1().toUpper()] = book;
    }
    if (o.contains(QStringLiteral("cells"))) {
        s.cells.clear();
        for (const QJsonValue &v : o.value(QStringLiteral("cells")).toArray()) {
            const QJsonObject c = v.toObject();
            s.cells.push_back({c.value(QStringLiteral("channel")).toInt(), c.value(QStringLiteral("level")).toInt()});
        }
    }

    for (const QJsonValue &v : o.value(QStringLiteral("sent")).toArray()) {
        const QJsonObject m = v.toObject();
        s.sent.push_back({text(m, "to", {}), text(m, "text", {})});
    }

    const QJsonObject c = o.value(QStringLiteral("controller")).toObject();
    auto byte = [&c](const char *key, quint8 fallback) {
        const QJsonValue v = c.value(QLatin1String(key));
        return v.isDouble() ? quint8(v.toInt() & 0xff) : fallback;
    };
    Controller &k = s.controller;
    k.signal = byte("signal", k.signal);
    k.alarms = byte("alarms", k.alarms);
    k.supply = byte("supply", k.supply);
    k.statusAlarms = byte("statusAlarms", k.statusAlarms);
    k.status = byte("status", k.status);
    k.inputs = byte("inputs", k.inputs);
    k.inputOptions = byte("inputOptions", k.inputOptions);
    k.notReady = c.value(QStringLiteral("notReady")).toBool(k.notReady);
    k.outputState = byte("outputState", k.outputState);
    k.outputPolarity = byte("outputPolarity", k.outputPolarity);
    k.outputTimers = byte("outputTimers", k.outputTimers);
    const QJsonArray times = c.value(QStringLiteral("outputTimes")).toArray();
    for (int i = 0; i < 5 && i < times.size(); ++i)
        k.outputTimes[i] = quint8(times.at(i).toInt(255) & 0xff);
    k.smsCounter = qint64(c.value(QStringLiteral("smsCounter")).toDouble(double(k.smsCounter)));
    k.testCounter = qint64(c.value(QStringLiteral("testCounter")).toDouble(double(k.testCounter)));
    if (c.value(QStringLiteral("version")).isString())
        k.version = c.value(QStringLiteral("version")).toString().toLatin1().left(3).leftJustified(3, '0');
    if (c.value(QStringLiteral("versionG")).isString())
        k.versionG = c.value(QStringLiteral("versionG")).toString().toLatin1().left(3).leftJustified(3, '0');
    s.clockOffset = qint64(o.value(QStringLiteral("clockOffset")).toDouble(0));
    *out = s;
    return true;
}

bool SimState::load(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
        return false;
    }
    // A state file is a few hundred KiB at most; a device or a wrong file
    // must not fill the memory.
    constexpr qint64 limit = 16 * 1024 * 1024;
    QByteArray json;
    while (json.size() <= limit) {
        const QByteArray chunk = f.read(std::min<qint64>(limit + 1 - json.size(), 64 * 1024));
        if (chunk.isEmpty())
            break;
        json += chunk;
    }
    if (json.size() > limit) {
        *error = QStringLiteral("%1 is larger than 16 MiB, more than any simulator state holds").arg(path);
        return false;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("%1 is not a JSON object: %2").arg(path, pe.errorString());
        return false;
    }
    return fromJson(doc.object(), this, error);
}

bool SimState::save(const QString &path, QString *error) const
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    f.write(QJsonDocument(toJson()).toJson(QJsonDocument::Indented));
    if (!f.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        return false;
    }
    return true;
}

int SimState::lowestFreeIndex() const
{
    for (int i = 1; i <= storeCapacity; ++i)
        if (messages.find(i) == messages.end())
            return i;
    return 0;
}

} // namespace kiro::sim
