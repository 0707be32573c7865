#include "gui/pages/callspage.h"

#include "gui/link/pindialogs.h"
#include "gui/toolkit/messagebox.h"
#include "gui/toolkit/pagehost.h"
#include "gui/toolkit/progressdialog.h"

#include "core/app/lang.h"
#include "core/base/cp1252.h"
#include "core/model/image.h"
#include "core/model/models.h"
#include "core/status/lcdmonitor.h"
#include "core/status/statuspoller.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kiro::gui {

namespace {

QTableWidget *makeCallGrid(QWidget *parent, const QString &name)
{
    auto *g = new QTableWidget(2, 3, parent);
    g->setObjectName(name);
    g->verticalHeader()->hide();
    g->horizontalHeader()->hide();
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->verticalHeader()->setDefaultSectionSize(20);
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The number is shown whole; the name takes what is left.
    g->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    g->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    g->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    return g;
}

void setText(QTableWidget *g, int row, int column, const QString &text)
{
    QTableWidgetItem *item = g->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        g->setItem(row, column, item);
    }
    item->setText(text);
}

} // namespace

CallsPage::CallsPage(int tipoCentrale, QWidget *host)
    : PageForm(host), m_type(tipoCentrale), m_linkUi(std::make_unique<GuiLinkUi>(this))
{
    setObjectName(QStringLiteral("TfrmChiamate"));
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(6, 6, 6, 6);
    SpeedButton4 = new QToolButton(this);
    SpeedButton4->setObjectName(QStringLiteral("SpeedButton4"));
    SpeedButton4->setToolButtonStyle(Qt::ToolButtonTextOnly);
    SpeedButton4->setMinimumWidth(110);
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { onLoadClicked(); });
    main->addWidget(SpeedButton4, 0, Qt::AlignLeft);

    auto *lists = new QHBoxLayout;
    auto box = [&](const QString &name, QTableWidget *&grid, const QString &gridName) {
        auto *b = new QGroupBox(this);
        b->setObjectName(name);
        grid = makeCallGrid(b, gridName);
        (new QVBoxLayout(b))->addWidget(grid);
        lists->addWidget(b);
        return b;
    };
    m_box1 = box(QStringLiteral("GroupBox1"), gRicevute, QStringLiteral("gRicevute"));
    m_box3 = box(QStringLiteral("GroupBox3"), gPerse, QStringLiteral("gPerse"));
    m_box2 = box(QStringLiteral("GroupBox2"), gEffettuate, QStringLiteral("gEffettuate"));
    main->addLayout(lists, 1);

    m_panel3 = new QWidget(this);
    m_panel3->setObjectName(QStringLiteral("Panel3"));
    auto *statusLayout = new QHBoxLayout(m_panel3);
    statusLayout->setContentsMargins(4, 2, 4, 2);
    StaticText1 = new QLabel(m_panel3);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setFrameShape(QFrame::StyledPanel);
    StaticText1->setWordWrap(true);
    statusLayout->addWidget(StaticText1);
    main->addWidget(m_panel3);
}

CallsPage::~CallsPage()
{
    if (m_worker && m_worker->isRunning()) {
        m_worker->cancel();
        m_worker->wait();
    }
}

void CallsPage::loadPage()
{
    // texts: 13 20 28 45 70 71 72 73 480
    setWindowTitle(LangText(70));
    m_box1->setTitle(LangText(71));
    m_box3->setTitle(LangText(73));
    m_box2->setTitle(LangText(72));
    SpeedButton4->setText(LangText(20));
    StaticText1->setText(LangText(480));
    for (QTableWidget *g : {gRicevute, gPerse, gEffettuate})
        FillCallGrid(g, {});
    // Without a controller the modem is read straight on the line: received
    // and missed calls only, and no status line.
    if (!ModelOf(m_type).controller) {
        m_box2->hide();
        m_panel3->hide();
    }
}

bool CallsPage::closePage()
{
    // A reading under way is cancelled: the page goes, the port is closed.
    if (m_worker && m_worker->isRunning()) {
        m_worker->cancel();
        m_worker->wait();
    }
    return true;
}

bool CallsPage::isReading() const
{
    return m_worker && m_worker->isRunning();
}

void CallsPage::FillCallGrid(QTableWidget *grid, const QList<CallEntry> &calls)
{
    grid->clearContents();
    grid->setRowCount(std::max<int>(2, int(calls.size()) + 1));
    setText(grid, 0, 0, LangText(45));
    setText(grid, 0, 1, LangText(13));
    setText(grid, 0, 2, LangText(28));
    for (int c = 0; c < 3; ++c)
        grid->item(0, c)->setBackground(QColor(225, 225, 225));
    for (int r = 0; r < calls.size(); ++r) {
        const CallEntry &e = calls[r];
        setText(grid, r + 1, 0, QString::number(r + 1));
        setText(grid, r + 1, 1, e.name.isEmpty() ? LangText(164) : DecodeCp1252(e.name));
        setText(grid, r + 1, 2, DecodeCp1252(e.number));
    }
}

void CallsPage::onLoadClicked()
{
    if (isReading())
        return;
    if (!m_worker) {
        m_worker = std::make_unique<DeviceWorker>();
        connect(m_worker.get(), &DeviceWorker::finished, this, &CallsPage::onFinished);
    }
    DeviceJobOptions options = DeviceJobOptions::fromSettings();
    options.deviceType = m_type;
    if (m_delayUnit > 0)
        options.delayUnit = m_delayUnit;
    options.ui = m_linkUi.get();
    options.progressActive = true;
    LcdMonitor *monitor = nullptr;
    if (PageHost *host = HostOf(this))
        monitor = ModelOf(m_type).lcdMonitor ? host->lcdMonitor() : nullptr;
    const QString firmware = ClienteCorrente.Rel_firmware.text();

    auto *progress = new ProgressDialog(this);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->setWindowTitle(LangText(70));
    progress->setMaximum(16);
    progress->attach(m_worker.get());
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    SpeedButton4->setEnabled(false);
    m_worker->start(options, [this, monitor, firmware](DeviceSession &s) {
        // KIRO-A: the LCD monitor leaves the port while the lists are read.
        if (monitor)
            monitor->pause(5);
        const DeviceResult r = ReadCallLists(s.channel(), m_lists, firmware);
        if (monitor)
            monitor->resume();
        return r;
    });
    progress->show();
}

void CallsPage::onFinished(const DeviceResult &result)
{
    QGuiApplication::restoreOverrideCursor();
    SpeedButton4->setEnabled(true);
    FillCallGrid(gRicevute, m_lists.received);
    FillCallGrid(gPerse, m_lists.missed);
    FillCallGrid(gEffettuate, m_lists.dialled);
    if (!result.ok() && result.status != LinkStatus::Cancelled) {
        StaticText1->setText(result.text);
        // A refused pass-through is a warning; a modem straight on the line
        // that does not answer, an error.
        const MessageKind kind = ModelOf(m_type).controller ? MessageKind::Warning : MessageKind::Error;
        ShowMessageBox(result.text, kind, MessageButton::Ok, 0, this);
    }
    emit readingFinished(result.ok());
}

} // namespace kiro::gui
