#include "gui/app/mainwindow.h"

#include "gui/app/devicecommand.h"
#include "gui/app/helpviewer.h"
#include "gui/app/languagedialog.h"
#include "gui/app/pageregistry.h"
#include "gui/app/serialdialog.h"
#include "gui/model/archivedialogs.h"
#include "gui/model/customerform.h"
#include "gui/model/customerlist.h"
#include "gui/model/loadcompare.h"
#include "gui/pages/devicetypedialog.h"
#include "gui/remote/remoteprogrammingdialog.h"
#include "gui/toolkit/adaptform.h"
#include "gui/toolkit/imagehistory.h"
#include "gui/toolkit/lcdpanel.h"
#include "gui/app/startup.h"
#include "gui/toolkit/messagebox.h"
#include "gui/toolkit/pageform.h"
#include "gui/pages/delegates.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/link/comm.h"
#include "core/link/deviceworker.h"
#include "core/model/archive.h"
#include "core/model/image.h"
#include "core/model/models.h"
#include "core/pages/check.h"
#include "core/status/lcdmonitor.h"

#include <QTimer>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QUndoStack>
#include <QStyle>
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

// The language texts of the current model (its own file over the common one);
// a damaged or missing file is named once per run.
void LoadModelLanguage(QWidget *parent)
{
    LoadLanguageTexts(Settings.Language, ModelOf(ClienteCorrente.TipoCentrale).ownLanguageTexts, parent);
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

// The defaults of the device type as the pages hold them (entries beyond
// those in use without labels, and the like), so that opening and leaving
// a page of a new configuration is no edit.
void ResetPageImage()
{
    ResetImage();
    NormaliseImage(ImmagineCorrente, ClienteCorrente);
}

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    m_history = new ImageHistory(this);
    SetCurrentImageHistory(m_history);
    connect(m_history, &ImageHistory::imageRestored, this, &MainWindow::reloadPage);
    createPanels();
    createMenus();
    resize(1000, 680);
}

MainWindow::~MainWindow()
{
    // The steps go with the window: what they announce is heard by nobody.
    m_history->stack()->disconnect();
    if (m_command)
        m_command->cancelAndWait();
    // The page's poller first: while it reads the cells it holds the LCD
    // monitor paused and lets it go on when it ends.
    if (m_currentPage)
        m_currentPage->releasePort();
    StopLcdMonitor();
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
        if (previous)
            m_history->record(previous->text(0));
        delete m_currentPage;
        m_currentPage = nullptr;
    }
    showPageAt(position);
    m_history->record(current->text(0));   // what the page held to its ranges when it opened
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
    LoadModelLanguage(this);
    ApplyMainTexts();
    switchLcdMonitor(false);
    ResetCustomer();
    ResetPageImage();
    resetModuleCapacities();
    SetPagePositions();
    CopyImage(ImmagineRiferimento, ImmagineCorrente);
    m_history->reset();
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
    if (!ConfirmDiscard()) {
        event->ignore();
        return;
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

bool MainWindow::ConfirmDiscard()
{
    if (!SelectRoot())
        return false;
    if (ImageUnchanged())
        return true;
    const int answer = ShowMessageBox(LangText(126), MessageKind::Confirmation,
                                      MessageButton::Yes | MessageButton::No | MessageButton::Cancel, 0, this);
    if (answer == MessageButton::Cancel)
        return false;
    // A save that did not happen keeps the edits, as Cancel does: they are
    // never lost silently.
    return answer != MessageButton::Yes || onSaveClicked(false);
}

bool MainWindow::onInitClicked(bool fromMenu)
{
    if (Flags.DeviceBusy)
        return false;
    if (!ConfirmDiscard())
        return false;
    if (fromMenu) {
        // Cancel in the dialog keeps the configuration shown.
        const int before = ClienteCorrente.TipoCentrale;
        if (!RunDeviceTypeDialog(this))
            return false;
        if (before != Settings.TipoCentrale) {
            ClienteCorrente.TipoCentrale = quint8(Settings.TipoCentrale);
            LoadModelLanguage(this);
            ApplyMainTexts();
            switchLcdMonitor(true);
        }
    }
    ResetCustomer();
    ResetPageImage();
    resetModuleCapacities();
    emit customerReset();
    SetPagePositions();
    CopyImage(ImmagineRiferimento, ImmagineCorrente);
    m_history->reset();
    UpdateMainTitle();
    return true;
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
    const int type = ClienteCorrente.TipoCentrale;
    HistoryDialog dialog(CurrentArchive(), this);
    if (dialog.exec() == QDialog::Accepted) {
        // The restored version is shown; it is saved by Save. Undo goes
        // back to what was shown before, unless the device type changed.
        if (type == ClienteCorrente.TipoCentrale)
            m_history->record(StripMenuChars(m_mHistory->text()));
        else
            m_history->reset();
        UpdateMainTitle();
    }
}

void MainWindow::onCompareClicked()
{
    if (Flags.DeviceBusy || !SelectRoot())
        return;
    CompareWithArchive(this, CurrentArchive());
}

void MainWindow::onDeviceTypeClicked()
{
    if (Flags.DeviceBusy || !SelectRoot())
        return;
    const Tag_Cliente customerBefore = ClienteCorrente;
    const int settingsType = Settings.TipoCentrale;
    const QString settingsFirmware = Settings.Firmware;
    if (RunDeviceTypeDialog(this) && customerBefore.TipoCentrale != Settings.TipoCentrale) {
        // The save of unsaved edits names the customer as it was, and
        // Cancel leaves type, customer, image and settings as they were.
        const Tag_Cliente chosen = ClienteCorrente;
        ClienteCorrente = customerBefore;
        Settings.TipoCentrale = settingsType;
        Settings.Firmware = settingsFirmware;
        if (!switchDeviceType(chosen.TipoCentrale, chosen.Rel_firmware.bytes()))
            SaveSettings(4);
    }
    SelectRoot();
    UpdateMainTitle();
}

bool MainWindow::switchDeviceType(int tipoCentrale, const QByteArray &firmware)
{
    // Another device type starts from its defaults: unsaved edits are
    // saved or given up first.
    if (!ConfirmDiscard())
        return false;
    ClienteCorrente.TipoCentrale = quint8(tipoCentrale);
    ClienteCorrente.Rel_firmware = firmware;
    Settings.TipoCentrale = tipoCentrale;
    Settings.Firmware = ClienteCorrente.Rel_firmware.text();
    SaveSettings(4);
    LoadModelLanguage(this);
    ApplyMainTexts();
    ResetCustomer();
    ResetPageImage();
    resetModuleCapacities();
    switchLcdMonitor(true);
    SetPagePositions();
    CopyImage(ImmagineRiferimento, ImmagineCorrente);
    m_history->reset();
    UpdateMainTitle();
    return true;
}

void MainWindow::resetModuleCapacities()
{
    CurrentModuleCapacities = AssumedModuleCapacities(ClienteCorrente.TipoCentrale, QString());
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
    const int before = ClienteCorrente.TipoCentrale;
    if (!onInitClicked(false))
        return;   // the configuration shown stays
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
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
    LoadModelLanguage(this);
    ApplyMainTexts();
    SetPagePositions();
    if (typeBefore != ClienteCorrente.TipoCentrale)
        switchLcdMonitor(true);
    resetModuleCapacities();
    CopyImage(ImmagineRiferimento, ImmagineCorrente);
    m_history->reset();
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
            // A Load replaces the image as a whole: one step Undo takes back.
            m_history->record(StripMenuChars((wasLoad ? m_mCarica : m_mInvia)->text()));
            m_summary->setText(m_command->summary());
            UpdateMainTitle();
            if (wasLoad && r.ok)
                CompareLoadWithArchive(this, CurrentArchive(), r.firmware);
            emit deviceCommandFinished(wasLoad, r.ok);
        });
        connect(m_command, &DeviceCommand::switchModelRequested, this, [this](int type) {
            // The newest release family, as the device-type dialog offers it.
            const QStringList releases = DeviceTypeDialog::FirmwareEntries(type);
            const QByteArray firmware = releases.isEmpty() ? QByteArray(ModelOf(type).defaultRelease())
                                                           : releases.constLast().left(3).toLatin1() + '0';
            if (switchDeviceType(type, firmware))
                QTimer::singleShot(0, this, [this] { startDeviceCommand(true); });
        });
    }
    if (!load) {
        // What the module would refuse or cut is asked before anything is
        // written; moved dates are one step Undo takes back.
        bool moved = false;
        const bool go = ConfirmBeforeSending(this, ImmagineCorrente, ClienteCorrente.TipoCentrale,
                                             CurrentModuleCapacities, &moved);
        if (moved) {
            m_history->record(LangText(5746));
            UpdateMainTitle();
        }
        if (!go) {
            m_summary->setText(LangText(5744));
            return;
        }
    }
    const QString caption = StripMenuChars((load ? m_mCarica : m_mInvia)->text());
    m_command->start(load ? DeviceCommand::Kind::Load : DeviceCommand::Kind::Send, m_monitor, caption);
}

