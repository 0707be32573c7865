#include "gui/app/languagedialog.h"

#include "gui/toolkit/messagebox.h"
#include "core/app/lang.h"
#include "core/app/languagelocale.h"
#include "core/app/settings.h"
#include "core/model/image.h"
#include "core/model/models.h"

#include <QDialogButtonBox>
#include <QLocale>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kiro::gui {

LanguageDialog::LanguageDialog(const QString &current, QWidget *parent)
    : QDialog(parent), m_current(current)
{
    // The title is the language menu item's caption without "&" and ".".
    setWindowTitle(StripMenuChars(LangText(58)));
    setObjectName(QStringLiteral("LanguageDialog"));

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lbLanguages"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->addItems(AvailableLanguages());
    m_list->setMinimumWidth(220);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    if (const QString ok = LangText(94); !ok.isEmpty())
        buttons->button(QDialogButtonBox::Ok)->setText(ok);
    if (const QString cancel = LangText(95); !cancel.isEmpty())
        buttons->button(QDialogButtonBox::Cancel)->setText(cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    connect(m_list, &QListWidget::currentRowChanged, this, [buttons](int row) {
        buttons->button(QDialogButtonBox::Ok)->setEnabled(row >= 0);
    });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);

    selectLanguage(current);
    buttons->button(QDialogButtonBox::Ok)->setEnabled(m_list->currentRow() >= 0);
}

QString LanguageDialog::selectedLanguage() const
{
    const QListWidgetItem *item = m_list->currentItem();
    return item ? item->text() : m_current;
}

bool LanguageDialog::selectLanguage(const QString &name)
{
    const QList<QListWidgetItem *> found = m_list->findItems(name, Qt::MatchFixedString);
    if (found.isEmpty())
        return false;
    m_list->setCurrentItem(found.first());
    return true;
}

QString LanguageDialog::chosenLanguage() const
{
    return result() == QDialog::Accepted ? selectedLanguage() : m_current;
}

bool ChangeLanguage(QWidget *parent)
{
    LanguageDialog dialog(Settings.Language, parent);
    dialog.exec();
    const QString chosen = TrimBlanks(dialog.chosenLanguage());
    if (chosen.isEmpty() || chosen == Settings.Language)
        return false;
    Settings.Language = chosen;
    SaveSettings(0);
    LoadLanguageTexts(Settings.Language, ModelOf(ClienteCorrente.TipoCentrale).ownLanguageTexts, parent);
    return true;
}

void UseLanguageLocale(const QString &language)
{
    bool known = false;
    const QLocale locale = LocaleOfLanguage(language, &known);
    QLocale::setDefault(known ? locale : QLocale::system());
}

void LoadLanguageTexts(const QString &language, bool ownTexts, QWidget *parent)
{
    UseLanguageLocale(language);
    static QStringList shown;   // the faults named so far in this run
    QString error;
    if (LoadLanguageFile(language, ownTexts, &error) || shown.contains(error))
        return;
    shown << error;
    ShowMessageBox(error, MessageKind::Warning, MessageButton::Ok, 0, parent);
}

} // namespace kiro::gui
