// The main window's frame: the tool bars, the page tree, the customer list
// and the LCD panel, the menus, and the language texts of all of them.
#include "gui/app/mainwindow.h"

#include "gui/app/configfiles.h"
#include "gui/app/exchangelogwindow.h"
#include "gui/app/sheetcommands.h"
#include "gui/model/archivesettingsdialog.h"
#include "gui/model/tableimportdialog.h"
#include "gui/toolkit/imagehistory.h"
#include "gui/toolkit/lcdpanel.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/archive.h"
#include "core/model/image.h"

#include <QAction>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QUndoStack>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kiro::gui {

namespace {

QWidget *titleBar(QWidget *parent, QLabel **title, QList<QToolButton *> buttons)
{
    auto *bar = new QWidget(parent);
    bar->setAutoFillBackground(true);
    QPalette pal = bar->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Highlight));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::HighlightedText));
    bar->setPalette(pal);
    auto *l = new QHBoxLayout(bar);
    l->setContentsMargins(6, 2, 2, 2);
    *title = new QLabel(bar);
    l->addWidget(*title, 1);
    for (QToolButton *b : buttons) {
        b->setParent(bar);
        b->setAutoRaise(true);
        l->addWidget(b);
    }
    return bar;
}

} // namespace

void MainWindow::createPanels()
{
    auto *toolBar = addToolBar(QStringLiteral("ToolBar1"));
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->setMovable(false);
    m_toolButton1 = new QToolButton(toolBar);
    m_toolButton1->setObjectName(QStringLiteral("ToolButton1"));
    m_toolButton1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar->addWidget(m_toolButton1);
    connect(m_toolButton1, &QToolButton::clicked, this, [this] {
        if (m_autoHide)
            showFloatingPanel();
    });

    m_mainSplitter = new QSplitter(Qt::Horizontal, this);
    setCentralWidget(m_mainSplitter);

    m_panel1 = new QWidget(m_mainSplitter);
    m_panel1->setObjectName(QStringLiteral("Panel1"));
    auto *left = new QVBoxLayout(m_panel1);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(2);

    m_leftSplitter = new QSplitter(Qt::Vertical, m_panel1);
    m_leftSplitter->setObjectName(QStringLiteral("Splitter2"));
    left->addWidget(m_leftSplitter, 1);

    // Page tree area.
    m_treeArea = new QWidget(m_leftSplitter);
    m_treeArea->setObjectName(QStringLiteral("panel_O"));
    auto *treeLayout = new QVBoxLayout(m_treeArea);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(0);
    m_closeTree = new QToolButton;
    m_closeTree->setObjectName(QStringLiteral("SpeedButton1"));
    m_closeTree->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_pinTree = new QToolButton;
    m_pinTree->setObjectName(QStringLiteral("sbSpillo"));
    m_pinTree->setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton));
    m_pinTree->hide();
    treeLayout->addWidget(titleBar(m_treeArea, &m_treeTitle, {m_closeTree, m_pinTree}));
    m_tree = new QTreeWidget(m_treeArea);
    m_tree->setObjectName(QStringLiteral("tvPanel"));
    m_tree->setHeaderHidden(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setIndentation(8);
    m_tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->installEventFilter(this);
    treeLayout->addWidget(m_tree, 1);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &MainWindow::onTreeSelection);
    connect(m_closeTree, &QToolButton::clicked, this, [this] { setTreePinned(false); });
    connect(m_pinTree, &QToolButton::clicked, this, [this] { setTreePinned(true); });

    // Customer area.
    m_customerArea = new QWidget(m_leftSplitter);
    m_customerArea->setObjectName(QStringLiteral("panel_c"));
    auto *custLayout = new QVBoxLayout(m_customerArea);
    custLayout->setContentsMargins(0, 0, 0, 0);
    custLayout->setSpacing(0);
    auto *closeCustomers = new QToolButton;
    closeCustomers->setObjectName(QStringLiteral("SpeedButton2"));
    closeCustomers->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    custLayout->addWidget(titleBar(m_customerArea, &m_customerTitle, {closeCustomers}));
    m_archiveLabel = new QLabel(m_customerArea);
    m_archiveLabel->setObjectName(QStringLiteral("lbArchive"));
    m_archiveLabel->setWordWrap(true);
    custLayout->addWidget(m_archiveLabel);
    m_customers = new QTreeWidget(m_customerArea);
    m_customers->setObjectName(QStringLiteral("lvClienti"));
    m_customers->setColumnCount(2);
    m_customers->setRootIsDecorated(false);
    m_customers->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_customers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_customers->setContextMenuPolicy(Qt::CustomContextMenu);
    m_customers->header()->setSectionsClickable(true);
    m_customers->header()->resizeSection(0, 130);
    m_customers->installEventFilter(this);
    custLayout->addWidget(m_customers, 1);
    connect(closeCustomers, &QToolButton::clicked, this, [this] {
        m_mClienti1->setChecked(false);
        applyLeftPanel(2);
    });
    connect(m_customers->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        FillCustomerList(column == 1 ? QStringLiteral("CodiceCliente") : QStringLiteral("Nome"));
    });
    connect(m_customers, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        const int i = item ? m_customers->indexOfTopLevelItem(item) : -1;
        m_customers->setToolTip(i >= 0 && i < m_customerHints.size() ? m_customerHints[i] : QString());
    });
    connect(m_customers, &QTreeWidget::itemDoubleClicked, this, [this] {
        SelectRoot();
        LoadSelectedCustomer();
    });
    m_customerMenu = new QMenu(this);
    m_loadCustomer = m_customerMenu->addAction(QString(), this, &MainWindow::LoadSelectedCustomer);
    m_deleteCustomer = m_customerMenu->addAction(QString(), this, &MainWindow::DeleteSelectedCustomer);
    connect(m_customers, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        m_customerMenu->popup(m_customers->viewport()->mapToGlobal(pos));
    });

    // LCD panel.
    m_lcdArea = new QWidget(m_panel1);
    m_lcdArea->setObjectName(QStringLiteral("Panel2"));
    auto *lcdLayout = new QVBoxLayout(m_lcdArea);
    lcdLayout->setContentsMargins(2, 2, 2, 2);
    m_lcd = new LcdPanel(m_lcdArea);
    lcdLayout->addWidget(m_lcd);
    left->addWidget(m_lcdArea);

    m_panel3 = new QWidget(m_mainSplitter);
    m_panel3->setObjectName(QStringLiteral("Panel3"));
    auto *hostLayout = new QVBoxLayout(m_panel3);
    hostLayout->setContentsMargins(1, 1, 1, 1);

    m_mainSplitter->addWidget(m_panel1);
    m_mainSplitter->addWidget(m_panel3);
    m_mainSplitter->setStretchFactor(0, 0);
    m_mainSplitter->setStretchFactor(1, 1);
    m_mainSplitter->setSizes({214, 786});

    // How the last Load or Send ended; the menus' hints do not wipe it.
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("lbSummary"));
    statusBar()->addWidget(m_summary, 1);
}

