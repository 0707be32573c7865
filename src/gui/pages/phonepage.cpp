#include "gui/pages/phonepage.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/image.h"
#include "core/model/models.h"
#include "core/pages/phonebook.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kiro::gui {

namespace {
Tag_Numero &entry(int r) { return ImmagineCorrente.Numeri[size_t(r)]; }
} // namespace

// texts: 400 401 402 403 404 405 406
PhonePage::PhonePage(int tipoCentrale, QWidget *host)
    : GridPage(host)
    , m_type(tipoCentrale)
    , m_model(new RuleGridModel(this))
{
    auto *layout = new QVBoxLayout(this);
    auto *book = new QGroupBox(LangText(26), this);
    auto *bookLayout = new QVBoxLayout(book);
    m_grid = new PageGrid(m_model, book);
    bookLayout->addWidget(m_grid);
    layout->addWidget(book, 1);

    auto *options = new QHBoxLayout;
    auto *prefixBox = new QGroupBox(LangText(44), this);
    prefixBox->setStatusTip(LangText(405));
    auto *prefixLayout = new QHBoxLayout(prefixBox);
    m_prefix = new FieldLineEdit(FieldForEditor(u"Opzioni.Prefisso", m_type), prefixBox);
    m_prefix->setStatusTip(LangText(405));
    m_prefix->setMaximumWidth(m_prefix->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 8);
    prefixLayout->addWidget(m_prefix);
    auto *digitsBox = new QGroupBox(LangText(66), this);
    digitsBox->setStatusTip(LangText(406));
    auto *digitsLayout = new QHBoxLayout(digitsBox);
    m_digits = new QSpinBox(digitsBox);
    const FieldInfo digits = FieldForEditor(u"Opzioni.CifreRim", m_type);
    m_digits->setRange(int(digits.min), int(digits.max));
    m_digits->setStatusTip(LangText(406));
    digitsLayout->addWidget(m_digits);
    options->addWidget(prefixBox);
    options->addWidget(digitsBox);
    // The two marks of the grid: a number that receives the input SMS and
    // a number that may command an output.
    m_legend = MakeMarkLegend(LangText(503),
                                  {{QLatin1Char('S'), LangText(403)}, {QChar(), LangText(174)}}, this);
    options->addWidget(m_legend, 1);
    layout->addLayout(options);
    layout->addWidget(m_status);
    followNotices(m_model);
    followNotices(m_prefix);

    // Entries that receive input SMS and entries that may command outputs
    // (the grid's marks); a model with neither shows no legend or hints.
    const ModelInfo &model = ModelOf(m_type);
    const int recipients = model.smsRecipients;
    const int outputs = model.commandableOutputs;
    const bool marks = recipients > 0 || outputs > 0;
    if (!marks)
        m_legend->hide();   // the status line stays: it says why a character was refused
    digitsBox->setEnabled(DigitsToRemoveEnabled(ClienteCorrente));

    QStringList headers{LangText(45), LangText(27), LangText(28), LangText(173)};
    for (int o = 1; o <= 4; ++o)
        headers << LangText(175) + QString::number(o);
    m_model->setHeaders(headers);
    m_model->setRowCount(model.phoneEntries);
    const FieldInfo label = FieldForEditor(u"Numeri[].Descrizione", m_type);
    const FieldInfo number = FieldForEditor(u"Numeri[].Numero", m_type);
    const int type = m_type;
    m_model->setCellFunction([=](int r, int c) {
        GridCell cell;
        if (marks)
            cell.tip = LangText(c <= 3 ? 400 + c : 404);
        switch (c) {
        case 0:
            cell.text = QString::number(r + 1);
            break;
        case 1:
            cell.kind = GridCell::Text;
            cell.text = entry(r).Descrizione.text();
            cell.field = label;
            break;
        case 2:
            cell.kind = GridCell::Text;
            cell.text = entry(r).Numero.text();
            cell.field = number;
            break;
        case 3:
            cell.kind = GridCell::Check;
            cell.mark = QLatin1Char('S');
            cell.on = IsSmsRecipient(ImmagineCorrente, type, r);
            cell.grey = r >= recipients;
            break;
        default:
            cell.kind = GridCell::Check;
            cell.grey = c - 4 >= outputs;
            cell.on = !cell.grey && TestBit(entry(r).Uscite, c - 4);
            break;
        }
        return cell;
    });
    m_model->setClickFunction([type](int r, int c) {
        // A click that lands while the window switches pages was aimed at
        // the page shown before.
        if (PageSwitching())
            return false;
        return c >= 4 && ToggleOutputRight(ImmagineCorrente, type, r, c - 4);
    });
    m_model->setTextFunction([](int r, int c, const QString &t) {
        if (c == 1)
            entry(r).Descrizione.setText(t);
        else if (c == 2)
            entry(r).Numero.setText(t);
        else
            return false;
        return true;
    });
    m_grid->bandHeader()->setBands({{4, 7, LangText(174)}});
    m_grid->setNarrowColumns({0}, 40);
    m_grid->setStretchColumns({1, 2});
    m_grid->setNarrowColumns({3, 4, 5, 6, 7}, 56);
}

void PhonePage::loadPage()
{
    m_digits->setValue(m_digits->isEnabled() ? ImmagineCorrente.Opzioni.CifreRim : 0);
    m_prefix->setFieldText(ImmagineCorrente.Opzioni.Prefisso.text());
    m_model->refresh();
}

bool PhonePage::closePage()
{
    m_grid->commitEdits();
    Tag_Opzioni &o = ImmagineCorrente.Opzioni;
    o.CifreRim = m_digits->isEnabled() ? m_digits->value() : 0;
    o.Prefisso.setText(m_prefix->text());
    NormalisePhonePage(ImmagineCorrente, ClienteCorrente);
    return true;
}

} // namespace kiro::gui
