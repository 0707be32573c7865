#include "gui/app/mainwindow.h"

#include "gui/app/configfiles.h"
#include "gui/app/devicecommand.h"
#include "gui/app/exchangelogwindow.h"
#include "gui/app/helpviewer.h"
#include "gui/app/languagedialog.h"
#include "gui/app/pageregistry.h"
#include "gui/app/serialdialog.h"
#include "gui/app/sheetcommands.h"
#include "gui/model/archivedialogs.h"
#include "gui/model/archivesettingsdialog.h"
#include "gui/model/customerform.h"
#include "gui/model/customerlist.h"
#include "gui/model/loadcompare.h"
#include "gui/model/tableimportdialog.h"
#include "gui/pages/devicetypedialog.h"
#include "gui/remote/remoteprogrammingdialog.h"
#include "gui/toolkit/adaptform.h"
#include "gui/toolkit/lcdpanel.h"
#include "gui/app/startup.h"
#include "gui/toolkit/messagebox.h"
#include "gui/toolkit/pageform.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/comm.h"
#include "core/link/deviceworker.h"
#include "core/model/archive.h"
#include "core/model/image.h"
#include "core/model/models.h"
#include "core/status/lcdmonitor.h"

#include <QTimer>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kiro::gui {

namespace {

// Icons of the tree nodes, by picture number.
QIcon nodeIcon(int image)
{
    QStyle *s = QApplication::style();
    switch (image) {
    case 1: return s->standardIcon(QStyle::SP_FileDialogContentsView);
    case 2: return s->standardIcon(QStyle::SP_MediaVolume);
    case 3: return s->standardIcon(QStyle::SP_FileDialogDetailedView);
    case 4: return s->standardIcon(QStyle::SP_DialogApplyButton);
    case 5: return s->standardIcon(QStyle::SP_FileDialogListView);
    case 6: return s->standardIcon(QStyle::SP_ComputerIcon);
    case 7: return s->standardIcon(QStyle::SP_DriveNetIcon);
    default: return s->standardIcon(QStyle::SP_DesktopIcon);
    }
}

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

// The language texts of the current model (its own file over the common one).
bool LoadModelLanguage(QString *error = nullptr)
{
    UseLanguageLocale(Settings.Language);
    return LoadLanguageFile(Settings.Language, ModelOf(ClienteCorrente.TipoCentrale).ownLanguageTexts, error);
}

// The customer form (save); true when the customer was saved.
bool RunCustomerForm(QWidget *parent)
{
    CustomerForm form(parent);
    return form.exec() == QDialog::Accepted;
}

// The device-type dialog; true when it ended with OK (Settings hold the choice).
bool RunDeviceTypeDialog(QWidget *parent)
{
    DeviceTypeDialog dialog(parent);
    QObject::connect(&dialog, &DeviceTypeDialog::manualRequested, &dialog,
                     [&dialog](int tipoCentrale) { ShowManualOf(&dialog, tipoCentrale, 0); });
    return dialog.exec() == QDialog::Accepted;
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    createPanels();
    createMenus();
    resize(1000, 680);
}

MainWindow::~MainWindow()
{
    if (m_command)
        m_command->cancelAndWait();
    StopLcdMonitor();
}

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

