#pragma once
// KDFx, the key derivation of the cryptography library whose files we read
// (Delphi Encryption Compendium 5.2, TDECHash.KDFx; Data is the password,
// Seed the salt). Byte i of a key of `size` bytes (i = 0 … size − 1) is the
// XOR of all bytes of the digest of
//   BE32(i) ‖ key[0 … i−1] ‖ BE32(index) ‖ BE32(|seed|) ‖ seed ‖ BE32(|data|) ‖ data
// where BE32 is a 32-bit big-endian number and key[0 … i−1] the bytes made
// so far. (Some 6.x releases of the library stop one byte early and leave
// the last byte 0; 5.2 fills every byte, as here.)

#include <QByteArray>
#include <QCryptographicHash>

namespace zemlar {

QByteArray KDFx(const QByteArray &data, const QByteArray &seed, int size, quint32 index = 1,
                QCryptographicHash::Algorithm hash = QCryptographicHash::Sha512);

} // namespace zemlar
