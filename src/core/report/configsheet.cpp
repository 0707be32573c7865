#include "core/report/configsheet.h"

#include "core/app/lang.h"
#include "core/app/languagelocale.h"
#include "core/app/settings.h"
#include "core/model/configfile.h"
#include "core/model/fields.h"
#include "core/pages/check.h"
#include "core/pages/common.h"
#include "core/pages/communicator.h"
#include "core/pages/gprs.h"
#include "core/pages/kirog.h"
#include "core/pages/outputs.h"
#include "core/pages/phonebook.h"
#include "core/pages/sms.h"
#include "core/pages/voice.h"

#include <QLocale>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace kiro {

namespace {

// The print styles. Browsers and the window's print engine both read them;
// the engine leaves out what it does not know (@page, the header repeat,
// widths: those are attributes of the tables and cells, which both read).
const char *const kStyle =
    "@page { size: A4; margin: 14mm 12mm; }\n"
    "body { font-family: 'DejaVu Sans', Arial, sans-serif; font-size: 9.5pt; color: #000; background: #fff; }\n"
    "h1 { font-size: 16pt; margin: 0 0 1mm 0; }\n"
    "h2 { font-size: 11.5pt; margin: 5mm 0 1.5mm 0; padding-bottom: 0.5mm; border-bottom: 1px solid #444; "
    "page-break-after: avoid; break-after: avoid; }\n"
    "h3 { font-size: 10pt; margin: 3mm 0 1mm 0; page-break-after: avoid; break-after: avoid; }\n"
    "p.customer { font-size: 12pt; margin: 0 0 3mm 0; }\n"
    "table { border-collapse: collapse; margin: 0 0 2mm 0; }\n"
    "th, td { border: 1px solid #999; padding: 2px 4px; text-align: left; vertical-align: top; }\n"
    "thead th { background-color: #e6e6e6; }\n"
    "thead { display: table-header-group; }\n"
    "tr { page-break-inside: avoid; break-inside: avoid; }\n"
    "table.facts th { font-weight: normal; background-color: #f3f3f3; }\n"
    "p.none { color: #555; margin: 0 0 2mm 0; }\n"
    "@media print { body { font-size: 9pt; } }\n";

QString esc(const QString &text)
{
    // Line ends in a value (an SMS text) stay line ends on paper.
    return text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
}

// The caption of an image field from the field table.
QString caption(const char *path)
{
    return LangText(FieldCaption(QString::fromLatin1(path)));
}

QString check(bool on)
{
    return on ? QStringLiteral("\u2713") : QString();
}

// The language code of the current language ("it" for the folder
// "Italiano"); empty when no known language has that name.
QLocale sheetLocale(bool *known)
{
    return LocaleOfLanguage(CurrentLanguage().isEmpty() ? Settings.Language : CurrentLanguage(), known);
}

class Sheet
{
public:
    Sheet(const Tag_Cliente &customer, const Tag_GlobalBuffer &image, const SheetFacts &facts)
        : c(customer), g(image), f(facts), type(customer.TipoCentrale), model(ModelOf(type))
    {
        bool known = false;
        locale = sheetLocale(&known);
        languageCode = known ? locale.bcp47Name().section(QLatin1Char('-'), 0, 0) : QString();
    }

    QString html();

private:
    using Facts = std::vector<std::pair<QString, QString>>;

    void heading(int level, const QString &text) { out += QStringLiteral("<h%1>%2</h%1>\n").arg(level).arg(esc(text)); }
    // A table of captions and values; rows whose value is empty are left out when skipEmpty.
    void facts(const Facts &rows, bool skipEmpty = false);
    // A table with a heading row; every cell is a value to escape. widths:
    // each column's share of the page in percent (0: as its text needs).
    void table(const QStringList &headers, const std::vector<QStringList> &rows, const QList<int> &widths);
    void none(const QString &text) { out += QStringLiteral("<p class=\"none\">%1</p>\n").arg(esc(text)); }

    QString dateText(TDateTime t) const;
    QString entryName(int entry) const;   // "2 Office [0212345678]"
    QString recipients(quint8 mask) const;
    QString intervalText(quint32 minutes) const;
    QString smsText(int slot) const;

    void header();
    void customerSection();
    void moduleSection();
    void phoneBook();
    void inputsKiroA();
    void inputsKiroIG();
    void outputs();
    void communicator();
    void gprs();

