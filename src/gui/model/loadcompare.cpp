#include "gui/model/loadcompare.h"

#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/archive.h"
#include "core/model/image.h"
#include "core/pages/modulediff.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace kiro::gui {

QDialog *CompareLoadWithArchive(QWidget *parent, Archive &archive, const QString &moduleFirmware)
{
    // texts: 4604 4605 4606 4616 4620 4621 4622
    if (auto *old = parent ? parent->findChild<QDialog *>(QLatin1String(LoadComparisonName)) : nullptr) {
        old->close();
        delete old;
    }
    if (!Settings.CompareAfterLoad || ClienteCorrente.SerialCli <= 0)
        return nullptr;

    Tag_Cliente archived;
    auto image = std::make_unique<Tag_GlobalBuffer>();
    ResetImage(*image, ClienteCorrente.TipoCentrale, NowDateTime());
    const LoadResult r = archive.LoadCustomer(ClienteCorrente.SerialCli, archived, *image);
    if (!r.found && r.error.isEmpty())
        return nullptr;   // deleted from the archive meanwhile: a new customer now
    std::vector<FieldDifference> diff;
    if (r.ok) {
        if (archived.TipoCentrale != ClienteCorrente.TipoCentrale)
            return nullptr;   // archived as another model: not the same module
        diff = DiffModuleWithArchive(archived, *image, moduleFirmware, ImmagineCorrente);
        if (diff.empty())
            return nullptr;
    }

    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QLatin1String(LoadComparisonName));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(false);
    dialog->setWindowTitle(LangText(4604));
    auto *layout = new QVBoxLayout(dialog);
    auto *label = new QLabel(dialog);
    label->setObjectName(QStringLiteral("summary"));
    label->setWordWrap(true);
    layout->addWidget(label);
    if (!r.ok) {
        // The archive could not be read: say so here rather than in a box
        // that would stop the installer after the Load.
        label->setText(r.error);
    } else {
        const QString who = r.changedBy.isEmpty() ? QStringLiteral("?") : r.changedBy;
        const QString when = r.changedAt.isEmpty() ? QStringLiteral("?") : r.changedAt;
        label->setText(LangText(4620).arg(archived.Nome.text()).arg(diff.size()).arg(who, when));
        auto *grid = new QTableWidget(int(diff.size()), 3, dialog);
        grid->setObjectName(QStringLiteral("differences"));
        grid->setHorizontalHeaderLabels({LangText(4605), LangText(4606), LangText(4621)});
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->verticalHeader()->hide();
        grid->horizontalHeader()->setStretchLastSection(true);
        for (size_t i = 0; i < diff.size(); ++i) {
            auto *name = new QTableWidgetItem(FieldCaptionForWindow(diff[i].path));
            name->setToolTip(diff[i].path);
            grid->setItem(int(i), 0, name);
            grid->setItem(int(i), 1, new QTableWidgetItem(diff[i].a));
            grid->setItem(int(i), 2, new QTableWidgetItem(diff[i].b));
        }
        grid->resizeColumnsToContents();
        layout->addWidget(grid);
    }
    auto *hint = new QLabel(LangText(4622), dialog);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto *buttons = new QDialogButtonBox(dialog);
    buttons->addButton(LangText(4616), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    layout->addWidget(buttons);
    dialog->resize(640, 360);
    dialog->show();
    return dialog;
}

} // namespace kiro::gui
