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
#include "core/app/lang.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace kiro {

namespace {

// What of a model decides which rules hold (models.h).
struct ModelRules {
    explicit ModelRules(const Tag_Cliente &c) : m(ModelOf(c.TipoCentrale)), type(c.TipoCentrale) {}
    const ModelInfo &m;
    int type;
    bool conditionOutputs() const { return OutputsDrivenByConditions(type); }
    // The voice dialer: answer modes, input 4's GSM functions, service inputs.
    bool voiceDialer() const { return m.hasPage(ModelPage::VoiceDialer); }
    // The SMS and communicator pages of a model without GPRS; a GPRS model
    // has its own (kirog_check.h).
    bool smsPage() const { return m.hasPage(ModelPage::Sms) && !m.gprs; }
    bool communicatorPage() const { return m.hasPage(ModelPage::Communicator) && !m.gprs; }
};

const FieldInfo *field(const QString &path, const Tag_Cliente &c)
{
    return FindField(path, c.TipoCentrale);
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
        return LangLine(6542, "(hidden)");
    QJsonValue node = QJsonDocument::fromJson(WriteConfigurationJson(c, g)).object();
    for (const QString &part : path.split(QLatin1Char('.'))) {
        const qsizetype bracket = part.indexOf(QLatin1Char('['));
        node = node.toObject().value(bracket < 0 ? part : part.left(bracket));
        if (bracket >= 0)
            node = node.toArray().at(part.mid(bracket + 1).chopped(1).toInt());
    }
    if (node.isString())
        return QLatin1Char('"') + node.toString() + QLatin1Char('"');
    return QString::fromUtf8(QJsonDocument(QJsonArray{node}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
}

// What Send refuses of the image, by the same check Send makes: the first
// field a record or an AT command cannot carry, or nothing.
std::optional<std::pair<QString, QString>> sendRefusal(const Tag_GlobalBuffer &g, const Tag_Cliente &c)
{
    const auto pair = [](const auto &p) { return std::optional(std::pair(p->field, p->reason)); };
    const ModelInfo *model = FindModel(c.TipoCentrale);
    if (!model)
        return std::nullopt;
    switch (model->model) {
    case Model::KiroA:
        if (const auto p = CheckFieldsKiroA(g, c.Rel_firmware.text()))
            return pair(p);
        break;
    case Model::KiroI:
        if (const auto p = CheckFieldsKiroI(g))
            return pair(p);
        break;
    case Model::KiroG:
        if (const auto p = CheckFieldsKiroG(g))
            return pair(p);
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
    const ModelRules model(c);

    // Every value the pages of the device type hold to the description's limits.
    ForEachFieldFault(g, c.TipoCentrale, add);

    if (model.conditionOutputs()) {
        for (int k = FirstOutputCondition; k <= LastOutputCondition; ++k) {
            int first = -1;
            for (int i = 0; i < OutputCount; ++i) {
                const Tag_Uscita &u = g.Uscite[size_t(i)];
                if (!*ConditionFlag(u, k))
                    continue;
                const QString path = ImageFieldPath("Uscite", i, ConditionCode(k));
                if (u.OUTRESERV && fw11)
                    add(path, flagText(true), LangLine(6263, "a reserved output is driven by no condition"));
                else if (first >= 0)
                    add(path, flagText(true), LangLine(6264, "condition %1 already drives output %2; a condition drives one output at most")
                                                  .arg(QLatin1String(ConditionCode(k))).arg(first + 1));
                else
                    first = i;
            }
        }
    }
    if (model.voiceDialer()) {
        const Tag_Opzioni &o = g.Opzioni;
        const Tag_Ingresso &in4 = g.Ingressi[Input4];
        if (!fw11) {
            if (o.UsaGsm)
                add(QStringLiteral("image.Opzioni.UsaGsm"), QString::number(o.UsaGsm), LangLine(6265, "input 4 switches to GSM only from firmware 1.1"));
            if (o.CommutaChiama)
                add(QStringLiteral("image.Opzioni.CommutaChiama"), QString::number(o.CommutaChiama), LangLine(6266, "input 4 switches and calls only from firmware 1.1"));
            for (int i = 0; i < 4; ++i) {
                if (g.Ingressi[size_t(i)].Serv)
                    add(ImageFieldPath("Ingressi", i, "Serv"), flagText(true), LangLine(6267, "an input can be disabled only from firmware 1.1"));
            }
        } else {
            const bool in4Clear = in4.Messaggio == 0 && in4.MaskSms == 0 && in4.SmsA == 0 && in4.SmsR == 0 && !in4.Serv;
            if (o.UsaGsm && o.CommutaChiama)
                add(QStringLiteral("image.Opzioni.CommutaChiama"), QString::number(o.CommutaChiama),
                    LangLine(6268, "input 4 cannot both switch to GSM and switch and call"));
            else if (o.UsaGsm && !(in4Clear && in4.MaskTel == 0))
                add(QStringLiteral("image.Ingressi[3]"), QStringLiteral("MaskTel %1, MaskSms %2").arg(in4.MaskTel).arg(in4.MaskSms),
                    LangLine(6269, "input 4 switching to GSM has no message, calls, SMS nor disabled mark"));
            else if (o.CommutaChiama && !(in4Clear && in4.MaskTel == 1))
                add(QStringLiteral("image.Ingressi[3]"), QStringLiteral("MaskTel %1, MaskSms %2").arg(in4.MaskTel).arg(in4.MaskSms),
                    LangLine(6270, "input 4 switching and calling calls phone-book entry 1 only, with no message nor SMS"));
            for (int i = 0; i < 4; ++i) {
                const Tag_Ingresso &in = g.Ingressi[size_t(i)];
                if (in.Serv && (in.MaskTel || in.MaskSms || in.Messaggio || in.SmsA || in.SmsR))
                    add(ImageFieldPath("Ingressi", i), QStringLiteral("Serv true, MaskTel %1, MaskSms %2").arg(in.MaskTel).arg(in.MaskSms),
                        LangLine(6271, "a disabled input has no message, calls nor SMS"));
            }
        }
        if (o.Voceinlinea + o.Squillo + o.Selezione != 1)
            add(QStringLiteral("image.Opzioni.Voceinlinea"),
                QStringLiteral("Voceinlinea %1, Squillo %2, Selezione %3").arg(o.Voceinlinea).arg(o.Squillo).arg(o.Selezione),
                LangLine(6272, "exactly one answer mode is set"));
    }
    if (!model.conditionOutputs()) {
        for (int i = 0; i < OutputCount; ++i) {
            const Tag_Uscita &u = g.Uscite[size_t(i)];
            const bool timed = u.OUTRESERV && u.Tipo == 1;
            if (timed && (u.TempoOn < 2 || u.TempoOn > 254))
                add(ImageFieldPath("Uscite", i, "TempoOn"), QString::number(u.TempoOn), LangLine(6273, "the on-time of a timed output is 2 to 254 seconds"));
            else if (!timed && u.TempoOn != 0)
                add(ImageFieldPath("Uscite", i, "TempoOn"), QString::number(u.TempoOn), LangLine(6274, "an output that is not timed has on-time 0"));
            if (u.OUTRESERV && u.MaskEventiKIRO_I)
                add(ImageFieldPath("Uscite", i, "MaskEventiKIRO_I"), QString::number(u.MaskEventiKIRO_I), LangLine(6275, "a reserved output is driven by no event"));
            // Releasing an output clears its confirmation; a value out of
            // range is already reported by the range check.
            const QString confirm = ImageFieldPath("Uscite", i, "Conferma");
            const FieldInfo *cf = field(confirm, c);
            if (!u.OUTRESERV && u.Conferma != 0 && (!cf || u.Conferma <= cf->max))
                add(confirm, QString::number(u.Conferma), LangLine(6276, "an output that is not reserved has confirmation 0 (none)"));
            else if (SmsConfirmationWithoutText(u))
                add(confirm, QString::number(u.Conferma), LangLine(6277, "confirmation by SMS needs a command text"));
        }
        for (int o = 0; o < model.m.commandableOutputs; ++o) {
            if (!OutputRightIsBlock(g, c.TipoCentrale, o))
                add(QStringLiteral("image.Numeri[].Uscite"), QStringLiteral("bit %1").arg(o),
                    LangLine(6278, "the entries that may command output %1 form one block of consecutive entries").arg(o + 1));
            bool granted = false;
            for (int i = 0; i < model.m.phoneEntries; ++i)
                granted = granted || TestBit(g.Numeri[size_t(i)].Uscite, o);
            if (granted && !g.Uscite[size_t(o)].OUTRESERV)
                add(ImageFieldPath("Uscite", o, "OUTRESERV"), flagText(false),
                    LangLine(6279, "an output that phone-book entries may command is reserved"));
        }
    }

    if (model.communicatorPage()) {
        CheckOptionInputs(g, out);
        if (ReportsWithoutNumber(g))
            add(QStringLiteral("image.ComDig.Numero1"), QStringLiteral("\"\""),
                LangLine(6280, "events are to be reported but no receiving-centre number is given"));
    }
    if (model.m.gprs)
        CheckKiroG(g, out);

    // Whatever Send would refuse is a fault here too, also where the page
    // rules above have nothing to say (a ";" in a KIRO-G balance code).
    if (const auto refused = sendRefusal(g, c)) {
        const QString path = QStringLiteral("image.") + refused->first;
        const bool listed = std::any_of(out.begin(), out.end(), [&](const ImageProblem &p) { return p.path == path; });
        if (!listed)
            add(path, valueAt(g, c, path), LangLine(6281, "cannot be sent: ") + refused->second);
    }
    return out;
}

void NormaliseImage(Tag_GlobalBuffer &g, const Tag_Cliente &c)
{
    const bool fw11 = Firmware11(c);
    const ModelRules model(c);
    ForEachField(g, c.TipoCentrale, [&](const FieldAt &at, auto &value) {
        if (at.onPage())
            FitToField(at.info, value);
    });

    if (model.conditionOutputs()) {
        for (int k = FirstOutputCondition; k <= LastOutputCondition; ++k) {
            bool taken = false;
            for (Tag_Uscita &u : g.Uscite) {
                bool &flag = *ConditionFlag(u, k);
                if (flag && ((u.OUTRESERV && fw11) || taken))
                    flag = false;
                taken = taken || flag;
            }
        }
    }
    if (model.voiceDialer()) {
        for (int i = 0; i < 4; ++i) {
            Tag_Ingresso &in = g.Ingressi[size_t(i)];
            if (in.Serv) {
                in.Serv = false;          // toggled back on below, which clears the rest
                ToggleService(g, i, fw11);
            }
        }
        ApplyUsaGsm(g, fw11);
        ApplyCommutaChiama(g, fw11);
    }
    if (!model.conditionOutputs()) {
        const int n = model.m.phoneEntries;
        for (int o = 0; o < model.m.commandableOutputs; ++o) {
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
    if (model.communicatorPage())
        ClearOptionInputs(g);

    // What opening and closing each page of the device type does.
    NormalisePhonePage(g, c);
    NormaliseOutputsPage(g, c);
    if (model.voiceDialer())
        NormaliseVoicePage(g, c);
    if (model.smsPage())
        NormaliseSmsPage(g, c);
    if (model.communicatorPage())
        NormaliseCommunicatorPage(g);
    if (model.m.gprs)
        NormaliseKiroG(g);
}

} // namespace kiro
