#pragma once
// The field description: every value of the configuration image and of the
// customer header described once, in VisitFields below, one line a field:
// its key (the name the configuration file, the archive columns and the
// pages use), the member that holds it, the language text of its caption,
// its kind, how many characters the module keeps and which ones (a row per
// group of models where the module keeps it otherwise), the range and
// default of a number, and the models whose editing pages hold it to those
// limits (with the rows of an indexed field they edit).
//
// Paths are those of the configuration file: "Numeri[].Numero" stands for
// "image.Numeri[3].Numero" and every other index; the customer header's
// fields are "customer.Nome" and so on.
//
// Who reads it: the configuration file's reader and writer (configfile),
// CheckImage and NormaliseImage (core/pages/check), the archive's rows, the
// configuration diff, the remote composer and the editing pages, which ask
// FieldForEditor for a field's limits and CheckFieldInput / FixFieldInput
// about what was typed.

#include "core/model/image.h"
#include "core/app/lang.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kiro {

struct Tag_GlobalBuffer;

// Which characters a text field accepts.
enum class FieldChars {
    Any,          // every Windows-1252 character but the control characters
    Digits,       // 0-9
    PlusDigits,   // "+" and 0-9
    DialDigits,   // 0-9, "*" and ","
    CentreDigits, // 0-9, "*", "+" and ","
    Alnum,        // A-Z, a-z, 0-9
    AlnumSpace,   // A-Z, a-z, 0-9 and the space
    HexUpper,     // 0-9, A-F
    SmsText,      // the characters 32-90 and 97-122 (no [ \ ] ^ _ ` nor above z)
    Login,        // as Any, without the space, "!", "$", ",", ";" and the pound sign
};

enum class FieldKind { Text, Number, Flag, DateTime };

// Device types a row applies to (bits); a path may have one row per type
// where the module keeps a different length.
enum : unsigned {
    ForKiroA = 1,
    ForKiroI = 2,
    ForKiroG = 4,
    ForAll = 7,
};
unsigned DeviceBit(int tipoCentrale);

// A capacity the module itself reports, which may be smaller than the
// description's (ModuleCapacities says how many).
enum class ModuleLimit { None, PhonebookLabel };

// The rows of a field the editing pages of each model hold to its limits:
// from `first`, as many as the model description counts (its phone
// entries, inputs, event rows or voice messages) or a fixed number, for the
// models named; a plain field has one row.
struct FieldRows {
    enum class Count : quint8 { Fixed, PhoneEntries, Inputs, EventRows, VoiceMessages };
    unsigned models = 0;   // bits (ForKiroA ...): the models whose pages edit the field
    Count per = Count::Fixed;
    qint16 fixed = 1;      // Count::Fixed: how many
    qint16 first = 0;
    int count(int tipoCentrale) const;
    // index -1: a plain field.
    bool covers(int tipoCentrale, int index) const;
};

struct FieldInfo {
    const char *path;     // "Opzioni.Prefisso", "Numeri[].Numero", "TestiSms[]", "customer.Nome"
    int caption;          // language text number; 0 when the field has no caption of its own
    FieldKind kind;
    int capacity;         // Text: characters the module keeps
    FieldChars chars;     // Text: which characters
    qint64 min;           // Number: range
    qint64 max;
    qint64 def;           // Number and Flag: default
    unsigned devices = ForAll;   // the models this row describes
    FieldRows pages{};           // the rows the pages of each model hold to these limits
    unsigned models = ForAll;    // the models whose configuration holds the field
    unsigned archived = ForAll;  // the models whose archive rows keep it
    bool hidden = false;         // a secret (the GPRS password): its value is never quoted
    ModuleLimit moduleLimit = ModuleLimit::None;
    int storage = 0;             // Text: the characters the image holds (at least the capacity)
};

// All the rows of one value: one, or one per group of models.
struct FieldShape {
    std::array<FieldInfo, 2> rows;
    int count;
    constexpr FieldShape(const FieldInfo &only) : rows{only, only}, count(1) {}
    constexpr FieldShape(const FieldInfo &a, const FieldInfo &b) : rows{a, b}, count(2) {}
    // The row of the model; the first row for a model no row names.
    const FieldInfo &forModel(int tipoCentrale) const;
};

// ---- The description ------------------------------------------------------------

