#include "gui/pages/comdigkirogpage.h"

#include "core/app/lang.h"
#include "core/model/image.h"
#include "core/pages/common.h"
#include "core/pages/communicator.h"
#include "core/pages/kirog.h"
#include "gui/app/messagebox.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace kiro::gui {

namespace {

Tag_Evento &eventRow(int e) { return ImmagineCorrente.ComDig.Eventi[size_t(e)]; }

// The event whose codes a row shows: an input's restore row shows the
// activation's codes, rows 9-18 all show event 8's account code.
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

// The interval boxes: digits only, no range while typing.
QLineEdit *intervalEdit(int digits, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setMaxLength(digits);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\s*\\d{0,%1}\\s*").arg(digits)), e));
    e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * (digits + 2) + 8);
    return e;
}

// A code as the KIRO-G module takes it: upper case, no digit 0 in event codes.
QString keptCode(EventColumn column, const QString &typed)
{
    QString out;
    for (QChar ch : typed) {
        const QChar k = KiroGEventCodeKey(column, ch);
        if (!k.isNull())
            out.append(k);
    }
    return out;
}

} // namespace

// texts: 187 188 189 190 191 192 300 301 302 303 304 350 352-361 358 460-464 502 505 521 607
TfrmComDigKIROG::TfrmComDigKIROG(QWidget *host)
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
    m_gprs = new QCheckBox(LangText(521), numbersBox);
    numbersLayout->addWidget(m_gprs);
    numbersLayout->addStretch();
    m_defaults = new QPushButton(LangText(502), numbersBox);
    numbersLayout->addWidget(m_defaults);
    top->addWidget(numbersBox);

    m_grid = new PageGrid(m_model, this);
    top->addWidget(m_grid, 1);

    m_periodic = new QGroupBox(LangText(358), this);
    m_periodic->setStatusTip(LangText(464));
    auto *p = new QGridLayout(m_periodic);
    m_date = new QDateEdit(m_periodic);
    m_date->setCalendarPopup(true);
    m_time = new QTimeEdit(m_periodic);
    m_time->setDisplayFormat(QStringLiteral("HH.mm"));
    m_days = intervalEdit(3, m_periodic);
    m_hours = intervalEdit(3, m_periodic);
    m_minutes = intervalEdit(6, m_periodic);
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
    for (QLineEdit *e : {m_days, m_hours, m_minutes})
        connect(e, &QLineEdit::editingFinished, this, &TfrmComDigKIROG::normaliseInterval);
    layout->addWidget(m_periodic);
    layout->addWidget(m_status);
    followNotices(m_model);

    m_model->setHeaders({LangText(301), LangText(302), QStringLiteral("1"), QStringLiteral("2"), LangText(304)});
    m_model->setRowCount(KiroGEvents);
    // The cells take any key up to their length; the text function keeps
    // what the module takes (lower case made upper, no 0 in event codes).
    static const FieldInfo account{"ComDig.Eventi[].CodiceUtente", 302, FieldKind::Text, 4, FieldChars::Alnum, 0, 0, 0};
    static const FieldInfo code1{"ComDig.Eventi[].CodiceEvento1", 303, FieldKind::Text, 1, FieldChars::Alnum, 0, 0, 0};
    static const FieldInfo code2{"ComDig.Eventi[].CodiceEvento2", 303, FieldKind::Text, 2, FieldChars::Alnum, 0, 0, 0};
    m_model->setCellFunction([](int r, int c) {
        GridCell cell;
        if (c == 0) {
            cell.text = EventCaption(DeviceKiroG, r);
        } else if (c <= 3) {
            const EventColumn column = EventColumn(c - 1);
            cell.kind = GridCell::Text;
            cell.text = code(shownEvent(r, column), column);
            cell.field = c == 1 ? &account : c == 2 ? &code1 : &code2;
            cell.grey = c == 2 && !EventCode1Editable(r);
            cell.keepsDelete = EventCodesKeepDelete(r);
            cell.tip = LangText(c == 1 ? 461 : 462);
        } else {
            cell.kind = GridCell::Check;
            cell.on = eventRow(r).Invia == 1;
            cell.grey = r < 8 && KiroGOptionSet(ImmagineCorrente, r / 2);
            cell.tip = LangText(463);
        }
        return cell;
    });
    m_model->setTextFunction([](int r, int c, const QString &typed) {
        if (c < 1 || c > 3)
            return false;
        const EventColumn column = EventColumn(c - 1);
        if (column == EventColumn::Code1 && !EventCode1Editable(r))
            return false;
        const QString t = keptCode(column, typed);
        setCode(r, column, t);
        for (int e : KiroGPairedEvents(r, column))
            setCode(e, column, t);
        return true;
    });
    m_model->setClickFunction([this](int r, int c) {
        if (c != 4 || !ToggleKiroGSend(ImmagineCorrente, r))
            return false;
        m_periodic->setEnabled(KiroGPeriodicTestEnabled(ImmagineCorrente));
        return true;
    });
    m_grid->bandHeader()->setBands({{2, 3, LangText(303)}});
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_grid->setNarrowColumns({1}, 80);
    m_grid->setNarrowColumns({2, 3}, 44);
    m_grid->setStretchColumns({4});

    connect(m_defaults, &QPushButton::clicked, this, [this] {
        WriteKiroGDefaultEventCodes(ImmagineCorrente.ComDig);
        loadPage();
    });
}

