/*
 * Hashes passwords and checks them with libsodium. Each hash gets a fresh random salt, so the same
 * password gives a different text every time: compare through verifyPassword, never by equality.
 */
#include "backoffice/users/PasswordHash.h"

#include "platform/core/base/Exception.h"

#include <sodium.h>

namespace kx::backoffice {
namespace {

void ensureSodium()
{
    // Runs once, on first use; a failure is remembered and raised again on every later call.
    static const int ready = sodium_init();
    if (ready < 0)
        throw Exception(QStringLiteral("密码库初始化失败"));
}

} // namespace

QString hashPassword(const QString& password)
{
    ensureSodium();
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw Exception(QStringLiteral("无法计算密码散列：内存不足"));
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString& hash, const QString& password)
{
    ensureSodium();
    const QByteArray h = hash.toLatin1();
    const QByteArray utf8 = password.toUtf8();
    // The buffer size counts the closing zero, so a real hash is shorter than it; other lengths
    // count as a mismatch, not an error.
    if (h.isEmpty() || h.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(h.constData(), utf8.constData(),
                                    static_cast<unsigned long long>(utf8.size()))
           == 0;
}

} // namespace kx::backoffice
