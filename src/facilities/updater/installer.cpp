/*
 * Classifies a download by its leading bytes, extracts from it a setup program that Linux can run,
 * and writes that program to disk. A bare ELF file or script is copied as it is, a ZIP archive is
 * searched entry by entry with the same classifier, and Windows formats end in a specific refusal.
 * Everything stays in memory until the write step, which returns the path of the new file and
 * leaves its removal to the caller.
 */
#include "facilities/updater/installer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace kivoro::updater {

namespace {

// 1 GiB, or 1,073,741,824 bytes: the largest size a ZIP entry may declare before it is unpacked
// into memory.
constexpr std::uint64_t largest_installer = 1ull << 30;

bool starts_with(std::span<unsigned char const> bytes, std::string_view prefix)
{
    // The cast matters where char is signed: the prefix byte 0xd0 would be compared as -48 against
    // 208 and could not match.
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin(), [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

ErrorOr<void> refuse_windows(InstallerKind kind)
{
    if (kind == InstallerKind::WindowsSetupProgram)
        return make_error("the update is a Windows setup program, which cannot run on Linux");
    if (kind == InstallerKind::WindowsMsiPackage)
        return make_error("the update is a Windows MSI package, which cannot run on Linux");
    return {};
}

}

InstallerKind recognise_installer(std::span<unsigned char const> bytes)
{
    if (starts_with(bytes, "PK\x03\x04"))
        return InstallerKind::ZipArchive;
    if (starts_with(bytes, "MZ"))
        return InstallerKind::WindowsSetupProgram;
    if (starts_with(bytes, "\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"))
        return InstallerKind::WindowsMsiPackage;
    // The ELF literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    if (starts_with(bytes, "\x7f" "ELF") || starts_with(bytes, "#!"))
        return InstallerKind::LinuxSetupProgram;
    return InstallerKind::Unknown;
}

ErrorOr<std::vector<unsigned char>> extract_installer_from_zip(std::span<unsigned char const> archive)
{
    zip_error_t error;
    zip_error_init(&error);
    // The zero tells libzip not to free the buffer. It reads straight from the caller's bytes, so
    // they must outlive the archive handle.
    auto* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    if (!source)
        return make_error("the update archive cannot be read");
    std::unique_ptr<zip_t, decltype(&zip_discard)> zip(zip_open_from_source(source, ZIP_RDONLY, &error), zip_discard);
    if (!zip) {
        // A successful open takes ownership of the source; after a failed one it still belongs to
        // this function.
        zip_source_free(source);
        return make_error("the update archive is not a valid ZIP file");
    }
    std::optional<HostError> windows_refusal;
    auto count = zip_get_num_entries(zip.get(), 0);
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        // The size must be known here, since it drives the limit check and the allocation below.
        if (zip_stat_index(zip.get(), index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            continue;
        std::string_view name = stat.name ? stat.name : "";
        if (name.ends_with('/') || stat.size == 0)
            continue;
        // Checked before the allocation, so the size an archive declares cannot demand more memory
        // than the limit.
        if (stat.size > largest_installer)
            return make_error("the update archive holds an oversized file");
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen_index(zip.get(), index, 0), zip_fclose);
        if (!file)
            return make_error("the update archive entry cannot be opened: " + std::string(name));
        std::vector<unsigned char> content(stat.size);
        // A short read counts as damage too: an entry that declares 100 bytes must deliver exactly
        // 100.
        if (zip_fread(file.get(), content.data(), content.size()) != static_cast<zip_int64_t>(content.size()))
            return make_error("the update archive entry is damaged: " + std::string(name));
        auto kind = recognise_installer(content);
        if (kind == InstallerKind::LinuxSetupProgram)
            return content;
        // A Windows entry does not stop the search; the first refusal is kept in case nothing
        // better follows. An archive with setup.exe and then setup.sh yields setup.sh, while
        // setup.exe alone yields the Windows message. Entries of other kinds, nested ZIP files
        // included, are passed over.
        if (auto refused = refuse_windows(kind); refused.is_error() && !windows_refusal)
            windows_refusal = refused.release_error();
    }
    if (windows_refusal)
        return *windows_refusal;
    return make_error("the update archive holds no setup program");
}

ErrorOr<std::vector<unsigned char>> runnable_installer(std::span<unsigned char const> download)
{
    auto kind = recognise_installer(download);
    switch (kind) {
    case InstallerKind::ZipArchive:
        return extract_installer_from_zip(download);
    case InstallerKind::LinuxSetupProgram:
        return std::vector<unsigned char>(download.begin(), download.end());
    case InstallerKind::WindowsSetupProgram:
    case InstallerKind::WindowsMsiPackage:
        // Taking the error without a check relies on refuse_windows failing for both kinds listed
        // here.
        return refuse_windows(kind).release_error();
    case InstallerKind::Unknown:
        break;
    }
    return make_error("the update is not a recognised installer");
}

ErrorOr<std::filesystem::path> write_installer(std::span<unsigned char const> program)
{
    std::error_code ignored;
    auto base = std::filesystem::temp_directory_path(ignored);
    if (base.empty())
        base = "/tmp";
    auto pattern = (base / "kivoro-update-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so the pattern holds the real folder name
    // afterwards.
    if (!mkdtemp(pattern.data()))
        return make_error(std::string("cannot create the update folder: ") + std::strerror(errno));
    auto path = std::filesystem::path(pattern) / "kivoro-setup";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    if (fd < 0)
        return make_error(std::string("cannot write the update: ") + std::strerror(errno));
    std::size_t written = 0;
    while (written < program.size()) {
        // write may accept fewer bytes than asked, so the loop resumes at the offset reached so
        // far.
        auto result = ::write(fd, program.data() + written, program.size() - written);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0) {
            // The message is built before close, which may overwrite errno.
            auto message = std::string("cannot write the update: ") + std::strerror(errno);
            ::close(fd);
            return make_error(message);
        }
        written += static_cast<std::size_t>(result);
    }
    // Flushing brings delayed write errors to light before the path is handed out. The descriptor
    // must also be closed by then, because Linux refuses to execute a file that is open for
    // writing.
    if (::fsync(fd) != 0 || ::close(fd) != 0)
        return make_error(std::string("cannot write the update: ") + std::strerror(errno));
    return path;
}

}
