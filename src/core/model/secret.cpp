#include "core/model/secret.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRecursiveMutex>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>

#ifdef KIRO_HAVE_KEYCHAIN
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>
#endif

#include <memory>
#include <optional>

namespace kiro {

namespace {

constexpr int KeySize = 32;
constexpr int NonceSize = 16;
constexpr int TagSize = 32;
constexpr int KeyringWaitMs = 3000;
const char KeyringService[] = "Kiro";
const char KeyringEntry[] = "archive-key";

struct KeyState {
    QRecursiveMutex mutex;   // a keyring wait runs an event loop that may call back in
    QString keyFileOverride;
    bool keyringAllowed = true;
    std::optional<QByteArray> keyringKey;   // read once: empty when the keyring had none
    std::optional<QByteArray> fileKey;      // read once: empty when the file had none
};

KeyState &state()
{
    static KeyState s;
    return s;
}

QByteArray hmac(const QByteArray &key, const QByteArray &message)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
}

QByteArray randomBytes(int n)
{
    QByteArray out(n, Qt::Uninitialized);
    QRandomGenerator *g = QRandomGenerator::system();
    for (int i = 0; i < n; i += 4) {
        const quint32 v = g->generate();
        for (int k = 0; k < 4 && i + k < n; ++k)
            out[i + k] = char((v >> (8 * k)) & 0xFF);
    }
    return out;
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QByteArray keystreamXor(const QByteArray &encKey, const QByteArray &nonce, QByteArrayView data)
{
    QByteArray out(data.size(), Qt::Uninitialized);
    quint32 counter = 0;
    for (qsizetype at = 0; at < data.size(); ++counter) {
        QByteArray block = nonce;
        char be[4];
        qToBigEndian(counter, be);
        block.append(be, 4);
        const QByteArray stream = hmac(encKey, block);
        for (qsizetype k = 0; k < stream.size() && at < data.size(); ++k, ++at)
            out[at] = char(data[at] ^ stream[k]);
    }
    return out;
}

bool keyringWanted()
{
    if (!state().keyringAllowed)
        return false;
    if (qEnvironmentVariable("KIRO_KEYRING") == QLatin1String("0"))
        return false;
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Without a session bus there is no keyring service to ask, and asking
    // would only try to start one.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
#endif
    return true;
}

#ifdef KIRO_HAVE_KEYCHAIN
// Runs a keyring job and waits a bounded time for it (no user input is
// handled meanwhile). Returns false when it failed or did not answer.
bool runKeyringJob(QKeychain::Job *job)
{
    if (!QThread::currentThread()->eventDispatcher()) {
        delete job;
        return false;
    }
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QEventLoop loop;
    bool finished = false;
    bool ok = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *j) {
        finished = true;
        ok = j->error() == QKeychain::NoError;
        loop.quit();
    });
    QTimer::singleShot(KeyringWaitMs, &loop, &QEventLoop::quit);
    job->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return finished && ok;
}

QByteArray readKeyringKey()
{
    auto *job = new QKeychain::ReadPasswordJob(QString::fromLatin1(KeyringService));
    job->setKey(QString::fromLatin1(KeyringEntry));
    // Shared, not borrowed: a job that answers after the wait still writes here.
    auto key = std::make_shared<QByteArray>();
    QObject::connect(job, &QKeychain::Job::finished, job, [key](QKeychain::Job *j) {
        if (j->error() == QKeychain::NoError)
            *key = static_cast<QKeychain::ReadPasswordJob *>(j)->binaryData();
    });
    if (!runKeyringJob(job))
        return {};
    return key->size() == KeySize ? *key : QByteArray();
}

bool writeKeyringKey(const QByteArray &key)
{
    auto *job = new QKeychain::WritePasswordJob(QString::fromLatin1(KeyringService));
    job->setKey(QString::fromLatin1(KeyringEntry));
    job->setBinaryData(key);
    return runKeyringJob(job);
}
#else
QByteArray readKeyringKey() { return {}; }
bool writeKeyringKey(const QByteArray &) { return false; }
#endif

QString keyFilePath()
{
    if (!state().keyFileOverride.isEmpty())
        return state().keyFileOverride;
    // Shared by the desktop program and kiro-cli, so not per application.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("Kiro/archive.key"));
}

QByteArray readKeyFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray key = QByteArray::fromBase64(f.readAll().trimmed());
    return key.size() == KeySize ? key : QByteArray();
}

