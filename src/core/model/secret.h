#pragma once
// Secrets kept at rest (the GPRS passwords in the archive).
//
// An archive that an office shares protects its secrets with its own
// archive key: 32 random bytes, kept in the archive only wrapped by a key
// derived from the office passphrase (libsodium crypto_pwhash, Argon2id; the
// salt and the cost lie beside the wrapped key, with a check value that
// tells a wrong passphrase from a damaged value). An installer unlocks the
// archive once with the passphrase; the archive key is then kept in that
// user's keyring, or where none answers in the file "archive-<id>.key" of
// the per-user "Kiro" configuration folder, readable by the user only.
// A secret protected with it: "enc3:" + base64(nonce[24] | libsodium secret
// box of the text), the box key derived from the archive key.
//
// An archive without an archive key (one installer's SQLite archive) keeps
// its secrets with the per-user key: "enc2:" + base64(nonce[24] | secret
// box), the box key derived from the user key (crypto_kdf). Values of the
// first form, "enc1:" + base64(nonce[16] | ciphertext | HMAC-SHA256
// tag[32]), are still read but never written. A value without a prefix is
// an unprotected one and is read as it stands.
//
// The user key (32 random bytes) lives in the operating system's keyring
// when one answers quickly, otherwise in the file "archive.key" of the same
// folder. No key is ever written to the archive in the clear, to a log or
// to a message.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>

namespace kiro {

inline constexpr char SecretPrefix[] = "enc2:";
inline constexpr char ArchiveSecretPrefix[] = "enc3:";

// 32 key bytes, wiped when the object goes.
class SecretKey
{
public:
    static constexpr int Size = 32;
    SecretKey() = default;
    SecretKey(const SecretKey &other) = default;
    SecretKey &operator=(const SecretKey &other) = default;
    ~SecretKey();

    static SecretKey Random();
    // Null unless bytes holds exactly Size bytes.
    static SecretKey FromBytes(QByteArrayView bytes);

    bool isNull() const { return !m_set; }
    const unsigned char *data() const { return m_bytes.data(); }
    // 32 hexadecimal digits naming the key (a keyed hash of it: it tells
    // nothing about the key). Empty for a null key.
    QString id() const;
    bool operator==(const SecretKey &other) const;

private:
    std::array<unsigned char, Size> m_bytes{};
    bool m_set = false;
};

// ---- The archive key wrapped by the office passphrase ---------------------------

// As the archive keeps it (binary fields as they are; the archive stores
// them as base64 text).
struct WrappedKey {
    QString keyId;              // SecretKey::id() of the wrapped key
    QString algorithm;          // "argon2id13"
    qint64 opsLimit = 0;        // crypto_pwhash cost: passes
    qint64 memLimit = 0;        // crypto_pwhash cost: bytes of memory
    QByteArray salt;            // crypto_pwhash_SALTBYTES
    QByteArray check;           // 16 bytes derived from the passphrase: a wrong one shows here
    QByteArray wrapped;         // nonce[24] | XChaCha20-Poly1305 of the key, every field above as associated data
    QByteArray digest;          // 16-byte hash of every field above: a damaged row shows here
};

enum class UnwrapOutcome {
    Opened,
    WrongPassphrase,
    Damaged,       // the stored value does not hold together
    OutOfMemory,   // the passphrase hash could not have its memory
};

// Wraps key with a fresh salt at the current cost. False with *error when
// the cryptography library fails (no memory).
bool WrapArchiveKey(const SecretKey &key, QByteArrayView passphrase, WrappedKey *out, QString *error);
UnwrapOutcome UnwrapArchiveKey(const WrappedKey &wrapped, QByteArrayView passphrase, SecretKey *key);
// The digest a WrappedKey should hold (for writing one).
QByteArray WrappedKeyDigest(const WrappedKey &wrapped);

// The cost of the passphrase hash for new wraps: libsodium's "moderate"
// (3 passes over 256 MiB). Tests lower it to the least with
// SetLowPassphraseCostForTests, or the environment variable
// KIRO_TEST_PASSPHRASE_COST=low for the programs they start; an unwrap
// always takes the cost stored with the key.
void SetLowPassphraseCostForTests(bool low);
bool LowPassphraseCost();

// ---- The archive keys this user has unlocked ----------------------------------------

// The key of that id from the keyring or the key file; null when this user
// has not unlocked it.
SecretKey StoredArchiveKey(const QString &keyId);
// Keeps key in the keyring, else in its key file. *where says which ("the
// keyring" or the file's path). False with *error when neither took it.
bool StoreArchiveKey(const SecretKey &key, QString *where, QString *error);
// The key file of an archive key.
QString ArchiveKeyFilePath(const QString &keyId);

// ---- Protecting and opening one secret ----------------------------------------------

enum class SecretForm { Plain, UserKey, ArchiveKey };
SecretForm FormOfSecret(QByteArrayView stored);
bool IsProtectedSecret(QByteArrayView stored);

// Why a stored value could not be opened.
enum class SecretFailure {
    None,
    Locked,       // an archive-key value, and the archive key is not unlocked here
    OtherUser,    // a per-user value this user's key does not open (another installer's)
    Damaged,      // altered or cut
    NoLibrary,    // the cryptography library could not start
};

// plain -> stored form with the per-user key. An empty text stays empty.
// False with *error when no key could be had.
bool ProtectSecret(QByteArrayView plain, QByteArray *stored, QString *error);
// plain -> stored form with an archive key. An empty text stays empty.
QByteArray ProtectSecretWith(const SecretKey &archiveKey, QByteArrayView plain);

// stored form (any) -> plain. A value without a prefix is returned
// unchanged; a per-user value opens with this user's key, an archive-key
// value with archiveKey (null: Locked). False with *error (which names no
// customer: the caller adds who it belongs to) and *failure.
bool UnprotectSecret(QByteArrayView stored, QByteArray *plain, QString *error, const SecretKey &archiveKey = {},
                     SecretFailure *failure = nullptr);

// The key file used when no keyring answers.
QString SecretKeyFilePath();

// ---- The archive server's password ---------------------------------------------------

// Kept per account ("user@host:port/database") in the keyring; where no
// keyring answers, in this process only (never in a file).
QString StoredServerPassword(const QString &account);
// True when the keyring took it (false: kept for this session only).
bool StoreServerPassword(const QString &account, const QString &password);

// Test knobs: another key file, and whether the keyring is tried at all (the
// environment variable KIRO_KEYRING=0 turns it off as well). Both forget the
// keys read so far.
void SetSecretKeyFile(const QString &path);
void SetKeyringAllowed(bool allowed);

} // namespace kiro
