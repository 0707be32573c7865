#pragma once
// The archive's dialogs beside the customer form: the differences between
// two configurations, the choice after a refused save, and the kept
// versions of a customer with compare and restore.

#include "core/model/archive.h"
#include "core/model/configdiff.h"

#include <QDialog>

#include <vector>

class QTableWidget;
class QPushButton;

namespace kiro::gui {

// A table of differing fields: caption, the value on each side.
void ShowDifferences(QWidget *parent, const std::vector<FieldDifference> &diff, const QString &titleA,
                     const QString &titleB);

// What ImmagineCorrente and ClienteCorrente (or *shown, the details as the
// customer form holds them) differ in from the customer as archived (the
// latest save). Shows the text "not in the archive" for a new customer.
void CompareWithArchive(QWidget *parent, Archive &archive, const Tag_Cliente *shown = nullptr);

enum class ConflictChoice { SeeDifferences, Overwrite, SaveAsNew, Cancel };
// Asks after a save refused because someone else saved the customer.
ConflictChoice AskConflict(QWidget *parent, const SaveResult &refused);

// The kept versions of the current customer. Restore puts the chosen version
// into ClienteCorrente and ImmagineCorrente (the serial and the archive
// version stay, so the next save is checked as usual) and ends with OK.
class HistoryDialog : public QDialog
{
    Q_OBJECT
public:
    HistoryDialog(Archive &archive, QWidget *parent = nullptr);
    QTableWidget *grid() const { return m_grid; }
    void compareSelected();
    bool restoreSelected(bool ask = true);

private:
    bool selectedVersion(QByteArray *json, qint32 *version);

    Archive &m_archive;
    QTableWidget *m_grid = nullptr;
    QPushButton *m_compare = nullptr, *m_restore = nullptr, *m_close = nullptr;
};

} // namespace kiro::gui
