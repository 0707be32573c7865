#pragma once
// Paradox tables written with pxlib for the import tests: our own customers
// (three, one per model, with texts outside Latin-1 and notes in the record,
// in a shared memo block, in a memo block of their own, and none) stored as
// the program stored them, in the old layout. Use:
//   WriteTableArchive(folder, threeCustomers());            // Clienti.DB + KIRO/*.DB
//   WriteTableArchive(folder, list, {false, false}, extra);  // all in one folder, extra rows
// Header-only; needs KIRO_HAVE_PXLIB.

#include "core/model/image.h"
#include "archive_fixture.h"

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#ifdef KIRO_HAVE_PXLIB
// pxlib's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}
#endif

namespace kiro::test {

#ifdef KIRO_HAVE_PXLIB


// One value of a row to write: blank, a number or bytes.
struct Val {
    bool null = false;
    qint64 n = 0;
    QByteArray s;
    Val() : null(true) {}
    Val(qint64 v) : n(v) {}
    Val(int v) : n(v) {}
    Val(bool v) : n(v ? 1 : 0) {}
    Val(const QByteArray &b) : s(b) {}
    Val(const char *b) : s(b) {}
    template <int N>
    Val(const FixedText<N> &f) : s(f.view().toByteArray()) {}
};

struct Col {
    const char *name;
    int type;
    int len;
};

// Writes one table (and its memo file when memoPath is given) with pxlib.
class PxWriter
{
public:
    PxWriter(const QString &path, const std::vector<Col> &cols, const QString &memoPath = QString()) : m_cols(cols)
    {
        static bool booted = false;
        if (!booted) {
            PX_boot();
            booted = true;
        }
        m_doc = PX_new();
        // pxlib owns the field list it is given and frees it with its own free().
        auto *f = static_cast<pxfield_t *>(std::calloc(cols.size(), sizeof(pxfield_t)));
        for (size_t i = 0; i < cols.size(); ++i) {
            f[i].px_fname = strdup(cols[i].name);
            f[i].px_ftype = char(cols[i].type);
            f[i].px_flen = cols[i].len;
        }
        m_ok = PX_create_file(m_doc, f, int(cols.size()), QFile::encodeName(path).constData(), pxfFileTypNonIndexDB) == 0;
        if (m_ok && !memoPath.isEmpty())
            m_ok = PX_set_blob_file(m_doc, QFile::encodeName(memoPath).constData()) == 0;
    }
    ~PxWriter()
    {
        PX_close(m_doc);
        PX_delete(m_doc);
    }
    bool ok() const { return m_ok; }

