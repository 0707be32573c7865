#include "gui/model/archivesettingsdialog.h"

#include "gui/toolkit/messagebox.h"
#include "core/app/lang.h"
#include "core/app/settings.h"
#include "core/model/secret.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <functional>

namespace kiro::gui {

namespace {

constexpr int DefaultServerPort = 5432;

// The parameters the dialog shows in fields of its own.
bool shownParameter(const QString &key)
{
    static const char *const shown[] = {"host", "port", "dbname", "user", "sslmode", "sslrootcert"};
    for (const char *k : shown) {
        if (key == QLatin1String(k))
            return true;
    }
    return false;
}

// Runs work on a worker thread while the window keeps painting (its input
// waits: the work takes a second or so).
void runOffWindowThread(const std::function<void()> &work)
{
    QThread *thread = QThread::create(work);
    QEventLoop loop;
    QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    delete thread;
    QGuiApplication::restoreOverrideCursor();
}

} // namespace

// texts: 4901 4902 4903 4904 4905 4906 4907 4908 4909 4910 4911 4912 4913 4914 4915 4916 4917 4931 4944
ArchiveSettingsDialog::ArchiveSettingsDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ArchiveSettingsDialog"));
    setWindowTitle(LangText(4901));
    auto *layout = new QVBoxLayout(this);

    m_local = new QRadioButton(LangText(4902), this);
    m_local->setObjectName(QStringLiteral("rbLocal"));
    layout->addWidget(m_local);
    auto *localBox = new QWidget(this);
    auto *localLayout = new QHBoxLayout(localBox);
    localLayout->setContentsMargins(24, 0, 0, 0);
    localLayout->addWidget(new QLabel(LangText(4903), localBox));
    m_folder = new QLineEdit(localBox);
    m_folder->setObjectName(QStringLiteral("edFolder"));
    m_folder->setMinimumWidth(320);
    localLayout->addWidget(m_folder, 1);
    m_browseFolder = new QPushButton(LangText(4904), localBox);
    m_browseFolder->setObjectName(QStringLiteral("btBrowseFolder"));
    localLayout->addWidget(m_browseFolder);
    layout->addWidget(localBox);

    m_server = new QRadioButton(LangText(4905), this);
    m_server->setObjectName(QStringLiteral("rbServer"));
    layout->addWidget(m_server);
    auto *serverBox = new QWidget(this);
    auto *form = new QFormLayout(serverBox);
    form->setContentsMargins(24, 0, 0, 0);
    m_host = new QLineEdit(serverBox);
    m_host->setObjectName(QStringLiteral("edHost"));
    form->addRow(LangText(4906), m_host);
    m_port = new QSpinBox(serverBox);
    m_port->setObjectName(QStringLiteral("sePort"));
    m_port->setRange(1, 65535);
    m_port->setValue(DefaultServerPort);
    form->addRow(LangText(4907), m_port);
    m_database = new QLineEdit(serverBox);
    m_database->setObjectName(QStringLiteral("edDatabase"));
    form->addRow(LangText(4908), m_database);
    m_user = new QLineEdit(serverBox);
    m_user->setObjectName(QStringLiteral("edUser"));
    form->addRow(LangText(4909), m_user);
    m_password = new QLineEdit(serverBox);
    m_password->setObjectName(QStringLiteral("edPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(LangText(4944));
    form->addRow(LangText(4910), m_password);
    m_tls = new QComboBox(serverBox);
    m_tls->setObjectName(QStringLiteral("cbTls"));
    m_tls->addItem(LangText(4912), QStringLiteral("disable"));
    m_tls->addItem(LangText(4913), QStringLiteral("prefer"));
    m_tls->addItem(LangText(4914), QStringLiteral("require"));
    m_tls->addItem(LangText(4915), QStringLiteral("verify-full"));
    m_tls->setCurrentIndex(1);
    form->addRow(LangText(4911), m_tls);
    auto *certRow = new QWidget(serverBox);
    auto *certLayout = new QHBoxLayout(certRow);
    certLayout->setContentsMargins(0, 0, 0, 0);
    m_rootCert = new QLineEdit(certRow);
    m_rootCert->setObjectName(QStringLiteral("edRootCert"));
    certLayout->addWidget(m_rootCert, 1);
    m_browseCert = new QPushButton(LangText(4904), certRow);
    m_browseCert->setObjectName(QStringLiteral("btBrowseCert"));
    certLayout->addWidget(m_browseCert);
    form->addRow(LangText(4916), certRow);
    layout->addWidget(serverBox);

    auto *testRow = new QHBoxLayout;
    m_test = new QPushButton(LangText(4917), this);
    m_test->setObjectName(QStringLiteral("btTest"));
    testRow->addWidget(m_test);
    m_unlock = new QPushButton(LangText(4931), this);
    m_unlock->setObjectName(QStringLiteral("btUnlock"));
    m_unlock->setEnabled(false);
    testRow->addWidget(m_unlock);
    testRow->addStretch(1);
    layout->addLayout(testRow);
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("lbResult"));
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_result);
    m_key = new QLabel(this);
    m_key->setObjectName(QStringLiteral("lbKey"));
    m_key->setWordWrap(true);
    layout->addWidget(m_key);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setText(LangText(94));
    buttons->button(QDialogButtonBox::Cancel)->setText(LangText(97));
    connect(buttons, &QDialogButtonBox::accepted, this, &ArchiveSettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ArchiveSettingsDialog::reject);
    layout->addWidget(buttons);

