#include "gui/app/configfiles.h"

#include "gui/app/devicecommand.h"
#include "gui/app/mainwindow.h"
#include "gui/toolkit/messagebox.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/configfile.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <memory>

namespace kiro::gui {

// texts: 4850 4851 4852 4853 4854 4855 4856

namespace {

const QString RecentKey = QStringLiteral("Miscellaneous/RecentConfigurations");
constexpr int MarkRole = Qt::UserRole + 15;     // the node's mark (Alt+T)
constexpr int PlainIconRole = Qt::UserRole + 16; // the node's picture without the mark

// The stored list: no empty entries, at most RecentFilesMax.
QStringList storedRecentFiles(const QSettings &store)
{
    QStringList files = store.value(RecentKey).toStringList();
    files.removeAll(QString());
    return files.mid(0, RecentFilesMax);
}

} // namespace

// A settings file that was refused (OpenSettingsStore gives none) leaves the
// list empty and is not written.
QStringList RecentConfigurationFiles()
{
    std::unique_ptr<QSettings> store(OpenSettingsStore());
    return store ? storedRecentFiles(*store) : QStringList();
}

void RememberConfigurationFile(const QString &path)
{
    std::unique_ptr<QSettings> store(OpenSettingsStore());
    if (!store)
        return;
    const QString full = QFileInfo(path).absoluteFilePath();
    QStringList files = storedRecentFiles(*store);
    files.removeAll(full);
    files.prepend(full);
    store->setValue(RecentKey, files.mid(0, RecentFilesMax));
}

void ForgetConfigurationFile(const QString &path)
{
    std::unique_ptr<QSettings> store(OpenSettingsStore());
    if (!store)
        return;
    QStringList files = storedRecentFiles(*store);
    files.removeAll(QFileInfo(path).absoluteFilePath());
    store->setValue(RecentKey, files);
}

// ---- commands -------------------------------------------------------------------

ConfigFileCommands::ConfigFileCommands(MainWindow *window, QMenu *fileMenu, QAction *before)
    : QObject(window)
    , m_window(window)
{
    connect(window, &MainWindow::customerReset, this, &ConfigFileCommands::forgetCurrentFile);
    m_open = new QAction(ToolbarIcon(QStringLiteral("open")), QString(), this);
    m_open->setObjectName(QStringLiteral("mOpenConfig"));
    m_open->setShortcut(QKeySequence::Open);
    connect(m_open, &QAction::triggered, this, &ConfigFileCommands::onOpenClicked);
    m_saveAs = new QAction(ToolbarIcon(QStringLiteral("save")), QString(), this);
    m_saveAs->setObjectName(QStringLiteral("mSaveConfigAs"));
    m_saveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    connect(m_saveAs, &QAction::triggered, this, &ConfigFileCommands::onSaveAsClicked);
    m_recent = new QMenu(fileMenu);
    m_recent->setObjectName(QStringLiteral("mRecentConfigs"));
    connect(m_recent, &QMenu::aboutToShow, this, &ConfigFileCommands::fillRecentMenu);

    fileMenu->insertAction(before, m_open);
    fileMenu->insertAction(before, m_saveAs);
    fileMenu->insertMenu(before, m_recent);
    fileMenu->insertSeparator(before);
    fillRecentMenu();

    window->setAcceptDrops(true);
    window->installEventFilter(this);

    // The platform's modified marker follows the image: pages store their
    // edits when they close, so a short look now and then is enough.
    auto *marker = new QTimer(this);
    marker->setInterval(300);
    connect(marker, &QTimer::timeout, this, [this] { m_window->setWindowModified(!ImageUnchanged()); });
    marker->start();
}

void ConfigFileCommands::ApplyTexts()
{
    m_open->setText(LangText(4850));
    m_saveAs->setText(LangText(4851));
    m_recent->setTitle(LangText(4852));
}

void ConfigFileCommands::fillRecentMenu()
{
    m_recent->clear();
    const QStringList files = RecentConfigurationFiles();
    int n = 0;
    for (const QString &file : files) {
        ++n;
        // "&1 name.json" with the folder as tip; an "&" of the name is kept.
        QString label = QFileInfo(file).fileName().replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction *a = m_recent->addAction((n < 10 ? QStringLiteral("&%1 ").arg(n) : QString()) + label);
        a->setToolTip(QDir::toNativeSeparators(file));
        a->setStatusTip(QDir::toNativeSeparators(file));
        connect(a, &QAction::triggered, this, [this, file] { OpenFile(file); });
    }
    m_recent->menuAction()->setEnabled(!files.isEmpty());
}

bool ConfigFileCommands::confirmReplace()
{
    if (Flags.DeviceBusy || Flags.ProgressActive)
        return false;
    return m_window->ConfirmDiscard();
}

bool ConfigFileCommands::OpenFile(const QString &path)
{
    if (Flags.DeviceBusy || Flags.ProgressActive || (m_window->deviceCommand() && m_window->deviceCommand()->isRunning()))
        return false;
    // Read and check the whole file before anything is asked or changed.
    Tag_Cliente customer;
    auto image = std::make_unique<Tag_GlobalBuffer>();
    QString error;
    QStringList notes, faults;
    if (!ReadConfigurationFile(path, &customer, image.get(), &error, &notes, &faults)) {
        if (!QFileInfo::exists(path))
            ForgetConfigurationFile(path);
        ShowMessageBox(LangText(4853) + QLatin1Char('\n') + error, MessageKind::Warning, MessageButton::Ok, 0,
                       m_window);
        return false;
    }
    if (!confirmReplace())
        return false;
    const int before = ClienteCorrente.TipoCentrale;
    ClienteCorrente = customer;
    ImmagineCorrente = *image;
    m_currentFile = QFileInfo(path).absoluteFilePath();
    RememberConfigurationFile(path);
    m_window->CustomerLoaded(before);
    fillRecentMenu();
    // texts: 4881
    notes += faults;
    if (!notes.isEmpty())
        ShowMessageBox(LangText(4881) + QLatin1Char('\n') + notes.join(QLatin1Char('\n')), MessageKind::Warning,
                       MessageButton::Ok, 0, m_window);
    return true;
}

bool ConfigFileCommands::SaveFileAs(const QString &path)
{
    if (!m_window->SelectRoot())
        return false;
    QString error;
    if (!WriteConfigurationFile(path, ClienteCorrente, ImmagineCorrente, &error)) {
        ShowMessageBox(LangText(4854) + QLatin1Char('\n') + error, MessageKind::Warning, MessageButton::Ok, 0,
                       m_window);
        return false;
    }
    m_currentFile = QFileInfo(path).absoluteFilePath();
    RememberConfigurationFile(path);
    // The edits are kept in the file: nothing is lost when the window closes.
    CopyImage(ImmagineRiferimento, ImmagineCorrente);
    m_window->UpdateMainTitle();
    fillRecentMenu();
    return true;
}

void ConfigFileCommands::onOpenClicked()
{
    const QStringList recent = RecentConfigurationFiles();
    const QString folder = recent.isEmpty() ? QDir::homePath() : QFileInfo(recent.first()).absolutePath();
    const QString path = QFileDialog::getOpenFileName(m_window, StripMenuChars(LangText(4850)), folder,
                                                      LangText(4855) + QStringLiteral(";;") + LangText(4856));
    if (!path.isEmpty())
        OpenFile(path);
}

void ConfigFileCommands::onSaveAsClicked()
{
    if (!m_window->SelectRoot())
        return;
    QString suggestion = m_currentFile;
    if (suggestion.isEmpty()) {
        const QStringList recent = RecentConfigurationFiles();
        const QString folder = recent.isEmpty() ? QDir::homePath() : QFileInfo(recent.first()).absolutePath();
        QString name = ClienteCorrente.Nome.text().trimmed();
        // A customer's name may hold characters a file name cannot.
        static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
        for (QChar &c : name) {
            if (forbidden.contains(c) || c.unicode() < 32)
                c = QLatin1Char('_');
        }
        if (name.isEmpty())
            name = ProductName(ClienteCorrente.TipoCentrale);
        suggestion = QDir(folder).filePath(name + QStringLiteral(".json"));
    }
    QString path = QFileDialog::getSaveFileName(m_window, StripMenuChars(LangText(4851)), suggestion,
                                                LangText(4855) + QStringLiteral(";;") + LangText(4856));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".json");
    SaveFileAs(path);
}

