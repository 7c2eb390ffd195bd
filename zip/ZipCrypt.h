#pragma once
// The zip format's traditional encryption: three keys driven by the password
// and the plain bytes, and its 12-byte header.
#include <cstddef>
#include <cstdint>
#include <string>

namespace orrisel::zip {

constexpr std::size_t EncryptionHeaderSize = 12;

class TZipKeys {
public:
    TZipKeys() = default;
    explicit TZipKeys(const std::string& password) { InitKeys(password); }

    void InitKeys(const std::string& password) noexcept;
    void UpdateKeys(std::uint8_t plain) noexcept;
    std::uint8_t DecryptByte() const noexcept;

    void Decrypt(std::uint8_t* buffer, std::size_t count) noexcept;
    std::uint8_t Encrypt(std::uint8_t plain) noexcept;

private:
    std::uint32_t key0_ = 0x12345678, key1_ = 0x23456789, key2_ = 0x34567890;
};

// The byte the last header byte must decrypt to: the high byte of the raw DOS
// time when a data descriptor follows the data (the CRC is not known before
// it), else the high byte of the CRC-32.
std::uint8_t PasswordCheckByte(std::uint16_t flags, std::uint32_t rawDosDateTime, std::uint32_t crc32) noexcept;

// Decrypts a header copy with fresh keys from the password; on a match the
// keys are left ready for the data that follows.
bool CheckPassword(const std::uint8_t (&header)[EncryptionHeaderSize], const std::string& password,
                   std::uint8_t checkByte, TZipKeys& keys) noexcept;

}  // namespace orrisel::zip