    m_mProgrammazione = bar->addMenu(QString());
    m_mCarica = m_mProgrammazione->addAction(QString(), this, &MainWindow::onLoadClicked);
    m_mInvia = m_mProgrammazione->addAction(QString(), this, &MainWindow::onSendClicked);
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
    auto *commands = addToolBar(QStringLiteral("ToolBarCommands"));
    commands->setObjectName(QStringLiteral("ToolBarCommands"));
    commands->setMovable(false);
    commands->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    commands->addAction(m_files->openAction());
    commands->addAction(m_files->saveAsAction());
    commands->addSeparator();
    commands->addAction(m_mCarica);
    commands->addAction(m_mInvia);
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
    m_mProgrammazione->setTitle(LangText(19));
    m_mCarica->setText(LangText(20));
    m_mInvia->setText(LangText(21));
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
    for (QAction *a : {m_files->openAction(), m_files->saveAsAction(), m_mCarica, m_mInvia})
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

void MainWindow::SetPagePositions()
{
    m_remota1->setEnabled(ModelOf(ClienteCorrente.TipoCentrale).remoteProgramming);
    BuildPageTree();
}

void MainWindow::BuildPageTree()
{
    m_selecting = true;
    m_tree->setUpdatesEnabled(false);
    m_tree->clear();
    const int type = ClienteCorrente.TipoCentrale;
    auto *root = new QTreeWidgetItem(m_tree, {ProductName(type)});
    root->setIcon(0, nodeIcon(8));
    root->setData(0, Qt::UserRole, 0);
    for (int p = 1; p <= 8; ++p) {
        const PageKind kind = PageAtPosition(type, p);
        if (kind == PageKind::Logo)
            continue;
        auto *item = new QTreeWidgetItem(root, {PageCaption(kind)});
        item->setIcon(0, nodeIcon(PageInfo(kind).image));
        item->setData(0, Qt::UserRole, p);
    }
    m_tree->expandAll();
    m_tree->setUpdatesEnabled(true);
    m_selecting = false;
    // The page shown belongs to the old tree: select the root anew.
    m_currentPagePos = -2;
    m_tree->setCurrentItem(root);
}

void MainWindow::setPageSwitchingEnabled(bool enabled)
{
    m_tree->setEnabled(enabled);
}

bool MainWindow::SelectRoot()
{
    if (m_tree->topLevelItemCount() == 0)
        return true;
    SelectPosition(0);
    return m_currentPagePos == 0;
}

void MainWindow::SelectPosition(int position)
{
    QTreeWidgetItem *root = m_tree->topLevelItem(0);
    if (!root)
        return;
    QTreeWidgetItem *target = root;
    for (int i = 0; i < root->childCount(); ++i) {
        if (root->child(i)->data(0, Qt::UserRole).toInt() == position)
            target = root->child(i);
    }
    m_tree->setCurrentItem(target);
}

void MainWindow::onTreeSelection(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    if (m_selecting || !current)
        return;
    const int position = current->data(0, Qt::UserRole).toInt();
    if (position == m_currentPagePos) {
        if (m_autoHide)
            hideFloatingPanel();
        return;
    }
    if (m_autoHide)
        hideFloatingPanel();

    const PageSwitchScope switching;
    auto reselectPrevious = [&] {
        m_selecting = true;
        m_tree->setCurrentItem(previous);
        m_selecting = false;
    };
    if (m_currentPage) {
        // The status page owns the port while it polls.
        if (m_currentPage->isStatusPage() && Flags.DeviceBusy) {
            ShowMessageBox(LangText(161), MessageKind::Warning, MessageButton::Ok, 0, this);
            reselectPrevious();
            return;
        }
        if (!m_currentPage->closePage()) {
            reselectPrevious();
            return;
        }
        delete m_currentPage;
        m_currentPage = nullptr;
    }
    showPageAt(position);
    if (QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor && position != 0)
        SelectRoot();
    m_toolButton1->setText(current->text(0));
    m_toolButton1->setIcon(current->icon(0));
}

void MainWindow::showPageAt(int position)
{
    m_currentPagePos = position;
    const PageKind kind = PageAtPosition(ClienteCorrente.TipoCentrale, position);
    PageForm *page = CreatePage(kind, ClienteCorrente.TipoCentrale, m_panel3);
    m_panel3->layout()->addWidget(page);
    m_currentPage = page;
    AdaptFormToScreen(page, 800, 600);
    page->show();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_firstShow)
        return;
    m_firstShow = false;
    QString error;
    if (!LoadModelLanguage(&error))
        ShowMessageBox(error, MessageKind::Warning, MessageButton::Ok, 0, this);
    ApplyMainTexts();
    switchLcdMonitor(false);
    ResetCustomer();
    ResetImage();
    SetPagePositions();
    CopyImage(ImmagineRiferimento, ImmagineCorrente);
    UpdateMainTitle();
    FillCustomerList();
    if (!Settings.Show2) {
        m_mClienti1->setChecked(false);
        applyLeftPanel(2);
    }
    if (Settings.Show3 >= 0)
        m_leftSplitter->setSizes({Settings.Show3, std::max(0, m_leftSplitter->height() - Settings.Show3)});
    if (!Settings.Show1)
        setTreePinned(false);
}

void MainWindow::switchLcdMonitor(bool changeMode)
{
    Q_UNUSED(changeMode);
    if (ModelOf(ClienteCorrente.TipoCentrale).lcdMonitor && !Flags.ShuttingDown) {
        if (!m_monitor) {
            m_monitor = new LcdMonitor(this);
            connect(m_monitor, &LcdMonitor::reading, this, &MainWindow::OnLcdMonitorResult, Qt::QueuedConnection);
        }
        if (!m_monitor->isStarted())
            m_monitor->start(DeviceJobOptions::fromSettings());
        m_lcdArea->show();
    } else {
        StopLcdMonitor();
        m_lcdArea->hide();
    }
}