namespace fielddesc {

// A plain field edited by the pages of the models named (bits).
constexpr FieldRows on(unsigned models)
{
    return {models};
}
// An indexed field: the rows the pages of the models named edit.
constexpr FieldRows rows(unsigned models, FieldRows::Count per)
{
    return {models, per};
}
constexpr FieldRows rows(unsigned models, int fixed, int first = 0)
{
    return {models, FieldRows::Count::Fixed, qint16(fixed), qint16(first)};
}
constexpr FieldInfo text(int caption, int capacity, FieldChars chars = FieldChars::Any, FieldRows pages = {},
                         unsigned devices = ForAll)
{
    return {nullptr, caption, FieldKind::Text, capacity, chars, 0, 0, 0, devices, pages};
}
constexpr FieldInfo number(int caption, qint64 min, qint64 max, qint64 def = 0, FieldRows pages = {})
{
    return {nullptr, caption, FieldKind::Number, 0, FieldChars::Any, min, max, def, ForAll, pages};
}
constexpr FieldInfo flag(int caption, qint64 def = 0)
{
    return {nullptr, caption, FieldKind::Flag, 0, FieldChars::Any, 0, 1, def, ForAll};
}
constexpr FieldInfo date(int caption)
{
    return {nullptr, caption, FieldKind::DateTime, 0, FieldChars::Any, 0, 0, 0, ForAll};
}
constexpr FieldInfo secret(FieldInfo f)
{
    f.hidden = true;
    return f;
}
// A field only the configuration of the models named holds.
constexpr FieldInfo keptBy(unsigned models, FieldInfo f)
{
    f.models = models;
    return f;
}
constexpr FieldInfo gprs(FieldInfo f)
{
    return keptBy(ForKiroG, f);
}
// A field only the archive rows of the models named keep.
constexpr FieldInfo archivedBy(unsigned models, FieldInfo f)
{
    f.archived = models;
    return f;
}
constexpr FieldInfo limitedBy(FieldInfo f, ModuleLimit limit)
{
    f.moduleLimit = limit;
    return f;
}

// The rows the pages of each model edit in the arrays of the image.
using Count = FieldRows::Count;
constexpr FieldRows PhoneRows = rows(ForAll, Count::PhoneEntries);           // phone-book entries
constexpr FieldRows InputRows = rows(ForAll, Count::Inputs);                 // inputs
constexpr FieldRows DialerInputRows = rows(ForKiroA, Count::Inputs);         // voice dialer of the inputs
constexpr FieldRows MessageRows = rows(ForKiroI | ForKiroG, Count::Inputs);  // input message texts
constexpr FieldRows EventRows = rows(ForAll, Count::EventRows);              // receiving-centre events
constexpr FieldRows VoiceRows = rows(ForAll, Count::VoiceMessages);          // voice messages
constexpr FieldRows OutputRows = rows(ForAll, OutputCount);
constexpr FieldRows TimedOutputRows = rows(ForKiroI | ForKiroG, OutputCount);
constexpr FieldRows SmsTextRows = rows(ForKiroA | ForKiroI, SmsTextCount - 1, 1);   // the SMS texts 1-8
constexpr FieldRows OnKiroG = on(ForKiroG);
// The longest interval the days, hours and minutes boxes can give.
constexpr qint64 MaxInterval = 693 * 1440 + 99 * 60 + 99;

} // namespace fielddesc

