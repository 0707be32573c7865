#include "gui/model/archivedialogs.h"

#include "gui/toolkit/messagebox.h"
#include "core/app/lang.h"
#include "core/model/configfile.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace kiro::gui {

namespace {

QTableWidget *makeGrid(QWidget *parent, const QStringList &headers)
{
    auto *grid = new QTableWidget(0, int(headers.size()), parent);
    grid->setHorizontalHeaderLabels(headers);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

void setRow(QTableWidget *grid, int row, const QStringList &cells)
{
    for (int c = 0; c < cells.size(); ++c)
        grid->setItem(row, c, new QTableWidgetItem(cells[c]));
}

} // namespace

void ShowDifferences(QWidget *parent, const std::vector<FieldDifference> &diff, const QString &titleA,
                     const QString &titleB)
{
    // texts: 4604 4605 4608 4616
    QDialog dialog(parent);
    dialog.setWindowTitle(LangText(4604));
    auto *layout = new QVBoxLayout(&dialog);
    if (diff.empty()) {
        layout->addWidget(new QLabel(LangText(4608), &dialog));
    } else {
        QTableWidget *grid = makeGrid(&dialog, {LangText(4605), titleA, titleB});
        grid->setRowCount(int(diff.size()));
        for (size_t i = 0; i < diff.size(); ++i) {
            setRow(grid, int(i), {FieldCaptionForWindow(diff[i].path), diff[i].a, diff[i].b});
            grid->item(int(i), 0)->setToolTip(diff[i].path);
        }
        grid->resizeColumnsToContents();
        layout->addWidget(grid);
    }
    auto *buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(LangText(4616), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(640, 420);
    dialog.exec();
}

void CompareWithArchive(QWidget *parent, Archive &archive, const Tag_Cliente *shown)
{
    // texts: 4606 4607 4618
    if (ClienteCorrente.SerialCli <= 0) {
        ShowMessageBox(LangText(4618), MessageKind::Information, MessageButton::Ok, 0, parent);
        return;
    }
    Tag_Cliente archived;
    auto image = std::make_unique<Tag_GlobalBuffer>();
    LoadResult r = archive.LoadCustomer(ClienteCorrente.SerialCli, archived, *image);
    if (r.ok) {
        // Over the defaults of the same moment as the configuration shown, so
        // that only what the archive keeps can differ.
        ResetImage(*image, archived.TipoCentrale, NowDateTime());
        r = archive.LoadCustomer(ClienteCorrente.SerialCli, archived, *image);
    }
    if (!r.ok) {
        ShowMessageBox(r.error.isEmpty() ? LangText(4618) : r.error, MessageKind::Warning, MessageButton::Ok, 0, parent);
        return;
    }
    ShowDifferences(parent, DiffConfigurations(archived, *image, shown ? *shown : ClienteCorrente, ImmagineCorrente), LangText(4606),
                    LangText(4607));
}

ConflictChoice AskConflict(QWidget *parent, const SaveResult &refused)
{
    // texts: 4601 4602 4603
    QMessageBox box(QMessageBox::Warning, QString(), refused.message, QMessageBox::NoButton, parent);
    QPushButton *see = box.addButton(LangText(4601), QMessageBox::ActionRole);
    QPushButton *overwrite = box.addButton(LangText(4602), QMessageBox::DestructiveRole);
    QPushButton *asNew = box.addButton(LangText(4603), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.exec();
    if (box.clickedButton() == see)
        return ConflictChoice::SeeDifferences;
    if (box.clickedButton() == overwrite)
        return ConflictChoice::Overwrite;
    if (box.clickedButton() == asNew)
        return ConflictChoice::SaveAsNew;
    return ConflictChoice::Cancel;
}

HistoryDialog::HistoryDialog(Archive &archive, QWidget *parent) : QDialog(parent), m_archive(archive)
{
    // texts: 4609 4610 4611 4612 4613 4614 4615 4616
    setWindowTitle(LangText(4609).remove(QLatin1Char('&')));
    auto *layout = new QVBoxLayout(this);
    m_grid = makeGrid(this, {LangText(4610), LangText(4611), LangText(4612), LangText(4613)});
    layout->addWidget(m_grid);
    auto *row = new QHBoxLayout;
    m_compare = new QPushButton(LangText(4614), this);
    m_restore = new QPushButton(LangText(4615), this);
    m_close = new QPushButton(LangText(4616), this);
    row->addWidget(m_compare);
    row->addWidget(m_restore);
    row->addStretch();
    row->addWidget(m_close);
    layout->addLayout(row);
    connect(m_compare, &QPushButton::clicked, this, &HistoryDialog::compareSelected);
    connect(m_restore, &QPushButton::clicked, this, [this] { restoreSelected(true); });
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    std::vector<HistoryEntry> list;
    QString error;
    if (ClienteCorrente.SerialCli > 0 && !m_archive.ListHistory(ClienteCorrente.SerialCli, &list, &error))
        ShowMessageBox(error, MessageKind::Warning, MessageButton::Ok, 0, this);
    m_grid->setRowCount(int(list.size()));
    for (size_t i = 0; i < list.size(); ++i)
        setRow(m_grid, int(i), {QString::number(list[i].version), list[i].savedAt, list[i].machine, list[i].user});
    m_grid->resizeColumnsToContents();
    if (!list.empty())
        m_grid->selectRow(0);
    m_compare->setEnabled(!list.empty());
    m_restore->setEnabled(!list.empty());
    resize(560, 360);
}

bool HistoryDialog::selectedVersion(QByteArray *json, qint32 *version)
{
    const int row = m_grid->currentRow();
    if (row < 0 || !m_grid->item(row, 0))
        return false;
    *version = m_grid->item(row, 0)->text().toInt();
    QString error;
    if (!m_archive.LoadHistoryVersion(ClienteCorrente.SerialCli, *version, json, &error)) {
        if (!error.isEmpty())
            ShowMessageBox(error, MessageKind::Warning, MessageButton::Ok, 0, this);
        return false;
    }
    return true;
}

void HistoryDialog::compareSelected()
{
    QByteArray json;
    qint32 version = 0;
    if (!selectedVersion(&json, &version))
        return;
    Tag_Cliente kept;
    auto image = std::make_unique<Tag_GlobalBuffer>();
    QString error;
    if (!ReadConfigurationJson(json, kept, *image, &error)) {
        ShowMessageBox(error, MessageKind::Warning, MessageButton::Ok, 0, this);
        return;
    }
    ShowDifferences(this, DiffConfigurations(kept, *image, ClienteCorrente, ImmagineCorrente),
                    LangText(4610) + QLatin1Char(' ') + QString::number(version), LangText(4607));
}

bool HistoryDialog::restoreSelected(bool ask)
{
    // texts: 4619
    QByteArray json;
    qint32 version = 0;
    if (!selectedVersion(&json, &version))
        return false;
    if (ask && ShowMessageBox(LangText(4619).arg(version), MessageKind::Confirmation, MessageButton::Yes | MessageButton::No, 0, this)
                   != MessageButton::Yes)
        return false;
    Tag_Cliente kept;
    auto image = std::make_unique<Tag_GlobalBuffer>();
    QString error;
    if (!ReadConfigurationJson(json, kept, *image, &error)) {
        ShowMessageBox(error, MessageKind::Warning, MessageButton::Ok, 0, this);
        return false;
    }
    kept.SerialCli = ClienteCorrente.SerialCli;
    ClienteCorrente = kept;
    CopyImage(ImmagineCorrente, *image);
    ConteggioCondizioni = CountConditions(ImmagineCorrente);
    accept();
    return true;
}

} // namespace kiro::gui
