#include "gui/pages/gprspage.h"

#include "core/app/lang.h"
#include "core/model/fields.h"
#include "core/model/image.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace kiro::gui {

namespace {

// Accepts hexadecimal digits and turns lower-case letters to upper case.
class UpperHexValidator : public QValidator
{
public:
    UpperHexValidator(int length, QObject *parent)
        : QValidator(parent)
        , m_length(length)
    {
    }
    State validate(QString &input, int &) const override
    {
        input = input.toUpper();
        if (input.size() > m_length)
            return Invalid;
        for (QChar ch : input) {
            if (GprsCodeKey(ch).isNull())
                return Invalid;
        }
        return Acceptable;
    }

private:
    int m_length;
};

// A box for a number up to max: as many digits as max has.
QLineEdit *digitsEdit(qint64 max, QWidget *parent)
{
    const int digits = int(QString::number(max).size());
    auto *e = new QLineEdit(parent);
    e->setMaxLength(digits);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,%1}").arg(digits)), e));
    e->setAlignment(Qt::AlignRight);
    e->setFixedWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * (digits + 1) + 14);
    return e;
}

// A login field (access point, user name, password), held to its field.
QLineEdit *loginEdit(QStringView path, QWidget *parent)
{
    const FieldInfo field = FieldForEditor(path, ClienteCorrente.TipoCentrale);
    auto *e = new QLineEdit(parent);
    e->setMaxLength(field.capacity);
    e->setValidator(new FieldValidator(field, e));
    return e;
}

QLabel *fixed(const char *text, QWidget *parent)
{
    return new QLabel(QString::fromLatin1(text), parent);
}

} // namespace

// texts: 4200 4201
GprsPage::GprsPage(QWidget *host)
    : GridPage(host)
{
    auto *layout = new QVBoxLayout(this);

    // Access point, receivers and login.
    auto *gprs = new QGroupBox(LangText(507), this);
    auto *grid = new QGridLayout(gprs);
    m_apn = loginEdit(u"APN", gprs);
    m_apn2 = loginEdit(u"APN2", gprs);
    m_user = loginEdit(u"UserName", gprs);
    m_password = loginEdit(u"Pwd", gprs);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_show = new QToolButton(gprs);
    m_show->setText(LangText(4200));
    m_show->setToolTip(LangText(4201));
    m_show->setStatusTip(LangText(4201));
    m_show->setFocusPolicy(Qt::NoFocus);
    connect(m_show, &QToolButton::pressed, m_password, [this] { m_password->setEchoMode(QLineEdit::Normal); });
    connect(m_show, &QToolButton::released, m_password, [this] { m_password->setEchoMode(QLineEdit::Password); });

    const auto addressRow = [&](std::array<QLineEdit *, 4> &octets, QLineEdit *&port) {
        auto *row = new QHBoxLayout;
        for (size_t i = 0; i < 4; ++i) {
            octets[i] = digitsEdit(OctetMax, gprs);
            row->addWidget(octets[i]);
            if (i < 3)
                row->addWidget(fixed(".", gprs));
            AttachRangeGuard(octets[i], FieldForEditor(u"IP[]", ClienteCorrente.TipoCentrale));
            connect(octets[i], &QLineEdit::textChanged, this, [this] { applySecondaryRule(); });
        }
        row->addSpacing(12);
        row->addWidget(new QLabel(LangText(510), gprs));
        row->addWidget(fixed(":", gprs));
        port = digitsEdit(PortMax, gprs);
        AttachRangeGuard(port, FieldForEditor(u"Port", ClienteCorrente.TipoCentrale));
        row->addWidget(port);
        row->addStretch();
        return row;
    };

    auto *apnLabel = new QLabel(LangText(508), gprs);
    auto *ipLabel = new QLabel(LangText(509), gprs);
    auto *apn2Label = new QLabel(LangText(522), gprs);
    auto *ip2Label = new QLabel(LangText(523), gprs);
    auto *userLabel = new QLabel(LangText(511), gprs);
    auto *pwdLabel = new QLabel(LangText(512), gprs);
    grid->addWidget(apnLabel, 0, 0);
    grid->addWidget(m_apn, 0, 1);
    grid->addWidget(ipLabel, 1, 0);
    grid->addLayout(addressRow(m_ip, m_port), 1, 1);
    grid->addWidget(userLabel, 2, 0);
    grid->addWidget(m_user, 2, 1);
    grid->addWidget(pwdLabel, 3, 0);
    auto *pwdRow = new QHBoxLayout;
    pwdRow->addWidget(m_password, 1);
    pwdRow->addWidget(m_show);
    grid->addLayout(pwdRow, 3, 1);
    grid->addWidget(apn2Label, 4, 0);
    grid->addWidget(m_apn2, 4, 1);
    grid->addWidget(ip2Label, 5, 0);
    grid->addLayout(addressRow(m_ip2, m_port2), 5, 1);
    grid->setColumnStretch(1, 1);
    m_secondary = {apn2Label, ip2Label, m_apn2, m_port2};
    // Tab follows the rows, not the order the edits were made in.
    QList<QWidget *> chain{m_apn};
    chain.append({m_ip.begin(), m_ip.end()});
    chain << m_port << m_user << m_password << m_apn2;
    chain.append({m_ip2.begin(), m_ip2.end()});
    chain << m_port2;
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    for (QLineEdit *e : m_ip2)
        m_secondary << e;
    connect(m_apn, &QLineEdit::textChanged, this, [this] { applySecondaryRule(); });
    layout->addWidget(gprs);

    auto *lower = new QHBoxLayout;
    // Numbers to decode.
    auto *numbers = new QGroupBox(LangText(513), this);
    auto *numbersGrid = new QGridLayout(numbers);
    m_cid1 = new QLineEdit(numbers);
    m_cid2 = new QLineEdit(numbers);
    for (QLineEdit *e : {m_cid1, m_cid2}) {
        e->setMaxLength(CidLength);
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\+?\\d*")), e));
    }
    numbersGrid->addWidget(new QLabel(LangText(515), numbers), 0, 0);
    numbersGrid->addWidget(m_cid1, 0, 1);
    numbersGrid->addWidget(new QLabel(LangText(516), numbers), 1, 0);
    numbersGrid->addWidget(m_cid2, 1, 1);
    lower->addWidget(numbers, 2);

    // Receiver codes.
    auto *codes = new QGroupBox(LangText(514), this);
    auto *codesLayout = new QVBoxLayout(codes);
    codesLayout->addWidget(new QLabel(LangText(517), codes));
    auto *codesRow = new QHBoxLayout;
    m_account = new QLineEdit(codes);
    m_account->setMaxLength(AccountLength);
    m_account->setValidator(new UpperHexValidator(AccountLength, m_account));
    m_dnis = new QLineEdit(codes);
    m_dnis->setMaxLength(DnisShown);
    m_dnis->setValidator(new UpperHexValidator(DnisShown, m_dnis));
    const int zero = m_account->fontMetrics().horizontalAdvance(QLatin1Char('W'));
    m_account->setFixedWidth(zero * (AccountLength + 1));
    m_dnis->setFixedWidth(zero * (DnisShown + 1));
    codesRow->addWidget(m_account);
    codesRow->addWidget(fixed("/", codes));
    codesRow->addWidget(m_dnis);
    codesRow->addStretch();
    codesLayout->addLayout(codesRow);
    lower->addWidget(codes, 2);

    // Supervision.
    auto *supervision = new QGroupBox(LangText(518), this);
    auto *supLayout = new QVBoxLayout(supervision);
    m_supervision = new QCheckBox(LangText(519), supervision);
    supLayout->addWidget(m_supervision);
    auto *supRow = new QHBoxLayout;
    supRow->addWidget(new QLabel(LangText(520), supervision));
    m_minutes = new QSpinBox(supervision);
    m_minutes->setAlignment(Qt::AlignRight);
    supRow->addWidget(m_minutes);
    supRow->addStretch();
    supLayout->addLayout(supRow);
    connect(m_supervision, &QCheckBox::clicked, this, [this](bool on) {
        applySupervision();
        if (on)
            m_minutes->setValue(SupervisionMin);
    });
    lower->addWidget(supervision, 1);
    layout->addLayout(lower);
    layout->addStretch();

    auto *bottom = new QLabel(LangText(507), this);
    bottom->setAlignment(Qt::AlignCenter);
    bottom->setFrameShape(QFrame::StyledPanel);
    layout->addWidget(bottom);
    layout->addWidget(m_status);
}

