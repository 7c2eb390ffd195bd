/*
 * Implements the zip format's traditional stream cipher. Three 32-bit keys are seeded from fixed
 * values and then the password. Each keystream byte comes from key2, and after each byte the keys
 * advance with the plain byte. A password check decrypts a copy of the 12-byte header and compares
 * its last byte with the check byte, leaving the keys ready for the data.
 */
#include "zip/ZipCrypt.h"

#include "zip/Crc32.h"
#include "zip/ZipHeaderInfo.h"

#include <cstring>

namespace orrisel::zip {

// Resetting first lets one object test password after password; an empty password leaves just the
// starting values.
void TZipKeys::InitKeys(const std::string& password) noexcept {
    key0_ = 0x12345678;
    key1_ = 0x23456789;
    key2_ = 0x34567890;
    for (char c : password) UpdateKeys(static_cast<std::uint8_t>(c));
}

void TZipKeys::UpdateKeys(std::uint8_t plain) noexcept {
    key0_ = Crc32Step(key0_, plain);
    key1_ = (key1_ + (key0_ & 0xFF)) * 134775813u + 1;
    key2_ = Crc32Step(key2_, static_cast<std::uint8_t>(key1_ >> 24));
}

std::uint8_t TZipKeys::DecryptByte() const noexcept {
    const std::uint32_t t = (key2_ & 0xFFFF) | 2;  // 32-bit: the product overflows an int
    return static_cast<std::uint8_t>((t * (t ^ 1)) >> 8);
}

void TZipKeys::Decrypt(std::uint8_t* buffer, std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        // The keys advance with the decrypted byte, so the XOR must come before UpdateKeys.
        buffer[i] ^= DecryptByte();
        UpdateKeys(buffer[i]);
    }
}

std::uint8_t TZipKeys::Encrypt(std::uint8_t plain) noexcept {
    // The keystream byte is taken before the keys move, the same order Decrypt uses.
    const std::uint8_t stream = DecryptByte();
    UpdateKeys(plain);
    return plain ^ stream;
}

std::uint8_t PasswordCheckByte(std::uint16_t flags, std::uint32_t rawDosDateTime, std::uint32_t crc32) noexcept {
    return (flags & FlagDataDescriptor) ? static_cast<std::uint8_t>(rawDosDateTime >> 8)
                                        : static_cast<std::uint8_t>(crc32 >> 24);
}

bool CheckPassword(const std::uint8_t (&header)[EncryptionHeaderSize], const std::string& password,
                   std::uint8_t checkByte, TZipKeys& keys) noexcept {
    // A copy keeps the caller's header encrypted for another try with a different password.
    std::uint8_t copy[EncryptionHeaderSize];
    std::memcpy(copy, header, sizeof copy);
    keys.InitKeys(password);
    keys.Decrypt(copy, sizeof copy);
    return copy[EncryptionHeaderSize - 1] == checkByte;
}

}  // namespace orrisel::zip
