#include "gui/pages/communicatorpage.h"

#include "gui/pages/periodicschedule.h"
#include "gui/toolkit/messagebox.h"
#include "core/app/lang.h"
#include "core/model/image.h"
#include "core/model/models.h"
#include "core/pages/common.h"
#include "core/pages/communicator.h"
#include "core/pages/kirog.h"
#include "core/pages/sms.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace kiro::gui {

// The rules of the event grid of a model with a communicator.
struct EventGridRules {
    int periodicCaption;   // the periodic test report's group
    // The keys the module takes in the code cells (lower case made upper,
    // no "0" in event codes); null: the characters of the fields.
    QChar (*codeKey)(EventColumn column, QChar ch);
    QList<int> (*pairedEvents)(int event, EventColumn column);
    bool (*optionSet)(const Tag_GlobalBuffer &image, int row);
    bool (*toggleSend)(Tag_GlobalBuffer &image, int event);
    bool (*periodicTestEnabled)(const Tag_GlobalBuffer &image);
    void (*writeDefaults)(Tag_ComDig &comDig);
    bool (*reportsToNowhere)(const Tag_GlobalBuffer &image);
    void (*normalise)(Tag_GlobalBuffer &image);
    // The interval is kept to whole multiples of 5 minutes from 30.
    bool roundedInterval;
    std::array<int, 3> intervalDigits;
};

namespace {

// texts: 356
constexpr EventGridRules KiroIRules = {
    356, nullptr, PairedEvents, OptionSet, ToggleSend, PeriodicTestEnabled,
    WriteDefaultEventCodes, ReportsWithoutNumber, NormaliseCommunicatorPage, false, {3, 2, 2},
};

// texts: 358
constexpr EventGridRules KiroGRules = {
    358, KiroGEventCodeKey, KiroGPairedEvents, KiroGOptionSet, ToggleKiroGSend, KiroGPeriodicTestEnabled,
    WriteKiroGDefaultEventCodes, KiroGReportsToNowhere, NormaliseKiroGCommunicatorPage, true, {3, 3, 6},
};

// By Model; a model without a communicator has no page (the KIRO-I rules
// stand in).
constexpr const EventGridRules *kRules[ModelCount] = {&KiroIRules, &KiroIRules, &KiroGRules};

Tag_Evento &eventRow(int e) { return ImmagineCorrente.ComDig.Eventi[size_t(e)]; }

// The event whose codes a row shows: an input's restore row shows the
// activation's codes, the rows after the inputs all show event 8's
// account code.
int shownEvent(int row, EventColumn column)
{
    if (row < 8)
        return row & ~1;
    return column == EventColumn::Account ? 8 : row;
}

QString code(int e, EventColumn column)
{
    const Tag_Evento &ev = eventRow(e);
    return column == EventColumn::Account ? ev.CodiceUtente.text()
           : column == EventColumn::Code1 ? ev.CodiceEvento1.text()
                                          : ev.CodiceEvento2.text();
}

void setCode(int e, EventColumn column, const QString &t)
{
    Tag_Evento &ev = eventRow(e);
    if (column == EventColumn::Account)
        ev.CodiceUtente.setText(t);
    else if (column == EventColumn::Code1)
        ev.CodiceEvento1.setText(t);
    else
        ev.CodiceEvento2.setText(t);
}

// A typed code with only the keys the module takes.
QString keptCode(QChar (*codeKey)(EventColumn, QChar), EventColumn column, const QString &typed)
{
    if (!codeKey)
        return typed;
    QString out;
    for (QChar ch : typed) {
        const QChar k = codeKey(column, ch);
        if (!k.isNull())
            out.append(k);
    }
    return out;
}

// The fields of the code cells. Where the module's own key rule applies, the
// cells take any letter or digit up to their length and the rule keeps what
// the module takes.
std::array<FieldInfo, 3> codeFields(int tipoCentrale, bool anyKey)
{
    std::array<FieldInfo, 3> fields = {FieldForEditor(u"ComDig.Eventi[].CodiceUtente", tipoCentrale),
                                       FieldForEditor(u"ComDig.Eventi[].CodiceEvento1", tipoCentrale),
                                       FieldForEditor(u"ComDig.Eventi[].CodiceEvento2", tipoCentrale)};
    if (anyKey) {
        for (FieldInfo &f : fields)
            f.chars = FieldChars::Alnum;
    }
    return fields;
}

FixedText<20> *centreNumber(Tag_ComDig &c, int i)
{
    FixedText<20> *numbers[4] = {&c.Numero1, &c.Numero2, &c.Numero3, &c.Numero4};
    return numbers[i];
}

} // namespace

