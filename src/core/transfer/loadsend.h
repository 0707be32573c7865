#pragma once
// The Load and Send commands without their windows: what the main window's
// "Load" and "Send" menu items and `kiro-cli load` / `send` run inside a
// device job (DeviceWorker or RunDeviceJob).
//
//     LoadSendRequest req;
//     req.tipoCentrale = ClienteCorrente.TipoCentrale;
//     req.customer = ClienteCorrente;            // copied
//     req.image = ImmagineCorrente;              // copied: Load reads into it, Send sends it
//     req.monitor = &lcdMonitor;                 // paused for the run (may be null)
//     ... in the job:  LoadSendResult r = LoadModule(session, req, ui);
//     ... back on the window thread:
//     ClienteCorrente.Rel_firmware = r.firmware;             // always (the probe may have changed it)
//     if (r.ok) { ImmagineCorrente = r.image; ConteggioCondizioni = r.conditionCount; }
//     else if (r.errorText) show an error box with r.errorMessage (+ r.detail)
//     for a Send: if (r.imageChanged) ImmagineCorrente = r.image (the conditions the installer accepted)
//
// request.options.fast ends every exchange on the modem's final answer
// (fastexchange.h); request.options.verify (always with fast) reads the
// configuration back after a Send: a difference fails the Send with
// errorText 4500 and r.differences naming each record or entry.
//
// A Load that fails or is cancelled changes nothing: the caller's image is
// only replaced from r.image on success. r.warnings names the records and
// phone-book entries that were missing or malformed (the image kept its
// values for them).
//
// The device type picks the sequences from one table, dispatchTable() in
// loadsend.cpp: a row per type with its Load and Send functions. The KIRO-A
// row is also used for a type that has no row. To add a model (KIRO-G 19,
// KIRO-I 22), write two functions with the LoadSendFn signature in your own
// file, declare them at the top of loadsend.cpp and add one row to
// dispatchTable(); kiro-cli load/send pick the row up by themselves.
//
// Questions (the output conditions before a KIRO-A Send) go through
// LoadSendUi::ask, called on the job's thread: the window answers it with a
// blocking call to its own thread; kiro-cli answers from --assign-conditions.

#include "core/link/deviceworker.h"
#include "core/model/image.h"
#include "core/transfer/fastexchange.h"

#include <QString>
#include <QStringList>

namespace kiro {

class LcdMonitor;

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

struct LoadSendRequest {
    int tipoCentrale = DeviceKiroA;
    Tag_Cliente customer;          // Rel_firmware: the release assumed before the probe
    Tag_GlobalBuffer image;        // Load: the base the records are read into; Send: what is sent
    int conditionCount = 7;        // ConteggioCondizioni of the image
    LcdMonitor *monitor = nullptr; // KIRO-A: paused (10 s at most) for the run, resumed on every way out
    TransferOptions options;       // fast exchanges; read back after a Send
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
    QStringList warnings;          // Load: records and entries missing or malformed
    QStringList differences;       // Send with verify: each record or entry the module holds otherwise
    bool verified = false;         // Send: read back and found as sent
    int recordsDone = 0;
    int recordsTotal = 0;
    int phoneEntries = 0;

    // One line: the error text, the step and why.
    QString failureLine() const;
};

using LoadSendFn = LoadSendResult (*)(DeviceSession &, const LoadSendRequest &, LoadSendUi &);

struct LoadSendRow {
    int tipoCentrale;
    const char *name;     // "KIRO-A"
    LoadSendFn load;
    LoadSendFn send;
};
// The dispatch table; the row of a type (the KIRO-A row for an unknown type).
const LoadSendRow &LoadSendRowOf(int tipoCentrale);

LoadSendResult LoadModule(DeviceSession &session, const LoadSendRequest &request, LoadSendUi &ui);
LoadSendResult SendModule(DeviceSession &session, const LoadSendRequest &request, LoadSendUi &ui);

// The KIRO-A rows.
LoadSendResult LoadKiroA(DeviceSession &session, const LoadSendRequest &request, LoadSendUi &ui);
LoadSendResult SendKiroA(DeviceSession &session, const LoadSendRequest &request, LoadSendUi &ui);

// The output-condition questions of a KIRO-A Send, on an image: for each
// condition 2..8 that no output has, asks; returns false when the Send must
// stop (*question then holds the text that stopped it). Accepted defaults
// are set in image (and *count); *changed says whether any was.
bool AskOutputConditionsKiroA(Tag_GlobalBuffer &image, const QString &firmware, int *count, LoadSendUi &ui,
                              bool *changed, QString *question);

} // namespace kiro
