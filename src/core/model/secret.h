#pragma once
// Secrets kept at rest (the GPRS password in the archive): encrypted with a
// per-user key that never leaves this machine's user account.
//
// Stored form: "enc2:" + base64(nonce[24] | libsodium secret box of the
// text), with a random nonce per value and the box key derived from the
// user key (crypto_kdf). Values of the first form, "enc1:" + base64(nonce[16]
// | ciphertext | HMAC-SHA256 tag[32]), are still read but never written.
// A value without either prefix is an unprotected one and is read as it
// stands.
//
// The user key (32 random bytes) lives in the operating system's keyring
// when one answers quickly, otherwise in the file "archive.key" of the
// per-user "Kiro" configuration folder, readable by the user only. The key
// is never written to the archive, a log or a message.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kiro {

inline constexpr char SecretPrefix[] = "enc2:";

bool IsProtectedSecret(QByteArrayView stored);

// plain -> stored form. An empty text stays empty. False with *error when no
// key could be had.
bool ProtectSecret(QByteArrayView plain, QByteArray *stored, QString *error);

// stored form (either) -> plain. A value without a prefix is returned
// unchanged. False with *error (which names no customer: the caller adds
// who it belongs to) when the key is missing or the value was altered.
bool UnprotectSecret(QByteArrayView stored, QByteArray *plain, QString *error);

// The key file used when no keyring answers.
QString SecretKeyFilePath();

// Test knobs: another key file, and whether the keyring is tried at all (the
// environment variable KIRO_KEYRING=0 turns it off as well). Both forget the
// keys read so far.
void SetSecretKeyFile(const QString &path);
void SetKeyringAllowed(bool allowed);

} // namespace kiro
