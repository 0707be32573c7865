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
// (fastexchange.h); request.options.verify (on by default, always with
// fast) reads the configuration back after a Send: a difference fails the
// Send with errorText 4500 and r.differences naming each record or entry.
//
// A Load that fails or is cancelled changes nothing: the caller's image is
// only replaced from r.image on success. A record or entry that could not
// be read (an error answer, a text the parser refuses or whose checksum
// does not match, read so twice), or a value read that breaks its field's
// rule (fields.h, LoadedFieldProblem), fails the Load; r.warnings names the
// records and phone-book entries the module does not hold (the image kept
// its values for them). Every Load reads the phone book a second time once
// the records are in (each exchange up to the modem's final answer): a
// digit lost or changed inside a number still makes a valid number, and a
// reply that differs fails the Load. request.options.readTwice reads the
// whole module once more instead and fails on any difference (r.readTwice
// says it was done).
//
// A Send reads the module back after it (request.options.verifies(), on
// by default): r.verified, or a failure naming each difference. Entries the
// modem did not acknowledge are in r.notWritten (the Send failed); what was
// done otherwise than asked (a module clock not set) in r.warnings.
//
// A row that fails on an error answer of the modem has the SIM asked
// whether it waits for its PIN, in a session of its own; when it does, the
// PIN is asked for (LinkUi::askPin: the window's dialog, KIRO_PIN for
// kiro-cli) and the row runs once more (r.pinEntered).
//
// The device type picks the sequences from one table, SequencesOfModel in
// loadsend.cpp: a pair of Load and Send functions per model, in the order
// of the model rows (core/model/models.h). The KIRO-A row is also used for
// a type that has no row. To add a model, give it its row in models.h,
// write two functions with the LoadSendFn signature (loadsendrow.h) in its
// own file and add the pair; kiro-cli load/send pick the row up by
// themselves.
//
// Questions (the output conditions before a KIRO-A Send) go through
// LoadSendUi::ask, called on the job's thread: the window answers it with a
// blocking call to its own thread; kiro-cli answers from --assign-conditions.

#include "core/transfer/loadsendrow.h"

namespace kiro {

struct LoadSendRow {
    int tipoCentrale;
    const char *name;     // "KIRO-A"
    LoadSendFn load;
    LoadSendFn send;
    int loadFailedText;   // the box text of a failed Load (54, 122)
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
