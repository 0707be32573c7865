#pragma once
// PageForm (form TPageForm): the base of every configuration and status page.
// The main window creates a page when its tree node is selected, shows it
// (the page then loads its controls from ImmagineCorrente) and, on the next
// selection or before any command, closes it (the page stores its controls
// back). A page that must not be left yet refuses the close.

#include <QWidget>

namespace kiro::gui {

class PageForm : public QWidget
{
    Q_OBJECT
public:
    explicit PageForm(QWidget *host = nullptr);

    // Loads the controls from the image; called once, when the page is shown.
    virtual void loadPage() {}
    // Stores the controls into the image. Returns false to refuse being
    // left (the page says why itself); the tree then stays on the page.
    virtual bool closePage() { return true; }
    // True for the status pages, which own the port while they poll.
    virtual bool isStatusPage() const { return false; }
    // The serial port changes: the page lets go of the port it polls
    // (releasePort), the new port is set up, and the page takes it again
    // (reopenPort).
    virtual void releasePort() {}
    virtual void reopenPort() {}

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_loaded = false;
};

// True while the main window switches pages: from the moment it starts
// closing the page shown until the next one is created, shown and loaded.
// Anything that runs meanwhile (a message box of the old page, the new
// page's first paint) may deliver clicks; a page whose clicks change the
// image ignores them then, since they were aimed at what was on screen
// before.
bool PageSwitching();

// Marks a page switch for as long as it lives (switches may nest).
class PageSwitchScope
{
public:
    PageSwitchScope();
    ~PageSwitchScope();
    PageSwitchScope(const PageSwitchScope &) = delete;
    PageSwitchScope &operator=(const PageSwitchScope &) = delete;
};

} // namespace kiro::gui
