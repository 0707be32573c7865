#include "gui/status/statuspage.h"

#include "gui/link/pindialogs.h"
#include "gui/status/signalchart.h"
#include "gui/status/statusicons.h"
#include "gui/toolkit/lcdpanel.h"
#include "gui/toolkit/messagebox.h"
#include "gui/toolkit/pagehost.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/identify.h"
#include "core/model/image.h"
#include "core/model/models.h"
#include "core/status/lcdmonitor.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kiro::gui {

namespace {

QTableWidget *makeGrid(int rows, int columns, QWidget *parent)
{
    auto *g = new QTableWidget(rows, columns, parent);
    g->verticalHeader()->hide();
    g->horizontalHeader()->hide();
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setFocusPolicy(Qt::StrongFocus);
    g->verticalHeader()->setDefaultSectionSize(20);
    g->horizontalHeader()->setStretchLastSection(true);
    g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    g->setFixedHeight(rows * 20 + 4);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            auto *item = new QTableWidgetItem;
            if (r == 0)
                item->setBackground(QColor(225, 225, 225));
            g->setItem(r, c, item);
        }
    }
    return g;
}

void setCell(QTableWidget *g, int row, int column, const QString &text, const QPixmap &icon = QPixmap())
{
    QTableWidgetItem *item = g->item(row, column);
    item->setText(text);
    item->setIcon(icon.isNull() ? QIcon() : QIcon(icon));
}

// The tab shown last (module or signal), for the next status page of the session.
int g_lastTab = 0;

QLabel *iconLabel(QWidget *parent, const QString &name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setFixedSize(32, 22);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

} // namespace

// What the status page of a model shows beyond what its row says.
struct StatusLook {
    const char *formName;   // the page's object name
    int inputsHeader;       // language text over the inputs' second column
    int stopLimitMs;        // how long leaving the page waits for the poller
    const char *noEvent;    // when no periodic SMS or test report is due
    bool drawnSignal;       // signal bars drawn; otherwise the pictures of the "lcd" folder
};

namespace {
// By Model. texts: 31 606
constexpr StatusLook kLooks[ModelCount] = {
    {"TfrmStato", 31, 6000, "", false},
    {"TfrmStato", 31, 6000, "", false},
    {"TfrmStatoKIROG", 606, 10000, "...", true},
};
} // namespace

StatusPage::StatusPage(int tipoCentrale, QWidget *host)
    : PageForm(host)
    , m_type(tipoCentrale)
    , m_row(ModelOf(tipoCentrale))
    , m_look(kLooks[int(m_row.model)])
    , m_modemQueries(m_row.status == StatusSource::ModemQueries)
    , m_linkUi(std::make_unique<GuiLinkUi>(this))
{
    setObjectName(QString::fromLatin1(m_look.formName));
    build();
}

StatusPage::~StatusPage()
{
    stopPoller(m_look.stopLimitMs);
    if (m_modemQueries && m_polling)
        Flags.DeviceBusy = false;
}

void StatusPage::setPollOptionsForTests(const StatusPollOptions &options, int delayUnitMs)
{
    m_pollOptions = options;
    m_delayUnit = delayUnitMs;
}

