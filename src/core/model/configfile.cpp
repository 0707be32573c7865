#include "core/model/configfile.h"

#include "core/app/lang.h"
#include "core/base/boundedread.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSaveFile>
#include <QSet>
#include <QTime>

#include <cmath>
#include <limits>
#include <type_traits>

namespace kiro {

namespace {

const QDate kEpoch(1899, 12, 30);

// A number of the file as it was written there, as near as its value tells:
// the shortest text that reads back to it, the exponent without "+" and
// leading zeros ("1e300", "70000", "1.5", "-2e-7").
QString numberAsWritten(double d)
{
    QString s = QString::number(d, 'g', QLocale::FloatingPointShortest);
    const qsizetype e = s.indexOf(QLatin1Char('e'));
    if (e < 0)
        return s;
    qsizetype digits = e + 1;
    QString exponent;
    if (s.at(digits) == QLatin1Char('-'))
        exponent = QStringLiteral("-");
    if (s.at(digits) == QLatin1Char('-') || s.at(digits) == QLatin1Char('+'))
        ++digits;
    while (digits < s.size() - 1 && s.at(digits) == QLatin1Char('0'))
        ++digits;
    return s.left(e + 1) + exponent + s.mid(digits);
}

// ---- field lists -------------------------------------------------------------
// Each record lists its fields once; the writer and the reader both walk it.

template <class V> void fields(V &v, Tag_Numero &n)
{
    v("Descrizione", n.Descrizione);
    v("Numero", n.Numero);
    v("Avvisatore", n.Avvisatore);
    v("Uscite", n.Uscite);
}

template <class V> void fields(V &v, Tag_Ingresso &i)
{
    v("Polarita", i.Polarita);
    v("Messaggio", i.Messaggio);
    v("MaskTel", i.MaskTel);
    v("MaskSms", i.MaskSms);
    v("SmsA", i.SmsA);
    v("SmsR", i.SmsR);
    v("Serv", i.Serv);
    v("SMSAttiv", i.SMSAttiv);
    v("SMSRipr", i.SMSRipr);
    v("ServKIRO_I_1", i.ServKIRO_I_1);
    v("ServKIRO_I_2", i.ServKIRO_I_2);
}

template <class V> void fields(V &v, Tag_Uscita &u)
{
    v("Polarita", u.Polarita);
    v("FP", u.FP);
    v("FG", u.FG);
    v("BC", u.BC);
    v("BP", u.BP);
    v("CO", u.CO);
    v("CI", u.CI);
    v("MS", u.MS);
    v("OUTRESERV", u.OUTRESERV);
    v("Messaggio", u.Messaggio);
    v("MaskEventiKIRO_I", u.MaskEventiKIRO_I);
    v("Tipo", u.Tipo);
    v("TempoOn", u.TempoOn);
    v("Conferma", u.Conferma);
}

// Marks a TDateTime field, written as a date-time text.
struct DateTimeField { TDateTime &value; };

template <class V> void fields(V &v, Tag_Opzioni &o)
{
    v("Voceinlinea", o.Voceinlinea);
    v("Squillo", o.Squillo);
    v("Selezione", o.Selezione);
    v("Prefisso", o.Prefisso);
    v("Richiama", o.Richiama);
    v("CodUscSms", o.CodUscSms);
    v("CifreRim", o.CifreRim);
    v("UsaGsm", o.UsaGsm);
    v("CommutaChiama", o.CommutaChiama);
    v("NtelChiamataADT", o.NtelChiamataADT);
    v("SMSDataPrimo", DateTimeField{o.SMSDataPrimo});
    v("SMSOraPrimo", DateTimeField{o.SMSOraPrimo});
    v("SMSIntervallo", o.SMSIntervallo);
    v("ControlloCreditoAttivo", o.ControlloCreditoAttivo);
    v("ControlloCredito", o.ControlloCredito);
    v("Priorita", o.Priorita);
    v("StringaControllo", o.StringaControllo);
    v("SegDataOraPrimo", o.SegDataOraPrimo);
    v("SMSDataOraPrimo", o.SMSDataOraPrimo);
}

template <class V> void fields(V &v, Tag_Evento &e)
{
    v("CodiceUtente", e.CodiceUtente);
    v("CodiceEvento1", e.CodiceEvento1);
    v("CodiceEvento2", e.CodiceEvento2);
    v("Invia", e.Invia);
}

template <class V> void fields(V &v, Tag_ComDig &c)
{
    v("Numero1", c.Numero1);
    v("Numero2", c.Numero2);
    v("Numero3", c.Numero3);
    v("Numero4", c.Numero4);
    v("Eventi", c.Eventi);
    v("SegDataPrimo", DateTimeField{c.SegDataPrimo});
    v("SegOraPrimo", DateTimeField{c.SegOraPrimo});
    v("SegIntervallo", c.SegIntervallo);
}

template <class V> void fields(V &v, Tag_GlobalBuffer &g)
{
    v("Numeri", g.Numeri);
    v("Messaggi", g.Messaggi);
    v("Ingressi", g.Ingressi);
    v("Uscite", g.Uscite);
    v("Opzioni", g.Opzioni);
    v("TestiSms", g.TestiSms);
    v("ComDig", g.ComDig);
    v("IP", g.IP);
    v("IP2", g.IP2);
    v("Port2", g.Port2);
    v("Port", g.Port);
    v("APN", g.APN);
    v("APN2", g.APN2);
    v("CID1", g.CID1);
    v("CID2", g.CID2);
    v("Super", g.Super);
    v("SuperAttiva", g.SuperAttiva);
    v("CIDPresenti", g.CIDPresenti);
    v("Account", g.Account);
    v("DNIS", g.DNIS);
    v("SIM", g.SIM);
    v("InviaSuGPRS", g.InviaSuGPRS);
    v("UserName", g.UserName);
    v("Pwd", g.Pwd);
}

template <class V> void fields(V &v, Tag_Cliente &c)
{
    v("SerialCli", c.SerialCli);
    v("Nome", c.Nome);
    v("Indirizzo", c.Indirizzo);
    v("Comune", c.Comune);
    v("Telefono", c.Telefono);
    v("TelCentrale", c.TelCentrale);
    v("TipoCentrale", c.TipoCentrale);
    v("DescrImpianto", c.DescrImpianto);
    v("CodiceCliente", c.CodiceCliente);
    v("DataUltModifica", DateTimeField{c.DataUltModifica});
    v("NotaPresente", c.NotaPresente);
    v("Rel_firmware", c.Rel_firmware);
}

template <class T> struct IsFixedText : std::false_type {};
template <int N> struct IsFixedText<FixedText<N>> : std::true_type {};
template <class T> struct IsArray : std::false_type {};
template <class T, size_t N> struct IsArray<std::array<T, N>> : std::true_type {};

// ---- writer --------------------------------------------------------------------

struct Writer {
    QJsonObject obj;

