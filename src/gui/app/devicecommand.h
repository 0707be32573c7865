#pragma once
// Load and Send from the window: the sequence runs on a device worker with
// the progress dialog up; the window stays responsive and hears the result
// by a queued signal. Questions (output conditions, PIN) come back to the
// window thread and block only the worker while the box is up.

#include "core/transfer/loadsend.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;

namespace kiro {
class DeviceWorker;
}

namespace kiro::gui {

class GuiLinkUi;
class ProgressDialog;

// LoadSendUi on the window thread: called from the worker, shows the box
// on the window thread and waits for the answer.
class GuiLoadSendUi : public QObject, public LoadSendUi
{
    Q_OBJECT
public:
    explicit GuiLoadSendUi(QWidget *parent);
    LoadSendAnswer ask(const QString &text, bool yesNoOnly) override;

private:
    QPointer<QWidget> m_parent;
};

class DeviceCommand : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Load, Send };

    explicit DeviceCommand(QWidget *window);
    ~DeviceCommand() override;

    // Starts the command for the current customer and image; false when one
    // is already running. caption: the progress dialog's title.
    bool start(Kind kind, PortSharer *monitor, const QString &caption);
    bool isRunning() const;
    // Cancels a running command and waits for it (the window is closing).
    void cancelAndWait();
    // What the last command did, in one line for the installer (shown when
    // it ends); empty before the first.
    QString summary() const { return m_summary; }
    // The progress dialog of the last command (closed once it ended).
    ProgressDialog *progressDialog() const;

signals:
    // On the window thread, after the image and customer were updated.
    void finished(const kiro::LoadSendResult &result, bool load);
    // After finished: a Load found a module of another model, and the
    // installer chose to switch the device type to it and load again.
    void switchModelRequested(int tipoCentrale);

private:
    void onFinished();

    QWidget *m_window;
    std::unique_ptr<DeviceWorker> m_worker;
    std::unique_ptr<GuiLoadSendUi> m_ui;
    std::unique_ptr<GuiLinkUi> m_linkUi;
    QPointer<ProgressDialog> m_dialog;
    std::shared_ptr<LoadSendResult> m_result;
    Kind m_kind = Kind::Load;
    PortSharer *m_monitor = nullptr;   // for a Send offered again (lives as long as the window)
    QString m_caption;
    QString m_summary;
    QElapsedTimer m_clock;
};

// The line that says how a Load or a Send ended: what was read or written
// and checked, and how long it took; or which step failed, what a Send had
// already written, and that the module was freed.
QString TransferSummary(const LoadSendResult &result, bool load, qint64 elapsedMs);

// Before a Send from the window, nothing written yet: a first date the
// module would refuse is offered to move to the next time its interval
// gives (naming the date, its page, the old and the new moment; Yes moves
// it in image and sets *moved), then the values the module would cut are
// listed as a question. False when the installer said No to either: the
// Send must not start.
bool ConfirmBeforeSending(QWidget *parent, Tag_GlobalBuffer &image, int tipoCentrale, const ModuleCapacities &module,
                          bool *moved);

} // namespace kiro::gui

Q_DECLARE_METATYPE(kiro::LoadSendResult)