// Walks every value of one record of the image or the customer header, in
// the order of its members:
//   v(key, member, shape)  a value, or an array of values with the shape of
//                          each element (FixedText<N>, bool, quint8, qint32,
//                          quint32, or TDateTime for a date-time)
//   v(key, member)         a nested record, or an array of records: the
//                          visitor walks on with VisitFields
// R may be const. Every field is described here and nowhere else.
// texts: 26 27 28 29 31 32 34 35 36 37 38 39 41 42 43 44 47 49 56 63 64 65 66 67 68 69 81
// texts: 166 170 171 173 174 185 186 187 188 189 197 198 199 204 205 206 207 300 302 303 304
// texts: 508 509 510 511 512 513 515 516 517 519 520 521 522 523
template <class V, class R> constexpr void VisitFields(V &v, R &r)
{
    // Declared here, so that these names hide any other of the same name.
    using fielddesc::archivedBy, fielddesc::date, fielddesc::flag, fielddesc::gprs, fielddesc::keptBy;
    using fielddesc::limitedBy, fielddesc::number, fielddesc::on, fielddesc::secret, fielddesc::text;
    using fielddesc::DialerInputRows, fielddesc::EventRows, fielddesc::InputRows, fielddesc::MaxInterval;
    using fielddesc::MessageRows, fielddesc::OnKiroG, fielddesc::OutputRows, fielddesc::PhoneRows;
    using fielddesc::SmsTextRows, fielddesc::TimedOutputRows, fielddesc::VoiceRows;
    using Record = std::remove_const_t<R>;
    constexpr FieldChars Any = FieldChars::Any;
    if constexpr (std::is_same_v<Record, Tag_Numero>) {
        v("Descrizione", r.Descrizione, limitedBy(text(27, 20, Any, PhoneRows), ModuleLimit::PhonebookLabel));
        v("Numero", r.Numero, text(28, 20, FieldChars::PlusDigits, PhoneRows));
        v("Avvisatore", r.Avvisatore, flag(173));
        v("Uscite", r.Uscite, number(174, 0, 255));
    } else if constexpr (std::is_same_v<Record, Tag_Ingresso>) {
        v("Polarita", r.Polarita, number(31, 0, 1, 1, InputRows));
        v("Messaggio", r.Messaggio, number(32, 0, 7, 0, DialerInputRows));
        v("MaskTel", r.MaskTel, number(64, 0, 255));
        v("MaskSms", r.MaskSms, number(63, 0, 255));
        v("SmsA", r.SmsA, number(67, 0, 8, 0, DialerInputRows));
        v("SmsR", r.SmsR, number(68, 0, 8, 0, DialerInputRows));
        v("Serv", r.Serv, flag(166));
        v("SMSAttiv", r.SMSAttiv, text(67, 100, Any, MessageRows));
        v("SMSRipr", r.SMSRipr, text(68, 100, Any, MessageRows));
        v("ServKIRO_I_1", r.ServKIRO_I_1, flag(185));
        v("ServKIRO_I_2", r.ServKIRO_I_2, flag(185));
    } else if constexpr (std::is_same_v<Record, Tag_Uscita>) {
        v("Polarita", r.Polarita, number(31, 0, 1, 1, OutputRows));
        v("FP", r.FP, flag(34));
        v("FG", r.FG, flag(35));
        v("BC", r.BC, flag(36));
        v("BP", r.BP, flag(37));
        v("CO", r.CO, flag(38));
        v("CI", r.CI, flag(39));
        v("MS", r.MS, flag(56));
        v("OUTRESERV", r.OUTRESERV, flag(65));
        v("Messaggio", r.Messaggio,
          FieldShape(text(81, 10, FieldChars::AlnumSpace, OutputRows, ForKiroA),
                    text(81, 8, FieldChars::Alnum, OutputRows, ForKiroI | ForKiroG)));
        v("MaskEventiKIRO_I", r.MaskEventiKIRO_I, number(47, 0, 255));
        v("Tipo", r.Tipo, number(197, 0, 1, 0, TimedOutputRows));
        v("TempoOn", r.TempoOn, number(198, 0, 254));
        v("Conferma", r.Conferma, number(199, 0, 2, 0, TimedOutputRows));
    } else if constexpr (std::is_same_v<Record, Tag_Opzioni>) {
        v("Voceinlinea", r.Voceinlinea, number(41, 0, 1, 1, on(ForKiroA)));
        v("Squillo", r.Squillo, number(42, 0, 1, 0, on(ForKiroA)));
        v("Selezione", r.Selezione, number(43, 0, 1, 0, on(ForKiroA)));
        v("Prefisso", r.Prefisso, text(44, 4, FieldChars::Digits, on(ForAll)));
        v("Richiama", r.Richiama, number(49, 0, 1, 0, on(ForKiroA)));
        v("CodUscSms", r.CodUscSms, text(69, 4, FieldChars::AlnumSpace, on(ForAll)));
        v("CifreRim", r.CifreRim, number(66, 0, 4, 0, on(ForAll)));
        v("UsaGsm", r.UsaGsm, number(170, 0, 1, 0, on(ForKiroA)));
        v("CommutaChiama", r.CommutaChiama, number(171, 0, 1, 0, on(ForKiroA)));
        v("NtelChiamataADT", r.NtelChiamataADT, text(186, 20, FieldChars::DialDigits));
        v("SMSDataPrimo", r.SMSDataPrimo, keptBy(ForKiroA | ForKiroI, date(187)));
        v("SMSOraPrimo", r.SMSOraPrimo, keptBy(ForKiroA | ForKiroI, date(188)));
        v("SMSIntervallo", r.SMSIntervallo, number(189, 0, MaxInterval, 0, on(ForKiroI)));
        v("ControlloCreditoAttivo", r.ControlloCreditoAttivo, flag(205));
        v("ControlloCredito", r.ControlloCredito, number(206, 0, 255, 1));
        v("Priorita", r.Priorita, number(207, 0, 1, 0, on(ForKiroI)));
        v("StringaControllo", r.StringaControllo, archivedBy(ForKiroG, text(204, 7, Any, on(ForKiroA | ForKiroI))));
        // The first-report times as KIRO-G keeps them (Unix seconds of local time).
        v("SegDataOraPrimo", r.SegDataOraPrimo, keptBy(ForKiroG, number(187, INT32_MIN, INT32_MAX)));
        v("SMSDataOraPrimo", r.SMSDataOraPrimo, keptBy(ForKiroG, number(187, INT32_MIN, INT32_MAX)));
    } else if constexpr (std::is_same_v<Record, Tag_Evento>) {
        v("CodiceUtente", r.CodiceUtente, text(302, 4, FieldChars::HexUpper, EventRows));
        v("CodiceEvento1", r.CodiceEvento1, text(303, 1, FieldChars::HexUpper, EventRows));
        v("CodiceEvento2", r.CodiceEvento2, text(303, 2, FieldChars::HexUpper, EventRows));
        v("Invia", r.Invia, number(304, 0, 1, 0, EventRows));
    } else if constexpr (std::is_same_v<Record, Tag_ComDig>) {
        v("Numero1", r.Numero1, text(300, 20, FieldChars::CentreDigits, on(ForKiroI | ForKiroG)));
        v("Numero2", r.Numero2, text(300, 20, FieldChars::CentreDigits, on(ForKiroI | ForKiroG)));
        v("Numero3", r.Numero3, text(300, 20, FieldChars::CentreDigits, on(ForKiroI | ForKiroG)));
        v("Numero4", r.Numero4, text(300, 20, FieldChars::CentreDigits, on(ForKiroI | ForKiroG)));
        v("Eventi", r.Eventi);
        v("SegDataPrimo", r.SegDataPrimo, keptBy(ForKiroA | ForKiroI, date(187)));
        v("SegOraPrimo", r.SegOraPrimo, keptBy(ForKiroA | ForKiroI, date(188)));
        v("SegIntervallo", r.SegIntervallo, number(189, 0, UINT32_MAX, 0, on(ForKiroI)));
    } else if constexpr (std::is_same_v<Record, Tag_GlobalBuffer>) {
        v("Numeri", r.Numeri);
        v("Messaggi", r.Messaggi, text(29, 20, Any, VoiceRows));
        v("Ingressi", r.Ingressi);
        v("Uscite", r.Uscite);
        v("Opzioni", r.Opzioni);
        v("TestiSms", r.TestiSms, text(63, 120, FieldChars::SmsText, SmsTextRows));
        v("ComDig", r.ComDig);
        // The GPRS settings, kept by KIRO-G alone.
        v("IP", r.IP, gprs(number(509, 0, 255)));
        v("IP2", r.IP2, gprs(number(523, 0, 255)));
        v("Port2", r.Port2, gprs(number(510, 0, 65535, 0, OnKiroG)));
        v("Port", r.Port, gprs(number(510, 0, 65535, 0, OnKiroG)));
        v("APN", r.APN, gprs(text(508, 32, FieldChars::Login, OnKiroG)));
        v("APN2", r.APN2, gprs(text(522, 32, FieldChars::Login, OnKiroG)));
        v("CID1", r.CID1, gprs(text(515, 16, FieldChars::PlusDigits, OnKiroG)));
        v("CID2", r.CID2, gprs(text(516, 16, FieldChars::PlusDigits, OnKiroG)));
        v("Super", r.Super, gprs(number(520, 0, 99900)));
        v("SuperAttiva", r.SuperAttiva, gprs(flag(519)));
        v("CIDPresenti", r.CIDPresenti, gprs(flag(513)));
        v("Account", r.Account, gprs(text(517, 10, FieldChars::HexUpper, OnKiroG)));
        v("DNIS", r.DNIS, gprs(text(517, 12, FieldChars::HexUpper, OnKiroG)));
        v("SIM", r.SIM, gprs(text(0, 21)));
        v("InviaSuGPRS", r.InviaSuGPRS, archivedBy(0, gprs(flag(521))));
        v("UserName", r.UserName, gprs(text(511, 32, FieldChars::Login, OnKiroG)));
        v("Pwd", r.Pwd, gprs(secret(text(512, 32, FieldChars::Login, OnKiroG))));
    } else if constexpr (std::is_same_v<Record, Tag_Cliente>) {
        // The customer header: no page of the device types edits it.
        v("SerialCli", r.SerialCli, number(0, 0, INT32_MAX));
        v("Nome", r.Nome, text(0, 35));
        v("Indirizzo", r.Indirizzo, text(0, 35));
        v("Comune", r.Comune, text(0, 35));
        v("Telefono", r.Telefono, text(0, 35));
        v("TelCentrale", r.TelCentrale, text(0, 35));
        v("TipoCentrale", r.TipoCentrale, number(0, 0, 255, DeviceKiroA));
        v("DescrImpianto", r.DescrImpianto, text(0, 35));
        v("CodiceCliente", r.CodiceCliente, text(0, 4));
        v("DataUltModifica", r.DataUltModifica, date(0));
        v("NotaPresente", r.NotaPresente, flag(0));
        v("Rel_firmware", r.Rel_firmware, text(0, 16));
    } else {
        static_assert(sizeof(Record) == 0, "VisitFields: not a record of the image or the customer header");
    }
}