    fillFromSettings();
    connect(m_local, &QRadioButton::toggled, this, &ArchiveSettingsDialog::updateEnabled);
    connect(m_tls, &QComboBox::currentIndexChanged, this, &ArchiveSettingsDialog::updateEnabled);
    // A result said of other fields is no longer true.
    connect(m_local, &QRadioButton::toggled, this, &ArchiveSettingsDialog::forgetResult);
    connect(m_tls, &QComboBox::currentIndexChanged, this, &ArchiveSettingsDialog::forgetResult);
    connect(m_port, &QSpinBox::valueChanged, this, &ArchiveSettingsDialog::forgetResult);
    for (QLineEdit *edit : {m_folder, m_host, m_database, m_user, m_password, m_rootCert})
        connect(edit, &QLineEdit::textChanged, this, &ArchiveSettingsDialog::forgetResult);
    connect(m_test, &QPushButton::clicked, this, &ArchiveSettingsDialog::testConnection);
    connect(m_browseFolder, &QPushButton::clicked, this, [this] {
        const QString folder = QFileDialog::getExistingDirectory(this, LangText(4903), m_folder->text());
        if (!folder.isEmpty())
            m_folder->setText(QDir::toNativeSeparators(folder));
    });
    connect(m_browseCert, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, LangText(4916), m_rootCert->text());
        if (!file.isEmpty())
            m_rootCert->setText(QDir::toNativeSeparators(file));
    });
    connect(m_unlock, &QPushButton::clicked, this, [this] {
        Archive archive(chosenArchive());
        archive.setServerPassword(m_password->text());
        if (UnlockArchiveWithPrompt(this, archive))
            showKeyState(ArchiveKeyState::Unlocked);
    });
    updateEnabled();
}

ArchiveSettingsDialog::~ArchiveSettingsDialog()
{
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void ArchiveSettingsDialog::fillFromSettings()
{
    m_folder->setText(QDir::toNativeSeparators(Settings.DataPath));
    ArchiveLocation location;
    QString error;
    if (Settings.ArchiveUrl.isEmpty() || !ArchiveLocation::Parse(Settings.ArchiveUrl, &location, &error)
        || location.kind != ArchiveLocation::Kind::PostgreSQL) {
        m_local->setChecked(true);
        return;
    }
    m_server->setChecked(true);
    m_host->setText(location.host);
    if (location.port > 0)
        m_port->setValue(location.port);
    m_database->setText(location.database);
    m_user->setText(location.user);
    QUrlQuery extra;
    for (const auto &[key, value] : QUrlQuery(QUrl(Settings.ArchiveUrl)).queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("sslmode")) {
            int at = m_tls->findData(value);
            if (at < 0) {
                m_tls->addItem(value, value);
                at = m_tls->count() - 1;
            }
            m_tls->setCurrentIndex(at);
        } else if (key == QLatin1String("sslrootcert")) {
            m_rootCert->setText(value);
        } else if (!shownParameter(key)) {
            extra.addQueryItem(key, value);
        }
    }
    m_extraQuery = extra.toString(QUrl::FullyEncoded);
}

void ArchiveSettingsDialog::updateEnabled()
{
    const bool server = m_server->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(m_host), static_cast<QWidget *>(m_port), static_cast<QWidget *>(m_database),
                       static_cast<QWidget *>(m_user), static_cast<QWidget *>(m_password), static_cast<QWidget *>(m_tls)})
        w->setEnabled(server);
    const QString mode = m_tls->currentData().toString();
    m_rootCert->setEnabled(server && mode.startsWith(QLatin1String("verify")));
    m_browseCert->setEnabled(m_rootCert->isEnabled());
    m_folder->setEnabled(!server);
    m_browseFolder->setEnabled(!server);
}