void MainWindow::onUndoClicked()
{
    stepHistory(true);
}

void MainWindow::onRedoClicked()
{
    stepHistory(false);
}

void MainWindow::stepHistory(bool back)
{
    if (Flags.DeviceBusy || Flags.ProgressActive || (m_command && m_command->isRunning()))
        return;
    // The page stores what it holds: an edit still in its controls is the
    // last step.
    if (m_currentPage && !m_currentPage->isStatusPage()) {
        if (!m_currentPage->closePage())
            return;
        m_history->record(currentPageCaption());
    }
    QUndoStack *steps = m_history->stack();
    const QString step = back ? steps->undoText() : steps->redoText();
    if (back ? !steps->canUndo() : !steps->canRedo())
        return;
    if (back)
        steps->undo();
    else
        steps->redo();
    // texts: 5486 5487
    if (auto *page = qobject_cast<GridPage *>(m_currentPage.data()))
        page->showNotice(LangText(back ? 5486 : 5487).arg(step));
}

void MainWindow::reloadPage()
{
    if (m_currentPage && !m_currentPage->isStatusPage()) {
        const PageSwitchScope switching;
        delete m_currentPage;
        m_currentPage = nullptr;
        showPageAt(m_currentPagePos);
    }
    UpdateMainTitle();
}

QString MainWindow::currentPageCaption() const
{
    const QTreeWidgetItem *item = m_tree->currentItem();
    return item ? item->text(0) : QString();
}

// texts: 5474 5475 5476
void MainWindow::ApplyEditTexts()
{
    const QUndoStack *steps = m_history->stack();
    auto named = [](int text, const QString &step) {
        return step.isEmpty() ? LangText(text) : LangText(text) + QStringLiteral(": ") + step;
    };
    m_undo->setText(named(5475, steps->undoText()));
    m_redo->setText(named(5476, steps->redoText()));
}

void MainWindow::onRemoteProgrammingClicked()
{
    if (!SelectRoot())
        return;
    RemoteProgrammingDialog dialog(this);
    dialog.exec();
}

} // namespace kiro::gui