void StatusPage::build()
{
    auto *main = new QVBoxLayout(this);
    main->setContentsMargins(6, 6, 6, 6);
    main->setSpacing(6);

    auto *top = new QHBoxLayout;
    m_identBox = new QGroupBox(this);
    m_identBox->setObjectName(QStringLiteral("GroupBox1"));
    auto *ident = new QGridLayout(m_identBox);
    for (int i = 0; i < 5; ++i) {
        auto *caption = new QLabel(m_identBox);
        caption->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        identValues[i] = new QLabel(m_identBox);
        identValues[i]->setObjectName(QStringLiteral("Label%1").arg(i + 6));
        identValues[i]->setTextInteractionFlags(Qt::TextSelectableByMouse);
        identValues[i]->setStyleSheet(QStringLiteral("font-weight: bold"));
        ident->addWidget(caption, i, 0);
        ident->addWidget(identValues[i], i, 1);
    }
    ident->setColumnStretch(1, 1);
    top->addWidget(m_identBox, 1);

    // KIRO-A: the radio cells.
    m_cellBox = new QGroupBox(this);
    m_cellBox->setObjectName(QStringLiteral("GroupBox2"));
    auto *cellLayout = new QVBoxLayout(m_cellBox);
    SpeedButton1 = new QToolButton(m_cellBox);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setCheckable(true);
    SpeedButton1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    cells = new CellHoneycomb(m_cellBox);
    cellLayout->addWidget(SpeedButton1, 0, Qt::AlignLeft);
    cellLayout->addWidget(cells, 1);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { onStartStopClicked(); });
    top->addWidget(m_cellBox, 1);

    // KIRO-I, KIRO-G: the LCD with version, state, supply and activity.
    m_lcdArea = new QWidget(this);
    m_lcdArea->setObjectName(QStringLiteral("Panel2"));
    auto *lcdLayout = new QGridLayout(m_lcdArea);
    lcd = new LcdPanel(m_lcdArea);
    lcd->setObjectName(QStringLiteral("lcd"));
    auto *label11 = new QLabel(m_lcdArea);
    label11->setObjectName(QStringLiteral("Label11"));
    Label12 = new QLabel(m_lcdArea);
    Label12->setObjectName(QStringLiteral("Label12"));
    Label12->setStyleSheet(QStringLiteral("font-weight: bold"));
    auto *label13 = new QLabel(m_lcdArea);
    label13->setObjectName(QStringLiteral("Label13"));
    Image9 = iconLabel(m_lcdArea, QStringLiteral("Image9"));
    Image8 = iconLabel(m_lcdArea, QStringLiteral("Image8"));
    Image10 = iconLabel(m_lcdArea, QStringLiteral("Image10"));
    Image8->installEventFilter(this);
    Image9->installEventFilter(this);
    Image10->installEventFilter(this);
    lcdLayout->addWidget(lcd, 0, 0, 1, 6);
    lcdLayout->addWidget(label11, 1, 0);
    lcdLayout->addWidget(Label12, 1, 1);
    lcdLayout->addWidget(label13, 1, 2, Qt::AlignRight);
    lcdLayout->addWidget(Image9, 1, 3);
    lcdLayout->addWidget(Image8, 1, 4);
    lcdLayout->addWidget(Image10, 1, 5);
    lcdLayout->setColumnStretch(1, 1);
    top->addWidget(m_lcdArea, 1);
    main->addLayout(top);

    // The module panel.
    m_modulePanel = new QWidget(this);
    m_modulePanel->setObjectName(QStringLiteral("pnlKIRO_1"));
    auto *panel = new QGridLayout(m_modulePanel);
    panel->setContentsMargins(0, 0, 0, 0);
    auto *gbIngressi = new QGroupBox(m_modulePanel);
    gbIngressi->setObjectName(QStringLiteral("gbIngressi"));
    sgIngressi = makeGrid(5, 5, gbIngressi);
    sgIngressi->setObjectName(QStringLiteral("sgIngressi"));
    (new QVBoxLayout(gbIngressi))->addWidget(sgIngressi);
    auto *gbUscite = new QGroupBox(m_modulePanel);
    gbUscite->setObjectName(QStringLiteral("gbUscite"));
    sgUscite = makeGrid(6, 6, gbUscite);
    sgUscite->setObjectName(QStringLiteral("sgUscite"));
    sgUscite->setContextMenuPolicy(Qt::CustomContextMenu);
    sgUscite->installEventFilter(this);
    (new QVBoxLayout(gbUscite))->addWidget(sgUscite);
    connect(sgUscite, &QTableWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const int row = sgUscite->rowAt(at.y());
        if (row < 1 || row > 5)
            return;
        QMenu menu(this);
        QAction *onOff = menu.addAction(LangText(235));
        onOff->setObjectName(QStringLiteral("ONOFF1"));
        if (menu.exec(sgUscite->viewport()->mapToGlobal(at)) == onOff)
            onOutputSwitchClicked(row);
    });
    StatusSnapshot empty;
    empty.deviceType = m_type;
    const int warningRows = int(WarningRows(empty).size()) + 1;   // and the header
    auto *gbWarning = new QGroupBox(m_modulePanel);
    gbWarning->setObjectName(QStringLiteral("gbWarning"));
    sgWarnings = makeGrid(warningRows, 2, gbWarning);
    sgWarnings->setObjectName(QStringLiteral("sgWarnings"));
    sgWarnings->setColumnWidth(0, 190);
    auto *warningLayout = new QVBoxLayout(gbWarning);
    warningLayout->addWidget(sgWarnings);
    warningLayout->addStretch(1);

    auto *gb3 = new QGroupBox(m_modulePanel);
    gb3->setObjectName(QStringLiteral("GroupBox3"));
    dtSms = new QLabel(gb3);
    dtSms->setObjectName(QStringLiteral("dtSms"));
    (new QVBoxLayout(gb3))->addWidget(dtSms);
    auto *gb4 = new QGroupBox(m_modulePanel);
    gb4->setObjectName(QStringLiteral("GroupBox4"));
    dtCid = new QLabel(gb4);
    dtCid->setObjectName(QStringLiteral("dtCid"));
    (new QVBoxLayout(gb4))->addWidget(dtCid);

    auto *buttons = new QHBoxLayout;
    BitBtn1 = new QPushButton(m_modulePanel);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    connect(BitBtn1, &QPushButton::clicked, this, [this] { onModuleTestClicked(); });
    buttons->addWidget(BitBtn1);
    if (m_row.moduleStateFrame) {
        BitBtn2 = new QPushButton(m_modulePanel);
        BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
        BitBtn3 = new QPushButton(m_modulePanel);
        BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
        connect(BitBtn2, &QPushButton::clicked, this, [this] { onResetClicked(); });
        connect(BitBtn3, &QPushButton::clicked, this, [this] { onFactoryDefaultsClicked(); });
        buttons->addWidget(BitBtn2);
        buttons->addWidget(BitBtn3);
    } else {
        ResetBtn = new QPushButton(m_modulePanel);
        ResetBtn->setObjectName(QStringLiteral("ResetBtn"));
        ResetBtn->setEnabled(false);
        connect(ResetBtn, &QPushButton::clicked, this, [this] { onResetClicked(); });
        PinBtn = new QPushButton(m_modulePanel);
        PinBtn->setObjectName(QStringLiteral("PinBtn"));
        PinBtn->setEnabled(false);
        PinBtn->hide();
        buttons->addWidget(ResetBtn);
        buttons->addWidget(PinBtn);
    }
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3, ResetBtn}) {
        if (b)
            b->installEventFilter(this);
    }
    buttons->addStretch(1);

    auto *times = new QHBoxLayout;
    times->addWidget(gb3);
    times->addWidget(gb4);
    panel->addWidget(gbIngressi, 0, 0);
    panel->addWidget(gbUscite, 1, 0);
    panel->addWidget(gbWarning, 0, 1, 2, 1);
    panel->addLayout(times, 2, 0, 1, 2);
    panel->addLayout(buttons, 3, 0, 1, 2);
    panel->setColumnStretch(0, 3);
    panel->setColumnStretch(1, 2);
    panel->setRowStretch(4, 1);   // the grids keep their height; the room left stays below
    tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("statusTabs"));
    tabs->setDocumentMode(true);
    tabs->addTab(m_modulePanel, QString());
    signalChart = new SignalChartPanel(m_type, tabs);
    signalChart->installMarkKey(this);
    tabs->addTab(signalChart, QString());
    tabs->setCurrentIndex(g_lastTab);
    connect(tabs, &QTabWidget::currentChanged, this, [this](int index) {
        if (!m_modemQueries)
            g_lastTab = index;
    });
    main->addWidget(tabs, 1);

    m_statusPanel = new QWidget(this);
    m_statusPanel->setObjectName(QStringLiteral("Panel4"));
    auto *statusLayout = new QHBoxLayout(m_statusPanel);
    statusLayout->setContentsMargins(4, 2, 4, 2);
    StaticText1 = new QLabel(m_statusPanel);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setFrameShape(QFrame::StyledPanel);
    StaticText1->setWordWrap(true);
    statusLayout->addWidget(StaticText1, 1);
    // Shown while a module command runs (a reset takes about 20 seconds).
    busyBar = new QProgressBar(m_statusPanel);
    busyBar->setObjectName(QStringLiteral("busyBar"));
    busyBar->setRange(0, 0);
    busyBar->setTextVisible(false);
    busyBar->setMaximumWidth(160);
    busyBar->hide();
    statusLayout->addWidget(busyBar);
    main->addWidget(m_statusPanel);

    m_startTimer = new QTimer(this);
    m_startTimer->setSingleShot(true);
    m_startTimer->setInterval(1000);
    connect(m_startTimer, &QTimer::timeout, this, [this] { startPoller(); });
}