    const Tag_Cliente &c;
    const Tag_GlobalBuffer &g;
    const SheetFacts &f;
    int type;
    const ModelInfo &model;   // the row of type
    QLocale locale;
    QString languageCode;
    QString out;
};

void Sheet::facts(const Facts &rows, bool skipEmpty)
{
    QString body;
    for (const auto &[name, value] : rows) {
        if (skipEmpty && value.trimmed().isEmpty())
            continue;
        body += QStringLiteral("<tr><th scope=\"row\" width=\"32%\">%1</th><td>%2</td></tr>\n").arg(esc(name), esc(value));
    }
    if (!body.isEmpty())
        out += QStringLiteral("<table class=\"facts\" width=\"100%\">\n<tbody>\n") + body + QStringLiteral("</tbody>\n</table>\n");
}

void Sheet::table(const QStringList &headers, const std::vector<QStringList> &rows, const QList<int> &widths)
{
    out += QStringLiteral("<table width=\"100%\">\n<thead><tr>");
    for (int i = 0; i < headers.size(); ++i) {
        const int width = widths.value(i);
        out += (width > 0 ? QStringLiteral("<th width=\"%1%\">").arg(width) : QStringLiteral("<th>")) + esc(headers[i])
               + QStringLiteral("</th>");
    }
    out += QStringLiteral("</tr></thead>\n<tbody>\n");
    for (const QStringList &r : rows) {
        out += QStringLiteral("<tr>");
        for (int i = 0; i < r.size(); ++i)
            out += QStringLiteral("<td>") + esc(r[i]) + QStringLiteral("</td>");
        out += QStringLiteral("</tr>\n");
    }
    out += QStringLiteral("</tbody>\n</table>\n");
}

QString Sheet::dateText(TDateTime t) const
{
    const QDateTime d = QDateTime::fromString(DateTimeToText(t), Qt::ISODate);
    return d.isValid() ? locale.toString(d, QLocale::ShortFormat) : QString();
}

QString Sheet::entryName(int entry) const
{
    const Tag_Numero &n = g.Numeri[size_t(entry)];
    QString text = QString::number(entry + 1) + QLatin1Char(' ') + n.Descrizione.text();
    if (!n.Numero.isEmpty())
        text += QStringLiteral(" [") + n.Numero.text() + QLatin1Char(']');
    return text;
}

QString Sheet::recipients(quint8 mask) const
{
    QStringList names;
    for (int b = 0; b < 8; ++b) {
        if (TestBit(mask, b))
            names << entryName(b);
    }
    return names.join(QLatin1Char('\n'));
}

QString Sheet::intervalText(quint32 minutes) const
{
    // texts: 190 191 192
    const Interval i = SplitInterval(minutes);
    QStringList parts;
    if (i.days)
        parts << QStringLiteral("%1 %2").arg(i.days).arg(LangText(190));
    if (i.hours)
        parts << QStringLiteral("%1 %2").arg(i.hours).arg(LangText(191));
    if (i.minutes || parts.isEmpty())
        parts << QStringLiteral("%1 %2").arg(i.minutes).arg(LangText(192));
    return parts.join(QLatin1Char(' '));
}

QString Sheet::smsText(int slot) const
{
    return slot > 0 && slot < SmsTextCount ? g.TestiSms[size_t(slot)].text() : QString();
}

void Sheet::header()
{
    // texts: 89 4611 5100 5103 5104 5105 5106 5115
    heading(1, LangText(5100) + QStringLiteral(" \u2013 ") + ProductName(type));
    if (!c.Nome.isEmpty())
        out += QStringLiteral("<p class=\"customer\">%1</p>\n").arg(esc(c.Nome.text()));
    Facts rows = {{LangText(5103), f.installer},
                  {LangText(5104), locale.toString(f.madeAt.isValid() ? f.madeAt : QDateTime::currentDateTime(),
                                                   QLocale::ShortFormat)}};
    if (f.archiveVersion > 0) {
        rows.push_back({LangText(5105), f.changedSinceSaved ? LangText(5115).arg(f.archiveVersion) : QString::number(f.archiveVersion)});
        const QDateTime saved = QDateTime::fromString(f.archiveSavedAt, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!f.archiveSavedAt.isEmpty())
            rows.push_back({LangText(4611), saved.isValid() ? locale.toString(saved, QLocale::ShortFormat) : f.archiveSavedAt});
    } else if (c.SerialCli > 0) {
        // A customer of an archive whose version is not known here (a file exported from it).
        rows.push_back({LangText(89), dateText(c.DataUltModifica)});
    } else {
        rows.push_back({LangText(5105), LangText(5106)});
    }
    facts(rows);
}

void Sheet::customerSection()
{
    // texts: 82 83 84 85 86 87 88 241
    heading(2, LangText(82));
    facts({{LangText(83), c.Nome.text()},
           {LangText(84), c.Indirizzo.text()},
           {LangText(85), c.Comune.text()},
           {LangText(86), c.Telefono.text()},
           {LangText(87), c.DescrImpianto.text()},
           {LangText(88), c.CodiceCliente.text()},
           {LangText(241), c.TelCentrale.text()}});
}

void Sheet::moduleSection()
{
    // texts: 52 74 75 76 77 78 79 91 92
    heading(2, LangText(52));
    facts({{LangText(91), ProductName(type)}, {LangText(92), c.Rel_firmware.text()}});
    const TDatiModulo &m = f.module;
    if (m.Costruttore.isEmpty() && m.Modello.isEmpty() && m.Seriale.isEmpty() && m.IdSim.isEmpty())
        return;
    heading(3, LangText(74));
    facts({{LangText(75), m.Costruttore},
           {LangText(76), m.Modello},
           {LangText(77), m.Revisione},
           {LangText(78), m.Seriale},
           {LangText(79), m.IdSim}},
          true);
}

void Sheet::phoneBook()
{
    // texts: 26 45 5113
    heading(2, LangText(26));
    // The entries' output rights: on models whose outputs they may switch.
    const bool rights = model.commandableOutputs > 0;
    QStringList headers = {LangText(45), caption("Numeri[].Descrizione"), caption("Numeri[].Numero")};
    if (rights)
        headers << caption("Numeri[].Uscite");
    std::vector<QStringList> rows;
    for (int i = 0; i < PhoneEntriesInUse(type); ++i) {
        const Tag_Numero &n = g.Numeri[size_t(i)];
        if (n.Numero.isEmpty())
            continue;
        QStringList row = {QString::number(i + 1), n.Descrizione.text(), n.Numero.text()};
        if (rights) {
            QStringList outs;
            for (int o = 0; o < CommandableOutputs; ++o) {
                if (TestBit(n.Uscite, o))
                    outs << QString::number(o + 1);
            }
            row << outs.join(QStringLiteral(", "));
        }
        rows.push_back(row);
    }
    if (rows.empty())
        none(LangText(5113));
    else
        table(headers, rows, rights ? QList<int>{7, 38, 28, 27} : QList<int>{7, 50, 43});
}

void Sheet::inputsKiroA()
{
    // texts: 30 46 60 61 157 5112
    heading(2, LangText(46));
    const QStringList voice = VoiceMessageList(g);
    for (int i = 0; i < InputsInUse(type); ++i) {
        const Tag_Ingresso &in = g.Ingressi[size_t(i)];
        heading(3, LangText(30) + QStringLiteral(" %1").arg(i + 1));
        Facts rows = {{caption("Ingressi[].Polarita"), LangText(in.Polarita ? 61 : 60)}};
        if (in.Serv) {
            rows.push_back({caption("Ingressi[].Serv"), check(true)});
            facts(rows);
            continue;
        }
        if (i == 3 && g.Opzioni.UsaGsm) {
            rows.push_back({caption("Opzioni.UsaGsm"), check(true)});
            facts(rows);
            continue;
        }
        if (i == 3 && g.Opzioni.CommutaChiama)
            rows.push_back({caption("Opzioni.CommutaChiama"), g.Opzioni.NtelChiamataADT.text()});
        rows.push_back({caption("Ingressi[].Messaggio"), voice.value(ShownVoiceMessage(g, i))});
        rows.push_back({caption("Ingressi[].MaskTel"), recipients(in.MaskTel)});
        rows.push_back({caption("Ingressi[].SmsA"), in.SmsA ? smsText(in.SmsA) : LangText(157)});
        rows.push_back({caption("Ingressi[].SmsR"), in.SmsR ? smsText(in.SmsR) : LangText(157)});
        rows.push_back({LangText(5112), recipients(in.MaskSms)});
        facts(rows);
    }
}

void Sheet::inputsKiroIG()
{
    // texts: 46 60 61 5112
    heading(2, LangText(46));
    // A row per input in use; the last one is the periodic message.
    const int rows = model.inputs;
    for (int r = 0; r < rows; ++r) {
        const Tag_Ingresso &in = g.Ingressi[size_t(r)];
        heading(3, MessageRowCaption(type, r));
        Facts list;
        if (r < 4)
            list.push_back({caption("Ingressi[].Polarita"), LangText(in.Polarita ? 61 : 60)});
        if (r < KiroIOptionRows) {
            QStringList options;
            if (in.ServKIRO_I_1 && InputOptionText(type, r, 1))
                options << LangText(InputOptionText(type, r, 1));
            if (in.ServKIRO_I_2 && InputOptionText(type, r, 2))
                options << LangText(InputOptionText(type, r, 2));
            if (!options.isEmpty())
                list.push_back({caption("Ingressi[].ServKIRO_I_1"), options.join(QStringLiteral(" / "))});
        }
        list.push_back({caption("Ingressi[].SMSAttiv"), in.SMSAttiv.text()});
        if (r != rows - 1)
            list.push_back({caption("Ingressi[].SMSRipr"), in.SMSRipr.text()});
        list.push_back({LangText(5112), recipients(in.MaskSms)});
        facts(list);
    }
}

void Sheet::outputs()
{
    // texts: 45 47 60 61 69 193 194 195 196 200 201 202 5110 5111
    heading(2, LangText(47));
    std::vector<QStringList> rows;
    if (OutputsDrivenByConditions(type)) {
        for (int o = 0; o < OutputCount; ++o) {
            const Tag_Uscita &u = g.Uscite[size_t(o)];
            QStringList conditions;
            static const char *const names[7] = {"Uscite[].FP", "Uscite[].FG", "Uscite[].BC", "Uscite[].BP",
                                                 "Uscite[].MS", "Uscite[].CO", "Uscite[].CI"};
            const bool flags[7] = {u.FP, u.FG, u.BC, u.BP, u.MS, u.CO, u.CI};
            for (int k = 0; k < 7; ++k) {
                if (flags[k])
                    conditions << caption(names[k]);
            }
            rows.push_back({QString::number(o + 1), LangText(u.Polarita ? 61 : 60), conditions.join(QStringLiteral(", ")),
                            check(u.OUTRESERV), u.OUTRESERV ? u.Messaggio.text() : QString()});
        }
        table({LangText(45), caption("Uscite[].Polarita"), LangText(5110), caption("Uscite[].OUTRESERV"),
               caption("Uscite[].Messaggio")},
              rows, {7, 15, 43, 12, 23});
    } else {
        // The event columns of the page: bits 0..7 of MaskEventiKIRO_I.
        const QString events[8] = {caption("Uscite[].FP"), caption("Uscite[].FG"), LangText(193), LangText(194),
                                   caption("Uscite[].CI"), caption("Uscite[].CO"), LangText(195), LangText(196)};
        // The page shows outputs 1 to 4.
        for (int o = 0; o < CommandableOutputs; ++o) {
            const Tag_Uscita &u = g.Uscite[size_t(o)];
            QStringList drivers;
            for (int b = 0; b < 8; ++b) {
                if (TestBit(u.MaskEventiKIRO_I, b))
                    drivers << events[b];
            }
            QString timed;
            if (u.OUTRESERV && u.Tipo == 1)
                timed = QString::number(u.TempoOn);
            rows.push_back({QString::number(o + 1), LangText(u.Polarita ? 61 : 60),
                            u.OUTRESERV ? QString() : drivers.join(QStringLiteral(", ")), check(u.OUTRESERV),
                            u.OUTRESERV ? u.Messaggio.text() : QString(),
                            u.OUTRESERV ? LangText(200 + std::min<int>(u.Conferma, 2)) : QString(), timed});
        }
        table({LangText(45), caption("Uscite[].Polarita"), LangText(5111), caption("Uscite[].OUTRESERV"),
               caption("Uscite[].Messaggio"), caption("Uscite[].Conferma"), caption("Uscite[].TempoOn")},
              rows, {7, 13, 25, 11, 14, 17, 13});
    }
    // The outputs code commands the reserved outputs: the page hides it, so does the sheet.
    facts({{caption("Opzioni.CodUscSms"), g.Opzioni.CodUscSms.isEmpty() ? QString() : SecretDots()}}, true);
}

void Sheet::communicator()
{
    // texts: 187 189 203 356 358
    heading(2, LangText(203));
    heading(3, caption("ComDig.Numero1"));
    Facts centres;
    const FixedText<20> *numbers[4] = {&g.ComDig.Numero1, &g.ComDig.Numero2, &g.ComDig.Numero3, &g.ComDig.Numero4};
    for (int i = 0; i < 4; ++i)
        centres.push_back({QString::number(i + 1), numbers[i]->text()});
    if (model.gprs)
        centres.push_back({caption("InviaSuGPRS"), check(g.InviaSuGPRS)});
    facts(centres);

    const bool kiroG = model.model == Model::KiroG;
    const int events = model.eventRows;
    std::vector<QStringList> rows;
    for (int e = 0; e < events; ++e) {
        const Tag_Evento &ev = g.ComDig.Eventi[size_t(e)];
        rows.push_back({QString::number(e + 1), EventCaption(type, e), ev.CodiceUtente.text(),
                        ev.CodiceEvento1.text() + ev.CodiceEvento2.text(), check(ev.Invia == 1)});
    }
    table({LangText(45), LangText(301), caption("ComDig.Eventi[].CodiceUtente"), caption("ComDig.Eventi[].CodiceEvento1"),
           caption("ComDig.Eventi[].Invia")},
          rows, {7, 45, 16, 18, 14});

    const int periodic = kiroG ? KiroGPeriodicTestEvent : PeriodicTestEvent;
    if (g.ComDig.Eventi[size_t(periodic)].Invia != 1)
        return;
    heading(3, LangText(kiroG ? 358 : 356));
    QString first;
    if (kiroG) {
        first = locale.toString(QDateTime(FirstReportDate(g.Opzioni.SegDataOraPrimo), FirstReportTime(g.Opzioni.SegDataOraPrimo)),
                                QLocale::ShortFormat);
    } else {
        const QDateTime d = QDateTime::fromString(DateTimeToText(g.ComDig.SegDataPrimo), Qt::ISODate);
        const QDateTime t = QDateTime::fromString(DateTimeToText(g.ComDig.SegOraPrimo), Qt::ISODate);
        if (d.isValid() && t.isValid())
            first = locale.toString(QDateTime(d.date(), QTime(t.time().hour(), t.time().minute())), QLocale::ShortFormat);
    }
    facts({{LangText(187), first}, {LangText(189), intervalText(g.ComDig.SegIntervallo)}});
}

void Sheet::gprs()
{
    // texts: 507 513 514 518
    heading(2, LangText(507));
    const GprsForm form = LoadGprsForm(g);
    auto address = [](const std::array<QString, 4> &ip, const QString &port) {
        return ip[0] + QLatin1Char('.') + ip[1] + QLatin1Char('.') + ip[2] + QLatin1Char('.') + ip[3] + QLatin1Char(':') + port;
    };
    const bool secondary = SecondaryReceiverEnabled(form.apn, form.ip);
    Facts rows = {{caption("APN"), form.apn}, {caption("IP[]"), address(form.ip, form.port)}};
    if (secondary) {
        rows.push_back({caption("APN2"), form.apn2});
        rows.push_back({caption("IP2[]"), address(form.ip2, form.port2)});
    }
    rows.push_back({caption("UserName"), form.user});
    // Never the password itself: dots when one is set.
    rows.push_back({caption("Pwd"), g.Pwd.isEmpty() ? QString() : SecretDots()});
    rows.push_back({caption("SuperAttiva"), check(g.SuperAttiva)});
    if (g.SuperAttiva)
        rows.push_back({caption("Super"), QString::number(g.Super / 100)});
    facts(rows);
    heading(3, LangText(513));
    facts({{caption("CID1"), form.cid1}, {caption("CID2"), form.cid2}});
    heading(3, LangText(514));
    facts({{caption("Account"), form.account + QStringLiteral(" / ") + form.dnis}});
}

QString Sheet::html()
{
    out.clear();
    out += QStringLiteral("<!DOCTYPE html>\n<html");
    if (!languageCode.isEmpty())
        out += QStringLiteral(" lang=\"%1\"").arg(esc(languageCode));
    out += QStringLiteral(">\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n<style>\n%2</style>\n</head>\n<body>\n")
               .arg(esc(LangText(5100) + QStringLiteral(" \u2013 ") + (c.Nome.isEmpty() ? ProductName(type) : c.Nome.text())),
                    QString::fromLatin1(kStyle));
    header();
    customerSection();
    moduleSection();
    phoneBook();
    // KIRO-A inputs send one of the SMS texts; the others' carry their own.
    if (model.smsTexts > 0)
        inputsKiroA();
    else
        inputsKiroIG();
    outputs();
    if (model.hasPage(ModelPage::Communicator))
        communicator();
    if (model.hasPage(ModelPage::Gprs))
        gprs();
    out += QStringLiteral("</body>\n</html>\n");
    return out;
}

} // namespace

QString SecretDots()
{
    return QString(8, QChar(0x2022));
}

QString ConfigurationSheetHtml(const Tag_Cliente &customer, const Tag_GlobalBuffer &image, const SheetFacts &facts)
{
    // The sheet shows what the pages would show.
    auto shown = std::make_unique<Tag_GlobalBuffer>(image);
    NormaliseImage(*shown, customer);
    return Sheet(customer, *shown, facts).html();
}

} // namespace kiro
