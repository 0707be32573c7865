#include "gui/pages/smspage.h"

#include "gui/link/pindialogs.h"
#include "gui/pages/periodicschedule.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/deviceworker.h"
#include "core/link/identify.h"
#include "core/model/image.h"
#include "core/model/models.h"
#include "core/pages/common.h"
#include "core/pages/inputs.h"
#include "core/pages/kirog.h"
#include "core/pages/sms.h"

#include <QCheckBox>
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

// The rules of the inputs-and-texts grid of a model without SMS text slots.
// Its rows are the model's inputs in use: the four inputs, then the further
// messages, the periodic message last.
struct MessageGridRules {
    int polarityHeader;   // language text over column 1
    bool (*optionAvailable)(int row, int option);
    bool (*optionSet)(const Tag_GlobalBuffer &image, int row);
    bool (*togglePolarity)(Tag_GlobalBuffer &image, int row);
    bool (*toggleRecipient)(Tag_GlobalBuffer &image, int row, int bit);
    bool (*toggleOption)(Tag_GlobalBuffer &image, int row, int option);
    bool (*periodicGroupEnabled)(const Tag_GlobalBuffer &image);
    bool (*periodicFirstDateEnabled)(const Tag_GlobalBuffer &image);
    QString (*storedText)(const QString &typed);
    // The status hint of a message cell is its text (texts 422, 423 when
    // empty); otherwise always the texts.
    bool textHints;
    // The legend line of an option turns red while the mouse is over it.
    bool legendFollowsMouse;
    // The balance code is typed on the page (and the credit check is not
    // shown); otherwise the credit check is, and the query uses the code
    // the image holds.
    bool balanceCode;
    // The interval is kept to whole multiples of 5 minutes from 30.
    bool roundedInterval;
    // What closing the page does to the image besides storing it (or null).
    void (*normaliseOnClose)(Tag_GlobalBuffer &image);
};

namespace {

bool KiroIOptionAvailable(int row, int) { return row < KiroIOptionRows; }

// texts: 31
constexpr MessageGridRules KiroIRules = {
    31,
    KiroIOptionAvailable, OptionSet, ToggleKiroIPolarity, ToggleKiroIRecipient, ToggleKiroIOption,
    PeriodicGroupEnabled, PeriodicFirstDateEnabled, StoredInputText,
    false, false, false, false, nullptr,
};

// texts: 606
constexpr MessageGridRules KiroGRules = {
    606,
    KiroGOptionAvailable, KiroGOptionSet, ToggleKiroGPolarity, ToggleKiroGRecipient, ToggleKiroGOption,
    KiroGPeriodicGroupEnabled, KiroGPeriodicFirstDateEnabled, StoredKiroGInputText,
    true, true, true, true, NormaliseKiroGSmsPage,
};

// By Model; null for a model with SMS text slots.
constexpr const MessageGridRules *kRules[ModelCount] = {nullptr, &KiroIRules, &KiroGRules};

} // namespace

SmsPage::SmsPage(int tipoCentrale, QWidget *host)
    : GridPage(host)
    , m_row(ModelOf(tipoCentrale))
    , m_rules(kRules[int(m_row.model)])
    , m_model(new RuleGridModel(this))
{
    auto *layout = new QVBoxLayout(this);
    auto *panel = new QWidget(this);
    layout->addWidget(panel, 1);
    layout->addWidget(m_status);
    followNotices(m_model);
    if (m_rules)
        buildMessagesLayout(panel);
    else
        buildTextsLayout(panel);
}

SmsPage::~SmsPage()
{
    if (m_grid)
        disconnect(m_grid, nullptr, this, nullptr);
}

QDateEdit *SmsPage::firstDate() const { return m_schedule ? m_schedule->date() : nullptr; }
QTimeEdit *SmsPage::firstTime() const { return m_schedule ? m_schedule->time() : nullptr; }
QLineEdit *SmsPage::daysEdit() const { return m_schedule ? m_schedule->days() : nullptr; }
QLineEdit *SmsPage::hoursEdit() const { return m_schedule ? m_schedule->hours() : nullptr; }
QLineEdit *SmsPage::minutesEdit() const { return m_schedule ? m_schedule->minutes() : nullptr; }

// texts: 63 64 67 68 166 170 171 196
void SmsPage::buildTextsLayout(QWidget *panel)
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
    m_texts->setRowCount(m_row.smsTexts);
    const FieldInfo smsText = FieldForEditor(u"TestiSms[]", m_row.code);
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
    m_model->setRowCount(m_row.inputs);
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