void StatusPage::applyTexts()
{
    // texts: 12 27 31 45 70 74 75 76 77 78 79 80 114 178 185 197 210 211 212 213 214 228 229 230 239 240 500 501 606 5000
    //        5600 5601 5602 5612
    setWindowTitle(LangText(70));
    tabs->setTabText(tabs->indexOf(m_modulePanel), LangText(114));
    tabs->setTabText(tabs->indexOf(signalChart), LangText(5000));
    signalChart->applyTexts();
    m_identBox->setTitle(LangText(74));
    for (int i = 0; i < 5; ++i)
        m_identBox->findChild<QLabel *>(QStringLiteral("Label%1").arg(i + 1))->setText(LangText(75 + i));
    m_cellBox->setTitle(LangText(80));
    SpeedButton1->setText(LangText(4300));
    m_lcdArea->findChild<QLabel *>(QStringLiteral("Label11"))->setText(LangText(12));
    m_lcdArea->findChild<QLabel *>(QStringLiteral("Label13"))->setText(LangText(228));
    m_modulePanel->findChild<QGroupBox *>(QStringLiteral("gbIngressi"))->setTitle(LangText(211));
    m_modulePanel->findChild<QGroupBox *>(QStringLiteral("gbUscite"))->setTitle(LangText(210));
    m_modulePanel->findChild<QGroupBox *>(QStringLiteral("gbWarning"))->setTitle(LangText(212));
    m_modulePanel->findChild<QGroupBox *>(QStringLiteral("GroupBox3"))->setTitle(LangText(239));
    m_modulePanel->findChild<QGroupBox *>(QStringLiteral("GroupBox4"))->setTitle(LangText(240));
    sgUscite->setToolTip(LangText(500));
    BitBtn1->setText(LangText(178));
    BitBtn1->setToolTip(LangText(501));
    if (BitBtn2) {
        BitBtn2->setText(LangText(5601));
        BitBtn3->setText(LangText(5602));
    }
    if (ResetBtn) {
        ResetBtn->setText(LangText(5600));
        PinBtn->setText(LangText(5612));
    }

    const int outHeads[6] = {45, 31, 213, 214, 197, 230};
    for (int c = 0; c < 6; ++c)
        setCell(sgUscite, 0, c, LangText(outHeads[c]));
    for (int r = 1; r <= 5; ++r)
        setCell(sgUscite, r, 0, QString::number(r));
    const int inHeads[5] = {45, m_look.inputsHeader, 213, 229, 185};
    for (int c = 0; c < 5; ++c)
        setCell(sgIngressi, 0, c, LangText(inHeads[c]));
    for (int r = 1; r <= 4; ++r)
        setCell(sgIngressi, r, 0, QString::number(r));
    setCell(sgWarnings, 0, 0, LangText(27));
    StatusSnapshot empty;
    empty.deviceType = m_type;
    const QList<WarningRow> rows = WarningRows(empty);
    for (int r = 0; r < rows.size(); ++r)
        setCell(sgWarnings, r + 1, 0, LangText(rows[r].text));
    int warningWidth = 190;
    for (int r = 0; r < sgWarnings->rowCount(); ++r)
        warningWidth = std::max(warningWidth, QFontMetrics(sgWarnings->font()).horizontalAdvance(sgWarnings->item(r, 0)->text()) + 14);
    sgWarnings->setColumnWidth(0, warningWidth);
    // Each heading fits its column, in every language (the last column
    // takes the rest).
    for (QTableWidget *g : {sgIngressi, sgUscite}) {
        const QFontMetrics metrics(g->font());
        g->setColumnWidth(0, 40);
        for (int c = 1; c < g->columnCount() - 1; ++c)
            g->setColumnWidth(c, std::max(90, metrics.horizontalAdvance(g->item(0, c)->text()) + 14));
    }
}

