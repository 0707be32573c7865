#pragma once
// TPageForm: the base of every configuration and status page. The main
// window creates a page when its tree node is selected, shows it (the page
// then loads its controls from ImmagineCorrente) and, on the next selection
// or before any command, closes it (the page stores its controls back). A
// page that must not be left yet refuses the close.

#include <QWidget>

namespace kiro::gui {

class TPageForm : public QWidget
{
    Q_OBJECT
public:
    explicit TPageForm(QWidget *host = nullptr);

    // Loads the controls from the image; called once, when the page is shown.
    virtual void loadPage() {}
    // Stores the controls into the image. Returns false to refuse being
    // left (the page says why itself); the tree then stays on the page.
    virtual bool closePage() { return true; }
    // True for the status pages, which own the port while they poll.
    virtual bool isStatusPage() const { return false; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_loaded = false;
};

} // namespace kiro::gui