void MainWindow::createMenus()
{
    QMenuBar *bar = menuBar();
    m_mFile1 = bar->addMenu(QString());
    m_mInit1 = m_mFile1->addAction(QString(), this, [this] { onInitClicked(true); });
    m_mFile1->addSeparator();
    m_mSave1 = m_mFile1->addAction(QString(), this, [this] { onSaveClicked(true); });
    m_mSave1->setShortcut(QKeySequence::Save);
    m_mHistory = m_mFile1->addAction(QString(), this, [this] { onHistoryClicked(); });
    m_mCompare = m_mFile1->addAction(QString(), this, [this] { onCompareClicked(); });
    m_mImportTables = m_mFile1->addAction(QString(), this, [this] {
        if (!Flags.DeviceBusy && SelectRoot() && ImportTableArchiveCommand(this))
            FillCustomerList();
    });
    m_mFile1->addSeparator();
    m_mEsci1 = m_mFile1->addAction(QString(), this, &QWidget::close);

    m_mEdit = bar->addMenu(QString());
    m_undo = m_mEdit->addAction(QString(), this, &MainWindow::onUndoClicked);
    m_undo->setShortcut(QKeySequence::Undo);
    m_redo = m_mEdit->addAction(QString(), this, &MainWindow::onRedoClicked);
    m_redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    m_undo->setEnabled(false);
    m_redo->setEnabled(false);
    QUndoStack *steps = m_history->stack();
    connect(steps, &QUndoStack::canUndoChanged, m_undo, &QAction::setEnabled);
    connect(steps, &QUndoStack::canRedoChanged, m_redo, &QAction::setEnabled);
    connect(steps, &QUndoStack::indexChanged, this, [this] {
        ApplyEditTexts();
        UpdateMainTitle();
    });

    m_mProgrammazione = bar->addMenu(QString());
    m_mCarica = m_mProgrammazione->addAction(QString(), this, &MainWindow::onLoadClicked);
    m_mInvia = m_mProgrammazione->addAction(QString(), this, &MainWindow::onSendClicked);
    m_sendChanges = m_mProgrammazione->addAction(QString(), this, &MainWindow::onSendChangesClicked);
    m_sendChanges->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6));
    m_remota1 = m_mProgrammazione->addAction(QString(), this, &MainWindow::onRemoteProgrammingClicked);

    m_mImpostazioni1 = bar->addMenu(QString());
    m_mLayout = m_mImpostazioni1->addMenu(QString());
    m_mClienti1 = m_mLayout->addAction(QString());
    m_mClienti1->setCheckable(true);
    m_mClienti1->setChecked(true);
    m_mClienti1->setShortcut(Qt::Key_F9);
    connect(m_mClienti1, &QAction::triggered, this, [this] { applyLeftPanel(2); });
    m_mCartelle = m_mLayout->addAction(QString());
    m_mCartelle->setCheckable(true);
    m_mCartelle->setChecked(true);
    connect(m_mCartelle, &QAction::triggered, this, [this](bool checked) { setTreePinned(checked); });
    m_shortCut1 = new QAction(this);
    m_shortCut1->setShortcut(Qt::Key_F10);
    addAction(m_shortCut1);
    connect(m_shortCut1, &QAction::triggered, this, [this] {
        if (m_autoHide)
            showFloatingPanel();
    });
    m_porteseriali1 = m_mImpostazioni1->addAction(QString(), this, &MainWindow::onSerialPortClicked);
    m_lingua1 = m_mImpostazioni1->addAction(QString(), this, &MainWindow::onLanguageClicked);
    m_impostazioni1 = m_mImpostazioni1->addAction(QString(), this, &MainWindow::onDeviceTypeClicked);
    m_archiveSettings = m_mImpostazioni1->addAction(QString(), this, [this] {
        if (Flags.DeviceBusy || !SelectRoot())
            return;
        const QString before = CurrentArchive().dataFolder();
        ArchiveSettingsDialog dialog(this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        // The customer shown is a new one in another archive: a save there
        // never lands on a row of the same serial.
        if (CurrentArchive().dataFolder() != before) {
            ClienteCorrente.SerialCli = 0;
            ClienteVersione = 0;
        }
        FillCustomerList();
        UpdateMainTitle();
    });
    m_compareAfterLoad = m_mImpostazioni1->addAction(QString());
    m_compareAfterLoad->setCheckable(true);
    m_compareAfterLoad->setChecked(Settings.CompareAfterLoad);
    connect(m_compareAfterLoad, &QAction::toggled, this, [](bool on) {
        Settings.CompareAfterLoad = on;
        SaveSettings(2);
    });

    m_aiuto1 = bar->addMenu(QString());
    m_mAiuto = m_aiuto1->addAction(QString(), this, &MainWindow::onManualClicked);
    m_mAiuto->setShortcut(QKeySequence::HelpContents);
    AddExchangeLogCommand(m_aiuto1, this);

    // Configuration files; Load and Send on keys (F9, F10, Ctrl+S and F1 are
    // taken) and, with the file commands, on the tool bar.
    m_files = new ConfigFileCommands(this, m_mFile1, m_mEsci1);
    m_sheet = new SheetCommands(this, m_mFile1, m_mEsci1);
    new TreeMarks(m_tree);
    m_mCarica->setShortcut(Qt::Key_F5);
    m_mInvia->setShortcut(Qt::Key_F6);
    m_mCarica->setIcon(ToolbarIcon(QStringLiteral("load")));
    m_mInvia->setIcon(ToolbarIcon(QStringLiteral("send")));
    m_sendChanges->setIcon(ToolbarIcon(QStringLiteral("send")));
    auto *commands = addToolBar(QStringLiteral("ToolBarCommands"));
    commands->setObjectName(QStringLiteral("ToolBarCommands"));
    commands->setMovable(false);
    commands->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    commands->addAction(m_files->openAction());
    commands->addAction(m_files->saveAsAction());
    commands->addSeparator();
    commands->addAction(m_mCarica);
    commands->addAction(m_mInvia);
    commands->addAction(m_sendChanges);
    m_commandsBar = commands;
    updateSendOffer();
}