void StatusPage::loadPage()
{
    applyTexts();
    fillIdentification(Dati_Modulo);
    if (m_modemQueries) {
        // The signal survey only: the LCD monitor's readings, and the
        // serving cell while the radio cells are read.
        tabs->removeTab(tabs->indexOf(m_modulePanel));
        tabs->tabBar()->hide();
        m_modulePanel->hide();
        m_lcdArea->hide();
        if (PageHost *host = HostOf(this))
            followLcdMonitor(host->lcdMonitor());
        // The status line stays: it says why polling could not start.
        Flags.DeviceBusy = false;
        return;
    }
    Flags.DeviceBusy = false;
    m_cellBox->hide();
    drawLcd(m_last);
    Image9->setPixmap(StateIconPixmap(0));
    Image10->setPixmap(ActivityPixmap(0));
    m_startTimer->start();
}

void StatusPage::followLcdMonitor(LcdMonitor *monitor)
{
    if (!monitor)
        return;
    connect(monitor, &LcdMonitor::reading, signalChart, &SignalChartPanel::addLcdReading, Qt::UniqueConnection);
    connect(monitor, &LcdMonitor::reading, this, [this](const LcdReading &r) {
        TDatiModulo data;
        if (TakeIdentification(r, data))
            fillIdentification(data);
    });
}

