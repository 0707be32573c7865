#include "gui/pages/smskirogpage.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/deviceworker.h"
#include "core/link/identify.h"
#include "core/model/image.h"
#include "core/pages/common.h"
#include "core/pages/kirog.h"
#include "core/pages/sms.h"
#include "gui/link/pindialogs.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace kiro::gui {

namespace {

// The interval boxes: digits only, no range while typing.
QLineEdit *intervalEdit(int digits, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setMaxLength(digits);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\s*\\d{0,%1}\\s*").arg(digits)), e));
    e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * (digits + 2) + 8);
    return e;
}

// Legend texts of options A and B of inputs 1..3 (input 1 has no B).
constexpr int kLegendTexts[3][2] = {{180, 504}, {176, 177}, {178, 179}};

} // namespace

// texts: 27 30 31 63 64 67 68 166 176-180 182 183 184 185 187-192 204 207 208 209 420-428 504 600 606
TfrmSmsKIROG::TfrmSmsKIROG(QWidget *host)
    : GridPage(host)
    , m_model(new RuleGridModel(this))
{
    auto *layout = new QVBoxLayout(this);
    m_grid = new PageGrid(m_model, this);
    m_grid->setMouseTracking(true);
    layout->addWidget(m_grid);

    auto *settings = new QHBoxLayout;
    layout->addLayout(settings);
    auto *legendBox = new QGroupBox(LangText(185), this);
    auto *legend = new QGridLayout(legendBox);
    legend->setVerticalSpacing(2);
    legend->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(LangText(27).toHtmlEscaped()), legendBox), 0, 2);
    int line = 1;
    for (int r = 0; r < 3; ++r) {
        legend->addWidget(new QLabel(LangText(30) + QStringLiteral(" %1").arg(r + 1), legendBox), line, 0);
        for (int o = 0; o < 2; ++o) {
            m_legend[r][o] = new QLabel(LangText(kLegendTexts[r][o]), legendBox);
            if (r == 0 && o == 1)
                continue;   // input 1 has no option B: its line is not shown
            legend->addWidget(new QLabel(o ? QStringLiteral("B") : QStringLiteral("A"), legendBox), line, 1);
            legend->addWidget(m_legend[r][o], line, 2);
            ++line;
        }
    }
    m_legend[0][1]->hide();
    settings->addWidget(legendBox);

    m_periodic = new QGroupBox(LangText(184), this);
    m_periodic->setStatusTip(LangText(426));
    auto *p = new QGridLayout(m_periodic);
    auto *dateLabel = new QLabel(LangText(187), m_periodic);
    auto *timeLabel = new QLabel(LangText(188), m_periodic);
    m_date = new QDateEdit(m_periodic);
    m_date->setCalendarPopup(true);
    m_time = new QTimeEdit(m_periodic);
    m_time->setDisplayFormat(QStringLiteral("HH.mm"));
    m_firstDate = {dateLabel, timeLabel, m_date, m_time};
    p->addWidget(dateLabel, 0, 0);
    p->addWidget(m_date, 0, 1);
    p->addWidget(timeLabel, 1, 0);
    p->addWidget(m_time, 1, 1);
    p->addWidget(new QLabel(LangText(189), m_periodic), 2, 0);
    m_days = intervalEdit(3, m_periodic);
    m_hours = intervalEdit(2, m_periodic);
    m_minutes = intervalEdit(2, m_periodic);
    auto *every = new QHBoxLayout;
    every->addWidget(m_days);
    every->addWidget(new QLabel(LangText(190), m_periodic));
    every->addWidget(m_hours);
    every->addWidget(new QLabel(LangText(191), m_periodic));
    every->addWidget(m_minutes);
    every->addWidget(new QLabel(LangText(192), m_periodic));
    every->addStretch();
    p->addLayout(every, 2, 1);
    for (QLineEdit *e : {m_days, m_hours, m_minutes})
        connect(e, &QLineEdit::editingFinished, this, &TfrmSmsKIROG::normaliseInterval);
    settings->addWidget(m_periodic);

    auto *right = new QVBoxLayout;
    auto *creditBox = new QGroupBox(LangText(204), this);
    creditBox->setStatusTip(LangText(427));
    auto *c = new QHBoxLayout(creditBox);
    m_code = new QLineEdit(creditBox);
    m_code->setMaxLength(BalanceCodeLength);
    m_code->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[#*0-9]*")), m_code));
    m_code->setMaximumWidth(m_code->fontMetrics().horizontalAdvance(QLatin1Char('#')) * 9 + 8);
    m_balance = new QPushButton(LangText(204), creditBox);
    c->addWidget(m_code);
    c->addWidget(m_balance);
    right->addWidget(creditBox);
    auto *priorityBox = new QGroupBox(LangText(207), this);
    priorityBox->setStatusTip(LangText(428));
    auto *pr = new QVBoxLayout(priorityBox);
    m_priority[0] = new QRadioButton(LangText(208), priorityBox);
    m_priority[1] = new QRadioButton(LangText(209), priorityBox);
    pr->addWidget(m_priority[0]);
    pr->addWidget(m_priority[1]);
    right->addWidget(priorityBox);
    settings->addLayout(right);
    layout->addStretch();
    layout->addWidget(m_status);
    followNotices(m_model);
    connect(m_balance, &QPushButton::clicked, this, &TfrmSmsKIROG::queryBalance);

    QStringList headers{QString(), LangText(606)};
    for (int e = 1; e <= 8; ++e)
        headers << QString::number(e);
    headers << LangText(67) << LangText(68) << QStringLiteral("A") << QStringLiteral("B");
    m_model->setHeaders(headers);
    m_model->setRowCount(KiroGMessageRows);
    const FieldInfo *text = FindField(u"Ingressi[].SMSAttiv");
    m_model->setCellFunction([text](int r, int c) {
        GridCell cell;
        const Tag_Ingresso &in = ImmagineCorrente.Ingressi[size_t(r)];
        const bool option = KiroGOptionSet(ImmagineCorrente, r);
        switch (c) {
        case 0:
            cell.text = MessageRowCaption(DeviceKiroG, r);
            break;
        case 1:
            cell.kind = GridCell::Polarity;
            cell.on = in.Polarita == 1;
            cell.grey = r >= 4;
            cell.tip = LangText(420);
            break;
        case 10:
        case 11:
            cell.kind = GridCell::Text;
            cell.text = (c == 10 ? in.SMSAttiv : in.SMSRipr).text();
            cell.field = text;
            cell.grey = option || (c == 11 && r == KiroGPeriodicRow);
            cell.tip = cell.text.isEmpty() ? LangText(c == 10 ? 422 : 423) : cell.text;
            break;
        case 12:
        case 13:
            cell.kind = GridCell::Check;
            cell.on = c == 12 ? in.ServKIRO_I_1 : in.ServKIRO_I_2;
            cell.grey = !KiroGOptionAvailable(r, c - 11);
            cell.tip = r < 3 ? LangText(kLegendTexts[r][c - 12]) : LangText(424);
            break;
        default:
            cell.kind = GridCell::Check;
            cell.on = TestBit(in.MaskSms, c - 2);
            cell.grey = option;
            cell.tip = LangText(421) + QStringLiteral("  -  ") + EntryHint(ImmagineCorrente, c - 2);
            break;
        }
        return cell;
    });
    m_model->setClickFunction([this](int r, int c) {
        bool changed = false;
        if (c == 1)
            changed = ToggleKiroGPolarity(ImmagineCorrente, r);
        else if (c >= 2 && c <= 9)
            changed = ToggleKiroGRecipient(ImmagineCorrente, r, c - 2);
        else if (c == 12 || c == 13)
            changed = ToggleKiroGOption(ImmagineCorrente, r, c - 11);
        if (changed)
            applyPeriodicState();
        return changed;
    });
    m_model->setTextFunction([this](int r, int c, const QString &t) {
        Tag_Ingresso &in = ImmagineCorrente.Ingressi[size_t(r)];
        if (c == 10)
            in.SMSAttiv.setText(StoredKiroGInputText(t));
        else if (c == 11 && r != KiroGPeriodicRow)
            in.SMSRipr.setText(StoredKiroGInputText(t));
        else
            return false;
        applyPeriodicState();
        return true;
    });
    connect(m_grid, &QAbstractItemView::entered, this, [this](const QModelIndex &index) {
        highlightLegend(index.row(), index.column());
    });
    m_grid->bandHeader()->setBands({{2, 9, LangText(64)}, {10, 11, LangText(63)}, {12, 13, LangText(166)}});
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_grid->setNarrowColumns({1}, 56);
    m_grid->setNarrowColumns({2, 3, 4, 5, 6, 7, 8, 9, 12, 13}, 26);
    m_grid->setStretchColumns({10, 11});
    m_grid->fitHeightToRows();
}

