#pragma once
// MainWindow (form TfrmMain): the program's working window. Left: the page
// tree of the device type, the customer list and the LCD panel; right: the
// page of the selected node. Its menus start every command. The panels,
// menus and tool bars are built, and given their texts, in
// mainwindow_frame.cpp; the commands and the page switching in mainwindow.cpp.

#include "gui/toolkit/pageform.h"
#include "gui/toolkit/pagehost.h"

#include <QMainWindow>
#include <QPointer>
#include <QVector>

#include <functional>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace kiro {
class LcdMonitor;
struct LcdReading;
}

namespace kiro::gui {

class ConfigFileCommands;
class DeviceCommand;
class ImageHistory;
class SheetCommands;
class LcdPanel;
class PageForm;

class MainWindow : public QMainWindow, public PageHost
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Commands (also driven by tests), with the form's handler names.
    // mInit1Click: new configuration; false when the installer kept the
    // configuration shown (Cancel to the unsaved-edits question or in the
    // device-type dialog).
    bool onInitClicked(bool fromMenu = true);
    bool onSaveClicked(bool selectRoot = true); // mSave1Click: true when the customer was saved
    void onHistoryClicked();    // the kept versions of the customer: compare, restore
    void onCompareClicked();    // what the configuration shown differs in from the archived customer
    void onDeviceTypeClicked(); // impostazioni1Click
    void onSerialPortClicked(); // Porteseriali1Click
    void onLanguageClicked();   // lingua1Click
    void onManualClicked();     // mAiutoClick
    void onLoadClicked();       // mCaricaClick
    void onSendClicked();       // mInviaClick
    void onRemoteProgrammingClicked();   // remota1Click
    // Edit > Undo and Redo: the page shown stores its edits first, then the
    // image steps back or forth and the page shows it.
    void onUndoClicked();
    void onRedoClicked();

    // Before the configuration shown is replaced: with unsaved edits, asks
    // Save (the customer form), Discard or Cancel. True to go on.
    bool ConfirmDiscard();

    // Selects the tree's root: the open page stores its edits and closes.
    // False when the page refused to be left.
    bool SelectRoot();
    void SelectPosition(int position);
    int CurrentPagePos() const { return m_currentPagePos; }
    PageForm *CurrentPage() const { return m_currentPage; }

    void SetPagePositions();
    void BuildPageTree();
    void ApplyMainTexts();
    void UpdateMainTitle();
    void FillCustomerList(const QString &orderColumn = QStringLiteral("Nome"));
    void LoadSelectedCustomer();
    // ClienteCorrente and ImmagineCorrente were replaced (an archived
    // customer, a configuration file): language file, tree, LCD monitor,
    // reference copy and title follow. typeBefore: the device type shown before.
    void CustomerLoaded(int typeBefore);
    ConfigFileCommands *configFiles() const { return m_files; }
    SheetCommands *sheetCommands() const { return m_sheet; }
    QAction *loadAction() const { return m_mCarica; }
    QAction *sendAction() const { return m_mInvia; }
    void DeleteSelectedCustomer();

    QTreeWidget *pageTree() const { return m_tree; }
    QTreeWidget *customerList() const { return m_customers; }
    LcdPanel *lcd() const override { return m_lcd; }
    QWidget *lcdArea() const { return m_lcdArea; }
    QAction *remoteAction() const { return m_remota1; }
    QVector<int> customerSerials() const { return m_customerSerials; }
    // The status bar's line that says how the last Load or Send ended.
    QLabel *summaryLine() const { return m_summary; }