    bool add(const std::vector<Val> &row)
    {
        if (row.size() != m_cols.size())
            return false;
        std::vector<pxval_t> vals(row.size());
        std::vector<pxval_t *> ptrs(row.size());
        std::vector<QByteArray> keep(row.size());
        for (size_t i = 0; i < row.size(); ++i) {
            pxval_t &v = vals[i];
            std::memset(&v, 0, sizeof v);
            v.isnull = row[i].null ? 1 : 0;
            v.type = m_cols[i].type;
            if (m_cols[i].type == pxfAlpha || m_cols[i].type == pxfMemoBLOb) {
                keep[i] = row[i].s;
                v.value.str.val = keep[i].data();
                v.value.str.len = int(keep[i].size());
                if (keep[i].isEmpty() && m_cols[i].type == pxfAlpha)
                    v.isnull = 1;
            } else {
                v.value.lval = long(row[i].n);
            }
            ptrs[i] = &v;
        }
        return PX_insert_record(m_doc, ptrs.data()) >= 0;
    }

private:
    std::vector<Col> m_cols;
    pxdoc_t *m_doc = nullptr;
    bool m_ok = false;
};

inline long pxDate(const QDate &d) { return PX_GregorianToSdn(d.year(), d.month(), d.day()) - 1721425; }

#endif


// One customer of the old archive, with its serial there and its note.
struct OldCustomer {
    qint32 serial = 0;
    Tag_Cliente customer;
    std::shared_ptr<Tag_GlobalBuffer> image;
    QByteArray note;   // Windows-1252
};

inline std::vector<OldCustomer> threeCustomers()
{
    std::vector<OldCustomer> list;
    const struct {
        int type;
        const char *name;
        const char *code;
        int serial;
    } rows[] = {{DeviceKiroA, "Caff\x80 Rossi", "0007", 5}, {DeviceKiroI, "\x8c" "uvre \x9c S.r.l.", "0012", 9},
                {DeviceKiroG, "Banca \x84Pi\xf9\x93 \x96 sede", "0020", 12}};
    int seed = 3;
    for (const auto &r : rows) {
        OldCustomer c;
        c.serial = r.serial;
        c.customer = makeCustomer(r.type, r.name, r.code);
        c.image = std::make_shared<Tag_GlobalBuffer>();
        ResetImage(*c.image, r.type, 45000.0);
        fillImage(*c.image, seed++);
        c.image->TestiSms[1] = "Allarme \x80 100 \x85";
        list.push_back(c);
    }
    // A note in a memo block of its own, one in a shared block, none.
    list[0].note = "Chiave sotto lo zerbino, costo 120 \x80. " + QByteArray(3000, 'n') + " fine";
    list[1].note = "Cancello \x93rosso\x94, 2\xb0 piano";
    list[2].note = QByteArray();
    return list;
}

struct Layout {
    bool subfolder = true;
    bool lowerCase = false;
};


#ifdef KIRO_HAVE_PXLIB
// Writes the ten tables as the program stores a customer: the rows of the
// device type, dates and times split, intervals in two halves, the IP as
// twelve digits, the GPRS password as it stands. extra adds rows to a table.
inline bool WriteTableArchive(const QString &folder, const std::vector<OldCustomer> &list, Layout layout = {},
                              const std::function<void(const char *, PxWriter &)> &extra = {})
{
    QDir root(folder);
    const QString kiroName = layout.lowerCase ? QStringLiteral("kiro") : QStringLiteral("KIRO");
    if (layout.subfolder && !root.mkpath(kiroName))
        return false;
    auto pathOf = [&](const char *table, bool inRoot, const char *ext = ".DB") {
        QString file = QLatin1String(table) + QLatin1String(ext);
        if (layout.lowerCase)
            file = file.toLower();
        return (inRoot || !layout.subfolder) ? root.filePath(file) : root.filePath(kiroName + QLatin1Char('/') + file);
    };
    const int L = pxfLong, A = pxfAlpha, B = pxfLogical, D = pxfDate, T = pxfTime;
    auto dateOf = [](TDateTime t) { return pxDate(QDate(1899, 12, 30).addDays(dayOf(t))); };
    auto unixDate = [](qint32 s) {
        const qint64 days = qint64(std::floor(double(s) / 86400.0));
        return pxDate(QDate(1970, 1, 1).addDays(days));
    };
    auto unixTime = [](qint32 s) {
        const qint64 days = qint64(std::floor(double(s) / 86400.0));
        return (qint64(s) - days * 86400) / 60 * 60 * 1000;
    };
    auto ip = [](const std::array<quint8, 4> &o) {
        QByteArray s;
        for (quint8 b : o)
            s += QByteArray::number(b).rightJustified(3, '0');
        return s;
    };
    bool ok = true;
    auto table = [&](const char *name, bool inRoot, const std::vector<Col> &cols, const auto &rows) {
        PxWriter w(pathOf(name, inRoot), cols, inRoot ? pathOf(name, true, ".MB") : QString());
        ok = ok && w.ok();
        for (const OldCustomer &c : list)
            rows(w, c);
        if (extra)
            extra(name, w);
    };

    table("Clienti", true,
          {{"SerialCli", pxfAutoInc, 4}, {"Nome", A, 35}, {"Indirizzo", A, 35}, {"Comune", A, 35}, {"Telefono", A, 35},
           {"TelCentrale", A, 35}, {"TipoCentrale", L, 4}, {"DescrImpianto", A, 35}, {"CodiceCliente", A, 4},
           {"Rel_firmware", A, 16}, {"DataUltModifica", D, 4}, {"Note", pxfMemoBLOb, 30}},
          [&](PxWriter &w, const OldCustomer &o) {
              const Tag_Cliente &c = o.customer;
              ok = ok && w.add({o.serial, c.Nome, c.Indirizzo, c.Comune, c.Telefono, c.TelCentrale, int(c.TipoCentrale),
                                c.DescrImpianto, c.CodiceCliente, c.Rel_firmware, qint64(pxDate(QDate(2009, 3, 1))), o.note});
          });
    table("NumTel", false,
          {{"SerialCli", L, 4}, {"Progress", L, 4}, {"Descrizione", A, 20}, {"Numero", A, 20}, {"Avvisatore", B, 1},
           {"Uscite", pxfShort, 2}},
          [&](PxWriter &w, const OldCustomer &o) {
              for (int r = 0; r < PhoneEntriesInUse(o.customer.TipoCentrale); ++r) {
                  const Tag_Numero &n = o.image->Numeri[size_t(r)];
                  ok = ok && w.add({o.serial, r, n.Descrizione, n.Numero, n.Avvisatore, int(n.Uscite)});
              }
          });
    table("Messaggi", false, {{"SerialCli", L, 4}, {"Progress", L, 4}, {"Descrizione", A, 255}},
          [&](PxWriter &w, const OldCustomer &o) {
              for (int r = 0; r < VoiceMessageCount; ++r)
                  ok = ok && w.add({o.serial, r, o.image->Messaggi[size_t(r)]});
          });
    table("Ingresso", false,
          {{"SerialCli", L, 4}, {"Progress", L, 4}, {"Polarita", L, 4}, {"Messaggio", L, 4}, {"MaskTel", L, 4},
           {"SmsA", L, 4}, {"SmsR", L, 4}, {"MaskSms", L, 4}, {"Serv", B, 1}, {"SMSAttiv", A, 100}, {"SMSRipr", A, 100},
           {"ServKIRO_I_1", B, 1}, {"ServKIRO_I_2", B, 1}},
          [&](PxWriter &w, const OldCustomer &o) {
              for (int r = 0; r < InputsInUse(o.customer.TipoCentrale); ++r) {
                  const Tag_Ingresso &in = o.image->Ingressi[size_t(r)];
                  ok = ok && w.add({o.serial, r, int(in.Polarita), int(in.Messaggio), int(in.MaskTel), int(in.SmsA),
                                    int(in.SmsR), int(in.MaskSms), in.Serv, in.SMSAttiv, in.SMSRipr, in.ServKIRO_I_1,
                                    in.ServKIRO_I_2});
              }
          });
    table("Uscite", false,
          {{"SerialCli", L, 4}, {"Progress", L, 4}, {"Polarita", L, 4}, {"FP", B, 1}, {"FG", B, 1}, {"BC", B, 1},
           {"BP", B, 1}, {"CO", B, 1}, {"CI", B, 1}, {"MS", B, 1}, {"OUTRESERV", B, 1}, {"Messaggio", A, 20},
           {"MaskEventiKIRO_I", L, 4}, {"Tipo", L, 4}, {"TempoOn", L, 4}, {"Conferma", L, 4}},
          [&](PxWriter &w, const OldCustomer &o) {
              for (int r = 0; r < OutputCount; ++r) {
                  const Tag_Uscita &u = o.image->Uscite[size_t(r)];
                  ok = ok && w.add({o.serial, r, int(u.Polarita), u.FP, u.FG, u.BC, u.BP, u.CO, u.CI, u.MS, u.OUTRESERV,
                                    u.Messaggio, int(u.MaskEventiKIRO_I), int(u.Tipo), int(u.TempoOn), int(u.Conferma)});
              }
          });
    table("Eventi", false,
          {{"SerialCli", L, 4}, {"Progress", L, 4}, {"CodiceUtente", A, 4}, {"CodiceEvento1", A, 1},
           {"CodiceEvento2", A, 2}, {"Invia", L, 4}},
          [&](PxWriter &w, const OldCustomer &o) {
              for (int r = 0; r < EventRowCount; ++r) {
                  const Tag_Evento &e = o.image->ComDig.Eventi[size_t(r)];
                  ok = ok && w.add({o.serial, r, e.CodiceUtente, e.CodiceEvento1, e.CodiceEvento2, int(e.Invia)});
              }
          });
    // A blank time is stored as 0 and read as midnight, as the archive does:
    // the fixture's times are never exactly midnight.
    table("ComDig", false,
          {{"SerialCli", L, 4}, {"Numero1", A, 20}, {"Numero2", A, 20}, {"Numero3", A, 20}, {"Numero4", A, 20},
           {"SegDataPrimo", D, 4}, {"SegOraPrimo", T, 4}, {"SegIntervallo1", L, 4}, {"SegIntervallo2", L, 4}},
          [&](PxWriter &w, const OldCustomer &o) {
              const Tag_ComDig &c = o.image->ComDig;
              const bool g = o.customer.TipoCentrale == DeviceKiroG;
              const qint32 s = o.image->Opzioni.SegDataOraPrimo;
              ok = ok && w.add({o.serial, c.Numero1, c.Numero2, c.Numero3, c.Numero4,
                                qint64(g ? unixDate(s) : dateOf(c.SegDataPrimo)),
                                qint64(g ? unixTime(s) : msOfDay(c.SegOraPrimo)), qint64(c.SegIntervallo & 0xFFFF),
                                qint64(c.SegIntervallo >> 16)});
          });
    table("Opzioni", false,
          {{"SerialCli", L, 4}, {"Voceinlinea", L, 4}, {"Squillo", L, 4}, {"Selezione", L, 4}, {"Prefisso", A, 4},
           {"Richiama", L, 4}, {"CodUscSms", A, 8}, {"CifreRim", L, 4}, {"UsaGsm", L, 4}, {"CommutaChiama", L, 4},
           {"NtelChiamataADT", A, 20}, {"SMSDataPrimo", D, 4}, {"SMSOraPrimo", T, 4}, {"SMSIntervallo1", L, 4},
           {"SMSIntervallo2", L, 4}, {"ControlloCredito", L, 4}, {"Priorita", L, 4}, {"StringaControllo", A, 7}},
          [&](PxWriter &w, const OldCustomer &c) {
              const Tag_Opzioni &o = c.image->Opzioni;
              const bool g = c.customer.TipoCentrale == DeviceKiroG;
              ok = ok && w.add({c.serial, int(o.Voceinlinea), int(o.Squillo), int(o.Selezione), o.Prefisso,
                                int(o.Richiama), o.CodUscSms, o.CifreRim, int(o.UsaGsm), int(o.CommutaChiama),
                                o.NtelChiamataADT, qint64(g ? unixDate(o.SMSDataOraPrimo) : dateOf(o.SMSDataPrimo)),
                                qint64(g ? unixTime(o.SMSDataOraPrimo) : msOfDay(o.SMSOraPrimo)),
                                qint64(o.SMSIntervallo & 0xFFFF), qint64(o.SMSIntervallo >> 16),
                                o.ControlloCreditoAttivo ? int(o.ControlloCredito) : 0, int(o.Priorita),
                                g ? Val(o.StringaControllo) : Val(QByteArray())});
          });
    table("Sms", false, {{"SerialCli", L, 4}, {"Progress", L, 4}, {"Descrizione", A, 140}},
          [&](PxWriter &w, const OldCustomer &o) {
              for (int r = 0; r < SmsTextCount; ++r)
                  ok = ok && w.add({o.serial, r, o.image->TestiSms[size_t(r)]});
          });
    table("GPRS", false,
          {{"SerialCli", L, 4}, {"APN", A, 32}, {"APN2", A, 32}, {"Port", L, 4}, {"Port2", L, 4}, {"Super", L, 4},
           {"IP", A, 12}, {"IP2", A, 12}, {"UserName", A, 32}, {"Pwd", A, 64}, {"SIM", A, 21}, {"DNIS", A, 12},
           {"Account", A, 10}, {"CID1", A, 16}, {"CID2", A, 16}},
          [&](PxWriter &w, const OldCustomer &o) {
              if (o.customer.TipoCentrale != DeviceKiroG)
                  return;
              const Tag_GlobalBuffer &g = *o.image;
              ok = ok && w.add({o.serial, g.APN, g.APN2, g.Port, g.Port2, g.Super, ip(g.IP), ip(g.IP2), g.UserName,
                                g.Pwd, g.SIM, g.DNIS, g.Account, g.CID1, g.CID2});
          });
    return ok;
}

#endif

} // namespace kiro::test
