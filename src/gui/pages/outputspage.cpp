#include "gui/pages/outputspage.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/image.h"
#include "core/model/models.h"
#include "core/pages/common.h"
#include "core/pages/outputs.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kiro::gui {

// What differs in the outputs page between the models beyond their rows.
struct OutputsLook {
    // The module's conditions drive the outputs; otherwise its events do,
    // and a reserved output has a command text, confirmation, timed mode
    // and on-time.
    bool conditions;
    bool columnHints;   // status hints over the columns (texts 440-453)
    // Confirmation by call (2) leaves the command text unused.
    bool callConfirmsWithoutText;
};

namespace {
// By Model.
constexpr OutputsLook kLooks[ModelCount] = {
    {true, false, false},
    {false, true, false},
    {false, false, true},
};

Tag_Uscita &out(int r) { return ImmagineCorrente.Uscite[size_t(r)]; }
} // namespace

OutputsPage::OutputsPage(int tipoCentrale, QWidget *host)
    : GridPage(host)
    , m_row(ModelOf(tipoCentrale))
    , m_look(kLooks[int(m_row.model)])
    , m_model(new RuleGridModel(this))
{
    auto *layout = new QVBoxLayout(this);
    auto *box = new QGroupBox(LangText(47), this);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *boxLayout = new QVBoxLayout(box);
    m_grid = new PageGrid(m_model, box);
    boxLayout->addWidget(m_grid);
    layout->addWidget(box);

    auto *panel = new QHBoxLayout;
    auto *codeLabel = new QLabel(LangText(69), this);
    m_code = new FieldLineEdit(FieldForEditor(u"Opzioni.CodUscSms", m_row.code), this);
    m_code->setEchoMode(QLineEdit::Password);
    m_code->setMaximumWidth(m_code->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 8);
    codeLabel->setBuddy(m_code);
    panel->addWidget(codeLabel);
    panel->addWidget(m_code);
    panel->addSpacing(24);
    panel->addWidget(MakePolarityLegend(this), 1);
    layout->addLayout(panel);
    layout->addStretch();
    layout->addWidget(m_status);
    followNotices(m_model);
    followNotices(m_code);

    m_model->setRowCount(m_row.outputs);
    if (m_look.conditions)
        buildConditionsLayout();
    else
        buildEventsLayout();
    m_grid->fitHeightToRows();
}

// texts: 34 35 36 37 56 38 39 65 81
void OutputsPage::buildConditionsLayout()
{
    m_model->setHeaders({LangText(45), LangText(31), LangText(34), LangText(35), LangText(36), LangText(37),
                         LangText(56), LangText(38), LangText(39), LangText(65), LangText(81)});
    const FieldInfo text = FieldForEditor(u"Uscite[].Messaggio", m_row.code);
    m_model->setCellFunction([text](int r, int c) {
        GridCell cell;
        const Tag_Uscita &u = out(r);
        if (c == 0) {
            cell.text = QString::number(r + 1);
        } else if (c == 1) {
            cell.kind = GridCell::Polarity;
            cell.on = u.Polarita == 1;
        } else if (c <= 8) {
            cell.kind = GridCell::Check;
            cell.on = *ConditionFlag(u, c);
        } else if (c == 9) {
            cell.kind = GridCell::Check;
            cell.on = u.OUTRESERV;
        } else {
            cell.kind = GridCell::Text;
            cell.text = u.Messaggio.text();
            cell.field = text;
            cell.grey = !u.OUTRESERV;
        }
        return cell;
    });
    m_model->setClickFunction([this](int r, int c) {
        if (c == 1) {
            ToggleOutputPolarity(ImmagineCorrente, r);
            return true;
        }
        if (c >= 2 && c <= 8) {
            // texts: 5640 5641 5642
            int holder = -1;
            const ConditionRefusal why = WhyConditionRefused(ImmagineCorrente, r, c, ConteggioCondizioni, &holder);
            const bool changed = ToggleCondition(ImmagineCorrente, r, c, &ConteggioCondizioni);
            if (changed)
                showStatus(QString());
            else if (why == ConditionRefusal::Reserved)
                showStatus(LangText(5640).arg(r + 1));
            else if (why == ConditionRefusal::OtherOutput)
                showStatus(LangText(5641).arg(holder + 1));
            else if (why == ConditionRefusal::AllGiven)
                showStatus(LangText(5642));
            return changed;
        }
        if (c == 9) {
            ToggleReserved(ImmagineCorrente, r, &ConteggioCondizioni);
            return true;
        }
        return false;
    });
    m_model->setTextFunction([](int r, int c, const QString &t) {
        if (c != 10 || !out(r).OUTRESERV)
            return false;
        out(r).Messaggio.setText(t);
        return true;
    });
    m_grid->setNarrowColumns({0}, 36);
    m_grid->setNarrowColumns({1}, 56);
    m_grid->setCheckColumns({2, 3, 4, 5, 6, 7, 8, 9});
    m_grid->setStretchColumns({10});
    if (!Firmware11(ClienteCorrente)) {
        m_grid->setColumnHidden(9, true);
        m_grid->setColumnHidden(10, true);
    }
}

