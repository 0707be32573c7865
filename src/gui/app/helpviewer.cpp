#include "gui/app/helpviewer.h"

#include "gui/toolkit/messagebox.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/image.h"
#include "core/model/models.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QSettings>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#ifdef KIRO_HAVE_QTPDF
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfSearchModel>
#include <QPdfView>
#endif

#include <memory>

namespace kiro::gui {

namespace {
// Where the viewer was last (size, place, maximised), kept in the settings
// file for the next start.
const QString GeometryKey = QStringLiteral("Miscellaneous/ManualWindow");

// A few whole words of the text before or after a match, on one line (the
// search marks line ends with a sign of its own).
QString hitContext(QString text, bool before)
{
    constexpr int Chars = 40;
    text.replace(QChar(0x23CE), QLatin1Char(' '));
    text = text.simplified();
    if (text.size() <= Chars)
        return text;
    if (before) {
        text = text.right(Chars);
        const int space = text.indexOf(QLatin1Char(' '));
        return space >= 0 ? text.mid(space + 1) : text;
    }
    text = text.left(Chars);
    const int space = text.lastIndexOf(QLatin1Char(' '));
    return space >= 0 ? text.left(space) : text;
}

QByteArray storedGeometry()
{
    std::unique_ptr<QSettings> store(OpenSettingsStore());
    return store ? store->value(GeometryKey).toByteArray() : QByteArray();
}
} // namespace

QString ManualFileName(int tipoCentrale)
{
    if (OemEdition)
        return QStringLiteral("MW4260.PDF");
    return QString::fromLatin1(ModelOf(tipoCentrale).manual);
}

QString ManualPath(int tipoCentrale)
{
    return Folder.Help + ManualFileName(tipoCentrale);
}

HelpViewer::HelpViewer(const QString &path, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QDir::toNativeSeparators(path));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Most of the screen the first time, then where the installer left it.
    m_remembered = restoreGeometry(storedGeometry());
    if (!m_remembered) {
        if (const QScreen *screen = (parent ? parent->screen() : QGuiApplication::primaryScreen())) {
            const QRect area = screen->availableGeometry();
            resize(area.width() * 85 / 100, area.height() * 85 / 100);
            move(area.center() - rect().center());
        }
    }
#ifdef KIRO_HAVE_QTPDF
    auto *doc = new QPdfDocument(this);
    m_document = doc;
    if (doc->load(path) == QPdfDocument::Error::None && doc->pageCount() > 0) {
        // texts: 5670 5671 5672 5673 5674 5675
        auto *bar = new QToolBar(this);
        bar->setObjectName(QStringLiteral("manualBar"));
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        QAction *previous = bar->addAction(LangText(5670));
        previous->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp));
        bar->addWidget(new QLabel(LangText(5675) + QLatin1Char(' '), bar));
        m_page = new QSpinBox(bar);
        m_page->setObjectName(QStringLiteral("pageNumber"));
        m_page->setRange(1, doc->pageCount());
        m_page->setSuffix(QStringLiteral(" / %1").arg(doc->pageCount()));
        bar->addWidget(m_page);
        QAction *next = bar->addAction(LangText(5671));
        next->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown));
        bar->addSeparator();
        QAction *out = bar->addAction(LangText(5673));
        out->setShortcut(QKeySequence::ZoomOut);
        QAction *in = bar->addAction(LangText(5672));
        in->setShortcut(QKeySequence::ZoomIn);
        QAction *fit = bar->addAction(LangText(5674));
        layout->addWidget(bar);

        auto *search = new QPdfSearchModel(this);
        search->setDocument(doc);
        m_search = search;

        auto *split = new QSplitter(Qt::Horizontal, this);
        m_hits = new QListWidget(split);
        m_hits->setObjectName(QStringLiteral("findHits"));
        m_hits->setWordWrap(true);
        m_hits->hide();
        auto *view = new QPdfView(split);
        view->setObjectName(QStringLiteral("Pdf1"));
        view->setDocument(doc);
        view->setPageMode(QPdfView::PageMode::MultiPage);
        view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        split->addWidget(m_hits);
        split->addWidget(view);
        split->setStretchFactor(0, 1);
        split->setStretchFactor(1, 4);
        split->setCollapsible(1, false);
        layout->addWidget(split, 1);
        // texts: 5700 5701 5702 5706
        // The find bar at the foot of the window, as in a browser.
        auto *findBar = new QToolBar(this);
        findBar->setObjectName(QStringLiteral("findBar"));
        findBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        m_find = new QLineEdit(findBar);
        m_find->setObjectName(QStringLiteral("findText"));
        m_find->setPlaceholderText(LangText(5700));
        m_find->setToolTip(LangText(5706));
        m_find->setClearButtonEnabled(true);
        m_find->setMinimumWidth(fontMetrics().averageCharWidth() * 20);
        m_find->setMaximumWidth(fontMetrics().averageCharWidth() * 40);
        findBar->addWidget(m_find);
        QAction *findPrevious = findBar->addAction(LangText(5701));
        findPrevious->setShortcut(QKeySequence::FindPrevious);
        QAction *findNext = findBar->addAction(LangText(5702));
        findNext->setShortcut(QKeySequence::FindNext);
        m_findStatus = new QLabel(findBar);
        m_findStatus->setObjectName(QStringLiteral("findStatus"));
        m_findStatus->setContentsMargins(8, 0, 8, 0);
        findBar->addWidget(m_findStatus);
        auto *focusFind = new QAction(this);
        focusFind->setShortcut(QKeySequence::Find);
        addAction(focusFind);
        layout->addWidget(findBar);
        m_view = view;
        connect(focusFind, &QAction::triggered, m_find, [this] {
            m_find->setFocus(Qt::ShortcutFocusReason);
            m_find->selectAll();
        });
        connect(m_find, &QLineEdit::returnPressed, this, &HelpViewer::findNext);
        connect(m_find, &QLineEdit::textChanged, this, [this] {
            m_searchStale = true;
            m_findStatus->clear();
        });
        connect(findNext, &QAction::triggered, this, &HelpViewer::findNext);
        connect(findPrevious, &QAction::triggered, this, &HelpViewer::findPrevious);
        connect(m_hits, &QListWidget::currentRowChanged, this, [this](int row) {
            if (row >= 0 && row != m_hit)
                showHit(row);
        });
        m_loaded = true;
        connect(previous, &QAction::triggered, this, [this] { goToPage(currentPage() - 1); });
        connect(next, &QAction::triggered, this, [this] { goToPage(currentPage() + 1); });
        connect(in, &QAction::triggered, this, &HelpViewer::zoomIn);
        connect(out, &QAction::triggered, this, &HelpViewer::zoomOut);
        connect(fit, &QAction::triggered, this, &HelpViewer::fitWidth);
        connect(m_page, &QSpinBox::valueChanged, this, [this](int shown) {
            if (shown - 1 != currentPage())
                goToPage(shown - 1);
        });
        // The page number follows the view; the spin box is the context, so
        // the view's last signals while the dialog is taken down reach nothing.
        QSpinBox *number = m_page;
        connect(view->pageNavigator(), &QPdfPageNavigator::currentPageChanged, number, [number](int page) {
            const QSignalBlocker quiet(number);
            number->setValue(page + 1);
        });
    }
