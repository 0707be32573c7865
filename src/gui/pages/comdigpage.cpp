#include "gui/pages/comdigpage.h"

#include "core/app/lang.h"
#include "core/model/image.h"
#include "core/pages/common.h"
#include "core/pages/communicator.h"
#include "gui/app/messagebox.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace kiro::gui {

namespace {

Tag_Evento &eventRow(int e) { return ImmagineCorrente.ComDig.Eventi[size_t(e)]; }

// The event whose codes a row shows: an input's restore row shows the
// activation's codes, rows 9-14 all show event 8's account code.
int shownEvent(int row, EventColumn column)
{
    if (row < 8)
        return row & ~1;
    return column == EventColumn::Account ? 8 : row;
}

FixedText<4> *codeField(int e, EventColumn column, FixedText<1> **one, FixedText<2> **two)
{
    *one = nullptr;
    *two = nullptr;
    if (column == EventColumn::Account)
        return &eventRow(e).CodiceUtente;
    if (column == EventColumn::Code1)
        *one = &eventRow(e).CodiceEvento1;
    else
        *two = &eventRow(e).CodiceEvento2;
    return nullptr;
}

void setCode(int e, EventColumn column, const QString &t)
{
    FixedText<1> *one;
    FixedText<2> *two;
    if (FixedText<4> *account = codeField(e, column, &one, &two))
        account->setText(t);
    else if (one)
        one->setText(t);
    else
        two->setText(t);
}

QString code(int e, EventColumn column)
{
    FixedText<1> *one;
    FixedText<2> *two;
    if (FixedText<4> *account = codeField(e, column, &one, &two))
        return account->text();
    return one ? one->text() : two->text();
}

QLineEdit *clampEdit(int max, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 6);
    AttachClamp(e, 0, max);
    return e;
}

} // namespace

// texts: 187 188 189 190 191 192 300-304 350-357 356 460-464 502
TfrmComDig::TfrmComDig(QWidget *host)
    : GridPage(host)
    , m_model(new RuleGridModel(this))
{
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    layout->addLayout(top, 1);

    auto *numbersBox = new QGroupBox(LangText(300), this);
    auto *numbersLayout = new QVBoxLayout(numbersBox);
    for (int i = 0; i < 4; ++i) {
        const QString path = QStringLiteral("ComDig.Numero%1").arg(i + 1);
        m_numbers[i] = new FieldLineEdit(FindField(path), 0, numbersBox);
        m_numbers[i]->setStatusTip(LangText(460));
        numbersLayout->addWidget(m_numbers[i]);
        followNotices(m_numbers[i]);
    }
    numbersLayout->addStretch();
    m_defaults = new QPushButton(LangText(502), numbersBox);
    numbersLayout->addWidget(m_defaults);
    top->addWidget(numbersBox);

    m_grid = new PageGrid(m_model, this);
    top->addWidget(m_grid, 1);

    m_periodic = new QGroupBox(LangText(356), this);
    m_periodic->setStatusTip(LangText(464));
    auto *p = new QGridLayout(m_periodic);
    m_date = new QDateEdit(m_periodic);
    m_date->setCalendarPopup(true);
    m_time = new QTimeEdit(m_periodic);
    m_time->setDisplayFormat(QStringLiteral("HH.mm"));
    m_days = clampEdit(MaxIntervalDays, m_periodic);
    m_hours = clampEdit(MaxIntervalHours, m_periodic);
    m_minutes = clampEdit(MaxIntervalMinutes, m_periodic);
    p->addWidget(new QLabel(LangText(187), m_periodic), 0, 0);
    p->addWidget(m_date, 0, 1);
    p->addWidget(new QLabel(LangText(188), m_periodic), 0, 2);
    p->addWidget(m_time, 0, 3);
    p->addWidget(new QLabel(LangText(189), m_periodic), 0, 4);
    p->addWidget(m_days, 0, 5);
    p->addWidget(new QLabel(LangText(190), m_periodic), 0, 6);
    p->addWidget(m_hours, 0, 7);
    p->addWidget(new QLabel(LangText(191), m_periodic), 0, 8);
    p->addWidget(m_minutes, 0, 9);
    p->addWidget(new QLabel(LangText(192), m_periodic), 0, 10);
    p->setColumnStretch(11, 1);
    layout->addWidget(m_periodic);
    layout->addWidget(m_status);
    followNotices(m_model);

    m_model->setHeaders({LangText(301), LangText(302), QStringLiteral("1"), QStringLiteral("2"), LangText(304)});
    m_model->setRowCount(CommunicatorEvents);
    const FieldInfo *account = FindField(u"ComDig.Eventi[].CodiceUtente");
    const FieldInfo *code1 = FindField(u"ComDig.Eventi[].CodiceEvento1");
    const FieldInfo *code2 = FindField(u"ComDig.Eventi[].CodiceEvento2");
    m_model->setCellFunction([=](int r, int c) {
        GridCell cell;
        if (c == 0) {
            cell.text = EventCaption(DeviceKiroI, r);
        } else if (c <= 3) {
            const EventColumn column = EventColumn(c - 1);
            cell.kind = GridCell::Text;
            cell.text = code(shownEvent(r, column), column);
            cell.field = c == 1 ? account : c == 2 ? code1 : code2;
            cell.grey = c == 2 && !EventCode1Editable(r);
            cell.keepsDelete = EventCodesKeepDelete(r);
            cell.tip = LangText(c == 1 ? 461 : 462);
        } else {
            cell.kind = GridCell::Check;
            cell.on = eventRow(r).Invia == 1;
            const Tag_Ingresso &in = ImmagineCorrente.Ingressi[size_t(std::min(r / 2, 7))];
            cell.grey = r < 8 && (in.ServKIRO_I_1 || in.ServKIRO_I_2);
            cell.tip = LangText(463);
        }
        return cell;
    });
    m_model->setTextFunction([](int r, int c, const QString &t) {
        if (c < 1 || c > 3)
            return false;
        const EventColumn column = EventColumn(c - 1);
        if (column == EventColumn::Code1 && !EventCode1Editable(r))
            return false;
        setCode(r, column, t);
        for (int e : PairedEvents(r, column))
            setCode(e, column, t);
        return true;
    });
    m_model->setClickFunction([this](int r, int c) {
        if (c != 4 || !ToggleSend(ImmagineCorrente, r))
            return false;
        m_periodic->setEnabled(PeriodicTestEnabled(ImmagineCorrente));
        return true;
    });
    m_grid->bandHeader()->setBands({{2, 3, LangText(303)}});
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_grid->setNarrowColumns({1}, 80);
    m_grid->setNarrowColumns({2, 3}, 44);
    m_grid->setStretchColumns({4});

    connect(m_defaults, &QPushButton::clicked, this, [this] {
        WriteDefaultEventCodes(ImmagineCorrente.ComDig);
        loadPage();
    });
}