void GprsPage::applySecondaryRule()
{
    std::array<QString, 4> ip;
    for (size_t i = 0; i < 4; ++i)
        ip[i] = m_ip[i]->text();
    const bool on = SecondaryReceiverEnabled(m_apn->text(), ip);
    for (QWidget *w : m_secondary)
        w->setEnabled(on);
}

void GprsPage::applySupervision()
{
    // Off: the box shows "-" and takes nothing.
    const bool on = m_supervision->isChecked();
    if (on) {
        m_minutes->setSpecialValueText({});
        m_minutes->setRange(SupervisionMin, SupervisionMax);
    } else {
        m_minutes->setRange(0, 0);
        m_minutes->setSpecialValueText(QStringLiteral("-"));
    }
    m_minutes->setEnabled(on);
}

void GprsPage::loadPage()
{
    const GprsForm f = LoadGprsForm(ImmagineCorrente);
    m_apn->setText(f.apn);
    m_apn2->setText(f.apn2);
    for (size_t i = 0; i < 4; ++i) {
        m_ip[i]->setText(f.ip[i]);
        m_ip2[i]->setText(f.ip2[i]);
    }
    m_port->setText(f.port);
    m_port2->setText(f.port2);
    m_user->setText(f.user);
    m_password->setText(f.password);
    m_cid1->setText(f.cid1);
    m_cid2->setText(f.cid2);
    m_account->setText(f.account);
    m_dnis->setText(f.dnis);
    m_sim = f.sim;
    m_supervision->setChecked(f.supervision);
    applySupervision();
    if (f.supervision) {
        // A stored time below the box's range is shown as it stands.
        const int minutes = ReadEditNumber(f.supervisionMinutes, SupervisionMin);
        m_minutes->setMinimum(std::min(minutes, SupervisionMin));
        m_minutes->setValue(minutes);
    }
    applySecondaryRule();
}

GprsForm GprsPage::form() const
{
    GprsForm f;
    f.apn = m_apn->text();
    f.apn2 = m_apn2->text();
    for (size_t i = 0; i < 4; ++i) {
        f.ip[i] = m_ip[i]->text();
        f.ip2[i] = m_ip2[i]->text();
    }
    f.port = m_port->text();
    f.port2 = m_port2->text();
    f.supervision = m_supervision->isChecked();
    f.supervisionMinutes = f.supervision ? QString::number(m_minutes->value()) : QStringLiteral("-");
    f.cid1 = m_cid1->text();
    f.cid2 = m_cid2->text();
    f.account = m_account->text();
    f.dnis = m_dnis->text();
    f.sim = m_sim;
    f.user = m_user->text();
    f.password = m_password->text();
    return f;
}

bool GprsPage::closePage()
{
    StoreGprsForm(ImmagineCorrente, form());
    return true;
}

} // namespace kiro::gui
