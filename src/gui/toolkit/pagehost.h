#pragma once
// What a page may ask of the window that hosts it. The main window is the
// host of every page; a page shown on its own (a test, a grab) has none,
// and then does without.
//
//     if (PageHost *host = HostOf(this))
//         monitor = host->lcdMonitor();

class QWidget;

namespace kiro {
class LcdMonitor;
}

namespace kiro::gui {

class LcdPanel;

class PageHost
{
public:
    virtual ~PageHost() = default;
    // The KIRO-A LCD monitor, null while none runs.
    virtual LcdMonitor *lcdMonitor() const = 0;
    // The LCD panel beside the page tree.
    virtual LcdPanel *lcd() const = 0;
    // Stops (false) or lets again (true) the installer leave the page, for
    // as long as a command of the page must not be cut short.
    virtual void setPageSwitchingEnabled(bool enabled) = 0;
};

// The host of a page: its top-level window, when that is a PageHost.
PageHost *HostOf(const QWidget *page);

} // namespace kiro::gui
