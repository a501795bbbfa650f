/*
 * Makes real keys and signatures by running the minisign program, which must be on the PATH. The
 * constructor creates a temporary folder with two key pairs, signature_file signs content there
 * and reads the result back, and the destructor deletes the folder.
 */
#include "minisign-fixture.h"

#include <cstdlib>
#include <fstream>
#include <sodium.h>
#include <sstream>
#include <stdexcept>

namespace kivoro::test_support {

namespace {

void run(std::string const& command)
{
    // With empty input a prompt cannot hang the test; a non-zero status becomes an exception.
    if (std::system((command + " </dev/null >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("command failed: " + command);
}

}

MinisignFixture::MinisignFixture()
{
    char pattern[] = "/tmp/kivoro-minisign-XXXXXX";
    // mkdtemp writes the final name over the X's, so the pattern must be a writable array.
    folder = mkdtemp(pattern);
    // -W makes keys without a password, so signing later asks for none.
    for (auto name : { "release", "other" })
        run("minisign -G -W -p " + (folder / (std::string(name) + ".pub")).string() + " -s " + (folder / (std::string(name) + ".key")).string());
}

MinisignFixture::~MinisignFixture()
{
    std::filesystem::remove_all(folder);
}

std::string MinisignFixture::read(std::filesystem::path const& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << stream.rdbuf();
    return buffer.str();
}

std::string MinisignFixture::base64(std::string const& bytes)
{
    // The length macro counts a closing NUL, which the resize drops: 3 bytes need 5 here and give
    // 4 characters.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);
    return text;
}

std::string MinisignFixture::public_key_setting(char const* name) const
{
    return base64(read(folder / (std::string(name) + ".pub")));
}

std::string MinisignFixture::signature_file(char const* key, std::string const& content, bool legacy, char const* trusted_comment) const
{
    auto file = folder / "payload";
    // The unnamed stream closes at the end of this statement, so the content is on disk before
    // minisign reads it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    auto signature = folder / "payload.minisig";
    std::filesystem::remove(signature);
    run(std::string("minisign -S ") + (legacy ? "-l " : "") + "-s " + (folder / (std::string(key) + ".key")).string() + " -m " + file.string()
        + " -x " + signature.string() + " -t '" + trusted_comment + "'");
    return read(signature);
}

}
