#include "gui/app/helpviewer.h"

#include "gui/toolkit/messagebox.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/image.h"
#include "core/model/models.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QVBoxLayout>

#ifdef KIRO_HAVE_QTPDF
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#endif

namespace kiro::gui {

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
#ifdef KIRO_HAVE_QTPDF
    auto *doc = new QPdfDocument(this);
    m_document = doc;
    if (doc->load(path) == QPdfDocument::Error::None && doc->pageCount() > 0) {
        auto *view = new QPdfView(this);
        view->setObjectName(QStringLiteral("Pdf1"));
        view->setDocument(doc);
        view->setPageMode(QPdfView::PageMode::MultiPage);
        view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        layout->addWidget(view);
        m_view = view;
        m_loaded = true;
    }
#else
    Q_UNUSED(path);
#endif
}

void HelpViewer::goToPage(int page)
{
#ifdef KIRO_HAVE_QTPDF
    if (auto *view = qobject_cast<QPdfView *>(m_view))
        view->pageNavigator()->jump(std::max(0, page), QPointF());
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