TfrmSmsKIROG::~TfrmSmsKIROG()
{
    // The boxes end their editing when they lose the focus on the way out.
    for (QLineEdit *e : {m_days, m_hours, m_minutes})
        disconnect(e, nullptr, this, nullptr);
    disconnect(m_grid, nullptr, this, nullptr);
}

bool TfrmSmsKIROG::legendHighlighted(int row, int option) const
{
    return !m_legend[row][option - 1]->styleSheet().isEmpty();
}

// Over an option cell of inputs 1..3 its legend line turns red; anywhere
// else every line is drawn normally.
void TfrmSmsKIROG::highlightLegend(int row, int column)
{
    for (int r = 0; r < 3; ++r) {
        for (int o = 0; o < 2; ++o) {
            const bool on = row == r && column == 12 + o;
            m_legend[r][o]->setStyleSheet(on ? QStringLiteral("color: red") : QString());
        }
    }
}

void TfrmSmsKIROG::applyPeriodicState()
{
    m_periodic->setEnabled(KiroGPeriodicGroupEnabled(ImmagineCorrente));
    const bool firstDate = KiroGPeriodicFirstDateEnabled(ImmagineCorrente);
    for (QWidget *w : m_firstDate)
        w->setEnabled(firstDate);
}

void TfrmSmsKIROG::normaliseInterval()
{
    // Setting the texts below ends the editing of the boxes again.
    if (m_normalising)
        return;
    m_normalising = true;
    const Interval i = NormaliseInterval(m_days->text(), m_hours->text(), m_minutes->text());
    m_days->setText(QString::number(i.days));
    m_hours->setText(QString::number(i.hours));
    m_minutes->setText(QString::number(i.minutes));
    m_normalising = false;
}

