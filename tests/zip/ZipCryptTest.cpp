/*
 * Checks the zip password encryption helpers. The local Encrypt builds a header whose last byte is
 * the check byte, then encrypts the text with the same running keys. The tests confirm that
 * CheckPassword accepts only the matching password and leaves the keys ready for the data. They
 * also pin the empty password's first keystream byte and where the check byte comes from.
 */
#include "zip/ZipCrypt.h"
#include "zip/ZipHeaderInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orrisel::zip {
namespace {

struct Encrypted {
    std::uint8_t header[EncryptionHeaderSize];
    std::vector<std::uint8_t> data;
};

Encrypted Encrypt(const std::string& password, std::uint8_t check, const std::string& plain) {
    TZipKeys keys(password);
    Encrypted out{};
    for (std::size_t i = 0; i < EncryptionHeaderSize; ++i)
        out.header[i] = keys.Encrypt(i + 1 == EncryptionHeaderSize ? check : static_cast<std::uint8_t>(i * 37));
    for (char c : plain) out.data.push_back(keys.Encrypt(static_cast<std::uint8_t>(c)));
    return out;
}

TEST(ZipCryptTest, RightPasswordDecryptsWrongOneFailsTheCheck) {
    const std::string plain = "ledger data, ledger data";
    const Encrypted e = Encrypt("secret", 0xAB, plain);
    EXPECT_NE(std::string(e.data.begin(), e.data.end()), plain);
    TZipKeys keys;
    ASSERT_TRUE(CheckPassword(e.header, "secret", 0xAB, keys));
    std::vector<std::uint8_t> data = e.data;
    keys.Decrypt(data.data(), data.size());
    EXPECT_EQ(std::string(data.begin(), data.end()), plain);
    EXPECT_FALSE(CheckPassword(e.header, "Secret", 0xAB, keys));
}

TEST(ZipCryptTest, FirstKeyStreamByteOfTheEmptyPassword) {
    EXPECT_EQ(TZipKeys("").DecryptByte(), 0xAB);  // from the initial keys alone
}

TEST(ZipCryptTest, CheckByteComesFromRawTimeWithADescriptor) {
    // Without flags, the expected value is the top byte of the third argument, 0xCA. With the
    // descriptor flag, it is the second byte of 0x12345678, which is 0x56.
    EXPECT_EQ(PasswordCheckByte(0, 0x12345678, 0xCAFEBABE), 0xCA);
    EXPECT_EQ(PasswordCheckByte(FlagDataDescriptor | FlagEncrypted, 0x12345678, 0xCAFEBABE), 0x56);
}

}  // namespace
}  // namespace orrisel::zip
