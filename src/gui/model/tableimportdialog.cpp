#include "gui/model/tableimportdialog.h"

#include "gui/toolkit/messagebox.h"
#include "core/app/lang.h"
#include "core/model/archive.h"
#include "core/model/paradoxtable.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace kiro::gui {

TableImportDialog::TableImportDialog(const QString &folder, const QString &archive, QWidget *parent)
    : QDialog(parent), m_folder(folder), m_archive(archive)
{
    setWindowTitle(LangText(4809));
    auto *layout = new QVBoxLayout(this);
    m_label = new QLabel(LangText(4802), this);
    m_label->setWordWrap(true);
    layout->addWidget(m_label);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 0);
    layout->addWidget(m_bar);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->hide();
    layout->addWidget(m_text, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_button = new QPushButton(LangText(97), this);   // Cancel while it runs, Close after
    buttons->addWidget(m_button);
    layout->addLayout(buttons);
    connect(m_button, &QPushButton::clicked, this, &TableImportDialog::reject);
    resize(560, 160);
}

TableImportDialog::~TableImportDialog()
{
    if (m_thread) {
        m_cancel = true;
        m_thread->wait();
        delete m_thread;
    }
}

void TableImportDialog::start()
{
    if (m_thread)
        return;
    m_cancel = false;
    const QString folder = m_folder, where = m_archive;
    // The worker opens its own connection: a database connection belongs to
    // the thread that made it.
    m_thread = QThread::create([this, folder, where] {
        Archive archive(where);
        TableImportReport report = ImportTableArchive(folder, archive, [this](int done, int total) {
            QMetaObject::invokeMethod(this, [this, done, total] { onProgress(done, total); }, Qt::QueuedConnection);
            return !m_cancel.load();
        });
        archive.close();
        // Handed over before the thread ends; read only after it has.
        m_report = std::move(report);
    });
    connect(m_thread, &QThread::finished, this, &TableImportDialog::onThreadEnded, Qt::QueuedConnection);
    m_thread->start();
}

void TableImportDialog::onProgress(int done, int total)
{
    if (!m_thread)
        return;
    m_bar->setRange(0, total);
    m_bar->setValue(done);
}

void TableImportDialog::onThreadEnded()
{
    if (!m_thread)
        return;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_bar->hide();
    m_label->setText(LangText(4809));
    m_text->setPlainText(reportText());
    m_text->show();
    m_button->setText(LangText(4616));
    m_button->setEnabled(true);
    resize(std::max(width(), 640), std::max(height(), 400));
    emit finished();
}

QString TableImportDialog::reportText() const
{
    return m_report.lines().join(u'\n');
}

void TableImportDialog::reject()
{
    if (m_thread) {
        // Stops before the next customer; the report says what came in.
        m_cancel = true;
        m_button->setEnabled(false);
        return;
    }
    QDialog::reject();
}

bool ImportTableArchiveCommand(QWidget *parent)
{
    if (!ParadoxSupported()) {
        ShowMessageBox(LangText(4810), MessageKind::Warning, MessageButton::Ok, 0, parent);
        return false;
    }
    const QString folder = QFileDialog::getExistingDirectory(parent, LangText(4801));
    if (folder.isEmpty())
        return false;
    TableImportDialog dialog(folder, CurrentArchive().dataFolder(), parent);
    dialog.start();
    dialog.exec();
    return dialog.report().imported > 0;
}

} // namespace kiro::gui