// Creates the key file, readable and writable by the user only. Another
// process creating it at the same time wins; its key is read back.
QByteArray createKeyFile(const QString &path, QString *error)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (!f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            f.close();
            f.remove();
            if (error)
                *error = QStringLiteral("cannot restrict the permissions of the key file %1").arg(path);
            return {};
        }
        const QByteArray key = randomBytes(KeySize);
        const QByteArray text = key.toBase64() + '\n';
        if (f.write(text) != text.size() || !f.flush()) {
            const QString reason = f.errorString();
            f.close();
            f.remove();
            if (error)
                *error = QStringLiteral("cannot write the key file %1: %2").arg(path, reason);
            return {};
        }
        f.close();
        return key;
    }
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QByteArray key = readKeyFile(path);
        if (!key.isEmpty())
            return key;
        if (!QFile::exists(path))
            break;
        QThread::msleep(25);
    }
    if (error)
        *error = QStringLiteral("cannot create the key file %1: %2").arg(path, f.errorString());
    return {};
}

// Caller holds the mutex.
QByteArray keyringKeyLocked()
{
    KeyState &s = state();
    if (!s.keyringKey)
        s.keyringKey = keyringWanted() ? readKeyringKey() : QByteArray();
    return *s.keyringKey;
}

QByteArray fileKeyLocked()
{
    KeyState &s = state();
    if (!s.fileKey || s.fileKey->isEmpty())
        s.fileKey = readKeyFile(keyFilePath());
    return *s.fileKey;
}

QByteArray encryptionKey(QString *error)
{
    QMutexLocker lock(&state().mutex);
    QByteArray key = keyringKeyLocked();
    if (!key.isEmpty())
        return key;
    key = fileKeyLocked();
    if (!key.isEmpty())
        return key;
    if (keyringWanted()) {
        const QByteArray fresh = randomBytes(KeySize);
        if (writeKeyringKey(fresh)) {
            state().keyringKey = fresh;
            return fresh;
        }
    }
    key = createKeyFile(keyFilePath(), error);
    if (!key.isEmpty())
        state().fileKey = key;
    return key;
}

QByteArray subKey(const QByteArray &key, const char *purpose)
{
    return hmac(key, QByteArray(purpose));
}

} // namespace

bool IsProtectedSecret(QByteArrayView stored)
{
    return stored.startsWith(QByteArrayView(SecretPrefix));
}

bool ProtectSecret(QByteArrayView plain, QByteArray *stored, QString *error)
{
    if (plain.isEmpty()) {
        stored->clear();
        return true;
    }
    QString why;
    const QByteArray key = encryptionKey(&why);
    if (key.isEmpty()) {
        if (error)
            *error = why.isEmpty() ? QStringLiteral("no key to protect the password") : why;
        return false;
    }
    const QByteArray nonce = randomBytes(NonceSize);
    const QByteArray cipher = keystreamXor(subKey(key, "kiro-enc"), nonce, plain);
    const QByteArray tag = hmac(subKey(key, "kiro-mac"), QByteArray("enc1") + nonce + cipher);
    *stored = QByteArray(SecretPrefix) + (nonce + cipher + tag).toBase64();
    return true;
}

bool UnprotectSecret(QByteArrayView stored, QByteArray *plain, QString *error)
{
    if (!IsProtectedSecret(stored)) {
        *plain = stored.toByteArray();
        return true;
    }
    const QByteArray raw = QByteArray::fromBase64(stored.sliced(qsizetype(sizeof(SecretPrefix) - 1)).toByteArray());
    if (raw.size() < NonceSize + TagSize) {
        if (error)
            *error = QStringLiteral("the protected password is damaged");
        return false;
    }
    const QByteArray nonce = raw.left(NonceSize);
    const QByteArray cipher = raw.mid(NonceSize, raw.size() - NonceSize - TagSize);
    const QByteArray tag = raw.right(TagSize);

    QByteArray keys[2];
    {
        QMutexLocker lock(&state().mutex);
        keys[0] = keyringKeyLocked();
        keys[1] = fileKeyLocked();
    }
    for (const QByteArray &key : keys) {
        if (key.isEmpty())
            continue;
        const QByteArray expected = hmac(subKey(key, "kiro-mac"), QByteArray("enc1") + nonce + cipher);
        if (!sameBytes(expected, tag))
            continue;
        *plain = keystreamXor(subKey(key, "kiro-enc"), nonce, cipher);
        return true;
    }
    if (error)
        *error = QStringLiteral("the protected password cannot be read with this user's key");
    return false;
}

QString SecretKeyFilePath()
{
    QMutexLocker lock(&state().mutex);
    return keyFilePath();
}

void SetSecretKeyFile(const QString &path)
{
    QMutexLocker lock(&state().mutex);
    state().keyFileOverride = path;
    state().fileKey.reset();
    state().keyringKey.reset();
}

void SetKeyringAllowed(bool allowed)
{
    QMutexLocker lock(&state().mutex);
    state().keyringAllowed = allowed;
    state().keyringKey.reset();
}

} // namespace kiro
