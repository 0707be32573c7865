#pragma once
// What a row of the Load and Send dispatch (loadsend.h) gets and gives:
// the request, the result, the questions it may ask, and the pieces every
// row of a model with a controller (KIRO-I, KIRO-G) is made of. The
// sequences (kiroa_transfer.h, kirog_transfer.h, kiroi_transfer.h) build
// on this; the dispatch above them picks the row of the model.

#include "core/link/deviceworker.h"
#include "core/link/identify.h"
#include "core/link/portpause.h"
#include "core/model/image.h"
#include "core/transfer/fastexchange.h"
#include "core/transfer/sequence.h"
#include "core/transfer/transfer_records.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kiro {

enum class LoadSendAnswer { Yes, No, Cancel };

class LoadSendUi
{
public:
    virtual ~LoadSendUi() = default;
    // An information box with the text; yesNoOnly: buttons Yes and No, else
    // Yes, No and Cancel.
    virtual LoadSendAnswer ask(const QString &text, bool yesNoOnly) = 0;
};

// Answers every question the same way (kiro-cli, tests); keeps the texts asked.
class PresetLoadSendUi : public LoadSendUi
{
public:
    explicit PresetLoadSendUi(LoadSendAnswer answer = LoadSendAnswer::No) : answer(answer) {}
    LoadSendAnswer ask(const QString &text, bool yesNoOnly) override
    {
        asked << text;
        yesNoOnlyFlags << yesNoOnly;
        return answer;
    }
    LoadSendAnswer answer;
    QStringList asked;
    QList<bool> yesNoOnlyFlags;
};

// A first-report date a Send must move before the module takes it (a first
// periodic SMS in the past or due now): to the next time its interval gives.
struct DateAdvance {
    QString field;        // "Opzioni.SMSDataPrimo"
    QString page;         // the page it is edited on
    TDateTime from = 0;
    TDateTime to = 0;
    // "Opzioni.SMSDataPrimo (first periodic SMS, SMS page): 10/03/2026 08:00 is not in the future; ..."
    QString line() const;
};
// The dates a Send of image at now would refuse, each with its new moment.
std::vector<DateAdvance> DatesToAdvance(const Tag_GlobalBuffer &image, int tipoCentrale, TDateTime now);
void ApplyDateAdvances(Tag_GlobalBuffer &image, const std::vector<DateAdvance> &advances);

// A value the module will not keep as the image holds it, which a Send
// cuts or moves (a phone-book label longer than the module's label
// length, a first date the Send moves): what the installer is told before
// anything is written.
struct SendChange {
    enum class Kind { Cut, Move };
    Kind kind = Kind::Cut;
    QString field;        // "Numeri[3].Descrizione"
    QString what;         // "cut to 16 characters: \"Contact numbe\""
    int entry = -1;       // Cut: the phone-book entry (0-based)
    QString before;       // Cut: the label as the image holds it
    QString after;        // Cut: the label as the module keeps it
    QString line() const; // field + ": " + what
};
// Everything a Send of image would still cut or move, in field order; the
// label length is the module's (module.phonebookLabel) where the model's
// phone book cuts labels. Empty: the module keeps the image as it is.
std::vector<SendChange> ChangesBeforeSending(const Tag_GlobalBuffer &image, int tipoCentrale,
                                             const ModuleCapacities &module, TDateTime now);
// What a module of the type is taken to keep until its modem reports its
// own limits: a MOTOROLA phone book (every KIRO-G; a KIRO-I whose modem's
// maker, costruttore, is MOTOROLA) 16 characters a label; any other the
// description's 20. An empty costruttore: the maker is not known yet.
ModuleCapacities AssumedModuleCapacities(int tipoCentrale, const QString &costruttore);
// The phone-book labels a Send cut further than the caller expected: each
// entry whose label at the modem's length (told) differs from its label at
// the length assumed before the Send ("Numeri[3].Descrizione: ... is cut
// to 12 characters: ..."); empty when told is not shorter.
std::vector<SendChange> LabelsCutFurther(const Tag_GlobalBuffer &image, int tipoCentrale,
                                         const ModuleCapacities &assumed, int told);

struct LoadSendRequest {
    int tipoCentrale = DeviceKiroA;
    Tag_Cliente customer;          // Rel_firmware: the release assumed before the probe
    Tag_GlobalBuffer image;        // Load: the base the records are read into; Send: what is sent
    int conditionCount = 7;        // ConteggioCondizioni of the image
    PortSharer *monitor = nullptr; // the LCD monitor (KIRO-A): paused (10 s at most) for the run, resumed on every way out
    TransferOptions options;       // fast exchanges; read back after a Send
    bool advanceDates = false;     // Send: move the dates DatesToAdvance names (at the Send's own now)
    ModuleCapacities assumed;      // Send: the limits the caller listed its cuts with (ChangesBeforeSending)
};

