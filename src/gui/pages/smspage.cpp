#include "gui/pages/smspage.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/deviceworker.h"
#include "core/link/identify.h"
#include "core/model/image.h"
#include "core/pages/common.h"
#include "core/pages/inputs.h"
#include "core/pages/sms.h"
#include "gui/link/pindialogs.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <cmath>

namespace kiro::gui {

namespace {

QLineEdit *numberEdit(int min, int max, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 6);
    AttachClamp(e, min, max);
    return e;
}

} // namespace

TfrmSms::TfrmSms(int tipoCentrale, QWidget *host)
    : GridPage(host)
    , m_type(tipoCentrale)
    , m_model(new RuleGridModel(this))
{
    auto *layout = new QVBoxLayout(this);
    auto *panel = new QWidget(this);
    layout->addWidget(panel, 1);
    layout->addWidget(m_status);
    followNotices(m_model);
    if (m_type == DeviceKiroA)
        buildKiroA(panel);
    else
        buildKiroI(panel);
}

TfrmSms::~TfrmSms() = default;

// texts: 63 64 67 68 166 170 171 196
void TfrmSms::buildKiroA(QWidget *panel)
{
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *textsBox = new QGroupBox(LangText(63), panel);
    auto *textsLayout = new QVBoxLayout(textsBox);
    m_texts = new RuleGridModel(this);
    m_textsGrid = new PageGrid(m_texts, textsBox);
    textsLayout->addWidget(m_textsGrid);
    layout->addWidget(textsBox);
    auto *inputsBox = new QGroupBox(LangText(46), panel);
    auto *inputsLayout = new QVBoxLayout(inputsBox);
    m_grid = new PageGrid(m_model, inputsBox);
    inputsLayout->addWidget(m_grid);
    layout->addWidget(inputsBox);
    layout->addWidget(MakePolarityLegend(panel));
    layout->addStretch();
    followNotices(m_texts);

    m_texts->setHeaders({LangText(45), LangText(63)});
    m_texts->setRowCount(8);
    const FieldInfo *smsText = FindField(u"TestiSms[]");
    m_texts->setCellFunction([smsText](int r, int c) {
        GridCell cell;
        if (c == 0) {
            cell.text = QString::number(r + 1);
        } else {
            cell.kind = GridCell::Text;
            cell.text = ImmagineCorrente.TestiSms[size_t(r + 1)].text();
            cell.field = smsText;
        }
        return cell;
    });
    m_texts->setTextFunction([](int r, int c, const QString &t) {
        if (c != 1)
            return false;
        auto &slot = ImmagineCorrente.TestiSms[size_t(r + 1)];
        const QString stored = StoredSmsText(t);
        if (stored != slot.text())
            slot.setText(stored);
        return true;
    });
    m_textsGrid->setNarrowColumns({0}, 36);
    m_textsGrid->setStretchColumns({1});
    m_textsGrid->fitHeightToRows();

    QStringList headers{LangText(45), LangText(31), LangText(67), LangText(68)};
    for (int e = 1; e <= 8; ++e)
        headers << QString::number(e);
    headers << LangText(166) << LangText(170) << LangText(171);
    m_model->setHeaders(headers);
    m_model->setRowCount(4);
    m_model->setCellFunction([](int r, int c) {
        GridCell cell;
        const Tag_Ingresso &in = ImmagineCorrente.Ingressi[size_t(r)];
        const Tag_Opzioni &o = ImmagineCorrente.Opzioni;
        const bool in4 = r == Input4;
        if (c == 0) {
            cell.text = QString::number(r + 1);
        } else if (c == 1) {
            cell.kind = GridCell::Polarity;
            cell.on = in.Polarita == 1;
        } else if (c == 2 || c == 3) {
            cell.kind = GridCell::Choice;
            cell.choices << ImmagineCorrente.TestiSms[0].text();
            for (int s = 1; s <= 8; ++s)
                cell.choices << LangText(63) + QString::number(s);
            const int slot = c == 2 ? in.SmsA : in.SmsR;
            cell.choice = slot < SmsTextCount ? slot : 0;
            cell.grey = in4 && o.UsaGsm;
        } else if (c <= 11) {
            cell.kind = GridCell::Check;
            cell.on = TestBit(in.MaskSms, c - 4);
            cell.grey = in4 && (o.UsaGsm || o.CommutaChiama);
            cell.tip = EntryHint(ImmagineCorrente, c - 4);
        } else if (c == 12) {
            cell.kind = GridCell::Check;
            cell.on = in.Serv;
        } else {
            cell.kind = GridCell::Check;
            cell.on = in4 && (c == 13 ? o.UsaGsm : o.CommutaChiama);
            cell.grey = !in4;
        }
        return cell;
    });
    m_model->setClickFunction([](int r, int c) {
        const bool fw11 = Firmware11(ClienteCorrente);
        if (c == 13 && r == Input4)
            return ToggleUsaGsm(ImmagineCorrente, fw11);
        if (c == 14 && r == Input4)
            return ToggleCommutaChiama(ImmagineCorrente, fw11);
        if (c == 12) {
            ToggleService(ImmagineCorrente, r, fw11);
            return true;
        }
        if (c >= 4 && c <= 11)
            return ToggleSmsRecipient(ImmagineCorrente, r, c - 4);
        if (c == 1) {
            ToggleInputPolarity(ImmagineCorrente, r);
            return true;
        }
        return false;
    });
    m_model->setChoiceFunction([](int r, int c, int position) {
        return c == 2 ? SelectSmsOnActivation(ImmagineCorrente, r, position)
                      : SelectSmsOnRestore(ImmagineCorrente, r, position);
    });
    m_grid->bandHeader()->setBands({{2, 3, LangText(63)}, {4, 11, LangText(64)}, {13, 14, LangText(196)}});
    m_grid->setNarrowColumns({0}, 36);
    m_grid->setNarrowColumns({1}, 56);
    m_grid->setStretchColumns({2, 3});
    m_grid->setNarrowColumns({4, 5, 6, 7, 8, 9, 10, 11}, 28);
    m_grid->setCheckColumns({12, 13, 14});
    m_grid->fitHeightToRows();
}

