#pragma once
// The configuration image: the complete configuration of one module in
// memory, and the current customer header. Field names are those of the
// archive columns and the configuration file.

#include "core/model/fixedtext.h"
#include "core/model/models.h"

#include <QtGlobal>

#include <array>

namespace kiro {

using TDateTime = double;   // days since 1899-12-30 00:00, time of day as the fraction

struct Tag_Numero {
    FixedText<20> Descrizione;
    FixedText<20> Numero;
    bool Avvisatore = false;
    quint8 Uscite = 0;
    friend bool operator==(const Tag_Numero &, const Tag_Numero &) = default;
};

// The description of one recorded voice message. Variable length in the
// original; 255 is the widest text the archive column holds.
using Tag_Messaggio = FixedText<255>;
using Tag_Messaggi = std::array<Tag_Messaggio, 8>;

struct Tag_Ingresso {
    quint8 Polarita = 0;
    quint8 Messaggio = 0;
    quint8 MaskTel = 0;
    quint8 MaskSms = 0;
    quint8 SmsA = 0;
    quint8 SmsR = 0;
    bool Serv = false;
    FixedText<100> SMSAttiv;
    FixedText<100> SMSRipr;
    bool ServKIRO_I_1 = false;
    bool ServKIRO_I_2 = false;
    friend bool operator==(const Tag_Ingresso &, const Tag_Ingresso &) = default;
};

struct Tag_Uscita {
    quint8 Polarita = 0;
    bool FP = false;
    bool FG = false;
    bool BC = false;
    bool BP = false;
    bool CO = false;
    bool CI = false;
    bool MS = false;
    bool OUTRESERV = false;
    FixedText<20> Messaggio;
    quint8 MaskEventiKIRO_I = 0;
    quint8 Tipo = 0;
    quint8 TempoOn = 0;
    quint8 Conferma = 0;
    friend bool operator==(const Tag_Uscita &, const Tag_Uscita &) = default;
};

struct Tag_Opzioni {
    quint8 Voceinlinea = 0;
    quint8 Squillo = 0;
    quint8 Selezione = 0;
    FixedText<4> Prefisso;
    quint8 Richiama = 0;
    FixedText<8> CodUscSms;
    qint32 CifreRim = 0;
    quint8 UsaGsm = 0;
    quint8 CommutaChiama = 0;
    FixedText<20> NtelChiamataADT;
    TDateTime SMSDataPrimo = 0;
    TDateTime SMSOraPrimo = 0;
    quint32 SMSIntervallo = 0;
    bool ControlloCreditoAttivo = false;
    quint8 ControlloCredito = 0;
    quint8 Priorita = 0;
    FixedText<7> StringaControllo;
    qint32 SegDataOraPrimo = 0;   // Unix seconds of local time (KIRO-G)
    qint32 SMSDataOraPrimo = 0;   // Unix seconds of local time (KIRO-G)
    friend bool operator==(const Tag_Opzioni &, const Tag_Opzioni &) = default;
};

struct Tag_Evento {
    FixedText<4> CodiceUtente;
    FixedText<1> CodiceEvento1;
    FixedText<2> CodiceEvento2;
    quint8 Invia = 0;
    friend bool operator==(const Tag_Evento &, const Tag_Evento &) = default;
};

struct Tag_ComDig {
    FixedText<20> Numero1;
    FixedText<20> Numero2;
    FixedText<20> Numero3;
    FixedText<20> Numero4;
    std::array<Tag_Evento, 18> Eventi{};
    TDateTime SegDataPrimo = 0;
    TDateTime SegOraPrimo = 0;
    quint32 SegIntervallo = 0;
    friend bool operator==(const Tag_ComDig &, const Tag_ComDig &) = default;
};

struct Tag_GlobalBuffer {
    std::array<Tag_Numero, 100> Numeri{};
    Tag_Messaggi Messaggi{};
    std::array<Tag_Ingresso, 8> Ingressi{};
    std::array<Tag_Uscita, 5> Uscite{};
    Tag_Opzioni Opzioni;
    std::array<FixedText<140>, 9> TestiSms{};
    Tag_ComDig ComDig;
    std::array<quint8, 4> IP{};
    std::array<quint8, 4> IP2{};
    qint32 Port2 = 0;
    qint32 Port = 0;
    FixedText<32> APN;
    FixedText<32> APN2;
    FixedText<16> CID1;
    FixedText<16> CID2;
    qint32 Super = 0;
    bool SuperAttiva = false;
    bool CIDPresenti = false;
    FixedText<10> Account;
    FixedText<12> DNIS;
    FixedText<21> SIM;
    bool InviaSuGPRS = false;
    FixedText<32> UserName;
    FixedText<32> Pwd;
    friend bool operator==(const Tag_GlobalBuffer &, const Tag_GlobalBuffer &) = default;
};

struct Tag_Cliente {
    qint32 SerialCli = 0;
    FixedText<35> Nome;
    FixedText<35> Indirizzo;
    FixedText<35> Comune;
    FixedText<35> Telefono;
    FixedText<35> TelCentrale;
    quint8 TipoCentrale = DeviceKiroA;
    FixedText<35> DescrImpianto;
    FixedText<4> CodiceCliente;
    TDateTime DataUltModifica = 0;
    bool NotaPresente = false;
    FixedText<16> Rel_firmware;
    friend bool operator==(const Tag_Cliente &, const Tag_Cliente &) = default;
};

// Capacities of the image (the counts in use per model are in models.h).
constexpr int OutputCount = 5;
constexpr int VoiceMessageCount = 8;
constexpr int SmsTextCount = 9;
constexpr int EventRowCount = 18;

// The three image instances and the current customer. They belong to the
// window thread; device work reads into its own copy and hands the result
// back, so no other thread touches these.
extern Tag_GlobalBuffer ImmagineCorrente;
extern Tag_GlobalBuffer ImmagineRiferimento;
extern Tag_GlobalBuffer ImmagineRipristino;
extern Tag_Cliente ClienteCorrente;

// What the connected module reported of its own limits, kept with the
// current customer; each starts at what the program assumes without a
// report (see ModuleLimit in fields.h).
struct ModuleCapacities {
    int phonebookLabel = 20;   // characters of a phone-book label (its answer to "at+cpbw=?")
    bool labelReported = false;   // phonebookLabel is the modem's own answer (else assumed)
    friend bool operator==(const ModuleCapacities &, const ModuleCapacities &) = default;
};
extern ModuleCapacities CurrentModuleCapacities;

// Number of output conditions (FP..MS) set over all five outputs, kept for
// the outputs page: 7 after a reset, recounted by the archive load and the reader.
extern int ConteggioCondizioni;
int CountConditions(const Tag_GlobalBuffer &image);
int CountConditions(const Tag_Uscita &output);   // of one output

// Fills image with the defaults of the device type. Language texts 115,
// 116, 156 and 157 name the default labels; now is the current local time.
void ResetImage(Tag_GlobalBuffer &image, int tipoCentrale, TDateTime now);
// The same on ImmagineCorrente for ClienteCorrente.TipoCentrale, now.
void ResetImage();

bool ImageUnchanged();
void CopyImage(Tag_GlobalBuffer &target, const Tag_GlobalBuffer &source);

// Date helpers: TDateTime <-> QDateTime (local) and Unix seconds of local time.
TDateTime NowDateTime();
qint32 DateTimeToUnix(TDateTime t);
TDateTime UnixToDateTime(qint32 seconds);

} // namespace kiro