namespace {
// A command that opens a dialog asking for more says so with "...".
QString OpensDialog(const QString &text)
{
    return text.endsWith(QLatin1String("...")) ? text : text + QStringLiteral("...");
}
} // namespace

void MainWindow::ApplyMainTexts()
{
    UpdateMainTitle();
    m_mFile1->setTitle(LangText(1));
    m_mInit1->setText(LangText(2));
    m_mSave1->setText(LangText(3));
    m_mHistory->setText(LangText(4609));
    m_mCompare->setText(LangText(4617));
    m_mImportTables->setText(LangText(4800));
    m_mEsci1->setText(LangText(4));
    m_mEdit->setTitle(LangText(5474));
    ApplyEditTexts();
    m_mProgrammazione->setTitle(LangText(19));
    m_mCarica->setText(LangText(20));
    m_mInvia->setText(LangText(21));
    m_sendChanges->setText(LangText(5760));   // texts: 5760
    m_remota1->setText(OpensDialog(LangText(248)));
    m_mImpostazioni1->setTitle(LangText(5));
    m_mLayout->setTitle(LangText(6));
    m_mClienti1->setText(LangText(8));
    m_mCartelle->setText(LangText(7));
    m_porteseriali1->setText(OpensDialog(LangText(23)));
    m_lingua1->setText(OpensDialog(LangText(58)));
    m_impostazioni1->setText(OpensDialog(LangText(165)));
    m_archiveSettings->setText(LangText(4900));
    m_compareAfterLoad->setText(LangText(4623));
    m_aiuto1->setTitle(LangText(10));
    m_mAiuto->setText(LangText(59));
    ApplyExchangeLogCommandText(this);
    m_customers->setHeaderLabels({LangText(13), LangText(14)});
    m_treeTitle->setText(m_mCartelle->isChecked() ? StripMenuChars(LangText(7)) : LangText(125));
    m_customerTitle->setText(StripMenuChars(LangText(8)));
    m_loadCustomer->setText(LangText(20));
    m_deleteCustomer->setText(LangText(57));
    m_lcd->setLine(2, LangText(159));
    m_lcd->setLine(3, LangText(160));
    m_files->ApplyTexts();
    m_sheet->ApplyTexts();
    AssignMnemonics(menuBar());
    // Tool-bar tips: the command and its key.
    for (QAction *a : {m_files->openAction(), m_files->saveAsAction(), m_mCarica, m_mInvia, m_sendChanges})
        a->setToolTip(StripMenuChars(a->text()) + QStringLiteral(" (") + a->shortcut().toString(QKeySequence::NativeText) + QLatin1Char(')'));
}

void MainWindow::UpdateMainTitle()
{
    QString title = ProductName(ClienteCorrente.TipoCentrale);
    if (!ClienteCorrente.Nome.isEmpty())
        title += QStringLiteral(" - ") + ClienteCorrente.Nome.text();
    else if (m_files && !m_files->currentFile().isEmpty())
        title += QStringLiteral(" - ") + QFileInfo(m_files->currentFile()).fileName();
    setWindowTitle(title + QStringLiteral("[*]"));
    setWindowModified(!ImageUnchanged());
    if (QTreeWidgetItem *item = m_tree->currentItem()) {
        m_toolButton1->setText(item->text(0));
        m_toolButton1->setIcon(item->icon(0));
    }
}

} // namespace kiro::gui
