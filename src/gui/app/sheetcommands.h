#pragma once
// The configuration sheet in the window: File > Print configuration
// sheet... (a print preview) and Export configuration sheet as PDF..., both
// from the HTML of the one generator (core/report/configsheet.h) that
// kiro-cli report writes. The installer's name comes from the settings; it
// is asked for when none is kept, and the preview can change it.
//
//     auto *sheet = new SheetCommands(window, fileMenu, beforeAction);
//     sheet->ApplyTexts();

#include "core/link/identify.h"
#include "core/model/image.h"

#include <QObject>
#include <QString>

#include <memory>

class QAction;
class QMenu;
class QWidget;

namespace kiro::gui {

class MainWindow;

// Writes HTML as an A4 PDF through a temporary file and a rename; false
// with *error when it cannot be written.
bool ExportSheetPdf(const QString &html, const QString &path, QString *error);

// Asks for the installer's name and keeps it in the settings; false when
// the installer cancelled.
bool AskInstallerName(QWidget *parent);

class SheetCommands : public QObject
{
    Q_OBJECT
public:
    // Adds the two commands to fileMenu before the action `before`.
    SheetCommands(MainWindow *window, QMenu *fileMenu, QAction *before);
    ~SheetCommands() override;

    void ApplyTexts();
    QAction *printAction() const { return m_print; }
    QAction *pdfAction() const { return m_pdf; }

    // The sheet of the configuration shown (the open page stores its edits
    // first). Empty when the page refused to be left.
    QString CurrentSheet();

    void onPrintClicked();
    void onExportPdfClicked();
    // Without the file dialog (tests): false with *error.
    bool ExportPdf(const QString &path, QString *error);

private:
    void rememberModule(bool ok);
    // The sheet of what the window shows now (no page is closed).
    QString sheetHtml() const;

    MainWindow *m_window;
    QAction *m_print = nullptr;
    QAction *m_pdf = nullptr;
    // The module that holds the configuration shown: its identification is
    // on the sheet only while the configuration is what the last Load read
    // or the last Send wrote.
    std::unique_ptr<Tag_GlobalBuffer> m_moduleImage;
    TDatiModulo m_module;
};

} // namespace kiro::gui
