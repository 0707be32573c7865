#include "gui/app/devicecommand.h"

#include "gui/link/pindialogs.h"
#include "gui/toolkit/messagebox.h"
#include "gui/toolkit/progressdialog.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/deviceworker.h"
#include "core/link/identify.h"
#include "core/model/image.h"
#include "core/model/models.h"
#include "core/transfer/kirog_transfer.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

namespace kiro::gui {

GuiLoadSendUi::GuiLoadSendUi(QWidget *parent)
    : m_parent(parent)
{
}

LoadSendAnswer GuiLoadSendUi::ask(const QString &text, bool yesNoOnly)
{
    auto show = [this, text, yesNoOnly] {
        const int buttons = yesNoOnly ? (MessageButton::Yes | MessageButton::No)
                                      : (MessageButton::Yes | MessageButton::No | MessageButton::Cancel);
        const int answer = ShowMessageBox(text, MessageKind::Information, buttons, 0, m_parent);
        return answer == MessageButton::Yes ? LoadSendAnswer::Yes
             : answer == MessageButton::No  ? LoadSendAnswer::No
                                            : LoadSendAnswer::Cancel;
    };
    if (QThread::currentThread() == thread())
        return show();
    LoadSendAnswer answer = LoadSendAnswer::Cancel;
    QMetaObject::invokeMethod(this, [&answer, &show] { answer = show(); }, Qt::BlockingQueuedConnection);
    return answer;
}

DeviceCommand::DeviceCommand(QWidget *window)
    : QObject(window)
    , m_window(window)
    , m_ui(std::make_unique<GuiLoadSendUi>(window))
    , m_linkUi(std::make_unique<GuiLinkUi>(window))
{
    qRegisterMetaType<kiro::LoadSendResult>();
}

DeviceCommand::~DeviceCommand()
{
    cancelAndWait();
}

ProgressDialog *DeviceCommand::progressDialog() const
{
    return m_dialog;
}

bool DeviceCommand::isRunning() const
{
    return m_worker && m_worker->isRunning();
}

void DeviceCommand::cancelAndWait()
{
    if (!m_worker)
        return;
    m_worker->cancel();
    m_worker->wait();
}

bool DeviceCommand::start(Kind kind, PortSharer *monitor, const QString &caption)
{
    if (isRunning())
        return false;
    m_kind = kind;
    m_monitor = monitor;
    m_caption = caption;
    LoadSendRequest request;
    request.tipoCentrale = ClienteCorrente.TipoCentrale;
    request.customer = ClienteCorrente;
    request.image = ImmagineCorrente;
    request.conditionCount = ConteggioCondizioni;
    request.monitor = monitor;
    request.options.fast = Settings.FastTransfers;
    request.options.verify = Settings.VerifySend;
    // Records kept in the modem's memory fill a configuration that starts
    // from the defaults.
    if (kind == Kind::Load && ModelOf(request.tipoCentrale).storage == Storage::ModemMemory)
        ResetImage(request.image, request.tipoCentrale, NowDateTime());

    m_worker = std::make_unique<DeviceWorker>();
    m_result = std::make_shared<LoadSendResult>();
    connect(m_worker.get(), &DeviceWorker::finished, this, &DeviceCommand::onFinished, Qt::QueuedConnection);

    delete m_dialog;
    m_dialog = new ProgressDialog(m_window);
    m_dialog->attach(m_worker.get());
    m_dialog->show();
    m_dialog->setWindowTitle(caption);

    Flags.CancelRequested = false;
    Flags.ProgressActive = true;
    m_clock.start();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);

    DeviceJobOptions options = DeviceJobOptions::fromSettings();
    options.deviceType = request.tipoCentrale;
    options.ui = m_linkUi.get();
    options.progressActive = true;
    auto result = m_result;
    LoadSendUi *ui = m_ui.get();
    const bool load = kind == Kind::Load;
    const bool started = m_worker->start(options, [request, result, ui, load](DeviceSession &session) {
        *result = load ? LoadModule(session, request, *ui) : SendModule(session, request, *ui);
        DeviceResult r;
        r.status = result->ok ? LinkStatus::Ok : (result->status == LinkStatus::Ok ? LinkStatus::Unexpected : result->status);
        r.text = result->ok ? QString() : result->failureLine();
        return r;
    });
    if (!started) {
        Flags.ProgressActive = false;
        QGuiApplication::restoreOverrideCursor();
        delete m_dialog;
    }
    return started;
}