void MainWindow::StopLcdMonitor()
{
    if (!m_monitor)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_monitor->stop(10);
    QGuiApplication::restoreOverrideCursor();
    delete m_monitor;   // joins a thread still in a reply wait: it ends at its next stop test
    m_monitor = nullptr;
    Flags.ModuleOnline = false;
}

void MainWindow::OnLcdMonitorResult(const LcdReading &r)
{
    if (QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor
        && !Flags.ProgressActive)
        QGuiApplication::restoreOverrideCursor();
    // KIRO-A: a Load reads no identification; the monitor's is the module's.
    TakeIdentification(r, Dati_Modulo);
    switch (r.state) {
    case 0: {
        if (!m_lcd->line(2).isEmpty())
            m_lcd->setLine(2, QString());
        const int level = SignalLevel(r.csq);
        if (const std::optional<QString> picture = SignalBitmapName(level)) {
            if (picture->isEmpty()) {
                m_lcd->clearBitmap();
                m_lcd->setLine(2, LangText(159));
                m_lcd->setLine(3, LangText(160));
            } else {
                m_lcd->setBitmap(Folder.Bitmap + QStringLiteral("lcd") + QDir::separator() + *picture);
            }
        }
        const QByteArray op = OperatorName(r.cops);
        if (!op.isEmpty()) {
            m_lcd->setLine(2, QString());
            m_lcd->setLine(3, DecodeCp1252(op));
        } else {
            m_lcd->clearBitmap();
            m_lcd->setLine(2, LangText(159));
            m_lcd->setLine(3, LangText(160));
        }
        Flags.ModuleOnline = true;
        break;
    }
    case 1:
        m_lcd->clearBitmap();
        m_lcd->setLine(2, LangText(52));
        m_lcd->setLine(3, LangText(55));
        Flags.ModuleOnline = false;
        break;
    case 2:
        m_lcd->clearBitmap();
        m_lcd->setLine(2, LangText(50));
        m_lcd->setLine(3, LangText(51));
        Flags.ModuleOnline = false;
        break;
    case 3:
        // The port could not be opened: the monitor has ended.
        m_lcd->setLine(2, LangText(162));
        m_lcd->setLine(3, LangText(163));
        Flags.ModuleOnline = false;
        // The first start on a computer without that port lands here: the
        // installer may go straight to the port setting.
        if (ShowMessageBox(LangText(119) + QLatin1Char('\n') + r.portError + QStringLiteral("\n\n")
                               + LangText(5621).arg(StripMenuChars(LangText(5)), StripMenuChars(LangText(23))),
                           MessageKind::Warning, MessageButton::Yes | MessageButton::No, 0, this)
            == MessageButton::Yes)
            QTimer::singleShot(0, this, &MainWindow::onSerialPortClicked);
        break;
    default:
        break;
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (Flags.DeviceBusy || (m_command && m_command->isRunning())) {
        ShowMessageBox(LangText(161), MessageKind::Warning, MessageButton::Ok, 0, this);
        event->ignore();
        return;
    }
    if (!SelectRoot()) {
        event->ignore();
        return;
    }
    if (!ImageUnchanged()) {
        const int answer = ShowMessageBox(LangText(126), MessageKind::Confirmation,
                                          MessageButton::Yes | MessageButton::No | MessageButton::Cancel, 0, this);
        // A save that did not happen keeps the window, as Cancel does: the
        // edits are never lost silently.
        if (answer == MessageButton::Cancel || (answer == MessageButton::Yes && !onSaveClicked(false))) {
            event->ignore();
            return;
        }
    }
    Flags.ShuttingDown = true;
    StopLcdMonitor();
    Settings.Show1 = m_mCartelle->isChecked();
    Settings.Show2 = m_mClienti1->isChecked();
    Settings.Show3 = m_leftSplitter->sizes().value(0, -1);
    SaveSettings(0);
    SaveSettings(2);
    event->accept();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_customers && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QString typed = key->text();
        QTreeWidgetItem *current = m_customers->currentItem();
        if (current && typed.size() == 1 && typed[0].isPrint() && !typed[0].isSpace()) {
            const int count = m_customers->topLevelItemCount();
            const int from = m_customers->indexOfTopLevelItem(current);
            for (int step = 1; step <= count; ++step) {
                QTreeWidgetItem *item = m_customers->topLevelItem((from + step) % count);
                if (item->text(0).startsWith(typed, Qt::CaseInsensitive)) {
                    m_customers->setCurrentItem(item);
                    break;
                }
            }
            return true;
        }
    }
    if (watched == m_tree && event->type() == QEvent::FocusOut && m_autoHide)
        hideFloatingPanel();
    return QMainWindow::eventFilter(watched, event);
}

