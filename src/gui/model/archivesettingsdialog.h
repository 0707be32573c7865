#pragma once
// ArchiveSettingsDialog (Settings > Archive...): where the customer archive
// lies, either this computer's SQLite archive in a folder or an office
// server (PostgreSQL: host, port, database, user, TLS mode). The server's
// password is asked here once and kept in the keyring, never in the
// settings file. "Test connection" says in plain words what failed; when
// the archive's passwords are protected with an office key that this user
// has not unlocked, the dialog asks for the office passphrase.

#include "core/model/archive.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QThread;

namespace kiro::gui {

class ArchiveSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ArchiveSettingsDialog(QWidget *parent = nullptr);
    ~ArchiveSettingsDialog() override;

    // The archive the fields describe: a folder or a postgresql:// URL
    // (never with the password).
    QString chosenArchive() const;

    // Tries the archive of the fields on a worker thread; the result shows
    // in resultLabel() and testFinished() is emitted.
    void testConnection();
    bool testing() const { return m_thread != nullptr; }

    // Stores the choice (DataPath, or ArchiveUrl without the password; the
    // password in the keyring), then offers to unlock a locked archive.
    void accept() override;

    QRadioButton *localButton() const { return m_local; }
    QRadioButton *serverButton() const { return m_server; }
    QLineEdit *folderEdit() const { return m_folder; }
    QLineEdit *hostEdit() const { return m_host; }
    QSpinBox *portBox() const { return m_port; }
    QLineEdit *databaseEdit() const { return m_database; }
    QLineEdit *userEdit() const { return m_user; }
    QLineEdit *passwordEdit() const { return m_password; }
    QComboBox *tlsBox() const { return m_tls; }
    QLineEdit *rootCertEdit() const { return m_rootCert; }
    QPushButton *testButton() const { return m_test; }
    QPushButton *unlockButton() const { return m_unlock; }
    QLabel *resultLabel() const { return m_result; }
    QLabel *keyLabel() const { return m_key; }

    // The plain words for a probe's result.
    static QString ProbeText(const ArchiveProbe &probe, const QString &user, const QString &database);

signals:
    void testFinished();

private:
    void fillFromSettings();
    void updateEnabled();
    void showKeyState(ArchiveKeyState state);
    void onProbeDone();
    void fitTexts();
    void forgetResult();

    QRadioButton *m_local = nullptr, *m_server = nullptr;
    QLineEdit *m_folder = nullptr, *m_host = nullptr, *m_database = nullptr, *m_user = nullptr, *m_password = nullptr;
    QLineEdit *m_rootCert = nullptr;
    QSpinBox *m_port = nullptr;
    QComboBox *m_tls = nullptr;
    QPushButton *m_test = nullptr, *m_unlock = nullptr, *m_ok = nullptr;
    QPushButton *m_browseFolder = nullptr, *m_browseCert = nullptr;
    QLabel *m_result = nullptr, *m_key = nullptr;
    QString m_extraQuery;   // URL parameters the fields do not show (service, ...), kept as they were
    QThread *m_thread = nullptr;
    ArchiveProbe m_probe;
    QString m_probeUser, m_probeDatabase;
};

// Asks for the office passphrase and unlocks archive with it (the passphrase
// hash runs on a worker thread). False when the user gave up; a wrong
// passphrase is said and asked again. Window thread only.
bool UnlockArchiveWithPrompt(QWidget *parent, Archive &archive, const QString &why = QString());

} // namespace kiro::gui
