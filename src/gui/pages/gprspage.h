#pragma once
// GprsPage (form TfrmGPRS): how a KIRO-G module reports over GPRS. Access
// point, primary and secondary receiver (address and port), the access
// point's login, supervision time, the two numbers to decode, account and
// DNIS codes. The rules are those of core/pages/gprs.h; the page holds the
// texts.
//
// The password is shown masked; the button beside it reveals it only while
// it is held down. It is never put in a hint nor the status line.

#include "gui/pages/delegates.h"
#include "core/pages/gprs.h"

#include <array>

class QCheckBox;
class QSpinBox;
class QToolButton;

namespace kiro::gui {

class GprsPage : public GridPage
{
    Q_OBJECT
public:
    explicit GprsPage(QWidget *host = nullptr);
    void loadPage() override;
    bool closePage() override;

    // The controls, for tests.
    QLineEdit *apnEdit() const { return m_apn; }
    QLineEdit *apn2Edit() const { return m_apn2; }
    QLineEdit *octetEdit(int i) const { return i < 4 ? m_ip[size_t(i)] : m_ip2[size_t(i - 4)]; }
    QLineEdit *portEdit(int i) const { return i ? m_port2 : m_port; }
    QLineEdit *userEdit() const { return m_user; }
    QLineEdit *passwordEdit() const { return m_password; }
    QToolButton *showPasswordButton() const { return m_show; }
    QCheckBox *supervisionBox() const { return m_supervision; }
    QSpinBox *supervisionMinutes() const { return m_minutes; }
    QLineEdit *numberEdit(int i) const { return i ? m_cid2 : m_cid1; }
    QLineEdit *accountEdit() const { return m_account; }
    QLineEdit *dnisEdit() const { return m_dnis; }

    // What the controls hold now.
    GprsForm form() const;

private:
    void applySecondaryRule();
    void applySupervision();

    QLineEdit *m_apn;
    QLineEdit *m_apn2;
    std::array<QLineEdit *, 4> m_ip{};
    std::array<QLineEdit *, 4> m_ip2{};
    QLineEdit *m_port;
    QLineEdit *m_port2;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QToolButton *m_show;
    QCheckBox *m_supervision;
    QSpinBox *m_minutes;
    QLineEdit *m_cid1;
    QLineEdit *m_cid2;
    QLineEdit *m_account;
    QLineEdit *m_dnis;
    QList<QWidget *> m_secondary;   // enabled together by the secondary-receiver rule
    QString m_sim;                  // passes through unchanged
};

} // namespace kiro::gui
