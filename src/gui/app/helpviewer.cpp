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
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#ifdef KIRO_HAVE_QTPDF
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#endif

namespace kiro::gui {

namespace {
// Where the viewer was last, for the next time in this session.
QRect g_lastGeometry;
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
    if (g_lastGeometry.isValid()) {
        setGeometry(g_lastGeometry);
    } else if (const QScreen *screen = (parent ? parent->screen() : QGuiApplication::primaryScreen())) {
        const QRect area = screen->availableGeometry();
        resize(area.width() * 85 / 100, area.height() * 85 / 100);
        move(area.center() - rect().center());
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

        auto *view = new QPdfView(this);
        view->setObjectName(QStringLiteral("Pdf1"));
        view->setDocument(doc);
        view->setPageMode(QPdfView::PageMode::MultiPage);
        view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        layout->addWidget(view, 1);
        m_view = view;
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
    g_lastGeometry = isMaximized() ? normalGeometry() : geometry();
    QDialog::done(result);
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
        viewer.setWindowState(Qt::WindowMaximized);
        viewer.exec();
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        ShowMessageBox(LangText(1124), MessageKind::Error, MessageButton::Ok, 0, parent);
}

} // namespace kiro::gui
