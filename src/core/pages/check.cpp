#include "core/pages/check.h"

#include "core/app/settings.h"
#include "core/model/configfile.h"
#include "core/model/fields.h"
#include "core/pages/common.h"
#include "core/pages/communicator.h"
#include "core/pages/inputs.h"
#include "core/pages/kirog_check.h"
#include "core/pages/outputs.h"
#include "core/pages/phonebook.h"
#include "core/pages/sms.h"
#include "core/pages/voice.h"
#include "core/transfer/kiroa_records.h"
#include "core/transfer/kirog_records.h"
#include "core/transfer/kiroi_records.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace kiro {

QString ImageFieldPath(const char *base, int i, const char *field)
{
    QString s = QStringLiteral("image.%1[%2]").arg(QLatin1String(base)).arg(i);
    if (field)
        s += QLatin1Char('.') + QLatin1String(field);
    return s;
}

namespace {

bool isKiroA(const Tag_Cliente &c) { return c.TipoCentrale == DeviceKiroA; }
bool isKiroI(const Tag_Cliente &c) { return c.TipoCentrale == DeviceKiroI; }

// Every text field the pages of the device type edit, with its path.
template <class Image, class Fn> void forTexts(Image &g, const Tag_Cliente &c, Fn fn)
{
    const int n = PhoneEntriesInUse(c.TipoCentrale);
    for (int i = 0; i < n; ++i) {
        fn(ImageFieldPath("Numeri", i, "Descrizione"), g.Numeri[size_t(i)].Descrizione);
        fn(ImageFieldPath("Numeri", i, "Numero"), g.Numeri[size_t(i)].Numero);
    }
    fn(QStringLiteral("image.Opzioni.Prefisso"), g.Opzioni.Prefisso);
    fn(QStringLiteral("image.Opzioni.CodUscSms"), g.Opzioni.CodUscSms);
    for (int i = 0; i < OutputCount; ++i)
        fn(ImageFieldPath("Uscite", i, "Messaggio"), g.Uscite[size_t(i)].Messaggio);
    if (isKiroA(c)) {
        for (int i = 0; i < VoiceMessageCount; ++i)
            fn(ImageFieldPath("Messaggi", i), g.Messaggi[size_t(i)]);
    }
    if (isKiroA(c) || isKiroI(c)) {
        for (int i = 1; i < SmsTextCount; ++i)
            fn(ImageFieldPath("TestiSms", i), g.TestiSms[size_t(i)]);
        fn(QStringLiteral("image.Opzioni.StringaControllo"), g.Opzioni.StringaControllo);
    }
    if (isKiroI(c))
        ForCommunicatorTexts(g, KiroIMessageRows, CommunicatorEvents, fn);
}

// Every number the pages of the device type edit whose range the table gives.
template <class Image, class Fn> void forNumbers(Image &g, const Tag_Cliente &c, Fn fn)
{
    const int inputs = isKiroA(c) ? 4 : InputsInUse(c.TipoCentrale);
    for (int i = 0; i < inputs; ++i) {
        auto &in = g.Ingressi[size_t(i)];
        fn(ImageFieldPath("Ingressi", i, "Polarita"), in.Polarita);
        if (isKiroA(c)) {
            fn(ImageFieldPath("Ingressi", i, "Messaggio"), in.Messaggio);
            fn(ImageFieldPath("Ingressi", i, "SmsA"), in.SmsA);
            fn(ImageFieldPath("Ingressi", i, "SmsR"), in.SmsR);
        }
    }
    for (int i = 0; i < OutputCount; ++i) {
        auto &u = g.Uscite[size_t(i)];
        fn(ImageFieldPath("Uscite", i, "Polarita"), u.Polarita);
        if (!isKiroA(c)) {
            fn(ImageFieldPath("Uscite", i, "Tipo"), u.Tipo);
            fn(ImageFieldPath("Uscite", i, "Conferma"), u.Conferma);
        }
    }
    auto &o = g.Opzioni;
    fn(QStringLiteral("image.Opzioni.CifreRim"), o.CifreRim);
    if (isKiroA(c)) {
        fn(QStringLiteral("image.Opzioni.Voceinlinea"), o.Voceinlinea);
        fn(QStringLiteral("image.Opzioni.Squillo"), o.Squillo);
        fn(QStringLiteral("image.Opzioni.Selezione"), o.Selezione);
        fn(QStringLiteral("image.Opzioni.Richiama"), o.Richiama);
        fn(QStringLiteral("image.Opzioni.UsaGsm"), o.UsaGsm);
        fn(QStringLiteral("image.Opzioni.CommutaChiama"), o.CommutaChiama);
    }
    if (isKiroI(c)) {
        fn(QStringLiteral("image.Opzioni.SMSIntervallo"), o.SMSIntervallo);
        fn(QStringLiteral("image.Opzioni.Priorita"), o.Priorita);
        fn(QStringLiteral("image.ComDig.SegIntervallo"), g.ComDig.SegIntervallo);
        for (int i = 0; i < CommunicatorEvents; ++i)
            fn(ImageFieldPath("ComDig.Eventi", i, "Invia"), g.ComDig.Eventi[size_t(i)].Invia);
    }
}

const FieldInfo *field(const QString &path, const Tag_Cliente &c)
{
    return FindField(path, c.TipoCentrale);
}

QString describeText(const FieldInfo &f)
{
    switch (f.chars) {
    case FieldChars::Any: return QStringLiteral("printable Windows-1252 characters");
    case FieldChars::Digits: return QStringLiteral("digits");
    case FieldChars::PlusDigits: return QStringLiteral("\"+\" and digits");
    case FieldChars::DialDigits: return QStringLiteral("digits, \"*\" and \",\"");
    case FieldChars::CentreDigits: return QStringLiteral("digits, \"*\", \"+\" and \",\"");
    case FieldChars::Alnum: return QStringLiteral("letters A-Z and digits");
    case FieldChars::AlnumSpace: return QStringLiteral("letters A-Z, digits and spaces");
    case FieldChars::HexUpper: return QStringLiteral("hexadecimal digits 0-9 and A-F");
    case FieldChars::SmsText: return QStringLiteral("letters, digits, spaces and common punctuation (no [ \\ ] ^ _ ` { } ~ nor accents)");
    case FieldChars::Login: return QStringLiteral("printable Windows-1252 characters but the space, \"!\", \"$\", \",\", \";\" and the pound sign");
    }
    return {};
}

QString quoted(const QString &s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString flagText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// The value at a path of the configuration file ("image.Numeri[3].Numero"),
// as the file writes it; the password is never shown.
QString valueAt(const Tag_GlobalBuffer &g, const Tag_Cliente &c, const QString &path)
{
    if (path == QLatin1String("image.Pwd"))
        return QStringLiteral("(hidden)");
    QJsonValue node = QJsonDocument::fromJson(WriteConfigurationJson(c, g)).object();
    for (const QString &part : path.split(QLatin1Char('.'))) {
        const qsizetype bracket = part.indexOf(QLatin1Char('['));
        node = node.toObject().value(bracket < 0 ? part : part.left(bracket));
        if (bracket >= 0)
            node = node.toArray().at(part.mid(bracket + 1).chopped(1).toInt());
    }
    if (node.isString())
        return quoted(node.toString());
    return QString::fromUtf8(QJsonDocument(QJsonArray{node}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// What Send refuses of the image, by the same check Send makes: the first
// field a record or an AT command cannot carry, or nothing.
std::optional<std::pair<QString, QString>> sendRefusal(const Tag_GlobalBuffer &g, const Tag_Cliente &c)
{
    const auto pair = [](const auto &p) { return std::optional(std::pair(p->field, p->reason)); };
    switch (c.TipoCentrale) {
    case DeviceKiroA:
        if (const auto p = CheckFieldsKiroA(g, c.Rel_firmware.text()))
            return pair(p);
        break;
    case DeviceKiroI:
        if (const auto p = CheckFieldsKiroI(g))
            return pair(p);
        break;
    case DeviceKiroG:
        if (const auto p = CheckFieldsKiroG(g))
            return pair(p);
        break;
    default:
        break;
    }
    return std::nullopt;
}

} // namespace

QList<ImageProblem> CheckImage(const Tag_GlobalBuffer &g, const Tag_Cliente &c)
{
    QList<ImageProblem> out;
    const auto add = [&](const QString &path, const QString &value, const QString &rule) {
        out.append({path, value, rule});
    };
    const bool fw11 = Firmware11(c);

    forTexts(g, c, [&](const QString &path, const auto &text) {
        const FieldInfo *f = field(path, c);
        if (!f)
            return;
        const QString s = text.text();
        int dropped = 0, cut = 0;
        CleanFieldText(*f, s, &dropped, &cut);
        if (dropped)
            add(path, quoted(s), QStringLiteral("holds only %1").arg(describeText(*f)));
        else if (cut)
            add(path, quoted(s), QStringLiteral("holds at most %1 characters").arg(f->capacity));
    });
    forNumbers(g, c, [&](const QString &path, const auto &value) {
        const FieldInfo *f = field(path, c);
        if (f && (qint64(value) < f->min || qint64(value) > f->max))
            add(path, QString::number(qint64(value)), QStringLiteral("must be %1 to %2").arg(f->min).arg(f->max));
    });

    if (isKiroA(c)) {
        for (int k = FirstOutputCondition; k <= LastOutputCondition; ++k) {
            int first = -1;
            for (int i = 0; i < OutputCount; ++i) {
                const Tag_Uscita &u = g.Uscite[size_t(i)];
                if (!*ConditionFlag(u, k))
                    continue;
                const QString path = ImageFieldPath("Uscite", i, ConditionCode(k));
                if (u.OUTRESERV && fw11)
                    add(path, flagText(true), QStringLiteral("a reserved output is driven by no condition"));
                else if (first >= 0)
                    add(path, flagText(true), QStringLiteral("condition %1 already drives output %2; a condition drives one output at most")
                                                  .arg(QLatin1String(ConditionCode(k))).arg(first + 1));
                else
                    first = i;
            }
        }
        const Tag_Opzioni &o = g.Opzioni;
        const Tag_Ingresso &in4 = g.Ingressi[Input4];
        if (!fw11) {
            if (o.UsaGsm)
                add(QStringLiteral("image.Opzioni.UsaGsm"), QString::number(o.UsaGsm), QStringLiteral("input 4 switches to GSM only from firmware 1.1"));
            if (o.CommutaChiama)
                add(QStringLiteral("image.Opzioni.CommutaChiama"), QString::number(o.CommutaChiama), QStringLiteral("input 4 switches and calls only from firmware 1.1"));
            for (int i = 0; i < 4; ++i) {
                if (g.Ingressi[size_t(i)].Serv)
                    add(ImageFieldPath("Ingressi", i, "Serv"), flagText(true), QStringLiteral("an input can be disabled only from firmware 1.1"));
            }
        } else {
            const bool in4Clear = in4.Messaggio == 0 && in4.MaskSms == 0 && in4.SmsA == 0 && in4.SmsR == 0 && !in4.Serv;
            if (o.UsaGsm && o.CommutaChiama)
                add(QStringLiteral("image.Opzioni.CommutaChiama"), QString::number(o.CommutaChiama),
                    QStringLiteral("input 4 cannot both switch to GSM and switch and call"));
            else if (o.UsaGsm && !(in4Clear && in4.MaskTel == 0))
                add(QStringLiteral("image.Ingressi[3]"), QStringLiteral("MaskTel %1, MaskSms %2").arg(in4.MaskTel).arg(in4.MaskSms),
                    QStringLiteral("input 4 switching to GSM has no message, calls, SMS nor disabled mark"));
            else if (o.CommutaChiama && !(in4Clear && in4.MaskTel == 1))
                add(QStringLiteral("image.Ingressi[3]"), QStringLiteral("MaskTel %1, MaskSms %2").arg(in4.MaskTel).arg(in4.MaskSms),
                    QStringLiteral("input 4 switching and calling calls phone-book entry 1 only, with no message nor SMS"));
            for (int i = 0; i < 4; ++i) {
                const Tag_Ingresso &in = g.Ingressi[size_t(i)];
                if (in.Serv && (in.MaskTel || in.MaskSms || in.Messaggio || in.SmsA || in.SmsR))
                    add(ImageFieldPath("Ingressi", i), QStringLiteral("Serv true, MaskTel %1, MaskSms %2").arg(in.MaskTel).arg(in.MaskSms),
                        QStringLiteral("a disabled input has no message, calls nor SMS"));
            }
        }
        if (o.Voceinlinea + o.Squillo + o.Selezione != 1)
            add(QStringLiteral("image.Opzioni.Voceinlinea"),
                QStringLiteral("Voceinlinea %1, Squillo %2, Selezione %3").arg(o.Voceinlinea).arg(o.Squillo).arg(o.Selezione),
                QStringLiteral("exactly one answer mode is set"));
    } else {
        for (int i = 0; i < OutputCount; ++i) {
            const Tag_Uscita &u = g.Uscite[size_t(i)];
            const bool timed = u.OUTRESERV && u.Tipo == 1;
            if (timed && (u.TempoOn < 2 || u.TempoOn > 254))
                add(ImageFieldPath("Uscite", i, "TempoOn"), QString::number(u.TempoOn), QStringLiteral("the on-time of a timed output is 2 to 254 seconds"));
            else if (!timed && u.TempoOn != 0)
                add(ImageFieldPath("Uscite", i, "TempoOn"), QString::number(u.TempoOn), QStringLiteral("an output that is not timed has on-time 0"));
            if (u.OUTRESERV && u.MaskEventiKIRO_I)
                add(ImageFieldPath("Uscite", i, "MaskEventiKIRO_I"), QString::number(u.MaskEventiKIRO_I), QStringLiteral("a reserved output is driven by no event"));
            // Releasing an output clears its confirmation; a value out of
            // range is already reported by the range check.
            const QString confirm = ImageFieldPath("Uscite", i, "Conferma");
            const FieldInfo *cf = field(confirm, c);
            if (!u.OUTRESERV && u.Conferma != 0 && (!cf || u.Conferma <= cf->max))
                add(confirm, QString::number(u.Conferma), QStringLiteral("an output that is not reserved has confirmation 0 (none)"));
        }
        for (int o = 0; o < CommandableOutputs; ++o) {
            if (!OutputRightIsBlock(g, c.TipoCentrale, o))
                add(QStringLiteral("image.Numeri[].Uscite"), QStringLiteral("bit %1").arg(o),
                    QStringLiteral("the entries that may command output %1 form one block of consecutive entries").arg(o + 1));
            bool granted = false;
            for (int i = 0; i < PhoneEntriesInUse(c.TipoCentrale); ++i)
                granted = granted || TestBit(g.Numeri[size_t(i)].Uscite, o);
            if (granted && !g.Uscite[size_t(o)].OUTRESERV)
                add(ImageFieldPath("Uscite", o, "OUTRESERV"), flagText(false),
                    QStringLiteral("an output that phone-book entries may command is reserved"));
        }
    }

    if (isKiroI(c)) {
        for (int r = 0; r < KiroIOptionRows; ++r) {
            const Tag_Ingresso &in = g.Ingressi[size_t(r)];
            if (!(in.ServKIRO_I_1 || in.ServKIRO_I_2))
                continue;
            if (in.MaskSms || !in.SMSAttiv.isEmpty() || !in.SMSRipr.isEmpty()
                || g.ComDig.Eventi[size_t(2 * r)].Invia || g.ComDig.Eventi[size_t(2 * r + 1)].Invia)
                add(ImageFieldPath("Ingressi", r), QStringLiteral("option %1").arg(in.ServKIRO_I_2 ? QStringLiteral("B") : QStringLiteral("A")),
                    QStringLiteral("an input with option A or B sends no SMS and reports no event"));
        }
        if (ReportsWithoutNumber(g))
            add(QStringLiteral("image.ComDig.Numero1"), QStringLiteral("\"\""),
                QStringLiteral("events are to be reported but no receiving-centre number is given"));
    }
    if (c.TipoCentrale == DeviceKiroG)
        CheckKiroG(g, out);

    // Whatever Send would refuse is a fault here too, also where the page
    // rules above have nothing to say (a ";" in a KIRO-G balance code).
    if (const auto refused = sendRefusal(g, c)) {
        const QString path = QStringLiteral("image.") + refused->first;
        const bool listed = std::any_of(out.begin(), out.end(), [&](const ImageProblem &p) { return p.path == path; });
        if (!listed)
            add(path, valueAt(g, c, path), QStringLiteral("cannot be sent: ") + refused->second);
    }
    return out;
}

void NormaliseImage(Tag_GlobalBuffer &g, const Tag_Cliente &c)
{
    const bool fw11 = Firmware11(c);
    forTexts(g, c, [&](const QString &path, auto &text) {
        if (const FieldInfo *f = field(path, c))
            text.setText(CleanFieldText(*f, text.text()));
    });
    forNumbers(g, c, [&](const QString &path, auto &value) {
        using V = std::remove_reference_t<decltype(value)>;
        if (const FieldInfo *f = field(path, c))
            value = V(std::clamp<qint64>(qint64(value), f->min, f->max));
    });

    if (isKiroA(c)) {
        for (int k = FirstOutputCondition; k <= LastOutputCondition; ++k) {
            bool taken = false;
            for (Tag_Uscita &u : g.Uscite) {
                bool &flag = *ConditionFlag(u, k);
                if (flag && ((u.OUTRESERV && fw11) || taken))
                    flag = false;
                taken = taken || flag;
            }
        }
        for (int i = 0; i < 4; ++i) {
            Tag_Ingresso &in = g.Ingressi[size_t(i)];
            if (in.Serv) {
                in.Serv = false;          // toggled back on below, which clears the rest
                ToggleService(g, i, fw11);
            }
        }
        ApplyUsaGsm(g, fw11);
        ApplyCommutaChiama(g, fw11);
    } else {
        const int n = PhoneEntriesInUse(c.TipoCentrale);
        for (int o = 0; o < CommandableOutputs; ++o) {
            bool inBlock = false, blockDone = false, granted = false;
            for (int i = 0; i < n; ++i) {
                quint8 &u = g.Numeri[size_t(i)].Uscite;
                const bool on = TestBit(u, o);
                if (on && blockDone)
                    u = ClearBit(u, o);
                else if (!on && inBlock)
                    blockDone = true;
                inBlock = on && !blockDone;
                granted = granted || TestBit(u, o);
            }
            if (granted)
                g.Uscite[size_t(o)].OUTRESERV = true;
        }
        for (Tag_Uscita &u : g.Uscite) {
            if (u.OUTRESERV)
                u.MaskEventiKIRO_I = 0;
            else
                u.Conferma = 0;
        }
    }
    if (isKiroI(c)) {
        for (int r = 0; r < KiroIOptionRows; ++r) {
            Tag_Ingresso &in = g.Ingressi[size_t(r)];
            if (in.ServKIRO_I_1 || in.ServKIRO_I_2) {
                in.MaskSms = 0;
                in.SMSAttiv.clear();
                in.SMSRipr.clear();
                g.ComDig.Eventi[size_t(2 * r)].Invia = 0;
                g.ComDig.Eventi[size_t(2 * r + 1)].Invia = 0;
            }
        }
    }

    // What opening and closing each page of the device type does.
    NormalisePhonePage(g, c);
    NormaliseOutputsPage(g, c);
    if (isKiroA(c))
        NormaliseVoicePage(g, c);
    if (isKiroA(c) || isKiroI(c))
        NormaliseSmsPage(g, c);
    if (isKiroI(c))
        NormaliseCommunicatorPage(g);
    if (c.TipoCentrale == DeviceKiroG)
        NormaliseKiroG(g);
}

} // namespace kiro