// texts: 187 188 189 190 191 192 300-304 460-464 502 521
CommunicatorPage::CommunicatorPage(int tipoCentrale, QWidget *host)
    : GridPage(host)
    , m_row(ModelOf(tipoCentrale))
    , m_rules(*kRules[int(m_row.model)])
    , m_model(new RuleGridModel(this))
{
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    layout->addLayout(top, 1);

    auto *numbersBox = new QGroupBox(LangText(300), this);
    auto *numbersLayout = new QVBoxLayout(numbersBox);
    for (int i = 0; i < 4; ++i) {
        const QString path = QStringLiteral("ComDig.Numero%1").arg(i + 1);
        m_numbers[i] = new FieldLineEdit(FieldForEditor(path, m_row.code), numbersBox);
        m_numbers[i]->setStatusTip(LangText(460));
        numbersLayout->addWidget(m_numbers[i]);
        followNotices(m_numbers[i]);
    }
    if (m_row.gprs) {
        m_gprs = new QCheckBox(LangText(521), numbersBox);
        numbersLayout->addWidget(m_gprs);
    }
    numbersLayout->addStretch();
    m_defaults = new QPushButton(LangText(502), numbersBox);
    numbersLayout->addWidget(m_defaults);
    top->addWidget(numbersBox);

    m_grid = new PageGrid(m_model, this);
    top->addWidget(m_grid, 1);

    m_periodic = new QGroupBox(LangText(m_rules.periodicCaption), this);
    m_periodic->setStatusTip(LangText(464));
    m_schedule = std::make_unique<PeriodicSchedule>(m_row.periodicTimes, m_rules.roundedInterval,
                                                    m_rules.intervalDigits, m_periodic);
    auto *p = new QGridLayout(m_periodic);
    p->addWidget(new QLabel(LangText(187), m_periodic), 0, 0);
    p->addWidget(m_schedule->date(), 0, 1);
    p->addWidget(new QLabel(LangText(188), m_periodic), 0, 2);
    p->addWidget(m_schedule->time(), 0, 3);
    p->addWidget(new QLabel(LangText(189), m_periodic), 0, 4);
    p->addWidget(m_schedule->days(), 0, 5);
    p->addWidget(new QLabel(LangText(190), m_periodic), 0, 6);
    p->addWidget(m_schedule->hours(), 0, 7);
    p->addWidget(new QLabel(LangText(191), m_periodic), 0, 8);
    p->addWidget(m_schedule->minutes(), 0, 9);
    p->addWidget(new QLabel(LangText(192), m_periodic), 0, 10);
    p->setColumnStretch(11, 1);
    layout->addWidget(m_periodic);
    layout->addWidget(m_status);
    followNotices(m_model);

    m_model->setHeaders({LangText(301), LangText(302), QStringLiteral("1"), QStringLiteral("2"), LangText(304)});
    m_model->setRowCount(m_row.eventRows);
    const std::array<FieldInfo, 3> fields = codeFields(m_row.code, m_rules.codeKey != nullptr);
    const EventGridRules *rules = &m_rules;
    const int type = m_row.code;
    m_model->setCellFunction([fields, rules, type](int r, int c) {
        GridCell cell;
        if (c == 0) {
            cell.text = EventCaption(type, r);
        } else if (c <= 3) {
            const EventColumn column = EventColumn(c - 1);
            cell.kind = GridCell::Text;
            cell.text = code(shownEvent(r, column), column);
            cell.field = fields[size_t(c - 1)];
            cell.grey = c == 2 && !EventCode1Editable(r);
            cell.keepsDelete = EventCodesKeepDelete(r);
            cell.tip = LangText(c == 1 ? 461 : 462);
        } else {
            cell.kind = GridCell::Check;
            cell.on = eventRow(r).Invia == 1;
            cell.grey = r < 8 && rules->optionSet(ImmagineCorrente, r / 2);
            cell.tip = LangText(463);
        }
        return cell;
    });
    m_model->setTextFunction([rules](int r, int c, const QString &typed) {
        if (c < 1 || c > 3)
            return false;
        const EventColumn column = EventColumn(c - 1);
        if (column == EventColumn::Code1 && !EventCode1Editable(r))
            return false;
        const QString t = keptCode(rules->codeKey, column, typed);
        setCode(r, column, t);
        for (int e : rules->pairedEvents(r, column))
            setCode(e, column, t);
        return true;
    });
    m_model->setClickFunction([this](int r, int c) {
        if (c != 4 || !m_rules.toggleSend(ImmagineCorrente, r))
            return false;
        m_periodic->setEnabled(m_rules.periodicTestEnabled(ImmagineCorrente));
        return true;
    });
    m_grid->bandHeader()->setBands({{2, 3, LangText(303)}});
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_grid->setNarrowColumns({1}, 80);
    m_grid->setNarrowColumns({2, 3}, 44);
    m_grid->setStretchColumns({4});

    connect(m_defaults, &QPushButton::clicked, this, [this] {
        m_rules.writeDefaults(ImmagineCorrente.ComDig);
        loadPage();
    });
}

