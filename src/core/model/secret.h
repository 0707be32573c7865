#pragma once
// Secrets kept at rest (the GPRS password in the archive): encrypted with a
// per-user key that never leaves this machine's user account.
//
// Stored form: "enc1:" + base64(nonce[16] | ciphertext | tag[32]). The
// ciphertext is the text XOR an HMAC-SHA256 keystream in counter mode
// (block i = HMAC(Kenc, nonce | i)), the tag HMAC-SHA256(Kmac, "enc1" |
// nonce | ciphertext); Kenc and Kmac are derived from the user key. A value
// without the prefix is an unprotected one and is read as it stands.
//
// The user key (32 random bytes) lives in the operating system's keyring
// when one answers quickly, otherwise in the file "archive.key" of the
// per-user "Kiro" configuration folder, readable by the user only. The key
// is never written to the archive, a log or a message.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace kiro {

inline constexpr char SecretPrefix[] = "enc1:";

bool IsProtectedSecret(QByteArrayView stored);

// plain -> stored form. An empty text stays empty. False with *error when no
// key could be had.
bool ProtectSecret(QByteArrayView plain, QByteArray *stored, QString *error);

// stored form -> plain. A value without the prefix is returned unchanged.
// False with *error when the key is missing or the value was altered.
bool UnprotectSecret(QByteArrayView stored, QByteArray *plain, QString *error);

// The key file used when no keyring answers.
QString SecretKeyFilePath();

// Test knobs: another key file, and whether the keyring is tried at all (the
// environment variable KIRO_KEYRING=0 turns it off as well). Both forget the
// keys read so far.
void SetSecretKeyFile(const QString &path);
void SetKeyringAllowed(bool allowed);

} // namespace kiro
