#include "gui/remote/remoteprogrammingdialog.h"

#include "gui/link/pindialogs.h"
#include "gui/model/customerlist.h"
#include "gui/remote/remotecalldialog.h"
#include "gui/toolkit/messagebox.h"
#include "gui/toolkit/progressdialog.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/deviceworker.h"
#include "core/model/archive.h"
#include "core/model/image.h"
#include "core/remote/remotecompose.h"
#include "core/remote/remotesend.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kiro::gui {

namespace {

constexpr int SerialSearchLimit = 32000;
constexpr int ShortPauseMs = 1000;

} // namespace

RemoteProgrammingDialog::RemoteProgrammingDialog(QWidget *parent)
    : QDialog(parent), m_linkUi(std::make_unique<GuiLinkUi>(this))
{
    setObjectName(QStringLiteral("frmProgRemota"));
    setModal(true);
    Panel2 = new QLabel(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setAlignment(Qt::AlignCenter);
    Panel2->setFrameShape(QFrame::StyledPanel);
    lvClienti = new QTreeWidget(this);
    lvClienti->setObjectName(QStringLiteral("lvClienti"));
    lvClienti->setColumnCount(2);
    lvClienti->setRootIsDecorated(false);
    lvClienti->setSelectionMode(QAbstractItemView::SingleSelection);
    lvClienti->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvClienti->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvClienti->header()->setStretchLastSection(false);
    lvClienti->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lvClienti->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    BitBtn1 = new QPushButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn4 = new QPushButton(this);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    BitBtn2 = new QPushButton(this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setEnabled(false);
    BitBtn3 = new QPushButton(this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Memo1->setMinimumWidth(Memo1->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 60);
    cbShortPause = new QCheckBox(this);
    cbShortPause->setObjectName(QStringLiteral("cbShortPause"));
    instructions = new QLabel(this);
    instructions->setObjectName(QStringLiteral("instructions"));
    instructions->setWordWrap(true);
    summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("summary"));
    summary->setWordWrap(true);

    auto *left = new QVBoxLayout;
    left->addWidget(Panel2);
    left->addWidget(lvClienti, 1);
    auto *compose = new QHBoxLayout;
    compose->addWidget(BitBtn1);
    compose->addWidget(BitBtn4);
    left->addLayout(compose);
    auto *right = new QVBoxLayout;
    right->addWidget(Memo1, 1);
    right->addWidget(summary);
    right->addWidget(cbShortPause);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    right->addLayout(buttons);
    auto *columns = new QHBoxLayout;
    columns->addLayout(left, 2);
    columns->addLayout(right, 3);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(instructions);
    layout->addLayout(columns, 1);
    connect(cbShortPause, &QCheckBox::toggled, this, [this] { showSummary(); });

    connect(BitBtn1, &QPushButton::clicked, this, [this] { onComposeClicked(false); });
    connect(BitBtn4, &QPushButton::clicked, this, [this] { onComposeClicked(true); });
    connect(BitBtn2, &QPushButton::clicked, this, &RemoteProgrammingDialog::onSendClicked);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    resize(760, 420);
}

RemoteProgrammingDialog::~RemoteProgrammingDialog()
{
    if (m_worker && m_worker->isRunning()) {
        m_worker->cancel();
        m_worker->wait();
    }
}

bool RemoteProgrammingDialog::isSending() const
{
    return m_worker && m_worker->isRunning();
}

bool RemoteProgrammingDialog::waitForSend(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (isSending() && clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    QApplication::processEvents();
    return !isSending();
}

void RemoteProgrammingDialog::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void RemoteProgrammingDialog::closeEvent(QCloseEvent *event)
{
    if (isSending()) {
        event->ignore();   // Cancel on the progress dialog stops the send first
        return;
    }
    QDialog::closeEvent(event);
}

void RemoteProgrammingDialog::reject()
{
    if (!isSending())
        QDialog::reject();
}

void RemoteProgrammingDialog::FormShow()
{
    setWindowTitle(LangText(244));
    Panel2->setText(LangText(245));
    BitBtn1->setText(LangText(246));
    BitBtn4->setText(LangText(250));
    BitBtn2->setText(LangText(21));
    BitBtn3->setText(LangText(97));
    cbShortPause->setText(LangText(4408));
    // texts: 5650
    instructions->setText(LangText(5650).arg(LangText(246), LangText(250), StripMenuChars(LangText(21))));
    lvClienti->setHeaderLabels({LangText(13), LangText(14)});
    fillCustomers();
}

void RemoteProgrammingDialog::fillCustomers()
{
    lvClienti->clear();
    m_serials.clear();
    QString error;
    const QList<CustomerListEntry> customers = ListArchivedCustomers(QStringLiteral("Nome"), &error);
    if (!error.isEmpty())
        ShowMessageBox(error, MessageKind::Warning, MessageButton::Ok, 0, this);
    for (const CustomerListEntry &c : customers) {
        auto *item = new QTreeWidgetItem(lvClienti, {c.name, c.code});
        item->setToolTip(0, c.hint);
        m_serials << c.serial;
    }
    const int found = int(m_serials.mid(0, SerialSearchLimit).indexOf(ClienteCorrente.SerialCli));
    if (ClienteCorrente.SerialCli != 0 && found >= 0) {
        lvClienti->setCurrentItem(lvClienti->topLevelItem(found));
        lvClienti->scrollToItem(lvClienti->topLevelItem(found));
    }
}

void RemoteProgrammingDialog::onComposeClicked(bool all)
{
    const QTreeWidgetItem *selected = lvClienti->currentItem();
    if (!all && (!selected || !selected->isSelected())) {
        summary->setText(LangText(5653).arg(LangText(246)));
        return;
    }
    const int type = ClienteCorrente.TipoCentrale;
    const TDateTime now = NowDateTime();
    // Scratch copies: the image being edited and the current customer stay as they are.
    auto reference = std::make_unique<Tag_GlobalBuffer>();
    if (!all) {
        const int serial = m_serials.value(lvClienti->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(selected)));
        Tag_Cliente customer;
        ResetImage(*reference, type, now);
        const LoadResult r = CurrentArchive().LoadCustomer(serial, customer, *reference);
        if (!r.ok) {
            ShowMessageBox(r.error.isEmpty() ? LangText(122) : r.error, MessageKind::Warning, MessageButton::Ok, 0,
                           this);
            return;
        }
        // The distant module holds a configuration of its own model: another
        // model's records would be compared field by field with the wrong meaning.
        if (customer.TipoCentrale != type) {
            ShowMessageBox(LangText(5654).arg(customer.Nome.text(), ProductName(customer.TipoCentrale), ProductName(type)),
                           MessageKind::Warning, MessageButton::Ok, 0, this);
            return;
        }
    }
    Memo1->clear();
    m_lines.clear();
    BitBtn2->setEnabled(false);
    if (const auto problem = CheckRemoteFields(ImmagineCorrente, type)) {
        ShowMessageBox(LangText(4409).arg(problem->message()), MessageKind::Warning, MessageButton::Ok, 0, this);
        return;
    }
    m_lines = ComposeRemoteCommands(ImmagineCorrente, all ? nullptr : reference.get(), type, now);
    QStringList shown;
    for (const QByteArray &line : m_lines)
        shown << RemoteCommandForView(line);
    Memo1->setPlainText(shown.join(QLatin1Char('\n')));
    BitBtn2->setEnabled(!m_lines.isEmpty());
    showSummary();
    if (m_lines.isEmpty())
        summary->setText(LangText(5656));
}

int RemoteProgrammingDialog::pauseMs() const
{
    RemoteSendRequest request;
    if (cbShortPause->isChecked())
        request.pauseMs = ShortPauseMs;
    return RemotePauseMs(request, DeviceJobOptions::fromSettings().delayUnit);
}

int RemoteProgrammingDialog::estimatedMinutes() const
{
    const int seconds = RemoteSendEstimateSeconds(int(m_lines.size()), pauseMs());
    return seconds < 60 ? 0 : (seconds + 30) / 60;
}

// texts: 5651 5652 5657
void RemoteProgrammingDialog::showSummary()
{
    if (m_lines.isEmpty()) {
        summary->clear();
        return;
    }
    const int minutes = estimatedMinutes();
    const qsizetype count = m_lines.size();
    summary->setText(minutes < 1    ? LangText(5652).arg(count)
                     : minutes == 1 ? LangText(5657).arg(count)
                                    : LangText(5651).arg(count).arg(minutes));
}

void RemoteProgrammingDialog::onSendClicked()
{
    if (m_lines.isEmpty() || isSending())
        return;
    // Many messages take long and cost money: the installer confirms the count first.
    constexpr int ConfirmAbove = 20;
    if (m_lines.size() > ConfirmAbove
        && ShowMessageBox(LangText(5655).arg(m_lines.size()).arg(std::max(1, estimatedMinutes())), MessageKind::Confirmation,
                          MessageButton::Yes | MessageButton::No, 0, this)
               != MessageButton::Yes)
        return;
    RemoteCallDialog call(this);
    if (call.exec() != QDialog::Accepted)
        return;
    startSend(call.number(), 0);
}

void RemoteProgrammingDialog::setBusy(bool busy)
{
    for (QWidget *w : {static_cast<QWidget *>(BitBtn1), static_cast<QWidget *>(BitBtn4),
                       static_cast<QWidget *>(BitBtn3), static_cast<QWidget *>(lvClienti),
                       static_cast<QWidget *>(cbShortPause)})
        w->setEnabled(!busy);
    BitBtn2->setEnabled(!busy && !m_lines.isEmpty());
}

void RemoteProgrammingDialog::startSend(const QByteArray &number, int firstLine)
{
    m_number = number;
    if (!m_worker) {
        m_worker = std::make_unique<DeviceWorker>();
        connect(m_worker.get(), &DeviceWorker::finished, this, &RemoteProgrammingDialog::onSendFinished,
                Qt::QueuedConnection);
    }
    RemoteSendRequest request;
    request.number = number;
    request.lines = m_lines;
    request.firstLine = firstLine;
    if (cbShortPause->isChecked())
        request.pauseMs = ShortPauseMs;
    DeviceJobOptions options = DeviceJobOptions::fromSettings();
    options.ui = m_linkUi.get();
    options.progressActive = false;
    m_result = std::make_shared<RemoteSendResult>();
    auto result = m_result;

    delete m_progress;
    m_progress = new ProgressDialog(this);
    m_progress->attach(m_worker.get());
    const QString caption = LangText(244);
    m_progress->setWindowTitle(caption);
    connect(m_worker.get(), &DeviceWorker::progress, m_progress, [progress = m_progress](int step, int maximum) {
        if (maximum > 0)
            progress->setWindowTitle(LangText(4407).arg(std::min(step + 1, maximum)).arg(maximum));
    });
    setBusy(true);
    QApplication::setOverrideCursor(Qt::BusyCursor);
    if (!m_worker->start(options, [request, result](DeviceSession &s) {
            *result = SendRemoteCommands(s, request);
            return DeviceResult();
        })) {
        QApplication::restoreOverrideCursor();
        setBusy(false);
        return;
    }
    m_progress->show();
}

void RemoteProgrammingDialog::onSendFinished()
{
    QApplication::restoreOverrideCursor();
    if (m_progress) {
        m_progress->close();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    setBusy(false);
    const RemoteSendResult r = *m_result;
    if (r.ok()) {
        ShowMessageBox(r.summary(), MessageKind::Information, MessageButton::Ok, 0, this);
        emit sendFinished(true);
        return;
    }
    if (!r.canResume()) {
        ShowMessageBox(r.summary(), MessageKind::Warning, MessageButton::Ok, 0, this);
        emit sendFinished(false);
        return;
    }
    const QString question = r.summary() + QStringLiteral("\n\n") + LangText(4406).arg(r.sent + 1);
    if (ShowMessageBox(question, MessageKind::Confirmation, MessageButton::Yes | MessageButton::No, 0, this)
        == MessageButton::Yes) {
        startSend(m_number, r.sent);
        return;
    }
    emit sendFinished(false);
}

} // namespace kiro::gui