    template <class T> static QJsonValue toJson(T &value)
    {
        if constexpr (std::is_same_v<T, bool>) {
            return value;
        } else if constexpr (std::is_integral_v<T>) {
            return qint64(value);
        } else if constexpr (std::is_same_v<T, DateTimeField>) {
            return DateTimeToText(value.value);
        } else if constexpr (IsFixedText<T>::value) {
            return value.text();
        } else if constexpr (IsArray<T>::value) {
            QJsonArray a;
            for (auto &e : value)
                a.append(toJson(e));
            return a;
        } else {
            Writer w;
            fields(w, value);
            return w.obj;
        }
    }
    template <class T> void operator()(const char *key, T &&value)
    {
        obj.insert(QLatin1String(key), toJson(value));
    }
};

// ---- reader --------------------------------------------------------------------

// What the reader says is wrong with a file: LangLine, in the installer's
// language, one line each.
// texts: 4722-4724 4755 4756 4764-4776

struct Reader {
    const QJsonObject &obj;
    QString path;
    QString *error;
    QSet<QString> seen;

    bool failed() const { return !error->isEmpty(); }
    void fail(const QString &where, const QString &what)
    {
        if (error->isEmpty())
            *error = where + QStringLiteral(": ") + what;
    }

    template <class T> void read(const QString &where, const QJsonValue &json, T &value)
    {
        if (failed())
            return;
        if constexpr (std::is_same_v<T, bool>) {
            if (!json.isBool())
                return fail(where, LangLine(4722, "expected true or false"));
            value = json.toBool();
        } else if constexpr (std::is_integral_v<T>) {
            if (!json.isDouble())
                return fail(where, LangLine(4723, "expected an integer"));
            const double d = json.toDouble();
            constexpr auto lo = double(std::numeric_limits<T>::min());
            constexpr auto hi = double(std::numeric_limits<T>::max());
            if (d != std::floor(d))
                return fail(where, LangLine(4724, "%1 is not an integer").arg(numberAsWritten(d)));
            if (d < lo || d > hi)
                return fail(where, LangLine(4755, "%1 is out of range %2..%3")
                                       .arg(numberAsWritten(d)).arg(qint64(lo)).arg(qint64(hi)));
            value = T(d);
        } else if constexpr (std::is_same_v<T, DateTimeField>) {
            if (!json.isString())
                return fail(where, LangLine(4756, "expected a date-time text YYYY-MM-DDTHH:MM:SS"));
            if (!TextToDateTime(json.toString(), &value.value))
                return fail(where, LangLine(4764, "\"%1\" is not a date-time YYYY-MM-DDTHH:MM:SS").arg(json.toString()));
        } else if constexpr (IsFixedText<T>::value) {
            if (!json.isString())
                return fail(where, LangLine(4765, "expected a text"));
            const QString s = json.toString();
            const Cp1252Result r = EncodeCp1252(s);
            if (!r.ok())
                return fail(where, LangLine(4766, "the character U+%1 cannot be stored (Windows-1252)")
                                       .arg(QString::number(uint(r.badChar), 16).toUpper().rightJustified(4, QLatin1Char('0'))));
            value.assign(r.bytes);
        } else if constexpr (IsArray<T>::value) {
            if (!json.isArray())
                return fail(where, LangLine(4767, "expected an array"));
            const QJsonArray a = json.toArray();
            if (size_t(a.size()) != value.size())
                return fail(where, LangLine(4768, "expected %1 elements, found %2").arg(value.size()).arg(a.size()));
            for (qsizetype i = 0; i < a.size(); ++i)
                read(where + QStringLiteral("[%1]").arg(i), a.at(i), value[size_t(i)]);
        } else {
            if (!json.isObject())
                return fail(where, LangLine(4769, "expected an object"));
            const QJsonObject sub = json.toObject();
            Reader r{sub, where, error, {}};
            fields(r, value);
            r.finish();
        }
    }