// ---- left panel ---------------------------------------------------------------

void MainWindow::setTreePinned(bool pinned)
{
    m_mCartelle->setChecked(pinned);
    m_closeTree->setVisible(pinned);
    m_pinTree->setVisible(!pinned);
    QFont f = m_treeTitle->font();
    if (pinned) {
        m_autoHide = false;
        m_toolButton1->setPopupMode(QToolButton::DelayedPopup);
        m_toolButton1->setArrowType(Qt::NoArrow);
        m_treeTitle->setText(StripMenuChars(LangText(7)));
        f.setPointSize(QApplication::font().pointSize());
    } else {
        m_treeTitle->setText(LangText(125));
        f.setPointSize(6);
    }
    m_treeTitle->setFont(f);
    applyLeftPanel(pinned ? 3 : 1);
}

void MainWindow::applyLeftPanel(int tag)
{
    const bool treeVisible = m_mCartelle->isChecked() && !m_autoHide;
    const bool customersVisible = m_mClienti1->isChecked();
    if (tag == 2)
        m_customerArea->setVisible(customersVisible);
    else
        m_treeArea->setVisible(treeVisible);
    if (treeVisible || customersVisible) {
        m_panel1->show();
    }
    if (!treeVisible && tag != 2) {
        if (!customersVisible)
            m_panel1->hide();
        m_toolButton1->setArrowType(Qt::DownArrow);
        m_autoHide = true;
        m_treeArea->hide();
    }
}

void MainWindow::showFloatingPanel()
{
    m_treeArea->show();
    m_panel1->show();
    m_panel1->raise();
    m_tree->setFocus();
}

void MainWindow::hideFloatingPanel()
{
    if (!m_autoHide)
        return;
    m_treeArea->hide();
    if (!m_mClienti1->isChecked())
        m_panel1->hide();
}

// ---- commands -------------------------------------------------------------------

void MainWindow::onInitClicked(bool fromMenu)
{
    if (Flags.DeviceBusy)
        return;
    if (!SelectRoot())
        return;
    if (!ImageUnchanged()) {
        const int answer = ShowMessageBox(LangText(126), MessageKind::Confirmation,
                                          MessageButton::Yes | MessageButton::No, 0, this);
        if (answer == MessageButton::Yes && !onSaveClicked(false))
            return;   // the edits stay until they are saved or given up
    }
    if (fromMenu) {
        const int before = ClienteCorrente.TipoCentrale;
        if (RunDeviceTypeDialog(this) && before != Settings.TipoCentrale) {
            ClienteCorrente.TipoCentrale = quint8(Settings.TipoCentrale);
            LoadModelLanguage();
            ApplyMainTexts();
            switchLcdMonitor(true);
        }
    }
    ResetCustomer();
    ResetImage();
    m_files->forgetCurrentFile();
    SetPagePositions();
    CopyImage(ImmagineRiferimento, ImmagineCorrente);
    UpdateMainTitle();
}

bool MainWindow::onSaveClicked(bool selectRoot)
{
    if (Flags.DeviceBusy)
        return false;
    if (selectRoot && !SelectRoot())
        return false;
    if (!RunCustomerForm(this))
        return false;
    CopyImage(ImmagineRiferimento, ImmagineCorrente);
    FillCustomerList();
    UpdateMainTitle();
    return true;
}

void MainWindow::onHistoryClicked()
{
    if (Flags.DeviceBusy || !SelectRoot())
        return;
    HistoryDialog dialog(CurrentArchive(), this);
    if (dialog.exec() == QDialog::Accepted)
        UpdateMainTitle();   // the restored version is shown; it is saved by Save
}

void MainWindow::onCompareClicked()
{
    if (Flags.DeviceBusy || !SelectRoot())
        return;
    CompareWithArchive(this, CurrentArchive());
}

void MainWindow::onDeviceTypeClicked()
{
    const int before = ClienteCorrente.TipoCentrale;
    if (RunDeviceTypeDialog(this) && before != Settings.TipoCentrale) {
        ClienteCorrente.TipoCentrale = quint8(Settings.TipoCentrale);
        LoadModelLanguage();
        ApplyMainTexts();
        ResetCustomer();
        ResetImage();
        switchLcdMonitor(true);
        SetPagePositions();
    }
    SelectRoot();
    UpdateMainTitle();
}