// texts: 27 30 63 64 67 68 166 185 187-192 204-209 420-428
void SmsPage::buildMessagesLayout(QWidget *panel)
{
    const MessageGridRules &rules = *m_rules;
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
    int line = 1;
    for (int r = 0; r < 3; ++r) {
        legend->addWidget(new QLabel(LangText(30) + QStringLiteral(" %1").arg(r + 1), legendBox), line, 0);
        for (int o = 0; o < 2; ++o) {
            const int text = InputOptionText(m_row.code, r, o + 1);
            m_legend[r][o] = new QLabel(text ? LangText(text) : QString(), legendBox);
            if (!text) {
                m_legend[r][o]->hide();   // no such option: its line is not shown
                continue;
            }
            legend->addWidget(new QLabel(o ? QStringLiteral("B") : QStringLiteral("A"), legendBox), line, 1);
            legend->addWidget(m_legend[r][o], line, 2);
            ++line;
        }
    }
    settings->addWidget(legendBox);

    m_periodic = new QGroupBox(LangText(184), panel);
    m_periodic->setStatusTip(LangText(426));
    m_schedule = std::make_unique<PeriodicSchedule>(m_row.periodicTimes, rules.roundedInterval,
                                                    std::array<int, 3>{3, 2, 2}, m_periodic);
    auto *p = new QGridLayout(m_periodic);
    auto *dateLabel = new QLabel(LangText(187), m_periodic);
    auto *timeLabel = new QLabel(LangText(188), m_periodic);
    m_firstDate = {dateLabel, timeLabel, m_schedule->date(), m_schedule->time()};
    p->addWidget(dateLabel, 0, 0);
    p->addWidget(m_schedule->date(), 0, 1);
    p->addWidget(timeLabel, 1, 0);
    p->addWidget(m_schedule->time(), 1, 1);
    p->addWidget(new QLabel(LangText(189), m_periodic), 2, 0);
    auto *every = new QHBoxLayout;
    every->addWidget(m_schedule->days());
    every->addWidget(new QLabel(LangText(190), m_periodic));
    every->addWidget(m_schedule->hours());
    every->addWidget(new QLabel(LangText(191), m_periodic));
    every->addWidget(m_schedule->minutes());
    every->addWidget(new QLabel(LangText(192), m_periodic));
    every->addStretch();
    p->addLayout(every, 2, 1);
    settings->addWidget(m_periodic);

    auto *right = new QVBoxLayout;
    auto *creditBox = new QGroupBox(LangText(204), panel);
    creditBox->setStatusTip(LangText(427));
    if (rules.balanceCode) {
        auto *c = new QHBoxLayout(creditBox);
        m_code = new QLineEdit(creditBox);
        m_code->setMaxLength(FieldForEditor(u"Opzioni.StringaControllo", m_row.code).capacity);
        m_code->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[#*0-9]*")), m_code));
        m_code->setMaximumWidth(m_code->fontMetrics().horizontalAdvance(QLatin1Char('#')) * 9 + 8);
        m_balance = new QPushButton(LangText(204), creditBox);
        c->addWidget(m_code);
        c->addWidget(m_balance);
    } else {
        auto *c = new QGridLayout(creditBox);
        m_credit = new QCheckBox(LangText(205), creditBox);
        m_creditDays = new QLineEdit(creditBox);
        m_creditDays->setMaximumWidth(m_creditDays->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 6);
        AttachClamp(m_creditDays, CreditIntervalMin, int(FieldForEditor(u"Opzioni.ControlloCredito", m_row.code).max));
        m_balance = new QPushButton(LangText(204), creditBox);
        c->addWidget(m_credit, 0, 0, 1, 2);
        c->addWidget(new QLabel(LangText(206), creditBox), 1, 0);
        c->addWidget(m_creditDays, 1, 1);
        c->addWidget(m_balance, 2, 0, 1, 2);
        connect(m_credit, &QCheckBox::toggled, m_creditDays, &QWidget::setEnabled);
    }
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
    connect(m_balance, &QPushButton::clicked, this, &SmsPage::queryBalance);

    QStringList headers{QString(), LangText(rules.polarityHeader)};
    for (int e = 1; e <= 8; ++e)
        headers << QString::number(e);
    headers << LangText(67) << LangText(68) << QStringLiteral("A") << QStringLiteral("B");
    m_model->setHeaders(headers);
    m_model->setRowCount(m_row.inputs);
    const int periodicRow = m_row.inputs - 1;
    const FieldInfo text = FieldForEditor(u"Ingressi[].SMSAttiv", m_row.code);
    const int code = m_row.code;
    m_model->setCellFunction([text, rules = m_rules, code, periodicRow](int r, int c) {
        GridCell cell;
        const Tag_Ingresso &in = ImmagineCorrente.Ingressi[size_t(r)];
        const bool option = rules->optionSet(ImmagineCorrente, r);
        switch (c) {
        case 0:
            cell.text = MessageRowCaption(code, r);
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
            cell.grey = option || (c == 11 && r == periodicRow);
            cell.tip = rules->textHints && !cell.text.isEmpty() ? cell.text : LangText(c == 10 ? 422 : 423);
            break;
        case 12:
        case 13: {
            cell.kind = GridCell::Check;
            cell.on = c == 12 ? in.ServKIRO_I_1 : in.ServKIRO_I_2;
            cell.grey = !rules->optionAvailable(r, c - 11);
            const int named = InputOptionText(code, r, c - 11);
            cell.tip = LangText(named ? named : 424);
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
    m_model->setClickFunction([this, rules = m_rules](int r, int c) {
        bool changed = false;
        if (c == 1)
            changed = rules->togglePolarity(ImmagineCorrente, r);
        else if (c >= 2 && c <= 9)
            changed = rules->toggleRecipient(ImmagineCorrente, r, c - 2);
        else if (c == 12 || c == 13)
            changed = rules->toggleOption(ImmagineCorrente, r, c - 11);
        if (changed)
            applyPeriodicRule();
        return changed;
    });
    m_model->setTextFunction([this, rules = m_rules, periodicRow](int r, int c, const QString &t) {
        Tag_Ingresso &in = ImmagineCorrente.Ingressi[size_t(r)];
        if (c == 10)
            in.SMSAttiv.setText(rules->storedText(t));
        else if (c == 11 && r != periodicRow)
            in.SMSRipr.setText(rules->storedText(t));
        else
            return false;
        applyPeriodicRule();
        return true;
    });
    if (rules.legendFollowsMouse) {
        connect(m_grid, &QAbstractItemView::entered, this, [this](const QModelIndex &index) {
            highlightLegend(index.row(), index.column());
        });
    }
    m_grid->bandHeader()->setBands({{2, 9, LangText(64)}, {10, 11, LangText(63)}, {12, 13, LangText(166)}});
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_grid->setNarrowColumns({1}, 56);
    m_grid->setNarrowColumns({2, 3, 4, 5, 6, 7, 8, 9, 12, 13}, 26);
    m_grid->setStretchColumns({10, 11});
    m_grid->fitHeightToRows();
}

bool SmsPage::legendHighlighted(int row, int option) const
{
    return !m_legend[row][option - 1]->styleSheet().isEmpty();
}

// Over an option cell of inputs 1..3 its legend line turns red; anywhere
// else every line is drawn normally.
void SmsPage::highlightLegend(int row, int column)
{
    for (int r = 0; r < 3; ++r) {
        for (int o = 0; o < 2; ++o) {
            const bool on = row == r && column == 12 + o;
            m_legend[r][o]->setStyleSheet(on ? QStringLiteral("color: red") : QString());
        }
    }
}

void SmsPage::applyPeriodicRule()
{
    if (!m_periodic)
        return;
    m_periodic->setEnabled(m_rules->periodicGroupEnabled(ImmagineCorrente));
    const bool firstDate = m_rules->periodicFirstDateEnabled(ImmagineCorrente);
    for (QWidget *w : m_firstDate)
        w->setEnabled(firstDate);
}

void SmsPage::loadPage()
{
    if (!m_rules) {
        ApplyUsaGsm(ImmagineCorrente, Firmware11(ClienteCorrente));
        bool cleaned = false;
        const FieldInfo f = FieldForEditor(u"TestiSms[]", m_row.code);
        for (int s = 1; s <= m_row.smsTexts; ++s) {
            auto &slot = ImmagineCorrente.TestiSms[size_t(s)];
            if (!FieldTextValid(f, slot.text())) {
                slot.setText(CleanFieldText(f, slot.text()));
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
    m_schedule->load(o.SMSDataPrimo, o.SMSOraPrimo, o.SMSDataOraPrimo, o.SMSIntervallo);
    if (m_code)
        m_code->setText(o.StringaControllo.text().trimmed());
    if (m_credit) {
        m_credit->setChecked(o.ControlloCreditoAttivo);
        m_creditDays->setText(QString::number(std::max<int>(1, o.ControlloCredito)));
        m_creditDays->setEnabled(o.ControlloCreditoAttivo);
    }
    m_priority[o.Priorita ? 1 : 0]->setChecked(true);
    applyPeriodicRule();
    m_model->refresh();
}

bool SmsPage::closePage()
{
    m_grid->commitEdits();
    if (m_textsGrid)
        m_textsGrid->commitEdits();
    if (!m_rules)
        return true;
    Tag_Opzioni &o = ImmagineCorrente.Opzioni;
    m_schedule->store(o.SMSDataPrimo, o.SMSOraPrimo, o.SMSDataOraPrimo, o.SMSIntervallo);
    if (m_code)
        o.StringaControllo.setText(StoredBalanceCode(m_code->text()));
    if (m_credit) {
        o.ControlloCreditoAttivo = m_credit->isChecked();
        o.ControlloCredito = StoredCreditInterval(m_credit->isChecked(), m_creditDays->text());
    }
    o.Priorita = m_priority[1]->isChecked() ? 1 : 0;
    if (m_rules->normaliseOnClose)
        m_rules->normaliseOnClose(ImmagineCorrente);
    if (m_worker)
        m_worker->wait();
    return true;
}

// The balance query: the code (as typed, or as the image holds it) goes to
// the network as a USSD request on the device worker; the answer is shown
// in an information box.
void SmsPage::queryBalance()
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
    const QByteArray code = m_code ? m_code->text().trimmed().toLatin1() : ImmagineCorrente.Opzioni.StringaControllo.bytes();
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