TfrmComDigKIROG::~TfrmComDigKIROG()
{
    // The boxes end their editing when they lose the focus on the way out.
    for (QLineEdit *e : {m_days, m_hours, m_minutes})
        disconnect(e, nullptr, this, nullptr);
}

void TfrmComDigKIROG::normaliseInterval()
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

void TfrmComDigKIROG::loadPage()
{
    const Tag_ComDig &c = ImmagineCorrente.ComDig;
    const FixedText<20> *numbers[4] = {&c.Numero1, &c.Numero2, &c.Numero3, &c.Numero4};
    for (int i = 0; i < 4; ++i)
        m_numbers[i]->setFieldText(numbers[i]->text());
    m_gprs->setChecked(ImmagineCorrente.InviaSuGPRS);
    const qint32 first = ImmagineCorrente.Opzioni.SegDataOraPrimo;
    m_date->setDate(FirstReportDate(first));
    m_time->setTime(FirstReportTime(first));
    const Interval i = SplitInterval(c.SegIntervallo);
    m_days->setText(QString::number(i.days));
    m_hours->setText(QString::number(i.hours));
    m_minutes->setText(QString::number(i.minutes));
    m_periodic->setEnabled(KiroGPeriodicTestEnabled(ImmagineCorrente));
    m_model->refresh();
}

void TfrmComDigKIROG::store()
{
    m_grid->commitEdits();
    normaliseInterval();
    Tag_ComDig &c = ImmagineCorrente.ComDig;
    FixedText<20> *numbers[4] = {&c.Numero1, &c.Numero2, &c.Numero3, &c.Numero4};
    for (int i = 0; i < 4; ++i)
        numbers[i]->setText(m_numbers[i]->text());
    ImmagineCorrente.InviaSuGPRS = m_gprs->isChecked();
    ImmagineCorrente.Opzioni.SegDataOraPrimo = FirstReportSeconds(m_date->date(), m_time->time());
    c.SegIntervallo = JoinInterval(m_days->text(), m_hours->text(), m_minutes->text());
    NormaliseKiroGCommunicatorPage(ImmagineCorrente);
}

bool TfrmComDigKIROG::closePage()
{
    // The image takes the edits even when the page then refuses to close.
    store();
    m_model->refresh();
    if (KiroGReportsToNowhere(ImmagineCorrente)) {
        ShowMessageBox(LangText(505), MessageKind::Warning, MessageButton::Ok, 0, this);
        return false;
    }
    return true;
}

} // namespace kiro::gui