CommunicatorPage::~CommunicatorPage() = default;

QDateEdit *CommunicatorPage::firstDate() const { return m_schedule->date(); }
QTimeEdit *CommunicatorPage::firstTime() const { return m_schedule->time(); }
QLineEdit *CommunicatorPage::daysEdit() const { return m_schedule->days(); }
QLineEdit *CommunicatorPage::hoursEdit() const { return m_schedule->hours(); }
QLineEdit *CommunicatorPage::minutesEdit() const { return m_schedule->minutes(); }

void CommunicatorPage::loadPage()
{
    Tag_ComDig &c = ImmagineCorrente.ComDig;
    for (int i = 0; i < 4; ++i)
        m_numbers[i]->setFieldText(centreNumber(c, i)->text());
    if (m_gprs)
        m_gprs->setChecked(ImmagineCorrente.InviaSuGPRS);
    m_schedule->load(c.SegDataPrimo, c.SegOraPrimo, ImmagineCorrente.Opzioni.SegDataOraPrimo, c.SegIntervallo);
    m_periodic->setEnabled(m_rules.periodicTestEnabled(ImmagineCorrente));
    m_model->refresh();
}

void CommunicatorPage::store()
{
    m_grid->commitEdits();
    Tag_ComDig &c = ImmagineCorrente.ComDig;
    for (int i = 0; i < 4; ++i)
        centreNumber(c, i)->setText(m_numbers[i]->text());
    if (m_gprs)
        ImmagineCorrente.InviaSuGPRS = m_gprs->isChecked();
    m_schedule->store(c.SegDataPrimo, c.SegOraPrimo, ImmagineCorrente.Opzioni.SegDataOraPrimo, c.SegIntervallo);
    m_rules.normalise(ImmagineCorrente);
}

bool CommunicatorPage::closePage()
{
    // The image takes the edits even when the page then refuses to close.
    store();
    m_model->refresh();
    if (m_rules.reportsToNowhere(ImmagineCorrente)) {
        ShowMessageBox(LangText(505), MessageKind::Warning, MessageButton::Ok, 0, this);
        return false;
    }
    return true;
}

} // namespace kiro::gui
