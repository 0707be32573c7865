#include "core/model/secret.h"

#include "core/base/boundedread.h"
#include "core/app/lang.h"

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

#include <map>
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
// The archive key: its box keys, its name, and how the passphrase wraps it.
constexpr char ArchiveBoxContext[crypto_kdf_CONTEXTBYTES + 1] = "kiroarch";
constexpr char WrapContext[crypto_kdf_CONTEXTBYTES + 1] = "kirowrap";
constexpr quint64 WrapKeyId = 1;
constexpr quint64 CheckValueId = 2;
constexpr int CheckSize = 16;
constexpr int DigestSize = 16;
constexpr int KeyIdSize = 16;
const char PassphraseAlgorithm[] = "argon2id13";
// The stored cost is believed within these bounds only: a damaged or forged
// row must not ask for all the memory of the machine.
constexpr qint64 MaxOpsLimit = 64;
constexpr qint64 MaxMemLimit = qint64(4) << 30;

struct KeyState {
    QRecursiveMutex mutex;   // a keyring wait runs an event loop that may call back in
    QString keyFileOverride;
    bool keyringAllowed = true;
    std::optional<QByteArray> keyringKey;   // read once: empty when the keyring had none
    std::optional<QByteArray> fileKey;      // read once: empty when the file had none
    std::map<QString, SecretKey> archiveKeys;   // unlocked archive keys read or stored so far, by id
    std::map<QString, QString> serverPasswords;  // by account: read from the keyring or given this session
    bool lowCost = false;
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
bool openSecretBox(const QByteArray &boxKey, const QByteArray &raw, QByteArray *plain);

bool openBox(const QByteArray &userKey, const QByteArray &raw, QByteArray *plain)
{
    return openSecretBox(boxKey(userKey), raw, plain);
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

QByteArray readKeyringEntry(const QString &entry)
{
    auto *job = new QKeychain::ReadPasswordJob(QString::fromLatin1(KeyringService));
    job->setKey(entry);
    // Shared, not borrowed: a job that answers after the wait still writes here.
    auto value = std::make_shared<QByteArray>();
    QObject::connect(job, &QKeychain::Job::finished, job, [value](QKeychain::Job *j) {
        if (j->error() == QKeychain::NoError)
            *value = static_cast<QKeychain::ReadPasswordJob *>(j)->binaryData();
    });
    if (!runKeyringJob(job))
        return {};
    return *value;
}

bool writeKeyringEntry(const QString &entry, const QByteArray &value)
{
    auto *job = new QKeychain::WritePasswordJob(QString::fromLatin1(KeyringService));
    job->setKey(entry);
    job->setBinaryData(value);
    return runKeyringJob(job);
}
#else
QByteArray readKeyringEntry(const QString &) { return {}; }
bool writeKeyringEntry(const QString &, const QByteArray &) { return false; }
#endif

QByteArray readKeyringKey()
{
    const QByteArray key = readKeyringEntry(QString::fromLatin1(KeyringEntry));
    return key.size() == KeySize ? key : QByteArray();
}

bool writeKeyringKey(const QByteArray &key)
{
    return writeKeyringEntry(QString::fromLatin1(KeyringEntry), key);
}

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
    if (!ReadFileLimited(path, MaxSmallFileSize, LangLine(6485, "key file"), &text, nullptr))
        return {};
    const QByteArray key = QByteArray::fromBase64(text.trimmed());
    return key.size() == KeySize ? key : QByteArray();
}

// The folder of the key files: made readable by the user only when it is
// made here (an existing one is left as it is).
void makeKeyFolder(const QString &path)
{
    const QString folder = QFileInfo(path).path();
    if (QFileInfo(folder).isDir())
        return;
    QDir().mkpath(QFileInfo(folder).path());
    QDir().mkdir(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Writes a new key file, created readable and writable by the user only.
// False (the file is then absent or another's) when it exists already or
// cannot be written.
bool writeNewKeyFile(QFile &f, const QByteArray &key, QString *error)
{
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const QByteArray text = key.toBase64() + '\n';
    if (f.write(text) != text.size() || !f.flush()) {
        const QString reason = f.errorString();
        f.close();
        f.remove();
        if (error)
            *error = LangLine(6486, "cannot write the key file %1: %2").arg(f.fileName(), reason);
        return false;
    }
    f.close();
    return true;
}

// Creates the key file, readable and writable by the user only. Another
// process creating it at the same time wins; its key is read back.
QByteArray createKeyFile(const QString &path, QString *error)
{
    makeKeyFolder(path);
    QFile f(path);
    const QByteArray fresh = randomBytes(KeySize);
    if (writeNewKeyFile(f, fresh, error))
        return fresh;
    if (error && !error->isEmpty())
        return {};
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QByteArray key = readKeyFile(path);
        if (!key.isEmpty())
            return key;
        if (!QFile::exists(path))
            break;
        QThread::msleep(25);
    }
    if (error)
        *error = LangLine(6487, "cannot create the key file %1: %2").arg(path, f.errorString());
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

// ---- Archive keys ------------------------------------------------------------

QByteArray derive(const unsigned char *key, quint64 id, const char *context, int size)
{
    QByteArray out(size, Qt::Uninitialized);
    crypto_kdf_derive_from_key(bytes(out), size_t(size), id, context, key);
    return out;
}

// The associated data of a wrapped key: every field but the wrapped value.
QByteArray wrapHeader(const WrappedKey &w)
{
    return QByteArrayLiteral("kiro archive key|") + w.keyId.toLatin1() + '|' + w.algorithm.toLatin1() + '|'
         + QByteArray::number(w.opsLimit) + '|' + QByteArray::number(w.memLimit) + '|' + w.salt.toBase64() + '|'
         + w.check.toBase64();
}

bool plausibleCost(qint64 ops, qint64 mem)
{
    return ops >= qint64(crypto_pwhash_OPSLIMIT_MIN) && ops <= MaxOpsLimit && mem >= qint64(crypto_pwhash_MEMLIMIT_MIN)
        && mem <= MaxMemLimit && quint64(mem) <= quint64(SIZE_MAX);
}

// The passphrase's master key at the wrap's cost; false when the memory could
// not be had.
bool passphraseKey(const WrappedKey &w, QByteArrayView passphrase, QByteArray *master)
{
    QByteArray out(KeySize, Qt::Uninitialized);
    static const char nothing = 0;   // an empty passphrase still has an address
    const char *text = passphrase.isEmpty() ? &nothing : passphrase.data();
    if (crypto_pwhash(bytes(out), quint64(out.size()), text, quint64(passphrase.size()),
                      reinterpret_cast<const unsigned char *>(w.salt.constData()), quint64(w.opsLimit), size_t(w.memLimit),
                      crypto_pwhash_ALG_ARGON2ID13)
        != 0) {
        sodium_memzero(out.data(), size_t(out.size()));
        return false;
    }
    *master = out;
    return true;
}

void wipe(QByteArray &a)
{
    if (!a.isEmpty())
        sodium_memzero(a.data(), size_t(a.size()));
}

QString archiveKeyEntry(const QString &keyId)
{
    return QStringLiteral("archive-key-") + keyId;
}

bool validKeyId(const QString &keyId)
{
    if (keyId.size() != 2 * KeyIdSize)
        return false;
    return std::all_of(keyId.cbegin(), keyId.cend(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

// Opens an "enc2:"/"enc3:" body: nonce | secret box under boxKey.
bool openSecretBox(const QByteArray &boxKey, const QByteArray &raw, QByteArray *plain)
{
    if (raw.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return false;
    const QByteArray nonce = raw.left(crypto_secretbox_NONCEBYTES);
    const QByteArray box = raw.mid(crypto_secretbox_NONCEBYTES);
    QByteArray out(box.size() - int(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    if (crypto_secretbox_open_easy(bytes(out), bytes(box), quint64(box.size()), bytes(nonce), bytes(boxKey)) != 0)
        return false;
    *plain = out;
    return true;
}

QByteArray sealSecretBox(const QByteArray &boxKey, QByteArrayView plain)
{
    const QByteArray nonce = randomBytes(crypto_secretbox_NONCEBYTES);
    QByteArray sealed(plain.size() + qsizetype(crypto_secretbox_MACBYTES), Qt::Uninitialized);
    crypto_secretbox_easy(bytes(sealed), reinterpret_cast<const unsigned char *>(plain.data()), quint64(plain.size()),
                          bytes(nonce), bytes(boxKey));
    return (nonce + sealed).toBase64();
}

QByteArray archiveBoxKey(const SecretKey &key)
{
    return derive(key.data(), 1, ArchiveBoxContext, crypto_secretbox_KEYBYTES);
}

} // namespace

// ---- SecretKey -------------------------------------------------------------------

SecretKey::~SecretKey()
{
    sodium_memzero(m_bytes.data(), m_bytes.size());
}

SecretKey SecretKey::Random()
{
    return FromBytes(randomBytes(Size));
}

SecretKey SecretKey::FromBytes(QByteArrayView bytes)
{
    SecretKey k;
    if (bytes.size() != Size)
        return k;
    std::copy(bytes.begin(), bytes.end(), k.m_bytes.begin());
    k.m_set = true;
    return k;
}

QString SecretKey::id() const
{
    if (!m_set || !sodiumReady())
        return QString();
    static const QByteArray label = QByteArrayLiteral("kiro archive key id");
    QByteArray out(KeyIdSize, Qt::Uninitialized);
    crypto_generichash(bytes(out), size_t(out.size()), bytes(label), quint64(label.size()), m_bytes.data(), m_bytes.size());
    return QString::fromLatin1(out.toHex());
}

bool SecretKey::operator==(const SecretKey &other) const
{
    return m_set == other.m_set && sodium_memcmp(m_bytes.data(), other.m_bytes.data(), m_bytes.size()) == 0;
}

// ---- Wrapping ---------------------------------------------------------------------

void SetLowPassphraseCostForTests(bool low)
{
    QMutexLocker lock(&state().mutex);
    state().lowCost = low;
}

bool LowPassphraseCost()
{
    QMutexLocker lock(&state().mutex);
    return state().lowCost || qEnvironmentVariable("KIRO_TEST_PASSPHRASE_COST") == QLatin1String("low");
}

QByteArray WrappedKeyDigest(const WrappedKey &w)
{
    const QByteArray all = wrapHeader(w) + '|' + w.wrapped.toBase64();
    QByteArray out(DigestSize, Qt::Uninitialized);
    crypto_generichash(bytes(out), size_t(out.size()), bytes(all), quint64(all.size()), nullptr, 0);
    return out;
}

bool WrapArchiveKey(const SecretKey &key, QByteArrayView passphrase, WrappedKey *out, QString *error)
{
    if (!sodiumReady() || key.isNull()) {
        if (error)
            *error = LangLine(6488, "the cryptography library could not start");
        return false;
    }
    WrappedKey w;
    w.keyId = key.id();
    w.algorithm = QString::fromLatin1(PassphraseAlgorithm);
    const bool low = LowPassphraseCost();
    w.opsLimit = qint64(low ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_MODERATE);
    w.memLimit = qint64(low ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_MODERATE);
    w.salt = randomBytes(crypto_pwhash_SALTBYTES);
    QByteArray master;
    if (!passphraseKey(w, passphrase, &master)) {
        if (error)
            *error = LangLine(6489, "not enough memory to protect the archive key with the passphrase");
        return false;
    }
    QByteArray wrapKey = derive(bytes(master), WrapKeyId, WrapContext, crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
    w.check = derive(bytes(master), CheckValueId, WrapContext, CheckSize);
    wipe(master);
    const QByteArray header = wrapHeader(w);
    const QByteArray nonce = randomBytes(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    QByteArray sealed(SecretKey::Size + int(crypto_aead_xchacha20poly1305_ietf_ABYTES), Qt::Uninitialized);
    unsigned long long sealedSize = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(bytes(sealed), &sealedSize, key.data(), SecretKey::Size, bytes(header),
                                               quint64(header.size()), nullptr, bytes(nonce), bytes(wrapKey));
    wipe(wrapKey);
    w.wrapped = nonce + sealed.left(qsizetype(sealedSize));
    w.digest = WrappedKeyDigest(w);
    *out = w;
    return true;
}

UnwrapOutcome UnwrapArchiveKey(const WrappedKey &w, QByteArrayView passphrase, SecretKey *key)
{
    if (!sodiumReady())
        return UnwrapOutcome::Damaged;
    // Whether the row holds together, before any cost is spent on it.
    if (w.digest.size() != DigestSize || sodium_memcmp(w.digest.constData(), WrappedKeyDigest(w).constData(), DigestSize) != 0
        || w.algorithm != QLatin1String(PassphraseAlgorithm) || !validKeyId(w.keyId) || !plausibleCost(w.opsLimit, w.memLimit)
        || w.salt.size() != int(crypto_pwhash_SALTBYTES) || w.check.size() != CheckSize
        || w.wrapped.size() != int(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + SecretKey::Size
                                   + crypto_aead_xchacha20poly1305_ietf_ABYTES))
        return UnwrapOutcome::Damaged;
    QByteArray master;
    if (!passphraseKey(w, passphrase, &master))
        return UnwrapOutcome::OutOfMemory;
    QByteArray wrapKey = derive(bytes(master), WrapKeyId, WrapContext, crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
    const QByteArray check = derive(bytes(master), CheckValueId, WrapContext, CheckSize);
    wipe(master);
    if (sodium_memcmp(check.constData(), w.check.constData(), CheckSize) != 0) {
        wipe(wrapKey);
        return UnwrapOutcome::WrongPassphrase;
    }
    const QByteArray header = wrapHeader(w);
    const QByteArray nonce = w.wrapped.left(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    const QByteArray sealed = w.wrapped.mid(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    std::array<unsigned char, SecretKey::Size> raw{};
    unsigned long long rawSize = 0;
    const int opened = crypto_aead_xchacha20poly1305_ietf_decrypt(
        raw.data(), &rawSize, nullptr, bytes(sealed), quint64(sealed.size()), bytes(header), quint64(header.size()),
        bytes(nonce), bytes(wrapKey));
    wipe(wrapKey);
    SecretKey k = SecretKey::FromBytes(QByteArrayView(raw.data(), qsizetype(raw.size())));
    sodium_memzero(raw.data(), raw.size());
    if (opened != 0 || rawSize != SecretKey::Size || k.id() != w.keyId)
        return UnwrapOutcome::Damaged;
    *key = k;
    return UnwrapOutcome::Opened;
}

// ---- The user's store of archive keys ---------------------------------------------------

QString ArchiveKeyFilePath(const QString &keyId)
{
    QMutexLocker lock(&state().mutex);
    return QFileInfo(keyFilePath()).dir().filePath(QStringLiteral("archive-%1.key").arg(keyId));
}

SecretKey StoredArchiveKey(const QString &keyId)
{
    if (!validKeyId(keyId) || !sodiumReady())
        return {};
    QMutexLocker lock(&state().mutex);
    KeyState &s = state();
    if (const auto it = s.archiveKeys.find(keyId); it != s.archiveKeys.end())
        return it->second;
    SecretKey key;
    if (keyringWanted())
        key = SecretKey::FromBytes(readKeyringEntry(archiveKeyEntry(keyId)));
    if (key.isNull() || key.id() != keyId)
        key = SecretKey::FromBytes(readKeyFile(ArchiveKeyFilePath(keyId)));
    if (key.isNull() || key.id() != keyId)
        return {};
    s.archiveKeys[keyId] = key;
    return key;
}

bool StoreArchiveKey(const SecretKey &key, QString *where, QString *error)
{
    if (key.isNull())
        return false;
    const QString keyId = key.id();
    const QByteArray raw(reinterpret_cast<const char *>(key.data()), SecretKey::Size);
    QMutexLocker lock(&state().mutex);
    if (keyringWanted() && writeKeyringEntry(archiveKeyEntry(keyId), raw)) {
        state().archiveKeys[keyId] = key;
        if (where)
            *where = LangLine(6490, "the keyring");
        return true;
    }
    const QString path = ArchiveKeyFilePath(keyId);
    if (SecretKey::FromBytes(readKeyFile(path)) == key) {
        state().archiveKeys[keyId] = key;
        if (where)
            *where = path;
        return true;
    }
    makeKeyFolder(path);
    QFile::remove(path);   // a damaged one; the key is named by its id, so nothing else lives there
    QFile f(path);
    QString why;
    if (!writeNewKeyFile(f, raw, &why)) {
        if (error)
            *error = why.isEmpty() ? LangLine(6487, "cannot create the key file %1: %2").arg(path, f.errorString()) : why;
        return false;
    }
    state().archiveKeys[keyId] = key;
    if (where)
        *where = path;
    return true;
}

// ---- One secret ----------------------------------------------------------------------

SecretForm FormOfSecret(QByteArrayView stored)
{
    if (stored.startsWith(QByteArrayView(ArchiveSecretPrefix)))
        return SecretForm::ArchiveKey;
    if (stored.startsWith(QByteArrayView(SecretPrefix)) || stored.startsWith(QByteArrayView(LegacyPrefix)))
        return SecretForm::UserKey;
    return SecretForm::Plain;
}

bool IsProtectedSecret(QByteArrayView stored)
{
    return FormOfSecret(stored) != SecretForm::Plain;
}

bool ProtectSecret(QByteArrayView plain, QByteArray *stored, QString *error)
{
    if (plain.isEmpty()) {
        stored->clear();
        return true;
    }
    if (!sodiumReady()) {
        if (error)
            *error = LangLine(6488, "the cryptography library could not start");
        return false;
    }
    QString why;
    const QByteArray key = encryptionKey(&why);
    if (key.isEmpty()) {
        if (error)
            *error = why.isEmpty() ? LangLine(6491, "no key to protect the password") : why;
        return false;
    }
    *stored = QByteArray(SecretPrefix) + sealSecretBox(boxKey(key), plain);
    return true;
}

QByteArray ProtectSecretWith(const SecretKey &archiveKey, QByteArrayView plain)
{
    if (plain.isEmpty() || archiveKey.isNull() || !sodiumReady())
        return QByteArray();
    QByteArray box = archiveBoxKey(archiveKey);
    const QByteArray out = QByteArray(ArchiveSecretPrefix) + sealSecretBox(box, plain);
    wipe(box);
    return out;
}

bool UnprotectSecret(QByteArrayView stored, QByteArray *plain, QString *error, const SecretKey &archiveKey,
                     SecretFailure *failure)
{
    auto fail = [&](SecretFailure why, const QString &text) {
        if (failure)
            *failure = why;
        if (error)
            *error = text;
        return false;
    };
    if (failure)
        *failure = SecretFailure::None;
    const SecretForm form = FormOfSecret(stored);
    if (form == SecretForm::Plain) {
        *plain = stored.toByteArray();
        return true;
    }
    if (!sodiumReady())
        return fail(SecretFailure::NoLibrary, LangLine(6488, "the cryptography library could not start"));
    const bool legacy = stored.startsWith(QByteArrayView(LegacyPrefix));
    const QByteArray text = stored.sliced(qsizetype(sizeof(SecretPrefix) - 1)).toByteArray();
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    const qsizetype least = legacy ? LegacyNonceSize + LegacyTagSize
                                   : qsizetype(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    if (!decoded || decoded.decoded.size() < least)
        return fail(SecretFailure::Damaged, LangLine(6492, "the protected password is damaged"));
    if (form == SecretForm::ArchiveKey) {
        if (archiveKey.isNull())
            return fail(SecretFailure::Locked, LangLine(6493, "the password is protected with the archive's office key, "
                                                              "which is not unlocked for this user"));
        QByteArray box = archiveBoxKey(archiveKey);
        const bool opened = openSecretBox(box, decoded.decoded, plain);
        wipe(box);
        if (!opened)
            return fail(SecretFailure::Damaged, LangLine(6494, "the protected password was altered"));
        return true;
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
    return fail(SecretFailure::OtherUser,
                LangLine(6495, "the protected password was altered or was protected with another user's own key"));
}

QString SecretKeyFilePath()
{
    QMutexLocker lock(&state().mutex);
    return keyFilePath();
}

// ---- Server passwords ------------------------------------------------------------------

QString StoredServerPassword(const QString &account)
{
    QMutexLocker lock(&state().mutex);
    KeyState &s = state();
    if (const auto it = s.serverPasswords.find(account); it != s.serverPasswords.end())
        return it->second;
    QString password;
    if (keyringWanted())
        password = QString::fromUtf8(readKeyringEntry(QStringLiteral("server-password ") + account));
    // Asked once per run, found or not: every connection reads it.
    s.serverPasswords[account] = password;
    return password;
}

bool StoreServerPassword(const QString &account, const QString &password)
{
    QMutexLocker lock(&state().mutex);
    state().serverPasswords[account] = password;
    return keyringWanted() && writeKeyringEntry(QStringLiteral("server-password ") + account, password.toUtf8());
}

void SetSecretKeyFile(const QString &path)
{
    QMutexLocker lock(&state().mutex);
    state().keyFileOverride = path;
    state().fileKey.reset();
    state().keyringKey.reset();
    state().archiveKeys.clear();
    state().serverPasswords.clear();
}

void SetKeyringAllowed(bool allowed)
{
    QMutexLocker lock(&state().mutex);
    state().keyringAllowed = allowed;
    state().keyringKey.reset();
    state().archiveKeys.clear();
    state().serverPasswords.clear();
}

} // namespace kiro