void StatusPage::fillIdentification(const TDatiModulo &d)
{
    const QString values[5] = {d.Costruttore, d.Modello, d.Revisione, d.Seriale, d.IdSim};
    for (int i = 0; i < 5; ++i)
        identValues[i]->setText(values[i]);
}

void StatusPage::startPoller()
{
    if (m_poller && m_poller->isRunning())
        return;
    m_poller = std::make_unique<StatusPoller>();
    connect(m_poller.get(), &StatusPoller::snapshot, this, &StatusPage::draw);
    connect(m_poller.get(), &StatusPoller::commandFinished, this, &StatusPage::onCommandFinished);
    connect(m_poller.get(), &StatusPoller::finished, this, &StatusPage::onPollerFinished);
    DeviceJobOptions device = DeviceJobOptions::fromSettings();
    device.deviceType = m_type;
    if (m_delayUnit > 0)
        device.delayUnit = m_delayUnit;
    device.ui = m_linkUi.get();
    StatusPollOptions options = m_pollOptions;
    if (m_modemQueries)
        options.identifyKiroA = false;
    if (m_row.lcdMonitor) {
        if (PageHost *host = HostOf(this))
            options.monitor = host->lcdMonitor();
    }
    m_poller->start(device, options);
}

bool StatusPage::stopPoller(int limitMs)
{
    m_startTimer->stop();
    if (!m_poller)
        return true;
    // Waits with the window's events served: a PIN question of the poller
    // may be waiting for an answer on this thread.
    QElapsedTimer clock;
    clock.start();
    bool ended = true;
    if (m_poller->isRunning()) {
        m_poller->requestStop();
        ended = !m_poller->isRunning();
        while (!ended && clock.elapsed() < limitMs) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
            QThread::msleep(5);
            ended = !m_poller->isRunning();
        }
        if (!ended)
            m_poller->stop(1000);   // cancels the exchange under way and waits for it
    }
    m_poller->disconnect(this);
    m_poller.reset();
    return ended;
}

void StatusPage::releasePort()
{
    m_resumeOnNewPort = (m_poller && m_poller->isRunning()) || m_startTimer->isActive();
    stopPoller(m_look.stopLimitMs);
    if (m_buttonBusy)
        setButtonBusy(false);
    busyBar->hide();
    if (m_modemQueries && m_polling) {
        m_polling = false;
        Flags.DeviceBusy = false;
        SpeedButton1->setChecked(false);
    }
}