void MainWindow::onSerialPortClicked()
{
    SerialDialog dialog(this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The new port takes effect at once: the page polling the module and
    // the LCD monitor let go of the old one and open the new one.
    PageForm *page = m_currentPage;
    if (page)
        page->releasePort();
    const bool monitoring = m_monitor != nullptr;
    StopLcdMonitor();
    if (monitoring)
        switchLcdMonitor(true);
    if (page)
        page->reopenPort();
    ShowMessageBox(LangText(5620).arg(ModulePort.deviceName()), MessageKind::Information, MessageButton::Ok, 0, this);
}

void MainWindow::onLanguageClicked()
{
    if (!ChangeLanguage(this))
        return;
    ApplyMainTexts();
    SetPagePositions();
}

void MainWindow::onManualClicked()
{
    ShowManual(this, 0);
}

void MainWindow::FillCustomerList(const QString &orderColumn)
{
    m_customers->clear();
    m_customerSerials.clear();
    m_customerHints.clear();
    m_archiveLabel->setText(LangText(4939).arg(QDir::toNativeSeparators(CurrentArchive().filePath())));
    QString error;
    const QList<CustomerListEntry> entries = ListArchivedCustomers(orderColumn, &error);
    if (!error.isEmpty())
        ShowMessageBox(error, MessageKind::Warning, MessageButton::Ok, 0, this);
    for (const CustomerListEntry &e : entries) {
        auto *item = new QTreeWidgetItem(m_customers, {e.name, e.code});
        Q_UNUSED(item);
        m_customerSerials.append(e.serial);
        m_customerHints.append(e.hint);
    }
    m_customers->resizeColumnToContents(1);
}

void MainWindow::LoadSelectedCustomer()
{
    if (Flags.DeviceBusy || Flags.ProgressActive)
        return;
    QTreeWidgetItem *item = m_customers->currentItem();
    if (!item)
        return;
    const int serial = m_customerSerials.value(m_customers->indexOfTopLevelItem(item), 0);
    if (serial <= 0)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const int before = ClienteCorrente.TipoCentrale;
    onInitClicked(false);
    QString error;
    if (LoadArchivedCustomer(serial, &error)) {
        CustomerLoaded(before);
    } else if (!error.isEmpty()) {
        QGuiApplication::restoreOverrideCursor();
        ShowMessageBox(error, MessageKind::Warning, MessageButton::Ok, 0, this);
        return;
    }
    QGuiApplication::restoreOverrideCursor();
}

void MainWindow::CustomerLoaded(int typeBefore)
{
    LoadModelLanguage();
    ApplyMainTexts();
    SetPagePositions();
    if (typeBefore != ClienteCorrente.TipoCentrale)
        switchLcdMonitor(true);
    CopyImage(ImmagineRiferimento, ImmagineCorrente);
    UpdateMainTitle();
}

void MainWindow::DeleteSelectedCustomer()
{
    QTreeWidgetItem *item = m_customers->currentItem();
    if (!item)
        return;
    const int serial = m_customerSerials.value(m_customers->indexOfTopLevelItem(item), 0);
    const int answer = ShowMessageBox(LangText(131) + QLatin1Char('\n') + item->text(0) + QStringLiteral(" ?"),
                                      MessageKind::Warning, MessageButton::Yes | MessageButton::No, 0, this);
    if (answer != MessageButton::Yes)
        return;
    QString error;
    if (!DeleteArchivedCustomer(serial, &error))
        ShowMessageBox(error, MessageKind::Warning, MessageButton::Ok, 0, this);
    FillCustomerList();
}

void MainWindow::onLoadClicked()
{
    startDeviceCommand(true);
}

void MainWindow::onSendClicked()
{
    startDeviceCommand(false);
}

void MainWindow::startDeviceCommand(bool load)
{
    // A status page polling the module owns the port.
    if (Flags.DeviceBusy || (m_command && m_command->isRunning()))
        return;
    if (!SelectRoot())
        return;
    if (!m_command) {
        m_command = new DeviceCommand(this);
        connect(m_command, &DeviceCommand::finished, this, [this](const LoadSendResult &r, bool wasLoad) {
            UpdateMainTitle();
            if (wasLoad && r.ok)
                CompareLoadWithArchive(this, CurrentArchive(), r.firmware);
            emit deviceCommandFinished(wasLoad, r.ok);
        });
    }
    const QString caption = StripMenuChars((load ? m_mCarica : m_mInvia)->text());
    m_command->start(load ? DeviceCommand::Kind::Load : DeviceCommand::Kind::Send, m_monitor, caption);
}

void MainWindow::onRemoteProgrammingClicked()
{
    if (!SelectRoot())
        return;
    RemoteProgrammingDialog dialog(this);
    dialog.exec();
}

} // namespace kiro::gui
