// Archive speed, printed as ratios measured in one run:
//  - save and load of a full KIRO-I customer (every row of every table)
//    through the archive, against the same rows written and read with raw
//    SQLite prepared statements in one transaction (target: within 3x);
//  - listing 100,000 customers (targets: under 1 s, under 200 MB resident);
//  - a save keeping 20 configuration versions against one keeping only the
//    latest (target: within 1.5x);
//  - with KIRO_TEST_POSTGRES_URL set (a server, e.g. from
//    scripts/pg-test-server.sh): save and load on PostgreSQL over that
//    connection against SQLite, and listing 100,000 customers there. The
//    bench works in a database "kiro_bench" that it makes and drops.
//
// Usage: bench_archive [FOLDER] [ROUNDS]. FOLDER defaults to /dev/shm when
// present (so the disk's flush time does not hide the program's own cost),
// otherwise the temporary folder.

#include "core/model/archive.h"
#include "core/base/cp1252.h"
#include "core/model/image.h"
#include "core/model/secret.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrl>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#ifdef KIRO_HAVE_SQLITE3
#include <sqlite3.h>
#endif

using namespace kiro;

namespace {

void fill(Tag_GlobalBuffer &img, int seed)
{
    ResetImage(img, DeviceKiroI, 46000.5);
    for (int i = 0; i < 100; ++i) {
        img.Numeri[size_t(i)].Descrizione = "Number \xe8 " + QByteArray::number(i + seed);
        img.Numeri[size_t(i)].Numero = "+39333" + QByteArray::number(1000000 + i * 7 + seed);
        img.Numeri[size_t(i)].Uscite = quint8(i & 0x1F);
    }
    for (int i = 0; i < 9; ++i)
        img.TestiSms[size_t(i)] = "Alarm text " + QByteArray::number(i + seed) + QByteArray(100, 'x');
    for (int i = 0; i < 8; ++i) {
        img.Ingressi[size_t(i)].SMSAttiv = "Input on " + QByteArray::number(i + seed) + QByteArray(60, 'a');
        img.Ingressi[size_t(i)].SMSRipr = "Input off " + QByteArray::number(i + seed);
    }
    img.ComDig.Numero1 = "0123456" + QByteArray::number(seed);
    img.Opzioni.SMSIntervallo = 1440 + quint32(seed);
}

long statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

#ifdef KIRO_HAVE_SQLITE3
// The same rows through the SQLite C interface, statements prepared once.
class Raw
{
public:
    explicit Raw(const QString &path)
    {
        sqlite3_open(QFile::encodeName(path).constData(), &m_db);
        sqlite3_busy_timeout(m_db, 2000);
    }
    ~Raw()
    {
        for (sqlite3_stmt *s : m_cache)
            sqlite3_finalize(s);
        sqlite3_close(m_db);
    }
    sqlite3 *db() const { return m_db; }

