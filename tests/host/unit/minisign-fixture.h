#pragma once

#include <filesystem>
#include <string>

namespace kivoro::test_support {

// Key pairs and signatures made by Debian's minisign during the test, in a temporary folder.
class MinisignFixture {
public:
    MinisignFixture();
    ~MinisignFixture();

    // Base64 of the public-key file, as the updater setting holds it.
    std::string public_key_setting(char const* name) const;
    // Signs content with the named key; legacy gives the "Ed" form, otherwise "ED" (pre-hashed).
    std::string signature_file(char const* key, std::string const& content, bool legacy, char const* trusted_comment = "timestamp:1 file:kivoro-setup") const;

    static std::string base64(std::string const&);
    static std::string read(std::filesystem::path const&);

    std::filesystem::path folder;
};

}