    template <class T> void operator()(const char *key, T &&value)
    {
        const QString k = QLatin1String(key);
        seen.insert(k);
        const QString where = path.isEmpty() ? k : path + QLatin1Char('.') + k;
        if (!obj.contains(k))
            return fail(where, LangLine(4770, "missing"));
        read(where, obj.value(k), value);
    }

    void finish()
    {
        for (auto it = obj.begin(); it != obj.end(); ++it) {
            if (!seen.contains(it.key()))
                return fail(path.isEmpty() ? it.key() : path + QLatin1Char('.') + it.key(), LangLine(4771, "unknown key"));
        }
    }
};

} // namespace

QString DateTimeToText(TDateTime t)
{
    if (!std::isfinite(t))
        t = 0;
    qint64 seconds = std::llround(t * 86400.0);
    qint64 days = seconds / 86400;
    qint64 rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const QDate d = kEpoch.addDays(days);
    const QTime tm = QTime(0, 0).addSecs(int(rest));
    return d.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') + tm.toString(QStringLiteral("HH:mm:ss"));
}

bool TextToDateTime(const QString &text, TDateTime *t)
{
    if (text.size() != 19 || text[10] != QLatin1Char('T'))
        return false;
    const QDate d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    const QTime tm = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
    if (!d.isValid() || !tm.isValid())
        return false;
    *t = double(kEpoch.daysTo(d)) + double(tm.msecsSinceStartOfDay() / 1000) / 86400.0;
    return true;
}

QByteArray WriteConfigurationJson(const Tag_Cliente &customer, const Tag_GlobalBuffer &image)
{
    QJsonObject root;
    root.insert(QStringLiteral("format"), QStringLiteral("kiro-configuration"));
    root.insert(QStringLiteral("version"), 1);
    root.insert(QStringLiteral("customer"), Writer::toJson(const_cast<Tag_Cliente &>(customer)));
    root.insert(QStringLiteral("image"), Writer::toJson(const_cast<Tag_GlobalBuffer &>(image)));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool ReadConfigurationJson(const QByteArray &json, Tag_Cliente &customer, Tag_GlobalBuffer &image,
                           QString *error)
{
    QString err;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (doc.isNull()) {
        err = LangLine(4772, "not a JSON document: %1 at offset %2").arg(parseError.errorString()).arg(parseError.offset);
    } else if (!doc.isObject()) {
        err = LangLine(4773, "not a configuration: expected a JSON object");
    }
    Tag_Cliente c;
    auto g = std::make_unique<Tag_GlobalBuffer>();
    if (err.isEmpty()) {
        const QJsonObject root = doc.object();
        if (root.value(QStringLiteral("format")).toString() != QStringLiteral("kiro-configuration"))
            err = QStringLiteral("format: ") + LangLine(4774, "expected \"%1\"").arg(QStringLiteral("kiro-configuration"));
        else if (root.value(QStringLiteral("version")).toInt(-1) != 1)
            err = QStringLiteral("version: ") + LangLine(4775, "only version %1 is known").arg(1);
        else {
            Reader r{root, QString(), &err, {}};
            r.seen = {QStringLiteral("format"), QStringLiteral("version")};
            r("customer", c);
            r("image", *g);
            r.finish();
        }
    }
    if (err.isEmpty() && !IsKnownDeviceType(c.TipoCentrale))
        err = QStringLiteral("customer.TipoCentrale: ")
              + LangLine(4776, "%1 is not a device type (21, 22 or 19)").arg(c.TipoCentrale);
    if (!err.isEmpty()) {
        if (error)
            *error = err;
        return false;
    }
    customer = c;
    image = *g;
    return true;
}

bool WriteFileAtomically(const QString &path, const QByteArray &data, QString *error)
{
    QSaveFile f(path);
    // The new file takes the temporary file's permissions: the user's only,
    // also where an older file of that name was open to others.
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || f.write(data) != data.size() || !f.commit()) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), f.errorString());
        return false;
    }
    return true;
}

bool ReadConfigurationFile(const QString &path, Tag_Cliente *customer, Tag_GlobalBuffer *image, QString *error)
{
    QByteArray json;
    if (!ReadFileLimited(path, MaxConfigurationFileSize, QStringLiteral("configuration file"), &json, error))
        return false;
    QString why;
    if (ReadConfigurationJson(json, *customer, *image, &why))
        return true;
    *error = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()) + QStringLiteral(": ") + why;
    return false;
}

bool WriteConfigurationFile(const QString &path, const Tag_Cliente &customer, const Tag_GlobalBuffer &image,
                            QString *error)
{
    return WriteFileAtomically(path, WriteConfigurationJson(customer, image), error);
}

} // namespace kiro
