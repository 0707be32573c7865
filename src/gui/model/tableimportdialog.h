#pragma once
// The window command that imports an archive kept in Paradox tables: the
// import runs on a worker thread with its own connection to the archive,
// the dialog shows how far it got, Cancel stops it between customers, and
// the report (customers imported, skipped and why, rows of no customer, or
// the damaged table that stopped it) stays in the dialog when it ends.
//
//     TableImportDialog dlg(folder, CurrentArchive().dataFolder(), this);
//     dlg.start();
//     dlg.exec();
//     if (dlg.report().imported > 0) refreshCustomerList();

#include "core/model/tableimport.h"

#include <QDialog>

#include <atomic>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QThread;

namespace kiro::gui {

class TableImportDialog : public QDialog
{
    Q_OBJECT
public:
    // folder: the old data folder; archive: a data folder or a postgresql:// URL.
    TableImportDialog(const QString &folder, const QString &archive, QWidget *parent = nullptr);
    ~TableImportDialog() override;

    void start();
    bool running() const { return m_thread != nullptr; }
    const TableImportReport &report() const { return m_report; }
    QString reportText() const;

signals:
    void finished();

protected:
    void reject() override;

private:
    void onProgress(int done, int total);
    void onThreadEnded();

    QString m_folder, m_archive;
    TableImportReport m_report;
    std::atomic<bool> m_cancel{false};
    QThread *m_thread = nullptr;
    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
    QPlainTextEdit *m_text = nullptr;
    QPushButton *m_button = nullptr;
};

// The File menu command: asks for the folder, runs the import, shows the
// report. True when at least one customer came in (the list is to be refilled).
bool ImportTableArchiveCommand(QWidget *parent);

} // namespace kiro::gui