// texts: 193 194 195 196 197 198 199 200 201 202 439-453 454 455 456
void OutputsPage::buildEventsLayout()
{
    m_model->setHeaders({LangText(45), LangText(31), LangText(34), LangText(35), LangText(193), LangText(194),
                         LangText(39), LangText(38), LangText(195), LangText(196), LangText(65), LangText(81),
                         LangText(199), LangText(197), LangText(198)});
    m_code->setStatusTip(LangText(454) + QStringLiteral(" / ") + LangText(455) + QStringLiteral(" / ") + LangText(456));
    const FieldInfo text = FieldForEditor(u"Uscite[].Messaggio", m_row.code);
    // The on-time of a timed output: 0 stands for "not timed", so a typed
    // one starts at 2; a number outside is refused with its range.
    FieldInfo onTime = FieldForEditor(u"Uscite[].TempoOn", m_row.code);
    onTime.min = std::max<qint64>(onTime.min, TimedOnTimeMin);
    const bool hints = m_look.columnHints;
    const bool callWithoutText = m_look.callConfirmsWithoutText;
    m_model->setCellFunction([text, onTime, hints, callWithoutText](int r, int c) {
        GridCell cell;
        const Tag_Uscita &u = out(r);
        if (hints && c >= 1)
            cell.tip = LangText(439 + c);
        switch (c) {
        case 0:
            cell.text = QString::number(r + 1);
            break;
        case 1:
            cell.kind = GridCell::Polarity;
            cell.on = u.Polarita == 1;
            break;
        case 10:
            cell.kind = GridCell::Check;
            cell.on = u.OUTRESERV;
            break;
        case 11:
            cell.kind = GridCell::Text;
            cell.text = u.Messaggio.text();
            cell.field = text;
            cell.grey = !u.OUTRESERV || (callWithoutText && u.Conferma == 2);
            break;
        case 12: {
            cell.kind = GridCell::Choice;
            const QList<int> values = ConfirmChoices(u.OUTRESERV, u.Messaggio.text());
            for (int v : values)
                cell.choices << LangText(200 + v);
            cell.choice = std::max<int>(0, int(values.indexOf(u.Conferma)));
            if (!values.contains(u.Conferma))   // a stored value the list lacks is shown as it is
                cell.choices[0] = LangText(200 + std::min<int>(u.Conferma, 2));
            cell.grey = !u.OUTRESERV;
            break;
        }
        case 13:
            cell.kind = GridCell::Check;
            cell.on = u.Tipo == 1;
            cell.grey = !u.OUTRESERV;
            break;
        case 14:
            cell.kind = GridCell::Text;
            cell.text = QString::number(u.TempoOn);
            cell.field = onTime;
            cell.grey = !u.OUTRESERV || u.Tipo != 1;
            break;
        default:
            cell.kind = GridCell::Check;
            cell.on = TestBit(u.MaskEventiKIRO_I, c - 2);
            cell.grey = u.OUTRESERV;
            break;
        }
        return cell;
    });
    const int type = m_row.code;
    m_model->setClickFunction([type](int r, int c) {
        if (c == 1) {
            ToggleOutputPolarity(ImmagineCorrente, r);
            return true;
        }
        if (c >= 2 && c <= 9)
            return ToggleOutputEvent(ImmagineCorrente, r, c - 2);
        if (c == 10) {
            ToggleReservedOutput(ImmagineCorrente, type, r);
            return true;
        }
        if (c == 13)
            return ToggleTimed(ImmagineCorrente, r);
        return false;
    });
    m_model->setTextFunction([](int r, int c, const QString &t) {
        Tag_Uscita &u = out(r);
        if (!u.OUTRESERV)
            return false;
        if (c == 11)
            return StoreCommandText(ImmagineCorrente, r, t);
        if (c == 14) {
            u.TempoOn = StoredTempoOn(u, t);
            return true;
        }
        return false;
    });
    m_model->setChoiceFunction([](int r, int, int position) {
        const Tag_Uscita &u = out(r);
        const QList<int> values = ConfirmChoices(u.OUTRESERV, u.Messaggio.text());
        return SelectConfirm(ImmagineCorrente, r, values.value(position, 0));
    });
    m_grid->setNarrowColumns({0}, 36);
    m_grid->setNarrowColumns({1}, 56);
    m_grid->setCheckColumns({2, 3, 4, 5, 6, 7, 8, 9, 10, 13});
    m_grid->setStretchColumns({11, 12});
    m_grid->setNarrowColumns({14}, 64);
}

void OutputsPage::loadPage()
{
    m_code->setFieldText(ImmagineCorrente.Opzioni.CodUscSms.text());
    m_model->refresh();
}

bool OutputsPage::closePage()
{
    m_grid->commitEdits();
    ImmagineCorrente.Opzioni.CodUscSms.setText(m_code->text());
    if (!m_look.conditions) {
        for (Tag_Uscita &u : ImmagineCorrente.Uscite)
            u.TempoOn = StoredTempoOn(u, QString::number(u.TempoOn));
    }
    return true;
}

} // namespace kiro::gui