void StatusPage::reopenPort()
{
    if (!m_resumeOnNewPort)
        return;
    m_resumeOnNewPort = false;
    m_haveSnapshot = false;
    if (m_modemQueries)
        onStartStopClicked();
    else
        startPoller();
}

bool StatusPage::closePage()
{
    // Marked positions of the signal survey are not dropped without a word.
    if (!signalChart->mayLeave())
        return false;
    // The main window refuses to leave while KIRO-A polling runs (text 161).
    stopPoller(m_look.stopLimitMs);
    if (m_buttonBusy)
        setButtonBusy(false);
    return true;
}

bool StatusPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Enter) {
        // The long part of the hint goes to the status line.
        if (auto *w = qobject_cast<QWidget *>(watched); w && !w->toolTip().isEmpty())
            setStatusLine(w->toolTip().section(QLatin1Char('|'), -1));
    }
    return PageForm::eventFilter(watched, event);
}

void StatusPage::setStatusLine(const QString &text)
{
    StaticText1->setText(text);
}

// ---- drawing --------------------------------------------------------------------------

void StatusPage::draw(const StatusSnapshot &s)
{
    const StatusSnapshot before = m_last;
    const bool first = !m_haveSnapshot;
    m_last = s;
    m_haveSnapshot = true;
    signalChart->addSnapshot(s);
    if (m_modemQueries) {
        cells->setCellPicture(0, s.csqLevel >= 0 ? CellBitmapName(s.csqLevel) : QString());
        for (int k = 0; k < 6; ++k)
            cells->setCellPicture(k + 1, s.neighbours[size_t(k)] >= 0 ? CellBitmapName(s.neighbours[size_t(k)]) : QString());
        setStatusLine(s.failure.isEmpty() ? LangText(5631) : s.failure);
        return;
    }
    Image9->setPixmap(StateIconPixmap(int(s.icon)));
    Image10->setPixmap(ActivityPixmap(s.activityFrame));
    if (s.versionIncompatible) {
        Label12->clear();
        setStatusLine(LangText(127));
    } else {
        Label12->setText(s.Versione);
        if (ResetBtn)
            ResetBtn->setEnabled(ResetAllowed(s.Versione) && !m_buttonBusy);
        if (m_awaitingRestart && s.pollOk && s.failure.isEmpty()) {
            m_awaitingRestart = false;
            m_commandNote = LangText(5611);
        }
        setStatusLine(s.failure.isEmpty() ? m_commandNote : s.failure);
    }
    if (s.identified && (first || !before.identified))
        fillIdentification(s.module);
    if (s.countersRead && !m_countersShown) {
        m_countersShown = true;
        const QDateTime now = QDateTime::currentDateTime();
        const QString sms = NextEventText(NextEventTime(m_type, s.MinutiSms, now));
        const QString test = NextEventText(NextEventTime(m_type, s.MinutiTest, now));
        const QString none = QString::fromLatin1(m_look.noEvent);
        dtSms->setText(sms.isEmpty() ? none : sms);
        dtCid->setText(test.isEmpty() ? none : test);
    }
    drawWarnings(s);
    drawInputs(s);
    drawOutputs(s);
    drawLcd(s);
    const bool commandsOk = !m_row.moduleStateFrame || (s.pollOk && !s.moduleBusy);
    for (QPushButton *b : {BitBtn1, BitBtn2})
        if (b)
            b->setEnabled(commandsOk && !m_buttonBusy);
}

void StatusPage::drawWarnings(const StatusSnapshot &s)
{
    const QList<WarningRow> rows = WarningRows(s);
    for (int r = 0; r < rows.size(); ++r)
        setCell(sgWarnings, r + 1, 1, QString(), OnOffPixmap(rows[r].on));
}