namespace fielddetail {

template <class T> struct IsStdArray : std::false_type {};
template <class T, size_t N> struct IsStdArray<std::array<T, N>> : std::true_type {};

// Finds the row of a path pattern while the compiler runs (DescribedField).
struct PatternLookup {
    std::string_view want;   // what is left of the pattern at this level
    FieldInfo *found;
    bool *ok;

    // Takes key (and "[]" for an array) off the front of want.
    template <class T> constexpr bool take(const char *key, std::string_view *rest) const
    {
        *rest = want;
        const std::string_view k(key);
        if (!rest->starts_with(k))
            return false;
        rest->remove_prefix(k.size());
        if constexpr (IsStdArray<std::remove_const_t<T>>::value) {
            if (!rest->starts_with("[]"))
                return false;
            rest->remove_prefix(2);
        }
        return true;
    }
    template <class T> constexpr void operator()(const char *key, T &member)
    {
        std::string_view rest;
        if (*ok || !take<T>(key, &rest) || !rest.starts_with('.'))
            return;
        rest.remove_prefix(1);
        PatternLookup inner{rest, found, ok};
        if constexpr (IsStdArray<std::remove_const_t<T>>::value)
            VisitFields(inner, member[0]);
        else
            VisitFields(inner, member);
    }
    template <class T> constexpr void operator()(const char *key, T &, const FieldShape &shape)
    {
        std::string_view rest;
        if (*ok || !take<T>(key, &rest) || !rest.empty())
            return;
        *found = shape.rows[0];
        *ok = true;
    }
};

} // namespace fielddetail

