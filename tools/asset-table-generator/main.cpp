// Turns a folder of built pages into a C++ source holding the asset table: every file Brotli-compressed,
// keyed by its absolute path, found through a perfect hash computed here at build time.
//
// Usage: kivoro-asset-table-generator <pages folder> <output.cpp> [--accessor <function name>] [--allow-empty]

#include "assets/perfect-hash.h"

#include <algorithm>
#include <brotli/encode.h>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using kivoro::assets::bucket_of;
using kivoro::assets::slot_of;

namespace {

struct File {
    std::string key;
    std::string original;
    std::string compressed;
};

std::optional<std::string> read_file(fs::path const& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::ostringstream buffer;
    buffer << stream.rdbuf();
    return buffer.str();
}

std::optional<std::string> compress(std::string const& input)
{
    std::string output(BrotliEncoderMaxCompressedSize(input.size()) + 16, '\0');
    std::size_t size = output.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, input.size(),
            reinterpret_cast<uint8_t const*>(input.data()), &size, reinterpret_cast<uint8_t*>(output.data())))
        return std::nullopt;
    output.resize(size);
    return output;
}

// Returns the displacement of every bucket, or nothing when no seed separates a bucket (never seen in practice).
std::optional<std::vector<std::uint32_t>> build_perfect_hash(std::vector<File> const& files, std::vector<int>& slot_owner)
{
    auto count = static_cast<std::uint32_t>(files.size());
    std::vector<std::vector<int>> buckets(count);
    for (int i = 0; i < static_cast<int>(files.size()); ++i)
        buckets[bucket_of(files[i].key, count)].push_back(i);

    std::vector<std::uint32_t> order(count);
    for (std::uint32_t i = 0; i < count; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](auto a, auto b) { return buckets[a].size() > buckets[b].size(); });

    std::vector<std::uint32_t> displacements(count, 0);
    slot_owner.assign(count, -1);
    for (auto bucket : order) {
        if (buckets[bucket].empty())
            continue;
        bool placed = false;
        for (std::uint32_t displacement = 0; displacement < 10'000'000 && !placed; ++displacement) {
            std::vector<std::uint32_t> slots;
            bool clash = false;
            for (int file : buckets[bucket]) {
                auto slot = slot_of(files[file].key, displacement, count);
                if (slot_owner[slot] != -1 || std::find(slots.begin(), slots.end(), slot) != slots.end()) {
                    clash = true;
                    break;
                }
                slots.push_back(slot);
            }
            if (clash)
                continue;
            for (std::size_t i = 0; i < slots.size(); ++i)
                slot_owner[slots[i]] = buckets[bucket][i];
            displacements[bucket] = displacement;
            placed = true;
        }
        if (!placed)
            return std::nullopt;
    }
    return displacements;
}

void write_literal(std::ostream& out, std::string const& bytes)
{
    // Octal escapes always take three digits, so no following byte can extend them.
    static char const* digits = "01234567";
    out << '"';
    int column = 0;
    for (unsigned char c : bytes) {
        out << '\\' << digits[(c >> 6) & 7] << digits[(c >> 3) & 7] << digits[c & 7];
        if (++column == 40) {
            out << "\"\n    \"";
            column = 0;
        }
    }
    out << '"';
}

}

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::cerr << "usage: " << argv[0] << " <pages folder> <output.cpp> [--accessor <name>] [--allow-empty]\n";
        return 2;
    }
    fs::path input = argv[1];
    fs::path output = argv[2];
    std::string accessor = "compiled_in_pages";
    bool allow_empty = false;
    for (int i = 3; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--accessor" && i + 1 < argc)
            accessor = argv[++i];
        else if (argument == "--allow-empty")
            allow_empty = true;
    }

    std::vector<File> files;
    std::error_code error;
    if (fs::is_directory(input, error)) {
        for (auto const& entry : fs::recursive_directory_iterator(input)) {
            if (!entry.is_regular_file())
                continue;
            auto relative = fs::relative(entry.path(), input).generic_string();
            auto content = read_file(entry.path());
            if (!content) {
                std::cerr << "asset-table: cannot read " << entry.path() << "\n";
                return 1;
            }
            auto compressed = compress(*content);
            if (!compressed) {
                std::cerr << "asset-table: cannot compress " << entry.path() << "\n";
                return 1;
            }
            files.push_back({ "/" + relative, std::move(*content), std::move(*compressed) });
        }
    }
    std::sort(files.begin(), files.end(), [](auto const& a, auto const& b) { return a.key < b.key; });

    bool has_shell = std::any_of(files.begin(), files.end(), [](auto const& file) { return file.key == "/index.html"; });
    if (!has_shell && !allow_empty) {
        std::cerr << "asset-table: " << input << " has no index.html; build the pages first (npm run build:ui)\n";
        return 1;
    }

    std::vector<int> slot_owner;
    std::vector<std::uint32_t> displacements;
    if (!files.empty()) {
        auto built = build_perfect_hash(files, slot_owner);
        if (!built) {
            std::cerr << "asset-table: no perfect hash found\n";
            return 1;
        }
        displacements = std::move(*built);
    }

    std::ostringstream out;
    out << "// Generated by kivoro-asset-table-generator from the built pages. Do not edit.\n"
        << "#include \"assets/asset-table.h\"\n\nnamespace kivoro::assets {\n\nnamespace {\n\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        out << "// " << files[i].key << "\nconstexpr unsigned char asset_" << i << "[] = ";
        write_literal(out, files[i].compressed);
        out << ";\n\n";
    }
    out << "constexpr AssetEntry slots[] = {\n";
    for (auto owner : slot_owner) {
        if (owner < 0)
            out << "    { {}, nullptr, 0, 0 },\n";
        else
            out << "    { \"" << files[owner].key << "\", asset_" << owner << ", " << files[owner].compressed.size() << ", " << files[owner].original.size() << " },\n";
    }
    if (slot_owner.empty())
        out << "    { {}, nullptr, 0, 0 },\n";
    out << "};\n\nconstexpr std::uint32_t displacements[] = {";
    for (auto displacement : displacements)
        out << " " << displacement << ",";
    if (displacements.empty())
        out << " 0";
    out << " };\n\nconstexpr AssetTable table { std::span(slots, " << slot_owner.size() << "), std::span(displacements, " << displacements.size() << ") };\n\n}\n\n"
        << "AssetTable const& " << accessor << "() { return table; }\n\n}\n";

    // Rewrite only on change so an unchanged pages build does not recompile the table.
    auto text = out.str();
    auto previous = read_file(output);
    if (!previous || *previous != text) {
        std::ofstream stream(output, std::ios::binary | std::ios::trunc);
        stream << text;
        if (!stream) {
            std::cerr << "asset-table: cannot write " << output << "\n";
            return 1;
        }
    }
    std::cout << "asset-table: " << files.size() << " files from " << input << "\n";
    return 0;
}