QString ArchiveSettingsDialog::chosenArchive() const
{
    if (!m_server->isChecked())
        return QDir::fromNativeSeparators(m_folder->text().trimmed());
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    QUrlQuery query(m_extraQuery);
    const QString host = m_host->text().trimmed();
    if (host.startsWith(QLatin1Char('/'))) {
        // A socket folder goes in the parameters, as libpq writes it.
        query.addQueryItem(QStringLiteral("host"), host);
        query.addQueryItem(QStringLiteral("port"), QString::number(m_port->value()));
        url.setHost(QString());
    } else {
        url.setHost(host);
        if (!host.isEmpty())
            url.setPort(m_port->value());
    }
    url.setUserName(m_user->text().trimmed());
    url.setPath(QLatin1Char('/') + m_database->text().trimmed());
    const QString mode = m_tls->currentData().toString();
    if (!mode.isEmpty() && mode != QLatin1String("prefer"))
        query.addQueryItem(QStringLiteral("sslmode"), mode);
    if (m_rootCert->isEnabled() && !m_rootCert->text().trimmed().isEmpty())
        query.addQueryItem(QStringLiteral("sslrootcert"), QDir::fromNativeSeparators(m_rootCert->text().trimmed()));
    if (!query.isEmpty())
        url.setQuery(query);
    QString text = url.toString(QUrl::FullyEncoded);
    // QUrl writes "postgresql:/db" for an empty authority; libpq wants the slashes.
    if (!text.startsWith(QLatin1String("postgresql://")))
        text.replace(0, int(qstrlen("postgresql:")), QStringLiteral("postgresql://"));
    return text;
}

// texts: 4918
void ArchiveSettingsDialog::testConnection()
{
    if (m_thread)
        return;
    const QString where = chosenArchive();
    const QString password = m_server->isChecked() ? m_password->text() : QString();
    m_probeUser = m_user->text().trimmed();
    m_probeDatabase = m_database->text().trimmed();
    m_result->setText(LangText(4918));
    m_test->setEnabled(false);
    m_ok->setEnabled(false);
    // The probe opens and closes its own connection on the worker thread.
    m_thread = QThread::create([this, where, password] { m_probe = ProbeArchive(where, password); });
    connect(m_thread, &QThread::finished, this, &ArchiveSettingsDialog::onProbeDone, Qt::QueuedConnection);
    m_thread->start();
}

void ArchiveSettingsDialog::onProbeDone()
{
    if (!m_thread)
        return;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_test->setEnabled(true);
    m_ok->setEnabled(true);
    m_result->setText(ProbeText(m_probe, m_probeUser, m_probeDatabase));
    const bool reached = m_probe.result == ArchiveProbe::Result::Works || m_probe.result == ArchiveProbe::Result::Empty;
    if (reached)
        showKeyState(m_probe.keyState);
    else
        m_key->clear();
    m_unlock->setEnabled(reached && m_probe.keyState == ArchiveKeyState::Locked);
    fitTexts();
    emit testFinished();
}

void ArchiveSettingsDialog::forgetResult()
{
    if (m_thread)
        return;
    m_probe = ArchiveProbe{};
    m_result->clear();
    m_key->clear();
    m_unlock->setEnabled(false);
}

// texts: 4928 4929 4930
void ArchiveSettingsDialog::showKeyState(ArchiveKeyState state)
{
    m_probe.keyState = state;
    switch (state) {
    case ArchiveKeyState::Unlocked:
        m_key->setText(LangText(4928));
        break;
    case ArchiveKeyState::Locked:
        m_key->setText(LangText(4929));
        break;
    case ArchiveKeyState::None:
        m_key->setText(LangText(4930));
        break;
    }
    m_unlock->setEnabled(state == ArchiveKeyState::Locked);
    fitTexts();
}

void ArchiveSettingsDialog::fitTexts()
{
    // Wrapped texts of a new length: the window grows to show them whole.
    layout()->activate();
    const int needed = layout()->totalHeightForWidth(width());
    if (needed > height())
        resize(width(), needed);
}