// The description's (first) row of an image field named by its pattern
// ("Port", "Opzioni.Prefisso", "Numeri[].Numero"), while the compiler runs,
// for the constants of a page: constexpr int PortMax = DescribedField("Port").max.
// A pattern the description lacks does not compile.
constexpr FieldInfo DescribedField(std::string_view pattern)
{
    Tag_GlobalBuffer image{};
    FieldInfo found{};
    bool ok = false;
    fielddetail::PatternLookup lookup{pattern, &found, &ok};
    VisitFields(lookup, image);
    if (!ok)
        throw "DescribedField: no such field";
    return found;
}

// ---- The table --------------------------------------------------------------------

// Every row of the description, image fields first ("Numeri[].Numero"),
// then the customer header's ("customer.Nome").
const std::vector<FieldInfo> &Fields();

// "image.Numeri[3].Numero", "Numeri[3].Numero" and "Numeri[].Numero" all
// name the same row. The row for the device type when the path has more
// than one; nullptr for a path the table does not hold.
const FieldInfo *FindField(QStringView path, int tipoCentrale = 0);
// The caption's language text number of a path; 0 when none is known.
int FieldCaption(QStringView path);
// The path without "image." and without indexes.
QString FieldPattern(QStringView path);

// ---- One value at a time ------------------------------------------------------------

