#include "gui/pages/voicepage.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/image.h"
#include "core/pages/common.h"
#include "core/pages/inputs.h"
#include "core/pages/voice.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kiro::gui {

VoicePage::VoicePage(QWidget *host)
    : GridPage(host)
    , m_model(new RuleGridModel(this))
    , m_messages(new RuleGridModel(this))
{
    auto *layout = new QVBoxLayout(this);
    auto *inputsBox = new QGroupBox(LangText(46), this);
    inputsBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *inputsLayout = new QVBoxLayout(inputsBox);
    m_grid = new PageGrid(m_model, inputsBox);
    inputsLayout->addWidget(m_grid);
    layout->addWidget(inputsBox);

    auto *lower = new QHBoxLayout;
    auto *messagesBox = new QGroupBox(LangText(29), this);
    auto *messagesLayout = new QVBoxLayout(messagesBox);
    m_messagesGrid = new PageGrid(m_messages, messagesBox);
    messagesLayout->addWidget(m_messagesGrid);
    messagesLayout->addStretch();
    lower->addWidget(messagesBox, 1);

    auto *right = new QVBoxLayout;
    auto *answerBox = new QGroupBox(LangText(40), this);
    auto *answerLayout = new QVBoxLayout(answerBox);
    for (int i = 0; i < 3; ++i) {
        m_answer[i] = new QRadioButton(LangText(41 + i), answerBox);
        answerLayout->addWidget(m_answer[i]);
    }
    right->addWidget(answerBox);
    auto *callBackBox = new QGroupBox(LangText(49), this);
    auto *callBackLayout = new QVBoxLayout(callBackBox);
    m_callBack = new QCheckBox(LangText(49), callBackBox);
    callBackLayout->addWidget(m_callBack);
    right->addWidget(callBackBox);
    right->addWidget(MakePolarityLegend(this));
    right->addStretch();
    lower->addLayout(right);
    layout->addLayout(lower, 1);
    layout->addWidget(m_status);
    followNotices(m_model);
    followNotices(m_messages);

    // texts: 166 169 170 171
    QStringList headers{LangText(45), LangText(31), LangText(32)};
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
        } else if (c == 2) {
            cell.kind = GridCell::Choice;
            cell.choices = VoiceMessageList(ImmagineCorrente);
            cell.choice = ShownVoiceMessage(ImmagineCorrente, r);
            cell.grey = in.Serv || (in4 && o.UsaGsm);
        } else if (c <= 10) {
            cell.kind = GridCell::Check;
            cell.on = TestBit(in.MaskTel, c - 3);
            cell.grey = in4 && (o.UsaGsm || (o.CommutaChiama && c > 3));
            cell.tip = EntryHint(ImmagineCorrente, c - 3);
        } else if (c == 11) {
            cell.kind = GridCell::Check;
            cell.on = in.Serv;
        } else {
            cell.kind = GridCell::Check;
            cell.on = in4 && (c == 12 ? o.UsaGsm : o.CommutaChiama);
            cell.grey = !in4;
        }
        return cell;
    });
    m_model->setClickFunction([](int r, int c) {
        const bool fw11 = Firmware11(ClienteCorrente);
        if (c == 12 && r == Input4)
            return ToggleUsaGsm(ImmagineCorrente, fw11);
        if (c == 13 && r == Input4)
            return ToggleCommutaChiama(ImmagineCorrente, fw11);
        if (c == 11) {
            ToggleService(ImmagineCorrente, r, fw11);
            return true;
        }
        if (c >= 3 && c <= 10)
            return ToggleCall(ImmagineCorrente, r, c - 3);
        if (c == 1) {
            ToggleInputPolarity(ImmagineCorrente, r);
            return true;
        }
        return false;
    });
    m_model->setChoiceFunction([](int r, int, int position) {
        return SelectVoiceMessage(ImmagineCorrente, r, VoiceMessageList(ImmagineCorrente).value(position));
    });
    m_grid->bandHeader()->setBands({{3, 10, LangText(64)}, {12, 13, LangText(169)}});
    m_grid->setNarrowColumns({0}, 36);
    m_grid->setNarrowColumns({1}, 56);
    m_grid->setStretchColumns({2});
    m_grid->setNarrowColumns({3, 4, 5, 6, 7, 8, 9, 10}, 28);
    m_grid->setCheckColumns({11, 12, 13});
    m_grid->fitHeightToRows();

    m_messages->setHeaders({LangText(45), LangText(27)});
    m_messages->setRowCount(VoiceMessageCount);
    const FieldInfo description = FieldForEditor(u"Messaggi[]", ClienteCorrente.TipoCentrale);
    m_messages->setCellFunction([description](int r, int c) {
        GridCell cell;
        if (c == 0) {
            cell.text = QString::number(r + 1);
        } else {
            cell.kind = GridCell::Text;
            cell.text = ImmagineCorrente.Messaggi[size_t(r)].text();
            cell.field = description;
        }
        return cell;
    });
    m_messages->setTextFunction([this](int r, int c, const QString &t) {
        if (c != 1)
            return false;
        ImmagineCorrente.Messaggi[size_t(r)].setText(t);
        m_model->refresh();   // the list of the inputs grid follows at once
        return true;
    });
    m_messagesGrid->setNarrowColumns({0}, 36);
    m_messagesGrid->setStretchColumns({1});
    m_messagesGrid->fitHeightToRows();
}

void VoicePage::loadPage()
{
    ApplyUsaGsm(ImmagineCorrente, Firmware11(ClienteCorrente));
    // Descriptions longer than the module keeps are shown as they will be stored.
    const FieldInfo f = FieldForEditor(u"Messaggi[]", ClienteCorrente.TipoCentrale);
    bool cleaned = false;
    for (auto &m : ImmagineCorrente.Messaggi) {
        const QString text = m.text();
        if (!FieldTextValid(f, text)) {
            m.setText(CleanFieldText(f, text));
            cleaned = true;
        }
    }
    // texts: 4002
    if (cleaned)
        showStatus(LangText(4002));
    m_answer[int(ShownAnswerMode(ImmagineCorrente))]->setChecked(true);
    m_callBack->setChecked(ImmagineCorrente.Opzioni.Richiama != 0);
    m_model->refresh();
    m_messages->refresh();
}

bool VoicePage::closePage()
{
    m_grid->commitEdits();
    m_messagesGrid->commitEdits();
    AnswerMode mode = AnswerMode::VoiceOnLine;
    if (m_answer[1]->isChecked())
        mode = AnswerMode::Ring;
    else if (m_answer[2]->isChecked())
        mode = AnswerMode::Selection;
    StoreAnswerMode(ImmagineCorrente, mode);
    ImmagineCorrente.Opzioni.Richiama = m_callBack->isChecked() ? 1 : 0;
    return true;
}

} // namespace kiro::gui