void StatusPage::drawInputs(const StatusSnapshot &s)
{
    const QList<InputRow> rows = InputRows(s);
    for (int r = 0; r < rows.size(); ++r) {
        const InputRow &row = rows[r];
        setCell(sgIngressi, r + 1, 1, QString(), PolarityPixmap(row.polarity));
        setCell(sgIngressi, r + 1, 2, QString(), OnOffPixmap(row.on));
        if (row.hasOptions) {
            QStringList names;
            for (int t : row.optionTexts)
                names << LangText(t);
            setCell(sgIngressi, r + 1, 3, QString(), OnOffPixmap(row.optionOn));
            setCell(sgIngressi, r + 1, 4, names.join(QStringLiteral(" / ")));
        }
    }
}

void StatusPage::drawOutputs(const StatusSnapshot &s)
{
    const QList<OutputRow> rows = OutputRows(s);
    for (int r = 0; r < rows.size(); ++r) {
        const OutputRow &row = rows[r];
        setCell(sgUscite, r + 1, 1, QString(), PolarityPixmap(row.polarity));
        setCell(sgUscite, r + 1, 2, QString(), OnOffPixmap(row.on));
        setCell(sgUscite, r + 1, 3, QString(), OnOffPixmap(row.timed));
        setCell(sgUscite, r + 1, 4, QString(), row.timeLeft ? TimerPixmap() : QPixmap());
        setCell(sgUscite, r + 1, 5, row.timeLeft ? QString::number(*row.timeLeft) : QString());
    }
}

void StatusPage::drawLcd(const StatusSnapshot &s)
{
    const int n = LcdSignalImage(s.Segnale);
    if (n > 0) {
        lcd->setLine(3, QString());
        lcd->setLine(4, s.module.Operatore);
        if (m_look.drawnSignal) {
            lcd->setImage(SignalBarsImage(n), QStringLiteral("image %1").arg(n));
        } else {
            const QString path = Folder.Bitmap + QStringLiteral("lcd") + QDir::separator() + QStringLiteral("lcd-sign%1.bmp").arg(n);
            if (QFileInfo::exists(path))
                lcd->setBitmap(path);
        }
    } else {
        if (m_look.drawnSignal) {
            lcd->setImage(SignalBarsImage(0), QStringLiteral("image 0"));
        } else {
            const QString path = Folder.Bitmap + QStringLiteral("lcd") + QDir::separator() + QStringLiteral("nosign.bmp");
            if (QFileInfo::exists(path))
                lcd->setBitmap(path);
            else
                lcd->clearBitmap();
        }
        lcd->setLine(3, LangText(159));
        lcd->setLine(4, LangText(160));
    }
    lcd->setLine(1, ProductName(m_type));
    lcd->setLine(2, s.Versione);
    Image8->setPixmap(SupplyPixmap(SupplyIcon(s.Alimentazione)));
    Image8->setToolTip(SupplyHint(m_type, s.Alimentazione));
}

// ---- commands ----------------------------------------------------------------------------

bool StatusPage::queue(const StatusCommand &command, bool buttonCommand)
{
    if (!m_poller || !m_poller->isRunning())
        return false;
    // While the module says it is busy, only factory defaults are taken.
    if (m_row.moduleStateFrame && !(m_last.pollOk && !m_last.moduleBusy) && command.kind != StatusCommandKind::FactoryDefaults)
        return false;
    if (buttonCommand && m_buttonBusy)
        return false;
    if (!m_poller->queueCommand(command))
        return false;
    if (buttonCommand)
        setButtonBusy(true);
    return true;
}

void StatusPage::setButtonBusy(bool busy)
{
    m_buttonBusy = busy;
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3, ResetBtn})
        if (b)
            b->setEnabled(!busy && (b != ResetBtn || ResetAllowed(m_last.Versione)));
    // The tree waits for the command: leaving the page now would cut it short.
    if (PageHost *host = HostOf(this))
        host->setPageSwitchingEnabled(!busy);
}

void StatusPage::onOutputSwitchClicked(int output)
{
    queue({StatusCommandKind::Output, output}, false);
}

void StatusPage::onModuleTestClicked()
{
    queue({StatusCommandKind::ModuleTest, 0}, true);
}

QString StatusPage::moduleName() const
{
    return m_last.identified && !m_last.module.Seriale.isEmpty()
               ? QStringLiteral("%1 %2 (%3)").arg(ProductName(m_type), m_last.module.Modello, m_last.module.Seriale)
               : ProductName(m_type);
}