// One value as ForEachField hands it over.
struct FieldAt {
    const FieldInfo &info;   // the row of the walk's device type
    const QString &path;     // as the configuration file names it: "image.Numeri[3].Numero"
    int index;               // the index in its array; -1 for a value of no array
    int tipoCentrale;        // the device type of the walk
    // True when the pages of the walk's device type hold this value to the
    // description's limits.
    bool onPage() const { return info.pages.covers(tipoCentrale, index); }
    // True when the configuration of the walk's device type holds the value
    // (the configuration of an unknown device type holds every one).
    bool kept() const { return (info.models & DeviceBit(tipoCentrale)) != 0; }
};

// True when the archive rows of the model keep the field (a code that is no
// model: as KIRO-A, the archive's choice for one).
bool ArchivedBy(const FieldInfo &field, int tipoCentrale);

namespace fielddetail {

template <class Fn> struct FlatWalk {
    Fn &fn;
    int tipoCentrale;
    QString prefix;   // "image", "image.Numeri[3]"
    int index = -1;

    QString pathOf(const char *key) const { return prefix + QLatin1Char('.') + QLatin1String(key); }

    template <class T> void operator()(const char *key, T &member)
    {
        if constexpr (IsStdArray<std::remove_const_t<T>>::value) {
            for (size_t i = 0; i < member.size(); ++i) {
                FlatWalk inner{fn, tipoCentrale, pathOf(key) + QStringLiteral("[%1]").arg(i), int(i)};
                VisitFields(inner, member[i]);
            }
        } else {
            FlatWalk inner{fn, tipoCentrale, pathOf(key), index};
            VisitFields(inner, member);
        }
    }
    template <class T> void operator()(const char *key, T &member, const FieldShape &shape)
    {
        const FieldInfo &info = shape.forModel(tipoCentrale);
        if constexpr (IsStdArray<std::remove_const_t<T>>::value) {
            for (size_t i = 0; i < member.size(); ++i) {
                const QString path = pathOf(key) + QStringLiteral("[%1]").arg(i);
                fn(FieldAt{info, path, int(i), tipoCentrale}, member[i]);
            }
        } else {
            const QString path = pathOf(key);
            fn(FieldAt{info, path, index, tipoCentrale}, member);
        }
    }
};

} // namespace fielddetail

// Hands every value of the image ("image." paths) or of the customer header
// ("customer." paths) to fn(const FieldAt &, auto &value), in the order of
// the configuration file's members, with the description's row for the
// device type. Image and customer may be const.
template <class Root, class Fn> void ForEachField(Root &root, int tipoCentrale, Fn &&fn)
{
    constexpr bool isImage = std::is_same_v<std::remove_const_t<Root>, Tag_GlobalBuffer>;
    fielddetail::FlatWalk<Fn> walk{fn, tipoCentrale, isImage ? QStringLiteral("image") : QStringLiteral("customer")};
    VisitFields(walk, root);
}

// ---- Characters, capacities, ranges ---------------------------------------------------

// True when the character may be typed into a field of that kind.
bool FieldCharAllowed(FieldChars chars, QChar ch);
// The characters of a kind in plain words ("digits", "hexadecimal digits 0-9 and A-F").
QString FieldCharsText(FieldChars chars);

// What the module can hold of a text: characters outside the field's set
// (or outside Windows-1252) are dropped, then the text is cut to the
// capacity. *dropped and *cut, when given, say what was changed.
QString CleanFieldText(const FieldInfo &field, const QString &text, int *dropped = nullptr,
                       int *cut = nullptr);
// True when the text needs no cleaning.
bool FieldTextValid(const FieldInfo &field, const QString &text);

