#pragma once
// What the device link asks of whoever runs it: the boxes and questions of a
// device exchange. The core never shows a window; the desktop program
// implements this on its window thread (the calls come from the device
// worker and block it until answered), kiro-cli from its options.

#include "core/model/models.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kiro {

// Which PIN dialog an unlock shows.
enum class PinDialogKind {
    KiroAI,   // KIRO-A and KIRO-I: unlock, or unlock and switch the PIN request off
    KiroG,    // KIRO-G: unlock and switch the PIN request off
};
// The dialog of a model: the second controller generation always switches
// the PIN request off.
inline PinDialogKind PinDialogOf(const ModelInfo &model)
{
    return model.moduleStateFrame ? PinDialogKind::KiroG : PinDialogKind::KiroAI;
}

struct PinRequest {
    PinDialogKind kind = PinDialogKind::KiroAI;
    // A PIN has already been refused in this session (or the last one):
    // the dialog warns that more wrong PINs lock the SIM behind its PUK and
    // asks before it sends another.
    bool afterRefusal = false;
};

struct PinEntry {
    QString pin;             // never logged, stored or shown
    bool switchOff = false;  // also switch the SIM's PIN request off
};

class LinkUi
{
public:
    virtual ~LinkUi() = default;
    // A warning box (a device failure, language text already resolved).
    virtual void warn(const QString &text) { (void)text; }
    // An information box (the credit query's answer).
    virtual void inform(const QString &text) { (void)text; }
    // The PIN dialog; nothing when the user gives up.
    virtual std::optional<PinEntry> askPin(const PinRequest &request)
    {
        (void)request;
        return std::nullopt;
    }
};

// Answers fixed in advance: kiro-cli (from --pin or KIRO_PIN) and tests.
// A PIN the SIM refused is never sent again unless retryAfterRefusal is set.
class PresetLinkUi : public LinkUi
{
public:
    std::optional<PinEntry> pin;        // the answer to a PIN question; nothing: give up
    bool retryAfterRefusal = false;
    int maxPinQuestions = 3;            // then give up (a dialog left open)
    int pinQuestions = 0;
    QStringList warnings;
    QStringList informations;
    std::function<void(const QString &)> onText;   // e.g. print to stderr

    void warn(const QString &text) override
    {
        warnings << text;
        if (onText)
            onText(text);
    }
    void inform(const QString &text) override
    {
        informations << text;
        if (onText)
            onText(text);
    }
    std::optional<PinEntry> askPin(const PinRequest &request) override
    {
        if (++pinQuestions > maxPinQuestions || (request.afterRefusal && !retryAfterRefusal))
            return std::nullopt;
        return pin;
    }
};

} // namespace kiro