// texts: 5479 5480 5481 5482 5483 5484 5485
QString TransferSummary(const LoadSendResult &r, bool load, qint64 elapsedMs)
{
    const qint64 seconds = (elapsedMs + 500) / 1000;
    const QString took = QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (r.skipped)
        return {};
    if (r.ok) {
        const QString records = LangCount(6600, r.recordsDone, "%1 record|%1 records");
        const QString entries = LangCount(6603, r.phoneEntries, "%1 phone-book entry|%1 phone-book entries");
        if (load)
            return LangText(5479).arg(records, entries, took);
        return LangText(r.verified ? 5481 : 5480).arg(records, entries, took);
    }
    QString line = LangText(load ? 5482 : 5483).arg(r.step.isEmpty() ? r.failureLine() : r.step);
    if (!load && r.recordsDone > 0)
        line += QStringLiteral(" ") + LangCount(5484, r.recordsTotal, "%2 of %1 record had been written.|%2 of %1 records had been written.").arg(r.recordsDone);
    return line + QStringLiteral(" ") + LangText(5485);
}

void DeviceCommand::onFinished()
{
    const LoadSendResult r = *m_result;
    Flags.ProgressActive = false;
    if (m_dialog)
        m_dialog->close();
    QGuiApplication::restoreOverrideCursor();

    const bool load = m_kind == Kind::Load;
    m_summary = TransferSummary(r, load, m_clock.elapsed());
    if (ModelOf(ClienteCorrente.TipoCentrale).storage == Storage::ModemMemory) {
        // The identification the sequence read, handed over on this thread.
        const TDatiModulo data = LastTransferModuleData();
        if (!data.Costruttore.isEmpty())
            Dati_Modulo = data;
    }
    if (!r.firmware.isEmpty())
        ClienteCorrente.Rel_firmware.setText(r.firmware);
    if (r.phonebookLabel > 0)
        CurrentModuleCapacities.phonebookLabel = r.phonebookLabel;   // the editors' label limit
    if (load && r.ok) {
        ImmagineCorrente = r.image;
        ConteggioCondizioni = r.conditionCount;
    }
    if (!load && r.imageChanged) {
        ImmagineCorrente = r.image;
        ConteggioCondizioni = r.conditionCount;
    }
    if (!load && !r.differences.isEmpty()) {
        // The module does not hold what was sent: name each difference and
        // offer to send again. texts: 4500 4501
        QString text = LangText(4500) + QStringLiteral("\n\n") + r.differences.mid(0, 20).join(QLatin1Char('\n'));
        if (r.differences.size() > 20)
            text += QLatin1Char('\n') + LangLine(6564, "... (%1 more)").arg(r.differences.size() - 20);
        text += QStringLiteral("\n\n") + LangText(4501);
        emit finished(r, load);
        if (ShowMessageBox(text, MessageKind::Warning, MessageButton::Yes | MessageButton::No, 0, m_window)
            == MessageButton::Yes)
            QTimer::singleShot(0, this, [this] { start(Kind::Send, m_monitor, m_caption); });
        return;
    }
    if (!r.ok && !r.skipped && !r.stoppedByAnswer) {
        QString text = r.errorMessage;
        if (!r.detail.isEmpty())
            text += QStringLiteral("\n\n") + r.detail;
        else if (!r.step.isEmpty())
            text += QStringLiteral("\n\n") + r.step;
        if (text.trimmed().isEmpty())
            text = r.failureLine();
        ShowMessageBox(text, MessageKind::Error, MessageButton::Ok, 0, m_window);
    } else if (r.ok && !r.warnings.isEmpty()) {
        ShowMessageBox(r.warnings.join(QLatin1Char('\n')), MessageKind::Warning, MessageButton::Ok, 0, m_window);
    }
    emit finished(r, load);
}

} // namespace kiro::gui