QString ConfigFileCommands::droppedFile(const QMimeData *mime) const
{
    if (!mime || !mime->hasUrls())
        return QString();
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return QString();
    const QString path = urls.first().toLocalFile();
    return QFileInfo(path).isFile() ? path : QString();
}

bool ConfigFileCommands::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDragMoveEvent *>(event);
            if (!droppedFile(drag->mimeData()).isEmpty()) {
                drag->acceptProposedAction();
                return true;
            }
            break;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            const QString path = droppedFile(drop->mimeData());
            if (!path.isEmpty()) {
                drop->acceptProposedAction();
                // Boxes may follow: let the drag end first.
                QTimer::singleShot(0, this, [this, path] { OpenFile(path); });
                return true;
            }
            break;
        }
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- tree marks -------------------------------------------------------------------

TreeMarks::TreeMarks(QTreeWidget *tree)
    : QObject(tree)
    , m_tree(tree)
{
    tree->installEventFilter(this);
}

bool TreeMarks::isMarked(const QTreeWidgetItem *item)
{
    return item && item->data(0, MarkRole).toBool();
}

void TreeMarks::tvPanelKeyDown(QKeyEvent *event, bool *handled)
{
    *handled = false;
    if (event->key() != Qt::Key_T || (event->modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier)
        return;
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item)
        return;
    *handled = true;
    const bool mark = !isMarked(item);
    if (mark) {
        const QIcon plain = item->icon(0);
        item->setData(0, PlainIconRole, QVariant::fromValue(plain));
        // The mark: a small red flag over the lower right of the picture.
        QIcon marked;
        for (int size : {16, 24, 32}) {
            QPixmap pm = plain.pixmap(size, size);
            if (pm.isNull()) {
                pm = QPixmap(size, size);
                pm.fill(Qt::transparent);
            }
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            const qreal s = size / 16.0;
            p.setPen(QPen(Qt::black, 1.0 * s));
            p.drawLine(QPointF(8 * s, 15 * s), QPointF(8 * s, 7 * s));
            QPainterPath flag;
            flag.moveTo(8.5 * s, 7 * s);
            flag.lineTo(15 * s, 9 * s);
            flag.lineTo(8.5 * s, 11.5 * s);
            flag.closeSubpath();
            p.fillPath(flag, QColor(210, 30, 30));
            p.end();
            marked.addPixmap(pm);
        }
        item->setIcon(0, marked);
    } else {
        item->setIcon(0, item->data(0, PlainIconRole).value<QIcon>());
    }
    item->setData(0, MarkRole, mark);
}

