#pragma once
// StatusPage (forms TfrmStato and TfrmStatoKIROG): the status page of every
// model. It shows a KIRO-A module (identification and the radio cells,
// polled on demand), or a KIRO-I or KIRO-G module (LCD, warnings, inputs,
// outputs, next periodic SMS and test report, module commands). The page
// only draws the snapshots of its StatusPoller and queues the commands of
// its buttons; the poller owns the port from one second after the page
// opens until it is left.

#include "gui/toolkit/pageform.h"

#include "core/status/statuspoller.h"

#include <QPointer>

#include <memory>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolButton;

namespace kiro {
class LcdMonitor;
struct ModelInfo;
}

namespace kiro::gui {

class CellHoneycomb;
struct StatusLook;
class GuiLinkUi;
class LcdPanel;
class SignalChartPanel;

class StatusPage : public PageForm
{
    Q_OBJECT
public:
    StatusPage(int tipoCentrale, QWidget *host = nullptr);
    ~StatusPage() override;

    void loadPage() override;
    bool closePage() override;
    bool isStatusPage() const override { return true; }
    void releasePort() override;
    void reopenPort() override;

    // Tests: the poll options (shorter periods) and the delay unit.
    void setPollOptionsForTests(const StatusPollOptions &options, int delayUnitMs);
    StatusPoller *poller() const { return m_poller.get(); }
    // KIRO-A: the signal survey takes the LCD monitor's readings while the page is open.
    void followLcdMonitor(LcdMonitor *monitor);
    const StatusSnapshot &lastSnapshot() const { return m_last; }

    // Controls, named as the page's parts are.
    QToolButton *SpeedButton1 = nullptr;   // KIRO-A start/stop
    CellHoneycomb *cells = nullptr;
    LcdPanel *lcd = nullptr;
    QLabel *Label12 = nullptr;             // controller version
    QLabel *Image8 = nullptr;              // supply icon
    QLabel *Image9 = nullptr;              // state icon
    QLabel *Image10 = nullptr;             // activity icon
    QTableWidget *sgIngressi = nullptr;
    QTableWidget *sgUscite = nullptr;
    QTableWidget *sgWarnings = nullptr;
    QLabel *dtSms = nullptr;
    QLabel *dtCid = nullptr;
    QPushButton *BitBtn1 = nullptr;        // module test
    QPushButton *ResetBtn = nullptr;       // KIRO-I: GSM module reset
    QPushButton *PinBtn = nullptr;         // KIRO-I: hidden
    QPushButton *BitBtn2 = nullptr;        // KIRO-G: turn off the GSM module
    QPushButton *BitBtn3 = nullptr;        // KIRO-G: factory defaults
    QLabel *StaticText1 = nullptr;         // status line
    QProgressBar *busyBar = nullptr;       // beside the status line while a module command runs
    QLabel *identValues[5] = {};           // Label6 .. Label10
    QTabWidget *tabs = nullptr;            // the module panel and the signal survey
    SignalChartPanel *signalChart = nullptr;

    // The commands of the page (buttons and the outputs' pop-up).
    void onOutputSwitchClicked(int output);
    void onStartStopClicked();
    void onModuleTestClicked();
    void onResetClicked();
    void onFactoryDefaultsClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void applyTexts();
    void startPoller();
    bool stopPoller(int limitMs);
    void draw(const StatusSnapshot &s);
    void drawWarnings(const StatusSnapshot &s);
    void drawInputs(const StatusSnapshot &s);
    void drawOutputs(const StatusSnapshot &s);
    void drawLcd(const StatusSnapshot &s);
    void onCommandFinished(const StatusCommandResult &r);
    void onPollerFinished(const DeviceResult &r);
    bool queue(const StatusCommand &command, bool buttonCommand);
    void setButtonBusy(bool busy);
    void setStatusLine(const QString &text);
    // The module as the installer knows it: product, model and serial number once identified.
    QString moduleName() const;
    // Asks question (default No); on Yes queues command and shows busyText with the busy bar.
    bool runConfirmed(const StatusCommand &command, const QString &question, const QString &busyText);
    void fillIdentification(const TDatiModulo &data);

    int m_type;
    const ModelInfo &m_row;
    const StatusLook &m_look;
    const bool m_modemQueries;   // polled on demand, straight to the modem (KIRO-A)
    std::unique_ptr<StatusPoller> m_poller;
    std::unique_ptr<GuiLinkUi> m_linkUi;
    StatusSnapshot m_last;
    bool m_haveSnapshot = false;
    bool m_countersShown = false;
    bool m_buttonBusy = false;
    QString m_commandNote;          // the outcome of the last button command, kept on the status line
    bool m_awaitingRestart = false; // KIRO-I: the GSM module was reset; the next good poll says so
    bool m_polling = false;         // KIRO-A: the button is down and the poller runs
    bool m_resumeOnNewPort = false; // the poller was let go for a port change
    QTimer *m_startTimer = nullptr; // Timer2: the poller starts one second after the page
    StatusPollOptions m_pollOptions;
    int m_delayUnit = 0;
    QGroupBox *m_identBox = nullptr, *m_cellBox = nullptr;
    QWidget *m_lcdArea = nullptr, *m_modulePanel = nullptr, *m_statusPanel = nullptr;
};

} // namespace kiro::gui
