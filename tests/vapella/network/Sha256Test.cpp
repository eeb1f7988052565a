/*
 * Checks vapella::sha256 against known message and digest pairs. Each message is hashed as raw
 * bytes, turned to text by digestText, and compared with the expected lowercase hex digest.
 */
#include "vapella/Sha256.h"

#include "tests/support/DigestText.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

// Hashes exactly size() bytes of the string, so the empty message hashes zero bytes.
std::string digestOf (const std::string& message)
{
    return digestText (vapella::sha256 (reinterpret_cast<const std::uint8_t*> (message.data()), message.size()));
}

// One test case: the message is an owned std::string so generated runs like a million 'a' fit, and
// the digest is a string literal.
struct Vector
{
    std::string message;
    const char* digest;
};

// FIPS 180-4 examples and NIST vectors, plus runs of "a" whose lengths sit on both sides
// of the padding boundaries (55/56 bytes fit one final chunk or need two; 64 fills one).
TEST (Sha256, StandardVectors)
{
    const Vector vectors[] = {
        { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
          "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
          "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1" },
        { std::string (55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318" },
        { std::string (56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a" },
        { std::string (63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34" },
        { std::string (64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb" },
        { std::string (119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb" },
        { std::string (1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
    };

    // The failure message gives the length rather than the message, which identifies the case
    // without printing runs of up to a million characters.
    for (const auto& vector : vectors)
        EXPECT_EQ (digestOf (vector.message), vector.digest) << "length " << vector.message.size();
}

} // namespace