    sqlite3_stmt *stmt(const char *sql)
    {
        for (size_t i = 0; i < m_sql.size(); ++i)
            if (m_sql[i] == sql)
                return m_cache[i];
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &s, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "prepare failed: %s\n", sqlite3_errmsg(m_db));
            std::exit(1);
        }
        m_sql.push_back(sql);
        m_cache.push_back(s);
        return s;
    }
    void exec(const char *sql) { sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }
    static void text(sqlite3_stmt *s, int i, const QString &t)
    {
        const QByteArray u = t.toUtf8();
        sqlite3_bind_text(s, i, u.constData(), int(u.size()), SQLITE_TRANSIENT);
    }
    template <int N>
    static void text(sqlite3_stmt *s, int i, const FixedText<N> &t) { text(s, i, t.text()); }
    void step(sqlite3_stmt *s)
    {
        if (sqlite3_step(s) != SQLITE_DONE) {
            std::fprintf(stderr, "step failed: %s\n", sqlite3_errmsg(m_db));
            std::exit(1);
        }
        sqlite3_reset(s);
    }
    template <int N>
    static void read(FixedText<N> &f, sqlite3_stmt *s, int i)
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(s, i));
        f = EncodeCp1252Lossy(QString::fromUtf8(p, sqlite3_column_bytes(s, i)));
    }

    void save(qint32 serial, const Tag_Cliente &c, const Tag_GlobalBuffer &img)
    {
        exec("BEGIN IMMEDIATE");
        sqlite3_stmt *u = stmt("UPDATE Clienti SET Nome = ?, Indirizzo = ?, Comune = ?, Telefono = ?, TelCentrale = ?,"
                               " TipoCentrale = ?, DescrImpianto = ?, CodiceCliente = ?, Rel_firmware = ?,"
                               " DataUltModifica = ?, Note = ? WHERE SerialCli = ?");
        text(u, 1, c.Nome);
        text(u, 2, c.Indirizzo);
        text(u, 3, c.Comune);
        text(u, 4, c.Telefono);
        text(u, 5, c.TelCentrale);
        sqlite3_bind_int(u, 6, c.TipoCentrale);
        text(u, 7, c.DescrImpianto);
        text(u, 8, c.CodiceCliente);
        text(u, 9, c.Rel_firmware);
        text(u, 10, QStringLiteral("2026-01-01"));
        text(u, 11, QString());
        sqlite3_bind_int(u, 12, serial);
        step(u);
        static const char *const deletes[] = {
            "DELETE FROM NumTel WHERE SerialCli = ?", "DELETE FROM Messaggi WHERE SerialCli = ?",
            "DELETE FROM Sms WHERE SerialCli = ?", "DELETE FROM Ingresso WHERE SerialCli = ?",
            "DELETE FROM Uscite WHERE SerialCli = ?", "DELETE FROM Opzioni WHERE SerialCli = ?",
            "DELETE FROM ComDig WHERE SerialCli = ?", "DELETE FROM Eventi WHERE SerialCli = ?",
            "DELETE FROM GPRS WHERE SerialCli = ?"};
        for (const char *d : deletes) {
            sqlite3_stmt *s = stmt(d);
            sqlite3_bind_int(s, 1, serial);
            step(s);
        }
        sqlite3_stmt *n = stmt("INSERT INTO NumTel (SerialCli, Progress, Descrizione, Numero, Avvisatore, Uscite) VALUES (?, ?, ?, ?, ?, ?)");
        for (int r = 0; r < 95; ++r) {
            const Tag_Numero &x = img.Numeri[size_t(r)];
            sqlite3_bind_int(n, 1, serial);
            sqlite3_bind_int(n, 2, r);
            text(n, 3, x.Descrizione);
            text(n, 4, x.Numero);
            sqlite3_bind_int(n, 5, x.Avvisatore);
            sqlite3_bind_int(n, 6, x.Uscite);
            step(n);
        }
        sqlite3_stmt *m = stmt("INSERT INTO Messaggi (SerialCli, Progress, Descrizione) VALUES (?, ?, ?)");
        for (int r = 0; r < 8; ++r) {
            sqlite3_bind_int(m, 1, serial);
            sqlite3_bind_int(m, 2, r);
            text(m, 3, img.Messaggi[size_t(r)]);
            step(m);
        }
        sqlite3_stmt *t = stmt("INSERT INTO Sms (SerialCli, Progress, Descrizione) VALUES (?, ?, ?)");
        for (int r = 0; r < 9; ++r) {
            sqlite3_bind_int(t, 1, serial);
            sqlite3_bind_int(t, 2, r);
            text(t, 3, img.TestiSms[size_t(r)]);
            step(t);
        }
        sqlite3_stmt *in = stmt("INSERT INTO Ingresso (SerialCli, Progress, Polarita, Messaggio, MaskTel, SmsA, SmsR, MaskSms,"
                                " Serv, SMSAttiv, SMSRipr, ServKIRO_I_1, ServKIRO_I_2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (int r = 0; r < 7; ++r) {
            const Tag_Ingresso &x = img.Ingressi[size_t(r)];
            sqlite3_bind_int(in, 1, serial);
            sqlite3_bind_int(in, 2, r);
            sqlite3_bind_int(in, 3, x.Polarita);
            sqlite3_bind_int(in, 4, x.Messaggio);
            sqlite3_bind_int(in, 5, x.MaskTel);
            sqlite3_bind_int(in, 6, x.SmsA);
            sqlite3_bind_int(in, 7, x.SmsR);
            sqlite3_bind_int(in, 8, x.MaskSms);
            sqlite3_bind_int(in, 9, x.Serv);
            text(in, 10, x.SMSAttiv);
            text(in, 11, x.SMSRipr);
            sqlite3_bind_int(in, 12, x.ServKIRO_I_1);
            sqlite3_bind_int(in, 13, x.ServKIRO_I_2);
            step(in);
        }
        sqlite3_stmt *o = stmt("INSERT INTO Uscite (SerialCli, Progress, Polarita, FP, FG, BC, BP, CO, CI, MS, OUTRESERV,"
                               " Messaggio, MaskEventiKIRO_I, Tipo, TempoOn, Conferma) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (int r = 0; r < 5; ++r) {
            const Tag_Uscita &x = img.Uscite[size_t(r)];
            sqlite3_bind_int(o, 1, serial);
            sqlite3_bind_int(o, 2, r);
            sqlite3_bind_int(o, 3, x.Polarita);
            const bool flags[] = {x.FP, x.FG, x.BC, x.BP, x.CO, x.CI, x.MS, x.OUTRESERV};
            for (int k = 0; k < 8; ++k)
                sqlite3_bind_int(o, 4 + k, flags[k]);
            text(o, 12, x.Messaggio);
            sqlite3_bind_int(o, 13, x.MaskEventiKIRO_I);
            sqlite3_bind_int(o, 14, x.Tipo);
            sqlite3_bind_int(o, 15, x.TempoOn);
            sqlite3_bind_int(o, 16, x.Conferma);
            step(o);
        }
        sqlite3_stmt *cd = stmt("INSERT INTO ComDig (SerialCli, Numero1, Numero2, Numero3, Numero4, SegDataPrimo, SegOraPrimo,"
                                " SegIntervallo1, SegIntervallo2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
        sqlite3_bind_int(cd, 1, serial);
        text(cd, 2, img.ComDig.Numero1);
        text(cd, 3, img.ComDig.Numero2);
        text(cd, 4, img.ComDig.Numero3);
        text(cd, 5, img.ComDig.Numero4);
        text(cd, 6, QStringLiteral("2025-12-09"));
        text(cd, 7, QStringLiteral("12:00:00.000"));
        sqlite3_bind_int(cd, 8, int(img.ComDig.SegIntervallo & 0xFFFF));
        sqlite3_bind_int(cd, 9, int(img.ComDig.SegIntervallo >> 16));
        step(cd);
        sqlite3_stmt *ev = stmt("INSERT INTO Eventi (SerialCli, Progress, CodiceUtente, CodiceEvento1, CodiceEvento2, Invia) VALUES (?, ?, ?, ?, ?, ?)");
        for (int r = 0; r < 18; ++r) {
            const Tag_Evento &x = img.ComDig.Eventi[size_t(r)];
            sqlite3_bind_int(ev, 1, serial);
            sqlite3_bind_int(ev, 2, r);
            text(ev, 3, x.CodiceUtente);
            text(ev, 4, x.CodiceEvento1);
            text(ev, 5, x.CodiceEvento2);
            sqlite3_bind_int(ev, 6, x.Invia);
            step(ev);
        }
        const Tag_Opzioni &p = img.Opzioni;
        sqlite3_stmt *op = stmt("INSERT INTO Opzioni (SerialCli, Voceinlinea, Squillo, Selezione, Prefisso, Richiama, CodUscSms,"
                                " CifreRim, UsaGsm, CommutaChiama, NtelChiamataADT, SMSDataPrimo, SMSOraPrimo,"
                                " SMSIntervallo1, SMSIntervallo2, ControlloCredito, Priorita, StringaControllo)"
                                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        sqlite3_bind_int(op, 1, serial);
        sqlite3_bind_int(op, 2, p.Voceinlinea);
        sqlite3_bind_int(op, 3, p.Squillo);
        sqlite3_bind_int(op, 4, p.Selezione);
        text(op, 5, p.Prefisso);
        sqlite3_bind_int(op, 6, p.Richiama);
        text(op, 7, p.CodUscSms);
        sqlite3_bind_int(op, 8, p.CifreRim);
        sqlite3_bind_int(op, 9, p.UsaGsm);
        sqlite3_bind_int(op, 10, p.CommutaChiama);
        text(op, 11, p.NtelChiamataADT);
        text(op, 12, QStringLiteral("2025-12-09"));
        text(op, 13, QStringLiteral("12:00:00.000"));
        sqlite3_bind_int(op, 14, int(p.SMSIntervallo & 0xFFFF));
        sqlite3_bind_int(op, 15, int(p.SMSIntervallo >> 16));
        sqlite3_bind_int(op, 16, p.ControlloCreditoAttivo ? p.ControlloCredito : 0);
        sqlite3_bind_int(op, 17, p.Priorita);
        sqlite3_bind_null(op, 18);
        step(op);
        exec("COMMIT");
    }

    void load(qint32 serial, Tag_GlobalBuffer &img)
    {
        exec("BEGIN");
        sqlite3_stmt *c = stmt("SELECT Nome, Indirizzo, Comune, Telefono, TelCentrale, DescrImpianto, TipoCentrale,"
                               " CodiceCliente, Rel_firmware, DataUltModifica, Note FROM Clienti WHERE SerialCli = ?");
        sqlite3_bind_int(c, 1, serial);
        Tag_Cliente cl;
        if (sqlite3_step(c) == SQLITE_ROW) {
            read(cl.Nome, c, 0);
            read(cl.Indirizzo, c, 1);
            read(cl.Comune, c, 2);
            read(cl.Telefono, c, 3);
            read(cl.TelCentrale, c, 4);
            read(cl.DescrImpianto, c, 5);
            cl.TipoCentrale = quint8(sqlite3_column_int(c, 6));
            read(cl.CodiceCliente, c, 7);
            read(cl.Rel_firmware, c, 8);
        }
        sqlite3_reset(c);
        sqlite3_stmt *n = stmt("SELECT Progress, Descrizione, Numero, Avvisatore, Uscite FROM NumTel WHERE SerialCli = ? ORDER BY Progress");
        sqlite3_bind_int(n, 1, serial);
        while (sqlite3_step(n) == SQLITE_ROW) {
            const int p = sqlite3_column_int(n, 0);
            if (p < 0 || p >= 100)
                continue;
            Tag_Numero &x = img.Numeri[size_t(p)];
            read(x.Descrizione, n, 1);
            read(x.Numero, n, 2);
            x.Avvisatore = sqlite3_column_int(n, 3) != 0;
            x.Uscite = quint8(sqlite3_column_int(n, 4));
        }
        sqlite3_reset(n);
        sqlite3_stmt *m = stmt("SELECT Progress, Descrizione FROM Messaggi WHERE SerialCli = ? ORDER BY Progress");
        sqlite3_bind_int(m, 1, serial);
        while (sqlite3_step(m) == SQLITE_ROW) {
            const int p = sqlite3_column_int(m, 0);
            if (p >= 0 && p < 8)
                read(img.Messaggi[size_t(p)], m, 1);
        }
        sqlite3_reset(m);
        sqlite3_stmt *t = stmt("SELECT Progress, Descrizione FROM Sms WHERE SerialCli = ? ORDER BY Progress");
        sqlite3_bind_int(t, 1, serial);
        while (sqlite3_step(t) == SQLITE_ROW) {
            const int p = sqlite3_column_int(t, 0);
            if (p >= 0 && p < 9)
                read(img.TestiSms[size_t(p)], t, 1);
        }
        sqlite3_reset(t);
        sqlite3_stmt *in = stmt("SELECT Progress, Polarita, Messaggio, MaskTel, SmsA, SmsR, MaskSms, Serv, SMSAttiv, SMSRipr,"
                                " ServKIRO_I_1, ServKIRO_I_2 FROM Ingresso WHERE SerialCli = ? ORDER BY Progress");
        sqlite3_bind_int(in, 1, serial);
        while (sqlite3_step(in) == SQLITE_ROW) {
            const int p = sqlite3_column_int(in, 0);
            if (p < 0 || p >= 8)
                continue;
            Tag_Ingresso &x = img.Ingressi[size_t(p)];
            x.Polarita = quint8(sqlite3_column_int(in, 1));
            x.Messaggio = quint8(sqlite3_column_int(in, 2));
            x.MaskTel = quint8(sqlite3_column_int(in, 3));
            x.SmsA = quint8(sqlite3_column_int(in, 4));
            x.SmsR = quint8(sqlite3_column_int(in, 5));
            x.MaskSms = quint8(sqlite3_column_int(in, 6));
            x.Serv = sqlite3_column_int(in, 7) != 0;
            read(x.SMSAttiv, in, 8);
            read(x.SMSRipr, in, 9);
            x.ServKIRO_I_1 = sqlite3_column_int(in, 10) != 0;
            x.ServKIRO_I_2 = sqlite3_column_int(in, 11) != 0;
        }
        sqlite3_reset(in);
        sqlite3_stmt *o = stmt("SELECT Progress, Polarita, FP, FG, BC, BP, CO, CI, MS, OUTRESERV, Messaggio, MaskEventiKIRO_I,"
                               " Tipo, TempoOn, Conferma FROM Uscite WHERE SerialCli = ? ORDER BY Progress");
        sqlite3_bind_int(o, 1, serial);
        while (sqlite3_step(o) == SQLITE_ROW) {
            const int p = sqlite3_column_int(o, 0);
            if (p < 0 || p >= 5)
                continue;
            Tag_Uscita &x = img.Uscite[size_t(p)];
            x.Polarita = quint8(sqlite3_column_int(o, 1));
            bool *flags[] = {&x.FP, &x.FG, &x.BC, &x.BP, &x.CO, &x.CI, &x.MS, &x.OUTRESERV};
            for (int k = 0; k < 8; ++k)
                *flags[k] = sqlite3_column_int(o, 2 + k) != 0;
            read(x.Messaggio, o, 10);
            x.MaskEventiKIRO_I = quint8(sqlite3_column_int(o, 11));
            x.Tipo = quint8(sqlite3_column_int(o, 12));
            x.TempoOn = quint8(sqlite3_column_int(o, 13));
            x.Conferma = quint8(sqlite3_column_int(o, 14));
        }
        sqlite3_reset(o);
        sqlite3_stmt *cd = stmt("SELECT Numero1, Numero2, Numero3, Numero4, SegDataPrimo, SegOraPrimo, SegIntervallo1,"
                                " SegIntervallo2 FROM ComDig WHERE SerialCli = ?");
        sqlite3_bind_int(cd, 1, serial);
        if (sqlite3_step(cd) == SQLITE_ROW) {
            read(img.ComDig.Numero1, cd, 0);
            read(img.ComDig.Numero2, cd, 1);
            read(img.ComDig.Numero3, cd, 2);
            read(img.ComDig.Numero4, cd, 3);
            img.ComDig.SegIntervallo = quint32(sqlite3_column_int(cd, 6)) | (quint32(sqlite3_column_int(cd, 7)) << 16);
        }
        sqlite3_reset(cd);
        sqlite3_stmt *ev = stmt("SELECT Progress, CodiceUtente, CodiceEvento1, CodiceEvento2, Invia FROM Eventi WHERE SerialCli = ? ORDER BY Progress");
        sqlite3_bind_int(ev, 1, serial);
        while (sqlite3_step(ev) == SQLITE_ROW) {
            const int p = sqlite3_column_int(ev, 0);
            if (p < 0 || p >= 18)
                continue;
            Tag_Evento &x = img.ComDig.Eventi[size_t(p)];
            read(x.CodiceUtente, ev, 1);
            read(x.CodiceEvento1, ev, 2);
            read(x.CodiceEvento2, ev, 3);
            x.Invia = quint8(sqlite3_column_int(ev, 4));
        }
        sqlite3_reset(ev);
        sqlite3_stmt *op = stmt("SELECT Voceinlinea, Squillo, Selezione, Prefisso, Richiama, CodUscSms, CifreRim, UsaGsm,"
                                " CommutaChiama, NtelChiamataADT, SMSDataPrimo, SMSOraPrimo, SMSIntervallo1, SMSIntervallo2,"
                                " ControlloCredito, Priorita, StringaControllo FROM Opzioni WHERE SerialCli = ?");
        sqlite3_bind_int(op, 1, serial);
        while (sqlite3_step(op) == SQLITE_ROW) {
            Tag_Opzioni &p = img.Opzioni;
            p.Voceinlinea = quint8(sqlite3_column_int(op, 0));
            p.Squillo = quint8(sqlite3_column_int(op, 1));
            p.Selezione = quint8(sqlite3_column_int(op, 2));
            read(p.Prefisso, op, 3);
            p.Richiama = quint8(sqlite3_column_int(op, 4));
            read(p.CodUscSms, op, 5);
            p.CifreRim = sqlite3_column_int(op, 6);
            p.UsaGsm = quint8(sqlite3_column_int(op, 7));
            p.CommutaChiama = quint8(sqlite3_column_int(op, 8));
            read(p.NtelChiamataADT, op, 9);
            p.SMSIntervallo = quint32(sqlite3_column_int(op, 12)) | (quint32(sqlite3_column_int(op, 13)) << 16);
            const int credit = sqlite3_column_int(op, 14);
            p.ControlloCreditoAttivo = credit != 0;
            p.ControlloCredito = quint8(credit ? credit : 1);
            p.Priorita = quint8(sqlite3_column_int(op, 15));
        }
        sqlite3_reset(op);
        exec("COMMIT");
    }

private:
    sqlite3 *m_db = nullptr;
    std::vector<const char *> m_sql;
    std::vector<sqlite3_stmt *> m_cache;
};
#endif

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (base.isEmpty())
        base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 200;
    QTemporaryDir dir(base + QStringLiteral("/bench_archive-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(base));
        return 1;
    }
    SetKeyringAllowed(false);
    SetSecretKeyFile(dir.filePath(QStringLiteral("archive.key")));
    std::printf("folder: %s, %d rounds\n", qPrintable(base), rounds);

    auto img = std::make_unique<Tag_GlobalBuffer>();
    fill(*img, 1);
    auto back = std::make_unique<Tag_GlobalBuffer>();

    // ---- Save and load through the archive ----
    const QString ours = dir.filePath(QStringLiteral("ours"));
    Archive archive(ours);
    Tag_Cliente c;
    c.TipoCentrale = DeviceKiroI;
    c.Nome = "Bench customer";
    c.CodiceCliente = "0001";
    c.Rel_firmware = "1.00";
    if (!archive.SaveCustomer(c, *img, QString(), [] { return true; }).ok())
        return 1;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rounds; ++i) {
        const SaveResult r = archive.SaveCustomer(c, *img, QString(), [] { return true; });
        if (!r.ok()) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(r.message));
            return 1;
        }
    }
    const double oursSave = double(t.nsecsElapsed()) / rounds / 1e3;
    t.restart();
    for (int i = 0; i < rounds; ++i) {
        Tag_Cliente lc;
        if (!archive.LoadCustomer(c.SerialCli, lc, *back).ok)
            return 1;
    }
    const double oursLoad = double(t.nsecsElapsed()) / rounds / 1e3;
    std::printf("archive save of a full KIRO-I customer: %8.1f us\n", oursSave);
    std::printf("archive load of a full KIRO-I customer: %8.1f us\n", oursLoad);

    // ---- History: 20 versions kept against the latest only ----
    {
        auto timedSaves = [&](int keep) {
            Archive h(dir.filePath(QStringLiteral("history%1").arg(keep)));
            h.setHistoryRetention(keep);
            Tag_Cliente hc = c;
            hc.SerialCli = 0;
            for (int i = 0; i < 25; ++i)   // the history is full before timing
                h.SaveCustomer(hc, *img, QString(), [] { return true; });
            QElapsedTimer ht;
            ht.start();
            for (int i = 0; i < rounds; ++i)
                h.SaveCustomer(hc, *img, QString(), [] { return true; });
            return double(ht.nsecsElapsed()) / rounds / 1e3;
        };
        const double one = timedSaves(1);
        const double twenty = timedSaves(20);
        std::printf("save keeping the latest version only:   %8.1f us\n", one);
        std::printf("save keeping 20 versions:               %8.1f us\n", twenty);
        std::printf("ratio save 20 versions/latest only: %.2f (target <= 1.5)\n", twenty / one);
    }

    // ---- PostgreSQL ----
    const QString pgUrl = qEnvironmentVariable("KIRO_TEST_POSTGRES_URL");
    if (!pgUrl.isEmpty()) {
        auto admin = [&](const QString &sql) {
            ArchiveLocation loc;
            ArchiveLocation::Parse(pgUrl, &loc, nullptr);
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-admin"));
                db.setHostName(loc.host);
                if (loc.port > 0)
                    db.setPort(loc.port);
                db.setDatabaseName(loc.database);
                db.setUserName(loc.user);
                db.setPassword(loc.password);
                if (db.open())
                    QSqlQuery(db).exec(sql);
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("bench-admin"));
        };
        admin(QStringLiteral("DROP DATABASE IF EXISTS kiro_bench WITH (FORCE)"));
        admin(QStringLiteral("CREATE DATABASE kiro_bench"));
        QUrl url(pgUrl);
        url.setPath(QStringLiteral("/kiro_bench"));
        {
            Archive pg(url.toString());
            Tag_Cliente pc = c;
            pc.SerialCli = 0;
            if (!pg.SaveCustomer(pc, *img, QString(), [] { return true; }).ok()) {
                std::fprintf(stderr, "PostgreSQL save failed\n");
                return 1;
            }
            const int pgRounds = std::max(1, rounds / 4);
            t.restart();
            for (int i = 0; i < pgRounds; ++i)
                pg.SaveCustomer(pc, *img, QString(), [] { return true; });
            const double pgSave = double(t.nsecsElapsed()) / pgRounds / 1e3;
            t.restart();
            for (int i = 0; i < pgRounds; ++i) {
                Tag_Cliente lc;
                pg.LoadCustomer(pc.SerialCli, lc, *back);
            }
            const double pgLoad = double(t.nsecsElapsed()) / pgRounds / 1e3;
            std::printf("PostgreSQL save of the same customer:   %8.1f us\n", pgSave);
            std::printf("PostgreSQL load of the same customer:   %8.1f us\n", pgLoad);
            std::printf("ratio save+load PostgreSQL/SQLite: %.2f\n", (pgSave + pgLoad) / (oursSave + oursLoad));

            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("bench-fill"));
            ArchiveLocation loc;
            ArchiveLocation::Parse(url.toString(), &loc, nullptr);
            db.setHostName(loc.host);
            if (loc.port > 0)
                db.setPort(loc.port);
            db.setDatabaseName(loc.database);
            db.setUserName(loc.user);
            if (db.open()) {
                QSqlQuery(db).exec(QStringLiteral(
                    "INSERT INTO Clienti (Nome, Comune, TipoCentrale, CodiceCliente, Rel_firmware, Note)"
                    " SELECT 'Customer ' || lpad(((i * 7919) % 100000)::text, 6, '0') || ' Città',"
                    " 'Town ' || (i % 977), (ARRAY[19, 21, 22])[i % 3 + 1], lpad((i % 10000)::text, 4, '0'), '1.10', ''"
                    " FROM generate_series(1, 99999) AS i"));
                // What autovacuum does on a working server after a bulk
                // insert: statistics, and the visibility map that lets the
                // list come from the index alone.
                QSqlQuery(db).exec(QStringLiteral("VACUUM ANALYZE Clienti"));
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("bench-fill"));
        {
            Archive lister(url.toString());
            std::vector<CustomerListEntry> list;
            const long rssBefore = statusKb("VmRSS:");
            resetPeak();
            t.restart();
            QString error;
            if (!lister.ListCustomers(&list, ListOrder::ByName, &error)) {
                std::fprintf(stderr, "PostgreSQL list failed: %s\n", qPrintable(error));
                return 1;
            }
            const double listMs = double(t.nsecsElapsed()) / 1e6;
            const long peak = statusKb("VmHWM:");
            std::printf("PostgreSQL listing %zu customers by name: %.0f ms (target < 1000 ms)\n", list.size(), listMs);
            t.restart();
            lister.ListCustomers(&list, ListOrder::ByCode, &error);
            std::printf("PostgreSQL listing %zu customers by code: %.0f ms\n", list.size(), double(t.nsecsElapsed()) / 1e6);
            t.restart();
            lister.ListCustomers(&list, ListOrder::ByName, &error);
            std::printf("PostgreSQL listing %zu customers by name again: %.0f ms\n", list.size(), double(t.nsecsElapsed()) / 1e6);
            std::printf("PostgreSQL resident memory: %.1f MB before, peak %.1f MB while listing (target < 200 MB)\n",
                        rssBefore / 1024.0, peak / 1024.0);
        }
        admin(QStringLiteral("DROP DATABASE IF EXISTS kiro_bench WITH (FORCE)"));
    } else {
        std::printf("KIRO_TEST_POSTGRES_URL not set: PostgreSQL measurements skipped\n");
    }

