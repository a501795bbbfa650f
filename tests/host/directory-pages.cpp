#include "directory-pages.h"

#include "assets/perfect-hash-builder.h"

#include <algorithm>
#include <brotli/encode.h>
#include <fstream>
#include <sstream>

namespace kivoro::test_support {

ErrorOr<std::unique_ptr<DirectoryPages>> DirectoryPages::load(std::filesystem::path const& folder)
{
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
        return make_error("no pages folder at " + folder.string());
    auto pages = std::unique_ptr<DirectoryPages>(new DirectoryPages);
    std::vector<std::filesystem::path> files;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (auto const& file : files) {
        std::ifstream stream(file, std::ios::binary);
        std::ostringstream content;
        content << stream.rdbuf();
        auto original = content.str();
        std::string compressed(BrotliEncoderMaxCompressedSize(original.size()) + 16, '\0');
        auto size = compressed.size();
        if (!BrotliEncoderCompress(4, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, original.size(), reinterpret_cast<uint8_t const*>(original.data()),
                &size, reinterpret_cast<uint8_t*>(compressed.data())))
            return make_error("cannot compress " + file.string());
        compressed.resize(size);
        pages->m_keys.push_back("/" + std::filesystem::relative(file, folder).generic_string());
        pages->m_compressed.push_back(std::move(compressed));
        pages->m_original_sizes.push_back(original.size());
    }
    if (pages->m_keys.empty())
        return make_error("the pages folder is empty: " + folder.string());
    auto hash = assets::build_perfect_hash(pages->m_keys);
    if (!hash)
        return make_error("no perfect hash for the pages folder");
    for (auto owner : hash->slot_owner) {
        if (owner < 0) {
            pages->m_slots.push_back({ {}, nullptr, 0, 0 });
            continue;
        }
        auto const& compressed = pages->m_compressed[owner];
        pages->m_slots.push_back({ pages->m_keys[owner], reinterpret_cast<unsigned char const*>(compressed.data()), compressed.size(), pages->m_original_sizes[owner] });
    }
    pages->m_displacements = std::move(hash->displacements);
    pages->m_table.emplace(pages->m_slots, pages->m_displacements);
    return pages;
}

}