bool TreeMarks::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tree && event->type() == QEvent::KeyPress) {
        bool handled = false;
        tvPanelKeyDown(static_cast<QKeyEvent *>(event), &handled);
        if (handled)
            return true;
    }
    return QObject::eventFilter(watched, event);
}

// ---- tool bar pictures -------------------------------------------------------------

QIcon ToolbarIcon(const QString &name)
{
    QIcon icon;
    for (int size : {16, 24, 32}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 24.0, size / 24.0);
        const QColor ink(40, 40, 40);
        p.setPen(QPen(ink, 1.4));
        if (name == QLatin1String("open")) {
            // A folder, opened.
            p.setBrush(QColor(236, 196, 90));
            p.drawPolygon(QPolygonF({{2, 5}, {9, 5}, {11, 7}, {20, 7}, {20, 19}, {2, 19}}));
            p.setBrush(QColor(250, 220, 120));
            p.drawPolygon(QPolygonF({{5, 10}, {23, 10}, {20, 19}, {2, 19}}));
        } else if (name == QLatin1String("save")) {
            // A diskette.
            p.setBrush(QColor(70, 110, 190));
            p.drawRoundedRect(QRectF(3, 3, 18, 18), 2, 2);
            p.setBrush(Qt::white);
            p.drawRect(QRectF(7, 3, 10, 7));
            p.setBrush(QColor(200, 200, 200));
            p.drawRect(QRectF(6, 14, 12, 7));
        } else {
            // The module (a box with an aerial) and an arrow into it (load
            // reads from it: the arrow leaves it) or out of the PC.
            const bool load = name == QLatin1String("load");
            p.setBrush(QColor(90, 150, 90));
            p.drawRoundedRect(QRectF(2, 8, 11, 14), 1.5, 1.5);
            p.drawLine(QPointF(10, 8), QPointF(10, 2));
            p.setBrush(QColor(170, 220, 170));
            p.drawRect(QRectF(4, 11, 7, 4));
            const QColor arrow = load ? QColor(30, 100, 200) : QColor(210, 110, 20);
            p.setPen(QPen(arrow, 2.2, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(arrow);
            if (load) {
                p.drawLine(QPointF(14, 15), QPointF(21, 15));
                p.drawPolygon(QPolygonF({{23, 15}, {19, 11.5}, {19, 18.5}}));
            } else {
                p.drawLine(QPointF(23, 15), QPointF(16, 15));
                p.drawPolygon(QPolygonF({{14, 15}, {18, 11.5}, {18, 18.5}}));
            }
        }
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

// ---- accelerators ---------------------------------------------------------------------

namespace {

QChar mnemonicOf(const QString &text)
{
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == QLatin1Char('&')) {
            if (text[i + 1] == QLatin1Char('&')) {
                ++i;
                continue;
            }
            return text[i + 1].toLower();
        }
    }
    return QChar();
}

// Puts "&" before the first letter of text not in taken; text unchanged when
// every letter is taken.
QString withMnemonic(const QString &text, QString *taken)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i].toLower();
        if (c.isLetterOrNumber() && !taken->contains(c)) {
            taken->append(c);
            return text.left(i) + QLatin1Char('&') + text.mid(i);
        }
    }
    return text;
}

// The text without its accelerator sign ("&&" stays).
QString withoutMnemonic(const QString &text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            if (text[i + 1] == QLatin1Char('&'))
                out += text[i++];
            continue;
        }
        out += text[i];
    }
    return out;
}

// Within one menu every item gets its own key: items without one, and the
// later of two items with the same one, get the first free letter.
void assignIn(const QList<QAction *> &actions)
{
    QString taken;
    QList<QAction *> needing;
    for (QAction *a : actions) {
        if (a->isSeparator() || a->text().isEmpty())
            continue;
        const QChar m = mnemonicOf(a->text());
        if (m.isNull() || taken.contains(m))
            needing << a;
        else
            taken.append(m);
    }
    for (QAction *a : needing)
        a->setText(withMnemonic(withoutMnemonic(a->text()), &taken));
}

} // namespace

void AssignMnemonics(QWidget *menuOrBar)
{
    assignIn(menuOrBar->actions());
    for (QAction *a : menuOrBar->actions()) {
        if (QMenu *sub = a->menu())
            AssignMnemonics(sub);
    }
}

} // namespace kiro::gui
