#include "gui/app/sheetcommands.h"

#include "gui/app/mainwindow.h"
#include "gui/toolkit/messagebox.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/archive.h"
#include "core/model/configfile.h"
#include "core/report/configsheet.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QBuffer>
#include <QFileDialog>
#include <QInputDialog>
#include <QMenu>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QToolBar>

namespace kiro::gui {

namespace {

// The sheet's page: A4 with the margins of its print styles.
QPageLayout sheetPage()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(12, 14, 12, 14), QPageLayout::Millimeter);
}

// Lays the sheet out on the device's pages (the page layout's margins, the
// fonts at the device's resolution) and draws it page by page, each with
// its number under the text.
void printSheet(const QString &html, QPagedPaintDevice *device)
{
    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(device);
    doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 9));
    doc.setDocumentMargin(0);
    doc.setHtml(html);
    const QSizeF area = device->pageLayout().paintRectPixels(device->logicalDpiY()).size();
    const qreal footer = QFontMetricsF(doc.defaultFont(), device).height() * 2;
    doc.setPageSize(QSizeF(area.width(), area.height() - footer));
    const qreal height = doc.pageSize().height();
    const int pages = doc.pageCount();
    QPainter painter(device);
    painter.setFont(QFont(doc.defaultFont(), device));
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            device->newPage();
        const QRectF view(0, p * height, area.width(), height);
        painter.save();
        painter.translate(0, -view.top());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = view;
        context.palette.setColor(QPalette::Text, Qt::black);
        doc.documentLayout()->draw(&painter, context);
        painter.restore();
        painter.drawText(QRectF(0, height, area.width(), footer), Qt::AlignRight | Qt::AlignBottom,
                         QStringLiteral("%1 / %2").arg(p + 1).arg(pages));
    }
}

} // namespace

bool ExportSheetPdf(const QString &html, const QString &path, QString *error)
{
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pdf);
        writer.setPageLayout(sheetPage());
        writer.setResolution(300);
        writer.setCreator(ApplicationTitle());
        writer.setTitle(LangText(5100));
        printSheet(html, &writer);
    }
    pdf.close();
    if (pdf.data().isEmpty()) {
        *error = LangLine(6523, "nothing was drawn");
        return false;
    }
    return WriteFileAtomically(path, pdf.data(), error);
}

bool AskInstallerName(QWidget *parent)
{
    // texts: 5100 5109
    bool ok = false;
    const QString name = QInputDialog::getText(parent, LangText(5100), LangText(5109), QLineEdit::Normal,
                                               Settings.InstallerName, &ok);
    if (!ok)
        return false;
    Settings.InstallerName = name.trimmed();
    SaveSettings(5);
    return true;
}

SheetCommands::SheetCommands(MainWindow *window, QMenu *fileMenu, QAction *before) : QObject(window), m_window(window)
{
    m_print = new QAction(this);
    m_print->setObjectName(QStringLiteral("mPrintSheet"));
    m_print->setShortcut(QKeySequence::Print);
    connect(m_print, &QAction::triggered, this, &SheetCommands::onPrintClicked);
    m_pdf = new QAction(this);
    m_pdf->setObjectName(QStringLiteral("mExportSheetPdf"));
    connect(m_pdf, &QAction::triggered, this, &SheetCommands::onExportPdfClicked);
    fileMenu->insertAction(before, m_print);
    fileMenu->insertAction(before, m_pdf);
    fileMenu->insertSeparator(before);
    connect(window, &MainWindow::deviceCommandFinished, this, [this](bool, bool ok) { rememberModule(ok); });
}

SheetCommands::~SheetCommands() = default;

void SheetCommands::ApplyTexts()
{
    // texts: 5101 5102
    m_print->setText(LangText(5101));
    m_pdf->setText(LangText(5102));
}

void SheetCommands::rememberModule(bool ok)
{
    if (!ok)
        return;
    m_moduleImage = std::make_unique<Tag_GlobalBuffer>(ImmagineCorrente);
    m_module = Dati_Modulo;
}

QString SheetCommands::CurrentSheet()
{
    if (!m_window->SelectRoot())
        return QString();
    return sheetHtml();
}

QString SheetCommands::sheetHtml() const
{
    SheetFacts facts;
    if (m_moduleImage && *m_moduleImage == ImmagineCorrente)
        facts.module = m_module;
    if (ClienteCorrente.SerialCli > 0 && ClienteVersione > 0) {
        facts.archiveVersion = ClienteVersione;
        facts.archiveSavedAt = DateTimeToText(ClienteCorrente.DataUltModifica).replace(QLatin1Char('T'), QLatin1Char(' '));
        facts.changedSinceSaved = !ImageUnchanged();
    }
    facts.installer = Settings.InstallerName;
    facts.madeAt = QDateTime::currentDateTime();
    return ConfigurationSheetHtml(ClienteCorrente, ImmagineCorrente, facts);
}

void SheetCommands::onPrintClicked()
{
    if (!m_window->SelectRoot())
        return;
    if (Settings.InstallerName.isEmpty())
        AskInstallerName(m_window);
    QString html = sheetHtml();
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(sheetPage());
    printer.setDocName(LangText(5100));
    QPrintPreviewDialog dialog(&printer, m_window);
    dialog.setWindowTitle(StripMenuChars(LangText(5101)));
    connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&html](QPrinter *p) { printSheet(html, p); });
    // The installer's name can be changed from the preview's tool bar.
    if (auto *bar = dialog.findChild<QToolBar *>()) {
        bar->addSeparator();
        QAction *name = bar->addAction(LangText(5114));
        name->setObjectName(QStringLiteral("installerName"));
        connect(name, &QAction::triggered, &dialog, [this, &dialog, &html] {
            if (!AskInstallerName(&dialog))
                return;
            html = sheetHtml();
            if (auto *preview = dialog.findChild<QPrintPreviewWidget *>())
                preview->updatePreview();
        });
    }
    dialog.exec();
}

bool SheetCommands::ExportPdf(const QString &path, QString *error)
{
    const QString html = CurrentSheet();
    if (html.isEmpty()) {
        *error = LangLine(6524, "the page shown refused to be left");
        return false;
    }
    return ExportSheetPdf(html, path, error);
}

void SheetCommands::onExportPdfClicked()
{
    // texts: 5102 5107 5108
    if (!m_window->SelectRoot())
        return;
    if (Settings.InstallerName.isEmpty())
        AskInstallerName(m_window);
    QString name = ClienteCorrente.Nome.text().trimmed();
    name.replace(QRegularExpression(QStringLiteral("[^\\w\\- ]+")), QStringLiteral("_"));
    const QString suggested = (name.isEmpty() ? ProductName(ClienteCorrente.TipoCentrale) : name) + QStringLiteral(".pdf");
    const QString path = QFileDialog::getSaveFileName(m_window, StripMenuChars(LangText(5102)), suggested, LangText(5107));
    if (path.isEmpty())
        return;
    QString error;
    if (!ExportSheetPdf(sheetHtml(), path, &error))
        ShowMessageBox(LangText(5108).arg(error), MessageKind::Error, MessageButton::Ok, 0, m_window);
}

} // namespace kiro::gui