// texts: 4919 4920 4921 4922 4923 4924 4925 4926 4927 4943
QString ArchiveSettingsDialog::ProbeText(const ArchiveProbe &probe, const QString &user, const QString &database)
{
    switch (probe.result) {
    case ArchiveProbe::Result::Works:
        return LangText(4919).arg(probe.customers);
    case ArchiveProbe::Result::Empty:
        return LangText(4943);
    case ArchiveProbe::Result::Unreachable:
        return LangText(4920);
    case ArchiveProbe::Result::WrongPassword:
        return LangText(4921).arg(user);
    case ArchiveProbe::Result::PasswordNeeded:
        return LangText(4922);
    case ArchiveProbe::Result::NoDatabase:
        return LangText(4923).arg(database);
    case ArchiveProbe::Result::SchemaTooNew:
        return LangText(4924);
    case ArchiveProbe::Result::Tls:
        return LangText(4925).arg(probe.detail);
    case ArchiveProbe::Result::FolderUnusable:
        return LangText(4927).arg(probe.detail);
    case ArchiveProbe::Result::Other:
        break;
    }
    return LangText(4926).arg(probe.detail);
}

// texts: 4937 4938 4942
void ArchiveSettingsDialog::accept()
{
    if (m_thread)
        return;
    const bool server = m_server->isChecked();
    if (server && m_host->text().trimmed().isEmpty() && !m_extraQuery.contains(QLatin1String("service="))) {
        ShowMessageBox(LangText(4942), MessageKind::Warning, MessageButton::Ok, 0, this);
        return;
    }
    if (!server && m_folder->text().trimmed().isEmpty())
        return;
    const QString where = chosenArchive();
    ArchiveLocation location;
    QString error;
    if (!ArchiveLocation::Parse(where, &location, &error)) {
        ShowMessageBox(error, MessageKind::Warning, MessageButton::Ok, 0, this);
        return;
    }
    if (server) {
        Settings.ArchiveUrl = where;
        if (!m_password->text().isEmpty()) {
            const bool kept = StoreServerPassword(location.display(), m_password->text());
            ShowMessageBox(LangText(kept ? 4937 : 4938), MessageKind::Information, MessageButton::Ok, 0, this);
        }
    } else {
        Settings.ArchiveUrl.clear();
        Settings.DataPath = where;
    }
    SaveSettings(1);
    DeriveFolders(Folder.Program);
    const bool locked = m_probe.keyState == ArchiveKeyState::Locked && m_unlock->isEnabled();
    QDialog::accept();
    if (locked)
        UnlockArchiveWithPrompt(parentWidget(), CurrentArchive());
}

// texts: 4932 4933 4934 4935 4936 4940 4941
bool UnlockArchiveWithPrompt(QWidget *parent, Archive &archive, const QString &why)
{
    WrappedKey wrapped;
    QString error;
    if (!archive.ReadWrappedKey(&wrapped, &error)) {
        ShowMessageBox(error, MessageKind::Warning, MessageButton::Ok, 0, parent);
        return false;
    }
    if (wrapped.keyId.isEmpty())
        return true;   // no office key: nothing to unlock
    QString label = LangText(4933);
    if (!why.isEmpty())
        label = LangText(4940) + QLatin1Char('\n') + why + QStringLiteral("\n\n") + label;
    for (;;) {
        bool given = false;
        const QString passphrase =
            QInputDialog::getText(parent, LangText(4932), label, QLineEdit::Password, QString(), &given);
        if (!given)
            return false;
        SecretKey key;
        UnwrapOutcome outcome = UnwrapOutcome::Damaged;
        const QByteArray bytes = passphrase.toUtf8();
        runOffWindowThread([&] { outcome = UnwrapArchiveKey(wrapped, bytes, &key); });
        switch (outcome) {
        case UnwrapOutcome::WrongPassphrase:
            ShowMessageBox(LangText(4934), MessageKind::Warning, MessageButton::Ok, 0, parent);
            continue;
        case UnwrapOutcome::Damaged:
            ShowMessageBox(LangText(4935).arg(archive.filePath()), MessageKind::Error, MessageButton::Ok, 0, parent);
            return false;
        case UnwrapOutcome::OutOfMemory:
            ShowMessageBox(LangText(4941), MessageKind::Error, MessageButton::Ok, 0, parent);
            return false;
        case UnwrapOutcome::Opened:
            break;
        }
        const ArchiveKeyResult r = archive.UnlockWith(key);
        if (!r.ok) {
            ShowMessageBox(r.message, MessageKind::Warning, MessageButton::Ok, 0, parent);
            return false;
        }
        ShowMessageBox(LangText(4936), MessageKind::Information, MessageButton::Ok, 0, parent);
        return true;
    }
}

} // namespace kiro::gui