#else
    Q_UNUSED(path);
#endif
}

void HelpViewer::done(int result)
{
    std::unique_ptr<QSettings> store(OpenSettingsStore());
    if (store)
        store->setValue(GeometryKey, saveGeometry());
    QDialog::done(result);
}

// The search runs over the whole manual when the text changes and the
// installer asks for a match (Enter, the buttons, F3); the matches are
// listed beside the pages with their page and the words around them.
void HelpViewer::search()
{
#ifdef KIRO_HAVE_QTPDF
    auto *model = qobject_cast<QPdfSearchModel *>(m_search);
    const QString wanted = m_find ? m_find->text().trimmed() : QString();
    if (!model || !m_searchStale)
        return;
    m_searchStale = false;
    m_searched = wanted;
    m_hit = -1;
    m_hitPlaces.clear();
    const QSignalBlocker quiet(m_hits);
    m_hits->clear();
    model->setSearchString(wanted);
    if (!wanted.isEmpty()) {
        const int pages = model->document()->pageCount();
        for (int page = 0; page < pages; ++page) {
            for (const QPdfLink &link : model->resultsOnPage(page)) {
                m_hitPlaces.append({page, link.location()});
                const QString context = QStringLiteral("...%1 %2 %3...")
                                            .arg(hitContext(link.contextBefore(), true), wanted,
                                                 hitContext(link.contextAfter(), false));
                // texts: 5705
                m_hits->addItem(LangText(5705).arg(page + 1).arg(context));
            }
        }
    }
    m_hits->setVisible(!m_hitPlaces.isEmpty());
#endif
}