void TfrmComDig::loadPage()
{
    const Tag_ComDig &c = ImmagineCorrente.ComDig;
    const FixedText<20> *numbers[4] = {&c.Numero1, &c.Numero2, &c.Numero3, &c.Numero4};
    for (int i = 0; i < 4; ++i)
        m_numbers[i]->setFieldText(numbers[i]->text());
    m_loadedDate = DateOfDateTime(c.SegDataPrimo);
    m_loadedTime = TimeOfDateTime(c.SegOraPrimo);
    m_date->setDate(m_loadedDate);
    m_time->setTime(m_loadedTime);
    const Interval i = SplitInterval(c.SegIntervallo);
    m_days->setText(QString::number(i.days));
    m_hours->setText(QString::number(i.hours));
    m_minutes->setText(QString::number(i.minutes));
    m_periodic->setEnabled(PeriodicTestEnabled(ImmagineCorrente));
    m_model->refresh();
}

void TfrmComDig::store()
{
    m_grid->commitEdits();
    Tag_ComDig &c = ImmagineCorrente.ComDig;
    FixedText<20> *numbers[4] = {&c.Numero1, &c.Numero2, &c.Numero3, &c.Numero4};
    for (int i = 0; i < 4; ++i)
        numbers[i]->setText(m_numbers[i]->text());
    if (m_date->date() != m_loadedDate)
        c.SegDataPrimo = WithDate(c.SegDataPrimo, m_date->date());
    if (m_time->time() != m_loadedTime)
        c.SegOraPrimo = WithTime(c.SegOraPrimo, m_time->time());
    c.SegIntervallo = JoinInterval(m_days->text(), m_hours->text(), m_minutes->text());
    NormaliseCommunicatorPage(ImmagineCorrente);
}

bool TfrmComDig::closePage()
{
    // The image takes the edits even when the page then refuses to close.
    store();
    m_model->refresh();
    if (ReportsWithoutNumber(ImmagineCorrente)) {
        ShowMessageBox(LangText(505), MessageKind::Warning, MessageButton::Ok, 0, this);
        return false;
    }
    return true;
}

} // namespace kiro::gui