struct LoadSendResult {
    bool ok = false;
    bool skipped = false;          // DeviceBusy was set: nothing happened
    bool stoppedByAnswer = false;  // Send: the installer declined an output question
    LinkStatus status = LinkStatus::Ok;
    int errorText = 0;             // the language text of the error box (53, 54, 146), 0 for none
    QString errorMessage;          // LangText(errorText), or the question that stopped a Send
    QString step;                  // the step that failed, in plain words
    QString detail;                // why it failed, and how far a Send got
    QString firmware;              // Rel_firmware after the probe (store it also on failure)
    int probeResult = -1;          // ProbeFirmware's result, -1 when it did not run
    Tag_GlobalBuffer image;        // Load: the image read (valid when ok); Send: the image with accepted conditions
    int conditionCount = 7;
    bool imageChanged = false;     // Send: output conditions were assigned
    QStringList warnings;          // Load: records and entries the module does not hold (the image kept
                                   // its values for them); Send: what was done otherwise than asked
                                   // (the module clock not set)
    QStringList differences;       // Send with verify: each record or entry the module holds otherwise
    QStringList notWritten;        // Send: each entry the modem did not acknowledge (the Send failed)
    bool verified = false;         // Send: read back after the module was let go, and found as sent
    bool readTwice = false;        // Load with readTwice: the store read twice gave the same image
    bool pinEntered = false;       // the SIM asked for its PIN and took the one given
    int recordsDone = 0;
    int recordsTotal = 0;
    int phoneEntries = 0;          // when ok: the phone numbers of the image (PhoneNumbersOf), the same
                                   // for a Load and a Send; on failure the entries written so far
    int phonebookLabel = 0;        // Send: the label length the module reported (0: not asked)
    std::vector<SendChange> labelsCut;   // Send: the labels the modem's shorter length cut beyond those the
                                         // caller listed (LabelsCutFurther against request.assumed)
    std::vector<DateAdvance> advanced;   // Send: the dates moved (request.advanceDates)
    int otherModel = 0;            // Load: the device code of the model the module showed itself to be
                                   // when it is not the one loading (errorMessage names both)
    bool send = false;             // a Send (else a Load); set by LoadModule and SendModule
    qint64 elapsedMs = -1;         // how long the command took, -1 when not timed
    bool beforeLine = false;       // refused before the line was used (nothing went out)

    // One line: the error text, the step and why.
    QString failureLine() const;
    // What the installer is told when a Load or a Send has ended, one line
    // for the window and kiro-cli alike: "Send complete: 17 records and 95
    // phone-book entries written, 0:48"; on failure what failed, at which
    // step, that the module was freed, and what was already written.
    QString summary() const;
};

// The phone numbers a configuration holds, as its pages show them: the
// phone-book numbers in use and, on the models with a communicator, the
// receiving centres' numbers. What a complete Load and Send both report as
// "phone-book entries" (not the module's own directory or counter entries).
int PhoneNumbersOf(const Tag_GlobalBuffer &image, int tipoCentrale);

// "1 record" / "5 records", "1 phone-book entry" / "5 phone-book entries".
QString RecordCountText(int count);
QString PhoneEntryCountText(int count);

using LoadSendFn = LoadSendResult (*)(DeviceSession &, const LoadSendRequest &, LoadSendUi &);

// ---- The rows of the models with a controller (KIRO-I, KIRO-G) ----------------------------

// The module data of the last KIRO-G or KIRO-I Load or Send (identification,
// and for a KIRO-G Send the SIM identity in IdSimGprs, which remote
// programming uses). The job fills it on the device thread; the window
// thread copies it into Dati_Modulo once the job has finished.
TDatiModulo LastTransferModuleData();
void SetLastTransferModuleData(const TDatiModulo &data);

// A LoadSendResult from a sequence's outcome (the box text of the outcome,
// 601 with its second line 612).
void ApplyOutcome(LoadSendResult &result, const TransferOutcome &outcome);

// The sequence such a row runs (ReadConfigKiroG, WriteConfigKiroI...).
using ControllerSequence = TransferOutcome (*)(DeviceSession &session, Tag_GlobalBuffer &image, TDatiModulo &data,
                                               const TransferOptions &options);
// The opening of every row (KIRO-A's too): the result holds the request's
// firmware, image and condition count; skipped is set when another device
// job is running, and the row then returns it as it is.
LoadSendResult StartRowResult(const LoadSendRequest &request);
// A whole Load row: `read` fills a copy of the request's image on a channel
// set to the request's device type; the copy is taken only when the read succeeded.
LoadSendResult LoadWithController(DeviceSession &session, const LoadSendRequest &request, ControllerSequence read);
// "This module is a KIRO-G, not a KIRO-I" (found, then the type loading).
QString OtherModelMessage(int found, int loading);
// The one form a Load gives the values the module keeps in another form,
// whatever the image held before, so that two Loads of an unchanged module
// give the same image: the first-report dates kept to the minute, the date
// and the time field of each holding the same moment, and the other
// models' form of them (Unix seconds, or date and time) following the one
// the model stores; the credit check on exactly when its interval is not 0,
// and the interval 0 when the check is off (KIRO-I, KIRO-G); no supervision time when supervision is off (KIRO-G).
void CanonicalLoadedImage(Tag_GlobalBuffer &image, int tipoCentrale);
// Fills r for a configuration the field check refused (nothing is sent):
// problem is the check's message ("Numeri[2].Numero contains ...").
void RefuseFieldProblem(LoadSendResult &r, const QString &problem);
// The same for a check's result (any problem type with message()); false
// when there is no problem.
template <typename Problem>
bool RefuseFieldProblem(LoadSendResult &r, const std::optional<Problem> &problem)
{
    if (problem)
        RefuseFieldProblem(r, problem->message());
    return problem.has_value();
}
// The end of a Send row, once every check passed: `write` sends image (the
// row's checked copy) on a channel set to the request's device type; r gets
// the outcome and the image as written.
void FinishSendWithController(DeviceSession &session, const LoadSendRequest &request, LoadSendResult &r,
                              Tag_GlobalBuffer &image, ControllerSequence write);

} // namespace kiro
