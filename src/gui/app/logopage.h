#pragma once
// LogoPage (form TfrmLogo): the page of the tree's root: the product's
// emblem, the release text, the maker's name and web address.

#include "gui/toolkit/pageform.h"

class QLabel;

namespace kiro::gui {

// The maker's address shown when the branding file names none.
extern const char *const DefaultWebAddress;

// Opens an address in the browser; only http and https addresses are opened.
bool OpenWebAddress(const QString &address);

class LogoArt : public QWidget
{
    Q_OBJECT
public:
    explicit LogoArt(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {289, 120}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

class LogoPage : public PageForm
{
    Q_OBJECT
public:
    explicit LogoPage(QWidget *host = nullptr);
    QLabel *addressLabel() const { return m_address; }

private:
    QLabel *m_address = nullptr;
};

} // namespace kiro::gui