// The rule a value breaks, in plain words ("holds at most 4 characters",
// "holds only digits", "must be 0 to 7"); empty when the value fits.
QString TextFault(const FieldInfo &field, const QString &text);
QString NumberFault(const FieldInfo &field, qint64 value);

template <class T> struct IsFieldText : std::false_type {};
template <int N> struct IsFieldText<FixedText<N>> : std::true_type {};

// The same for a value of the image as VisitFields hands it over (flags
// and date-times never break a limit).
template <class T> QString FieldFault(const FieldInfo &field, const T &value)
{
    if constexpr (IsFieldText<T>::value)
        return TextFault(field, value.text());
    else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>)
        return NumberFault(field, qint64(value));
    else
        return {};
}
// Makes a value fit: a text cleaned (CleanFieldText), a number held to the
// range. Flags and date-times are left as they are.
template <class T> void FitToField(const FieldInfo &field, T &value)
{
    if constexpr (IsFieldText<T>::value)
        value.setText(CleanFieldText(field, value.text()));
    else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>)
        value = T(std::clamp<qint64>(qint64(value), field.min, field.max));
}

// A value as a message quotes it: a text in double quotes ("(hidden)" for
// a secret), a number or flag as the configuration file writes it.
template <class T> QString FieldValueText(const FieldInfo &field, const T &value)
{
    if constexpr (std::is_same_v<T, bool>) {
        return value ? QStringLiteral("true") : QStringLiteral("false");
    } else if constexpr (std::is_arithmetic_v<T>) {
        return QString::number(qint64(value));
    } else {
        return field.hidden ? LangLine(6542, "(hidden)") : QLatin1Char('"') + value.text() + QLatin1Char('"');
    }
}

// Every value of an image that breaks the description's limits for the
// device type (of the values its pages hold to them), in the order of the
// configuration file: fn(path, value as a message quotes it, rule).
template <class Fn> void ForEachFieldFault(const Tag_GlobalBuffer &image, int tipoCentrale, Fn &&fn)
{
    ForEachField(image, tipoCentrale, [&](const FieldAt &at, const auto &value) {
        if (!at.onPage())
            return;
        const QString rule = FieldFault(at.info, value);
        if (!rule.isEmpty())
            fn(at.path, FieldValueText(at.info, value), rule);
    });
}
// The same, one line each: "image.Opzioni.Prefisso: \"01x\": holds only digits".
QStringList FieldFaultLines(const Tag_GlobalBuffer &image, int tipoCentrale);

// ---- For the editing pages ---------------------------------------------------------------

// The description's row with the capacities the module reported applied
// (a capacity only ever shrinks).
FieldInfo WithModuleCapacities(const FieldInfo &field, const ModuleCapacities &module);
// The limits an editor holds the field to for the device type: capacity,
// characters and range (FindField's row with the module's capacities). An
// unknown path gives a text of capacity 0 (no limit) and any character.
FieldInfo FieldForEditor(QStringView path, int tipoCentrale,
                         const ModuleCapacities &module = CurrentModuleCapacities);

// The verdict on what an editor holds, in the order of QValidator::State, so
// a Qt validator returns it as it stands. Text: Invalid with a character the
// field does not take or beyond the capacity. Number: Intermediate while
// empty or a lone "-", Invalid when not a whole number or outside the range
// (Intermediate below a positive minimum while more digits may reach it).
enum class FieldInput { Invalid = 0, Intermediate = 1, Acceptable = 2 };
FieldInput CheckFieldInput(const FieldInfo &field, const QString &text);
// What CheckFieldInput accepts, made of text: a text cleaned (CleanFieldText),
// a number held to the range (a text that is no number gives the minimum or 0).
QString FixFieldInput(const FieldInfo &field, const QString &text, int *dropped = nullptr, int *cut = nullptr);

// What a Load read, checked against the table: the first text field whose
// value differs between `before` (the image the Load started from) and
// `after` (the one it read) and holds a character that cannot come from a
// module - a control character in any text, anything but the field's
// characters in a number field (a phone number with a letter: a byte
// changed or lost on the line). Blanks at either end are let pass. The
// message names the path, the value and the rule; nullopt when all is well.
std::optional<QString> LoadedFieldProblem(const Tag_GlobalBuffer &before, const Tag_GlobalBuffer &after,
                                          int tipoCentrale);

} // namespace kiro
