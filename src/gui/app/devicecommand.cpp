#include "gui/app/devicecommand.h"

#include "gui/app/pageregistry.h"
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

#include <QDate>
#include <QGuiApplication>
#include <QLocale>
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
    if (kind == Kind::SendChanges) {
        request.changesOnly = true;
        request.reference = m_reference;
        request.referenceModule = m_referenceModule;
    }
    request.assumed = CurrentModuleCapacities;   // what the cuts were listed with before the Send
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

// texts: 5715 5716 5717 5482 5483 5484 5485 5750 5762 5763
QString TransferSummary(const LoadSendResult &r, bool load, qint64 elapsedMs)
{
    const qint64 seconds = (elapsedMs + 500) / 1000;
    const QString took = QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (r.skipped)
        return {};
    if (r.ok && r.alreadyHeld)
        return LangText(5763).arg(took);
    if (r.ok && r.changesOnly)
        return LangText(5762).arg(r.recordsDone).arg(r.phoneEntries).arg(took);
    if (r.ok) {
        const int text = load ? 5715 : r.verified ? 5717 : 5716;
        QString line = LangText(text).arg(RecordCountText(r.recordsDone), PhoneEntryCountText(r.phoneEntries), took);
        if (!load && !r.labelsCut.empty())
            line += QStringLiteral(" ") + LangText(5750).arg(r.labelsCut.size()).arg(r.phonebookLabel);
        return line;
    }
    QString line = LangText(load ? 5482 : 5483).arg(r.step.isEmpty() ? r.failureLine() : r.step);
    if (!load && r.recordsDone > 0)
        line += QStringLiteral(" ") + LangCount(5484, r.recordsTotal, "%2 of %1 record had been written.|%2 of %1 records had been written.").arg(r.recordsDone);
    return line + QStringLiteral(" ") + LangText(5485);
}

namespace {

// A moment of the image as the window shows dates (the language's locale).
QString shownMoment(TDateTime t)
{
    const qint64 seconds = qint64(std::floor(t * 86400.0 + 1e-6));
    const QDateTime moment(QDate(1899, 12, 30).addDays(seconds / 86400), QTime(0, 0).addSecs(int(seconds % 86400)));
    return QLocale().toString(moment, QLocale::ShortFormat);
}

// texts: 5740 5741
QString dateQuestionLine(const DateAdvance &a)
{
    const bool sms = a.field.startsWith(QLatin1String("Opzioni.SMS"));
    return LangText(5742).arg(LangText(sms ? 5740 : 5741), PageCaption(sms ? PageKind::Sms : PageKind::Communicator),
                              shownMoment(a.from), shownMoment(a.to));
}

// The labels among changes, one line each as the installer reads them.
QStringList cutLines(const std::vector<SendChange> &changes)
{
    QStringList lines;
    for (const SendChange &c : changes) {
        if (c.kind == SendChange::Kind::Cut)
            lines << LangText(5747).arg(c.entry + 1).arg(c.before, c.after).arg(c.after.size());
    }
    return lines;
}

bool askYes(QWidget *parent, const QString &text)
{
    return ShowMessageBox(text, MessageKind::Confirmation, MessageButton::Yes | MessageButton::No, 0, parent)
           == MessageButton::Yes;
}

} // namespace

bool ConfirmBeforeSending(QWidget *parent, Tag_GlobalBuffer &image, int tipoCentrale, const ModuleCapacities &module,
                          bool *moved)
{
    *moved = false;
    const std::vector<DateAdvance> advances = DatesToAdvance(image, tipoCentrale, NowDateTime());
    if (!advances.empty()) {
        QStringList lines;
        for (const DateAdvance &a : advances)
            lines << dateQuestionLine(a);
        if (!askYes(parent, lines.join(QStringLiteral("\n\n")) + QStringLiteral("\n\n") + LangText(5743)))
            return false;
        ApplyDateAdvances(image, advances);
        *moved = true;
    }
    const QStringList cuts = cutLines(ChangesBeforeSending(image, tipoCentrale, module, NowDateTime()));
    if (cuts.isEmpty())
        return true;
    QString text = LangText(5745) + QStringLiteral("\n\n") + cuts.mid(0, 20).join(QLatin1Char('\n'));
    if (cuts.size() > 20)
        text += QStringLiteral("\n... (%1 more)").arg(cuts.size() - 20);
    return askYes(parent, text + QStringLiteral("\n\n") + LangText(5748));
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
    // The editors' label limit: the modem's own once it said it, else what
    // its maker's phone book keeps.
    if (r.phonebookLabel > 0) {
        CurrentModuleCapacities.phonebookLabel = r.phonebookLabel;
        CurrentModuleCapacities.labelReported = true;
    } else if (!CurrentModuleCapacities.labelReported) {
        CurrentModuleCapacities = AssumedModuleCapacities(ClienteCorrente.TipoCentrale, Dati_Modulo.Costruttore);
    }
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
    if (m_kind == Kind::SendChanges && !r.ok && !r.skipped && !r.stoppedByAnswer && r.status != LinkStatus::Cancelled
        && r.moduleChanged.isEmpty()) {
        // What the module holds now, and the full Send that puts it right.
        // texts: 4501
        QString text = r.errorMessage.isEmpty() ? r.failureLine() : r.errorMessage;
        if (!r.detail.isEmpty())
            text += QStringLiteral("\n\n") + r.detail;
        if (!r.differences.isEmpty())
            text += QStringLiteral("\n\n") + r.differences.mid(0, 20).join(QLatin1Char('\n'));
        text += QStringLiteral("\n\n") + LangText(4501);
        emit finished(r, load);
        if (ShowMessageBox(text, MessageKind::Warning, MessageButton::Yes | MessageButton::No, 0, m_window)
            == MessageButton::Yes)
            QTimer::singleShot(0, this, [this] { start(Kind::Send, m_monitor, m_fullSendCaption); });
        return;
    }
    if (load && r.otherModel) {
        // Nothing was loaded: the installer may switch to the model found
        // and load again, or keep everything as it is.
        emit finished(r, load);
        if (askYes(m_window, LangText(5751).arg(r.errorMessage, QString::fromLatin1(ModelOf(r.otherModel).name))))
            emit switchModelRequested(r.otherModel);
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
    } else if (r.ok && (!r.warnings.isEmpty() || !r.labelsCut.empty())) {
        QStringList parts;
        if (!r.warnings.isEmpty())
            parts << r.warnings.join(QLatin1Char('\n'));
        if (!r.labelsCut.empty())
            parts << LangText(5749).arg(r.phonebookLabel) + QLatin1Char('\n') + cutLines(r.labelsCut).join(QLatin1Char('\n'));
        ShowMessageBox(parts.join(QStringLiteral("\n\n")), MessageKind::Warning, MessageButton::Ok, 0, m_window);
    }
    emit finished(r, load);
}

} // namespace kiro::gui