#ifdef KIRO_HAVE_SQLITE3
    {
        // The raw side writes into a file with the same schema.
        const QString rawFolder = dir.filePath(QStringLiteral("raw"));
        {
            Archive schema(rawFolder);
            Tag_Cliente rc = c;
            rc.SerialCli = 0;
            schema.SaveCustomer(rc, *img, QString(), [] { return true; });
        }
        Raw raw(QDir(rawFolder).filePath(Archive::FileName()));
        raw.save(1, c, *img);
        t.restart();
        for (int i = 0; i < rounds; ++i)
            raw.save(1, c, *img);
        const double rawSave = double(t.nsecsElapsed()) / rounds / 1e3;
        t.restart();
        for (int i = 0; i < rounds; ++i)
            raw.load(1, *back);
        const double rawLoad = double(t.nsecsElapsed()) / rounds / 1e3;
        std::printf("raw SQLite save of the same rows:       %8.1f us\n", rawSave);
        std::printf("raw SQLite load of the same rows:       %8.1f us\n", rawLoad);
        std::printf("ratio save archive/raw: %.2f (target <= 3)\n", oursSave / rawSave);
        std::printf("ratio load archive/raw: %.2f (target <= 3)\n", oursLoad / rawLoad);
    }

    // ---- Listing 100,000 customers ----
    {
        const QString listFolder = dir.filePath(QStringLiteral("list"));
        {
            Archive schema(listFolder);
            Tag_Cliente lc = c;
            lc.SerialCli = 0;
            schema.SaveCustomer(lc, *img, QString(), [] { return true; });
        }
        {
            Raw raw(QDir(listFolder).filePath(Archive::FileName()));
            raw.exec("BEGIN");
            sqlite3_stmt *s = raw.stmt("INSERT INTO Clienti (Nome, Comune, TipoCentrale, CodiceCliente, Rel_firmware, Note)"
                                       " VALUES (?, ?, ?, ?, ?, '')");
            const int types[] = {19, 21, 22};
            for (int i = 1; i < 100000; ++i) {
                Raw::text(s, 1, QStringLiteral("Customer %1 Citt\u00e0").arg((i * 7919) % 100000, 6, 10, QLatin1Char('0')));
                Raw::text(s, 2, QStringLiteral("Town %1").arg(i % 977));
                sqlite3_bind_int(s, 3, types[i % 3]);
                Raw::text(s, 4, QStringLiteral("%1").arg(i % 10000, 4, 10, QLatin1Char('0')));
                Raw::text(s, 5, QStringLiteral("1.10"));
                raw.step(s);
            }
            raw.exec("COMMIT");
        }
        Archive lister(listFolder);
        std::vector<CustomerListEntry> list;
        const long rssBefore = statusKb("VmRSS:");
        resetPeak();
        t.restart();
        QString error;
        if (!lister.ListCustomers(&list, ListOrder::ByName, &error)) {
            std::fprintf(stderr, "list failed: %s\n", qPrintable(error));
            return 1;
        }
        const double listMs = double(t.nsecsElapsed()) / 1e6;
        const long peak = statusKb("VmHWM:");
        std::printf("listing %zu customers by name: %.0f ms (target < 1000 ms)\n", list.size(), listMs);
        t.restart();
        lister.ListCustomers(&list, ListOrder::ByCode, &error);
        std::printf("listing %zu customers by code: %.0f ms\n", list.size(), double(t.nsecsElapsed()) / 1e6);
        std::printf("resident memory: %.1f MB before, peak %.1f MB while listing (target < 200 MB)\n",
                    rssBefore / 1024.0, peak / 1024.0);
    }
#else
    std::printf("SQLite3 development files not found: raw comparison and listing skipped\n");
#endif
    return 0;
}