void HelpViewer::findNext()
{
    search();
    if (m_hitPlaces.isEmpty())
        showHit(-1);
    else
        showHit((m_hit + 1) % int(m_hitPlaces.size()));
}

void HelpViewer::findPrevious()
{
    search();
    if (m_hitPlaces.isEmpty())
        showHit(-1);
    else
        showHit(m_hit <= 0 ? int(m_hitPlaces.size()) - 1 : m_hit - 1);
}

void HelpViewer::showHit(int hit)
{
    if (!m_findStatus)
        return;
    // texts: 5703 5704
    if (hit < 0 || hit >= int(m_hitPlaces.size())) {
        m_hit = -1;
        m_findStatus->setText(m_searched.isEmpty() ? QString() : LangText(5703).arg(m_searched));
        return;
    }
    m_hit = hit;
    m_findStatus->setText(LangText(5704).arg(hit + 1).arg(m_hitPlaces.size()));
    {
        const QSignalBlocker quiet(m_hits);
        m_hits->setCurrentRow(hit);
    }
#ifdef KIRO_HAVE_QTPDF
    if (auto *view = qobject_cast<QPdfView *>(m_view))
        view->pageNavigator()->jump(m_hitPlaces[hit].page, m_hitPlaces[hit].location);
#endif
}

QString HelpViewer::findStatus() const
{
    return m_findStatus ? m_findStatus->text() : QString();
}

int HelpViewer::currentPage() const
{
#ifdef KIRO_HAVE_QTPDF
    if (auto *view = qobject_cast<QPdfView *>(m_view))
        return view->pageNavigator()->currentPage();
#endif
    return 0;
}

double HelpViewer::zoomFactor() const
{
#ifdef KIRO_HAVE_QTPDF
    if (auto *view = qobject_cast<QPdfView *>(m_view))
        return view->zoomFactor();
#endif
    return 1.0;
}

void HelpViewer::zoomIn()
{
#ifdef KIRO_HAVE_QTPDF
    if (auto *view = qobject_cast<QPdfView *>(m_view)) {
        view->setZoomMode(QPdfView::ZoomMode::Custom);
        view->setZoomFactor(std::min(8.0, view->zoomFactor() * 1.25));
    }
#endif
}

void HelpViewer::zoomOut()
{
#ifdef KIRO_HAVE_QTPDF
    if (auto *view = qobject_cast<QPdfView *>(m_view)) {
        view->setZoomMode(QPdfView::ZoomMode::Custom);
        view->setZoomFactor(std::max(0.1, view->zoomFactor() / 1.25));
    }
#endif
}

void HelpViewer::fitWidth()
{
#ifdef KIRO_HAVE_QTPDF
    if (auto *view = qobject_cast<QPdfView *>(m_view))
        view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
#endif
}

void HelpViewer::goToPage(int page)
{
#ifdef KIRO_HAVE_QTPDF
    auto *view = qobject_cast<QPdfView *>(m_view);
    if (view && view->document())
        view->pageNavigator()->jump(std::clamp(page, 0, std::max(0, view->document()->pageCount() - 1)), QPointF());
#else
    Q_UNUSED(page);
#endif
}

void ShowManual(QWidget *parent, int page)
{
    ShowManualOf(parent, ClienteCorrente.TipoCentrale, page);
}

void ShowManualOf(QWidget *parent, int tipoCentrale, int page)
{
    const QString path = ManualPath(tipoCentrale);
    if (!QFileInfo(path).isFile()) {
        ShowMessageBox(LangText(5240).arg(QDir::toNativeSeparators(path)), MessageKind::Warning, MessageButton::Ok, 0, parent);
        return;
    }
    HelpViewer viewer(path, parent);
    if (viewer.isLoaded()) {
        viewer.goToPage(page);
        if (!viewer.isRemembered())
            viewer.setWindowState(Qt::WindowMaximized);
        viewer.exec();
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        ShowMessageBox(LangText(1124), MessageKind::Error, MessageButton::Ok, 0, parent);
}

} // namespace kiro::gui
