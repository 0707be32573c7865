#pragma once
// CallsPage (form TfrmChiamate): the call lists kept by the module's modem
// (received, missed and, except on KIRO-A, dialled calls), read when the
// installer presses Load. The reading runs on a device worker; the page stays
// usable.

#include "gui/toolkit/pageform.h"

#include "core/link/deviceworker.h"
#include "core/status/statusdecode.h"

#include <memory>

class QGroupBox;
class QLabel;
class QTableWidget;
class QToolButton;

namespace kiro::gui {

class GuiLinkUi;

class CallsPage : public PageForm
{
    Q_OBJECT
public:
    CallsPage(int tipoCentrale, QWidget *host = nullptr);
    ~CallsPage() override;

    void loadPage() override;
    bool closePage() override;

    void onLoadClicked();
    bool isReading() const;
    // Tests: the delay unit of the reading.
    void setDelayUnitForTests(int ms) { m_delayUnit = ms; }

    // Fills a grid: header row, one row per call (row number, name or text
    // 164, number); an empty list leaves one empty row.
    static void FillCallGrid(QTableWidget *grid, const QList<CallEntry> &calls);

    QToolButton *SpeedButton4 = nullptr;
    QTableWidget *gRicevute = nullptr;
    QTableWidget *gPerse = nullptr;
    QTableWidget *gEffettuate = nullptr;
    QLabel *StaticText1 = nullptr;

signals:
    void readingFinished(bool ok);

private:
    void onFinished(const DeviceResult &result);

    int m_type;
    int m_delayUnit = 0;
    std::unique_ptr<DeviceWorker> m_worker;
    std::unique_ptr<GuiLinkUi> m_linkUi;
    CallLists m_lists;
    QGroupBox *m_box1 = nullptr, *m_box2 = nullptr, *m_box3 = nullptr;
    QWidget *m_panel3 = nullptr;
};

} // namespace kiro::gui