bool StatusPage::runConfirmed(const StatusCommand &command, const QString &question, const QString &busyText)
{
    if (m_buttonBusy || !m_poller || !m_poller->isRunning())
        return false;
    // The installer says yes first; Enter and Escape both keep the module as it is.
    if (ShowMessageBox(question, MessageKind::Confirmation, MessageButton::Yes | MessageButton::No, 0, this, MessageButton::No)
        != MessageButton::Yes)
        return false;
    if (!queue(command, true))
        return false;
    m_awaitingRestart = false;
    m_commandNote = busyText;
    setStatusLine(busyText);
    busyBar->show();
    return true;
}

void StatusPage::onResetClicked()
{
    // KIRO-I restarts its GSM module; KIRO-G turns it off.
    const bool turnOff = m_row.moduleStateFrame;
    runConfirmed({StatusCommandKind::ResetGsm, 0}, LangText(turnOff ? 5604 : 5603).arg(moduleName()),
                 LangText(turnOff ? 5606 : 5605).arg(moduleName()));
}

void StatusPage::onFactoryDefaultsClicked()
{
    // Factory defaults erase the module's configuration.
    runConfirmed({StatusCommandKind::FactoryDefaults, 0}, LangText(4301).arg(moduleName()), LangText(5607).arg(moduleName()));
}

void StatusPage::onCommandFinished(const StatusCommandResult &r)
{
    if (r.command.kind == StatusCommandKind::Output) {
        setStatusLine(r.text);
        return;
    }
    setButtonBusy(false);
    busyBar->hide();
    switch (r.command.kind) {
    case StatusCommandKind::ResetGsm:
        if (r.ok) {
            m_awaitingRestart = !m_row.moduleStateFrame;
            m_commandNote = LangText(m_row.moduleStateFrame ? 5609 : 5608).arg(moduleName());
        } else {
            m_commandNote = LangText(5610).arg(r.text);
        }
        break;
    case StatusCommandKind::FactoryDefaults:
        m_commandNote = r.ok ? LangText(4302) : LangText(4303).arg(r.text);
        break;
    default:
        m_commandNote = r.text;
        break;
    }
    setStatusLine(m_commandNote);
    if (r.command.kind == StatusCommandKind::FactoryDefaults)
        ShowMessageBox(m_commandNote, r.ok ? MessageKind::Information : MessageKind::Error, MessageButton::Ok, 0, this);
}

void StatusPage::onPollerFinished(const DeviceResult &r)
{
    if (m_buttonBusy)
        setButtonBusy(false);
    busyBar->hide();
    if (m_modemQueries) {
        // Polling ended by itself (the port did not open): the button comes
        // back up and the status line says why; the LCD monitor runs again.
        m_polling = false;
        Flags.DeviceBusy = false;
        SpeedButton1->setChecked(false);
    }
    if (!r.ok() && !r.text.isEmpty())
        setStatusLine(r.text);
    if (!r.ok() && !m_modemQueries)
        Image9->setPixmap(StateIconPixmap(int(StateIcon::ReadFailed)));
}

void StatusPage::onStartStopClicked()
{
    if (!m_modemQueries)
        return;
    if (identValues[0]->text().isEmpty() || identValues[1]->text().isEmpty() || identValues[2]->text().isEmpty()) {
        SpeedButton1->setChecked(false);
        setStatusLine(LangText(5630));
        return;
    }
    if (m_polling) {
        // The exchange cut short by the stop is no failure to report: what
        // the poller said on its way out gives way to the stop.
        stopPoller(6000);
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        m_polling = false;
        Flags.DeviceBusy = false;
        SpeedButton1->setChecked(false);
        // texts: 5710
        setStatusLine(LangText(5710));
        return;
    }
    m_polling = true;
    Flags.DeviceBusy = true;
    SpeedButton1->setChecked(true);
    setStatusLine(LangText(5631));
    if (PageHost *host = HostOf(this)) {
        host->lcd()->setLine(2, QString());
        host->lcd()->clearBitmap();
    }
    startPoller();
}

} // namespace kiro::gui