    // The KIRO-A LCD monitor (null while none runs) and its readings.
    LcdMonitor *lcdMonitor() const override { return m_monitor; }
    void setPageSwitchingEnabled(bool enabled) override;
    void OnLcdMonitorResult(const kiro::LcdReading &reading);
    DeviceCommand *deviceCommand() const { return m_command; }
    ImageHistory *history() const { return m_history; }
    QAction *undoAction() const { return m_undo; }
    QAction *redoAction() const { return m_redo; }

signals:
    // A Load or Send has ended (the image is updated, boxes are shown).
    void deviceCommandFinished(bool load, bool ok);
    // Init has put an empty customer and image in place: no file is open.
    void customerReset();

public:
    void StopLcdMonitor();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createMenus();
    void createPanels();
    void onTreeSelection(QTreeWidgetItem *current, QTreeWidgetItem *previous);
    void showPageAt(int position);
    void switchLcdMonitor(bool changeMode);
    void applyLeftPanel(int tag);
    void setTreePinned(bool pinned);
    void showFloatingPanel();
    void hideFloatingPanel();
    void stepHistory(bool back);
    void ApplyEditTexts();
    // The page shown loads the image anew (after Undo or Redo).
    void reloadPage();
    QString currentPageCaption() const;

    QTreeWidget *m_tree = nullptr;
    QTreeWidget *m_customers = nullptr;
    LcdPanel *m_lcd = nullptr;
    QWidget *m_lcdArea = nullptr;
    QWidget *m_panel1 = nullptr;     // the left panel
    QWidget *m_treeArea = nullptr;   // panel_O
    QWidget *m_customerArea = nullptr; // panel_c
    QSplitter *m_leftSplitter = nullptr;
    QSplitter *m_mainSplitter = nullptr;
    QWidget *m_panel3 = nullptr;     // host of the current page
    QLabel *m_treeTitle = nullptr;
    QLabel *m_customerTitle = nullptr;
    QLabel *m_archiveLabel = nullptr;
    QLabel *m_summary = nullptr;      // which archive the customer list lists
    QAction *m_archiveSettings = nullptr;  // Settings > Archive...
    QToolButton *m_closeTree = nullptr;
    QToolButton *m_pinTree = nullptr;
    QToolButton *m_toolButton1 = nullptr;
    QMenu *m_customerMenu = nullptr;

    QMenu *m_mEdit = nullptr;
    QAction *m_undo = nullptr, *m_redo = nullptr;
    ImageHistory *m_history = nullptr;
    QMenu *m_mFile1 = nullptr, *m_mProgrammazione = nullptr, *m_mImpostazioni1 = nullptr,
          *m_mLayout = nullptr, *m_aiuto1 = nullptr;
    QAction *m_mInit1 = nullptr, *m_mSave1 = nullptr, *m_mEsci1 = nullptr, *m_mCarica = nullptr,
            *m_mInvia = nullptr, *m_remota1 = nullptr, *m_mClienti1 = nullptr, *m_mCartelle = nullptr,
            *m_shortCut1 = nullptr, *m_porteseriali1 = nullptr, *m_lingua1 = nullptr,
            *m_impostazioni1 = nullptr, *m_mAiuto = nullptr, *m_loadCustomer = nullptr,
            *m_deleteCustomer = nullptr, *m_mHistory = nullptr, *m_mCompare = nullptr,
            *m_mImportTables = nullptr, *m_compareAfterLoad = nullptr;

    LcdMonitor *m_monitor = nullptr;
    DeviceCommand *m_command = nullptr;
    ConfigFileCommands *m_files = nullptr;
    SheetCommands *m_sheet = nullptr;
    void startDeviceCommand(bool load);
    // Another device type from its defaults, after unsaved edits were
    // saved or given up; false (nothing changed) when the installer cancelled.
    bool switchDeviceType(int tipoCentrale, const QByteArray &firmware);
    // The module limits assumed for the current customer's device type
    // until its modem reports its own.
    void resetModuleCapacities();
    QPointer<PageForm> m_currentPage;
    int m_currentPagePos = -1;
    bool m_selecting = false;
    bool m_autoHide = false;
    bool m_firstShow = true;
    QVector<int> m_customerSerials;
    QStringList m_customerHints;
};

} // namespace kiro::gui