void TfrmSmsKIROG::loadPage()
{
    const Tag_Opzioni &o = ImmagineCorrente.Opzioni;
    m_code->setText(o.StringaControllo.text().trimmed());
    m_date->setDate(FirstReportDate(o.SMSDataOraPrimo));
    m_time->setTime(FirstReportTime(o.SMSDataOraPrimo));
    const Interval i = SplitInterval(o.SMSIntervallo);
    m_days->setText(QString::number(i.days));
    m_hours->setText(QString::number(i.hours));
    m_minutes->setText(QString::number(i.minutes));
    m_priority[o.Priorita ? 1 : 0]->setChecked(true);
    applyPeriodicState();
    m_model->refresh();
}

bool TfrmSmsKIROG::closePage()
{
    m_grid->commitEdits();
    normaliseInterval();
    Tag_Opzioni &o = ImmagineCorrente.Opzioni;
    o.StringaControllo.setText(StoredBalanceCode(m_code->text()));
    o.SMSDataOraPrimo = FirstReportSeconds(m_date->date(), m_time->time());
    o.SMSIntervallo = JoinInterval(m_days->text(), m_hours->text(), m_minutes->text());
    o.Priorita = m_priority[1]->isChecked() ? 1 : 0;
    NormaliseKiroGSmsPage(ImmagineCorrente);
    if (m_worker)
        m_worker->wait();
    return true;
}

// The balance query: the code goes to the network as a USSD request on the
// device worker; the answer is shown in an information box.
void TfrmSmsKIROG::queryBalance()
{
    if (!m_worker) {
        m_worker = new DeviceWorker(this);
        m_linkUi = std::make_unique<GuiLinkUi>(this);
        connect(m_worker, &DeviceWorker::finished, this, [this](const DeviceResult &) {
            m_balance->setEnabled(true);
        });
    }
    DeviceJobOptions options = DeviceJobOptions::fromSettings();
    options.ui = m_linkUi.get();
    const QByteArray code = m_code->text().trimmed().toLatin1();
    if (!m_worker->start(options, [code](DeviceSession &s) {
            AtChannel &ch = s.channel();
            if (!ch.EnsurePortOpen())
                return s.result();
            QueryCredit(ch, true, code);
            return DeviceResult();
        }))
        return;
    m_balance->setEnabled(false);
}

} // namespace kiro::gui
