#include "core/model/secret.h"

#include "core/base/boundedread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRecursiveMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>

#ifdef KIRO_HAVE_KEYCHAIN
#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>
#endif

#include <sodium.h>

#include <memory>
#include <optional>

namespace kiro {

namespace {

constexpr int KeySize = 32;
static_assert(KeySize == crypto_secretbox_KEYBYTES && KeySize == crypto_kdf_KEYBYTES
              && KeySize == crypto_auth_hmacsha256_KEYBYTES);
// The first form ("enc1:"), still read: nonce and tag sizes.
constexpr int LegacyNonceSize = 16;
constexpr int LegacyTagSize = crypto_auth_hmacsha256_BYTES;
// The current form ("enc2:"): the secret-box key is derived from the user key.
constexpr char LegacyPrefix[] = "enc1:";
constexpr char BoxKeyContext[crypto_kdf_CONTEXTBYTES + 1] = "kirosecr";
constexpr quint64 BoxKeyId = 1;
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

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QByteArray randomBytes(int n)
{
    QByteArray out(n, Qt::Uninitialized);
    if (!sodiumReady())
        qFatal("libsodium could not start");   // no random numbers: nothing may be encrypted
    randombytes_buf(out.data(), size_t(n));
    return out;
}

const unsigned char *bytes(const QByteArray &a) { return reinterpret_cast<const unsigned char *>(a.constData()); }
unsigned char *bytes(QByteArray &a) { return reinterpret_cast<unsigned char *>(a.data()); }

QByteArray hmacSha256(const QByteArray &key, const QByteArray &message)
{
    QByteArray out(crypto_auth_hmacsha256_BYTES, Qt::Uninitialized);
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, bytes(key), size_t(key.size()));
    crypto_auth_hmacsha256_update(&st, bytes(message), quint64(message.size()));
    crypto_auth_hmacsha256_final(&st, bytes(out));
    sodium_memzero(&st, sizeof st);
    return out;
}

QByteArray boxKey(const QByteArray &userKey)
{
    QByteArray out(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    crypto_kdf_derive_from_key(bytes(out), size_t(out.size()), BoxKeyId, BoxKeyContext, bytes(userKey));
    return out;
}

// enc2 = nonce | secretbox(plain)
bool openBox(const QByteArray &userKey, const QByteArray &raw, QByteArray *plain)
{
    if (raw.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return false;
    const QByteArray key = boxKey(userKey);
    const QByteArray nonce = raw.left(crypto_secretbox_NONCEBYTES);
    const QByteArray box = raw.mid(crypto_secretbox_NONCEBYTES);
    QByteArray out(box.size() - int(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    if (crypto_secretbox_open_easy(bytes(out), bytes(box), quint64(box.size()), bytes(nonce), bytes(key)) != 0)
        return false;
    *plain = out;
    return true;
}

// The first form, read only: nonce[16] | ciphertext | tag[32]; the tag is
// HMAC-SHA256(Kmac, "enc1" | nonce | ciphertext), the ciphertext the text
// XOR the blocks HMAC-SHA256(Kenc, nonce | counter), with Kenc and Kmac
// HMAC-SHA256(user key, "kiro-enc" / "kiro-mac"). Every primitive is
// libsodium's; only the arrangement is this program's old one.
bool openLegacy(const QByteArray &userKey, const QByteArray &raw, QByteArray *plain)
{
    if (raw.size() < LegacyNonceSize + LegacyTagSize)
        return false;
    const QByteArray nonce = raw.left(LegacyNonceSize);
    const QByteArray cipher = raw.mid(LegacyNonceSize, raw.size() - LegacyNonceSize - LegacyTagSize);
    const QByteArray tag = raw.right(LegacyTagSize);
    const QByteArray macKey = hmacSha256(userKey, QByteArrayLiteral("kiro-mac"));
    const QByteArray expected = hmacSha256(macKey, QByteArrayLiteral("enc1") + nonce + cipher);
    if (sodium_memcmp(expected.constData(), tag.constData(), size_t(LegacyTagSize)) != 0)
        return false;
    const QByteArray encKey = hmacSha256(userKey, QByteArrayLiteral("kiro-enc"));
    QByteArray out(cipher.size(), Qt::Uninitialized);
    quint32 counter = 0;
    for (qsizetype at = 0; at < cipher.size(); ++counter) {
        QByteArray block = nonce;
        char be[4];
        qToBigEndian(counter, be);
        block.append(be, 4);
        const QByteArray stream = hmacSha256(encKey, block);
        for (qsizetype k = 0; k < stream.size() && at < cipher.size(); ++k, ++at)
            out[at] = char(cipher[at] ^ stream[k]);
    }
    *plain = out;
    return true;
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
    QByteArray text;
    if (!ReadFileLimited(path, MaxSmallFileSize, QStringLiteral("key file"), &text, nullptr))
        return {};
    const QByteArray key = QByteArray::fromBase64(text.trimmed());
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

} // namespace

bool IsProtectedSecret(QByteArrayView stored)
{
    return stored.startsWith(QByteArrayView(SecretPrefix)) || stored.startsWith(QByteArrayView(LegacyPrefix));
}

bool ProtectSecret(QByteArrayView plain, QByteArray *stored, QString *error)
{
    if (plain.isEmpty()) {
        stored->clear();
        return true;
    }
    if (!sodiumReady()) {
        if (error)
            *error = QStringLiteral("the cryptography library could not start");
        return false;
    }
    QString why;
    const QByteArray key = encryptionKey(&why);
    if (key.isEmpty()) {
        if (error)
            *error = why.isEmpty() ? QStringLiteral("no key to protect the password") : why;
        return false;
    }
    const QByteArray nonce = randomBytes(crypto_secretbox_NONCEBYTES);
    const QByteArray box = boxKey(key);
    QByteArray sealed(plain.size() + qsizetype(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    crypto_secretbox_easy(bytes(sealed), reinterpret_cast<const unsigned char *>(plain.data()),
                          quint64(plain.size()), bytes(nonce), bytes(box));
    *stored = QByteArray(SecretPrefix) + (nonce + sealed).toBase64();
    return true;
}

bool UnprotectSecret(QByteArrayView stored, QByteArray *plain, QString *error)
{
    if (!IsProtectedSecret(stored)) {
        *plain = stored.toByteArray();
        return true;
    }
    if (!sodiumReady()) {
        if (error)
            *error = QStringLiteral("the cryptography library could not start");
        return false;
    }
    const bool legacy = stored.startsWith(QByteArrayView(LegacyPrefix));
    const QByteArray text = stored.sliced(qsizetype(sizeof(SecretPrefix) - 1)).toByteArray();
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    const qsizetype least = legacy ? LegacyNonceSize + LegacyTagSize
                                   : qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    if (!decoded || decoded.decoded.size() < least) {
        if (error)
            *error = QStringLiteral("the protected password is damaged");
        return false;
    }
    QByteArray keys[2];
    {
        QMutexLocker lock(&state().mutex);
        keys[0] = keyringKeyLocked();
        keys[1] = fileKeyLocked();
    }
    for (const QByteArray &key : keys) {
        if (key.size() != KeySize)
            continue;
        if (legacy ? openLegacy(key, decoded.decoded, plain) : openBox(key, decoded.decoded, plain))
            return true;
    }
    if (error)
        *error = QStringLiteral("the protected password was altered or was protected with another user's key");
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
