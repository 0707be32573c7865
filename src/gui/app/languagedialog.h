#pragma once
// The language choice: lists the language folders present, preselects the
// current language; OK gives the chosen name, Cancel keeps the current one.

#include <QDialog>
#include <QString>

class QListWidget;
class QListWidgetItem;

namespace kiro::gui {

class LanguageDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LanguageDialog(const QString &current, QWidget *parent = nullptr);

    // The name selected now (the current language until the user picks another).
    QString selectedLanguage() const;
    // Selects a listed language; false when it is not listed.
    bool selectLanguage(const QString &name);
    // What the dialog gives its caller: the selection after OK, else the current language.
    QString chosenLanguage() const;

private:
    QListWidget *m_list = nullptr;
    QString m_current;
};

// The language command of the main window: shows the dialog, stores the
// chosen language (settings group 0) and loads its texts for the current
// device type. Returns true when the language changed, so that the caller
// re-applies its captions and rebuilds its pages.
bool ChangeLanguage(QWidget *parent);

// Loads the texts of the language for a model (ownTexts: the model's own
// file over the common one). A language file that is missing or damaged is
// named in a warning box the first time this run meets that fault (the
// texts it lacks come in English).
void LoadLanguageTexts(const QString &language, bool ownTexts, QWidget *parent = nullptr);
// Dates and numbers in the windows follow the chosen language (the
// system's own when the language folder names no known language);
// LoadLanguageTexts does it too.
void UseLanguageLocale(const QString &language);

} // namespace kiro::gui