// texts: 30 176 177 178 179 180 182 183 184 185 187-192 204-209 420-428 504
void TfrmSms::buildKiroI(QWidget *panel)
{
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    m_grid = new PageGrid(m_model, panel);
    layout->addWidget(m_grid);

    auto *settings = new QHBoxLayout;
    layout->addLayout(settings);
    auto *legendBox = new QGroupBox(LangText(185), panel);
    auto *legend = new QGridLayout(legendBox);
    legend->setVerticalSpacing(2);
    legend->addWidget(new QLabel(QStringLiteral("<b>%1</b>").arg(LangText(27).toHtmlEscaped()), legendBox), 0, 2);
    const int legendTexts[6] = {176, 177, 178, 179, 180, 504};
    for (int i = 0; i < 6; ++i) {
        if (i % 2 == 0)
            legend->addWidget(new QLabel(LangText(30) + QStringLiteral(" %1").arg(i / 2 + 1), legendBox), i + 1, 0);
        legend->addWidget(new QLabel(i % 2 ? QStringLiteral("B") : QStringLiteral("A"), legendBox), i + 1, 1);
        legend->addWidget(new QLabel(LangText(legendTexts[i]), legendBox), i + 1, 2);
    }
    settings->addWidget(legendBox);

    m_periodic = new QGroupBox(LangText(184), panel);
    m_periodic->setStatusTip(LangText(426));
    auto *p = new QGridLayout(m_periodic);
    auto *dateLabel = new QLabel(LangText(187), m_periodic);
    auto *timeLabel = new QLabel(LangText(188), m_periodic);
    m_dateLabel = dateLabel;
    m_timeLabel = timeLabel;
    m_date = new QDateEdit(m_periodic);
    m_date->setCalendarPopup(true);
    m_time = new QTimeEdit(m_periodic);
    m_time->setDisplayFormat(QStringLiteral("HH.mm"));
    p->addWidget(dateLabel, 0, 0);
    p->addWidget(m_date, 0, 1, 1, 3);
    p->addWidget(timeLabel, 1, 0);
    p->addWidget(m_time, 1, 1, 1, 3);
    p->addWidget(new QLabel(LangText(189), m_periodic), 2, 0);
    m_days = numberEdit(0, MaxIntervalDays, m_periodic);
    m_hours = numberEdit(0, MaxIntervalHours, m_periodic);
    m_minutes = numberEdit(0, MaxIntervalMinutes, m_periodic);
    auto *every = new QHBoxLayout;
    every->addWidget(m_days);
    every->addWidget(new QLabel(LangText(190), m_periodic));
    every->addWidget(m_hours);
    every->addWidget(new QLabel(LangText(191), m_periodic));
    every->addWidget(m_minutes);
    every->addWidget(new QLabel(LangText(192), m_periodic));
    every->addStretch();
    p->addLayout(every, 2, 1, 1, 3);
    settings->addWidget(m_periodic);

    auto *right = new QVBoxLayout;
    auto *creditBox = new QGroupBox(LangText(204), panel);
    creditBox->setStatusTip(LangText(427));
    auto *c = new QGridLayout(creditBox);
    m_credit = new QCheckBox(LangText(205), creditBox);
    m_creditDays = numberEdit(CreditIntervalMin, CreditIntervalMax, creditBox);
    m_balance = new QPushButton(LangText(204), creditBox);
    c->addWidget(m_credit, 0, 0, 1, 2);
    c->addWidget(new QLabel(LangText(206), creditBox), 1, 0);
    c->addWidget(m_creditDays, 1, 1);
    c->addWidget(m_balance, 2, 0, 1, 2);
    right->addWidget(creditBox);
    auto *priorityBox = new QGroupBox(LangText(207), panel);
    priorityBox->setStatusTip(LangText(428));
    auto *pr = new QVBoxLayout(priorityBox);
    m_priority[0] = new QRadioButton(LangText(208), priorityBox);
    m_priority[1] = new QRadioButton(LangText(209), priorityBox);
    pr->addWidget(m_priority[0]);
    pr->addWidget(m_priority[1]);
    right->addWidget(priorityBox);
    settings->addLayout(right);
    layout->addStretch();

    connect(m_credit, &QCheckBox::toggled, m_creditDays, &QWidget::setEnabled);
    connect(m_balance, &QPushButton::clicked, this, &TfrmSms::queryBalance);

    QStringList headers{QString(), LangText(31)};
    for (int e = 1; e <= 8; ++e)
        headers << QString::number(e);
    headers << LangText(67) << LangText(68) << QStringLiteral("A") << QStringLiteral("B");
    m_model->setHeaders(headers);
    m_model->setRowCount(KiroIMessageRows);
    const FieldInfo *text = FindField(u"Ingressi[].SMSAttiv");
    m_model->setCellFunction([text](int r, int c) {
        GridCell cell;
        const Tag_Ingresso &in = ImmagineCorrente.Ingressi[size_t(r)];
        const bool option = OptionSet(ImmagineCorrente, r);
        switch (c) {
        case 0:
            cell.text = MessageRowCaption(DeviceKiroI, r);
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
            cell.grey = option || (c == 11 && r == PeriodicRow);
            cell.tip = LangText(c == 10 ? 422 : 423);
            break;
        case 12:
        case 13: {
            cell.kind = GridCell::Check;
            cell.on = c == 12 ? in.ServKIRO_I_1 : in.ServKIRO_I_2;
            cell.grey = r >= KiroIOptionRows;
            static const int hints[2][3] = {{176, 178, 180}, {177, 179, 504}};
            cell.tip = r < KiroIOptionRows ? LangText(hints[c - 12][r]) : LangText(424);
            break;
        }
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
            changed = ToggleKiroIPolarity(ImmagineCorrente, r);
        else if (c >= 2 && c <= 9)
            changed = ToggleKiroIRecipient(ImmagineCorrente, r, c - 2);
        else if (c == 12 || c == 13)
            changed = ToggleKiroIOption(ImmagineCorrente, r, c - 11);
        if (changed)
            applyPeriodicRule();
        return changed;
    });
    m_model->setTextFunction([this](int r, int c, const QString &t) {
        Tag_Ingresso &in = ImmagineCorrente.Ingressi[size_t(r)];
        if (c == 10)
            in.SMSAttiv.setText(StoredInputText(t));
        else if (c == 11)
            in.SMSRipr.setText(StoredInputText(t));
        else
            return false;
        applyPeriodicRule();
        return true;
    });
    m_grid->bandHeader()->setBands({{2, 9, LangText(64)}, {10, 11, LangText(63)}, {12, 13, LangText(166)}});
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_grid->setNarrowColumns({1}, 56);
    m_grid->setNarrowColumns({2, 3, 4, 5, 6, 7, 8, 9, 12, 13}, 26);
    m_grid->setStretchColumns({10, 11});
    m_grid->fitHeightToRows();
}

void TfrmSms::applyPeriodicRule()
{
    if (!m_periodic)
        return;
    m_periodic->setEnabled(PeriodicGroupEnabled(ImmagineCorrente));
    const bool firstDate = PeriodicFirstDateEnabled(ImmagineCorrente);
    for (QWidget *w : {m_dateLabel, m_timeLabel, static_cast<QWidget *>(m_date), static_cast<QWidget *>(m_time)})
        w->setEnabled(firstDate);
}

void TfrmSms::loadPage()
{
    if (m_type == DeviceKiroA) {
        ApplyUsaGsm(ImmagineCorrente, Firmware11(ClienteCorrente));
        bool cleaned = false;
        const FieldInfo *f = FindField(u"TestiSms[]");
        for (int s = 1; s < SmsTextCount; ++s) {
            auto &slot = ImmagineCorrente.TestiSms[size_t(s)];
            if (!FieldTextValid(*f, slot.text())) {
                slot.setText(CleanFieldText(*f, slot.text()));
                cleaned = true;
            }
        }
        // texts: 4002
        if (cleaned)
            showStatus(LangText(4002));
        m_texts->refresh();
        m_model->refresh();
        return;
    }
    const Tag_Opzioni &o = ImmagineCorrente.Opzioni;
    m_loadedDate = DateOfDateTime(o.SMSDataPrimo);
    m_loadedTime = TimeOfDateTime(o.SMSOraPrimo);
    m_date->setDate(m_loadedDate);
    m_time->setTime(m_loadedTime);
    const Interval i = SplitInterval(o.SMSIntervallo);
    m_days->setText(QString::number(i.days));
    m_hours->setText(QString::number(i.hours));
    m_minutes->setText(QString::number(i.minutes));
    m_credit->setChecked(o.ControlloCreditoAttivo);
    m_creditDays->setText(QString::number(std::max<int>(1, o.ControlloCredito)));
    m_creditDays->setEnabled(o.ControlloCreditoAttivo);
    m_priority[o.Priorita ? 1 : 0]->setChecked(true);
    applyPeriodicRule();
    m_model->refresh();
}

bool TfrmSms::closePage()
{
    m_grid->commitEdits();
    if (m_textsGrid)
        m_textsGrid->commitEdits();
    if (m_type == DeviceKiroA)
        return true;
    Tag_Opzioni &o = ImmagineCorrente.Opzioni;
    // The first date and time change only when the installer changed them.
    if (m_date->date() != m_loadedDate)
        o.SMSDataPrimo = WithDate(o.SMSDataPrimo, m_date->date());
    if (m_time->time() != m_loadedTime)
        o.SMSOraPrimo = WithTime(o.SMSOraPrimo, m_time->time());
    o.SMSIntervallo = JoinInterval(m_days->text(), m_hours->text(), m_minutes->text());
    o.ControlloCreditoAttivo = m_credit->isChecked();
    o.ControlloCredito = StoredCreditInterval(m_credit->isChecked(), m_creditDays->text());
    o.Priorita = m_priority[1]->isChecked() ? 1 : 0;
    if (m_worker)
        m_worker->wait();
    return true;
}

// The balance query: the code goes to the network as a USSD request on the
// device worker; the answer is shown in an information box.
void TfrmSms::queryBalance()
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
    const QByteArray code = ImmagineCorrente.Opzioni.StringaControllo.bytes();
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
