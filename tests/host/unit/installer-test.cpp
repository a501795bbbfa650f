/*
 * Follows an update from downloaded bytes to the command that starts it: recognising the kind of
 * file, taking out the program to run or refusing, writing it to disk, and building the command
 * line for each kind. Each stage is tested on its own with small inputs made here, including ZIP
 * archives built in memory.
 */
#include "facilities/updater/installer-command.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

using namespace kivoro::updater;

namespace {

std::vector<unsigned char> bytes(std::string const& text) { return { text.begin(), text.end() }; }

// Builds a ZIP archive in memory with libzip.
std::vector<unsigned char> zip_of(std::vector<std::pair<std::string, std::string>> const& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    auto* source = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Takes a second reference, since zip_close gives up the archive's own; without it the source
    // would be gone before the finished bytes are read back.
    zip_source_keep(source);
    auto* archive = zip_open_from_source(source, ZIP_TRUNCATE, &error);
    for (auto const& [name, content] : entries) {
        // The last argument, 0, leaves the buffer with the caller, and libzip reads it only at
        // zip_close, so entries must stay alive until then.
        auto* data = zip_source_buffer(archive, content.data(), content.size(), 0);
        zip_file_add(archive, name.c_str(), data, ZIP_FL_OVERWRITE);
    }
    // Writes the archive into the source; until this call the added files are only pending.
    zip_close(archive);
    zip_source_open(source);
    // The size is found by seeking to the end, and the second seek rewinds so that the read starts
    // at the first byte.
    zip_source_seek(source, 0, SEEK_END);
    auto size = zip_source_tell(source);
    zip_source_seek(source, 0, SEEK_SET);
    std::vector<unsigned char> result(static_cast<std::size_t>(size));
    zip_source_read(source, result.data(), result.size());
    zip_source_close(source);
    // Releases the reference taken by zip_source_keep.
    zip_source_free(source);
    return result;
}

std::string const script = "#!/bin/sh\necho setup\n";

}

TEST(Installer, RecognisesFilesByContent)
{
    struct Case {
        std::string head;
        InstallerKind kind;
    };
    Case const cases[] = {
        { "PK\x03\x04rest", InstallerKind::ZipArchive },
        { "MZ\x90\x00", InstallerKind::WindowsSetupProgram },
        { std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8), InstallerKind::WindowsMsiPackage },
        { "\x7f" "ELF\x02\x01", InstallerKind::LinuxSetupProgram },
        { "#!/bin/sh\n", InstallerKind::LinuxSetupProgram },
        { "<html>", InstallerKind::Unknown },
        { "", InstallerKind::Unknown },
    };
    for (auto const& [head, kind] : cases)
        EXPECT_EQ(recognise_installer(bytes(head)), kind) << head;
}

TEST(Installer, TakesTheSetupProgramOutOfAZipAndRefusesWindowsInstallers)
{
    // A text file and a folder entry come before the script, so the program has to be picked out,
    // not just taken as the first entry.
    auto from_zip = runnable_installer(zip_of({ { "README.txt", "read me" }, { "bin/", "" }, { "kivoro-setup.sh", script } }));
    ASSERT_FALSE(from_zip.is_error()) << from_zip.error().message;
    EXPECT_EQ(from_zip.value(), bytes(script));

    // A script that is not in an archive comes back byte for byte.
    auto plain = runnable_installer(bytes(script));
    ASSERT_FALSE(plain.is_error());
    EXPECT_EQ(plain.value(), bytes(script));

    struct Case {
        char const* name;
        std::vector<unsigned char> download;
        char const* message_part;
    };
    // A Windows setup program is refused with the same words whether it arrives bare or inside a
    // ZIP. The damaged archive starts with the same four bytes as the ZIP in the recognition test,
    // so it has to fail at opening, not as an unknown file.
    Case const refused[] = {
        { "setup program", bytes("MZ\x90"), "Windows setup program" },
        { "MSI", bytes(std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8)), "MSI" },
        { "zip with a Windows setup program", zip_of({ { "kivoro-setup.exe", "MZ\x90\x00" } }), "Windows setup program" },
        { "zip with nothing to run", zip_of({ { "notes.txt", "hello" } }), "no setup program" },
        { "damaged zip", bytes("PK\x03\x04 this is not really an archive"), "not a valid ZIP" },
        { "unknown", bytes("<html>"), "not a recognised installer" },
    };
    for (auto const& [name, download, message_part] : refused) {
        auto result = runnable_installer(download);
        ASSERT_TRUE(result.is_error()) << name;
        EXPECT_NE(result.error().message.find(message_part), std::string::npos) << name << ": " << result.error().message;
    }
}

TEST(Installer, WritesAnOwnerOnlyExecutableIntoAFreshFolder)
{
    auto first = write_installer(bytes(script));
    auto second = write_installer(bytes(script));
    ASSERT_FALSE(first.is_error() || second.is_error());
    // Two writes of the same bytes must land in different folders, so neither can replace the
    // other.
    EXPECT_NE(first.value().parent_path(), second.value().parent_path());
    struct stat info { };
    ASSERT_EQ(stat(first.value().c_str(), &info), 0);
    // The mask drops the file-type bits; 0700 lets the owner read, write and execute and gives
    // group and others nothing.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(static_cast<std::size_t>(info.st_size), script.size());
    std::filesystem::remove_all(first.value().parent_path());
    std::filesystem::remove_all(second.value().parent_path());
}

TEST(Installer, EachKindHasItsPassiveModeCommand)
{
    // "b c" has a space on purpose. Two of the commands carry it as a list element of its own,
    // while the MSI command joins the arguments into one property and so has to quote it.
    InstallContext context { "/tmp/kivoro-update-x/kivoro-setup", { "--a", "b c" }, "/opt/kivoro/kivoro", 4242, "C:\\Windows" };
    struct Case {
        InstallerKind kind;
        InstallerCommand expected;
    } const cases[] = {
        { InstallerKind::WindowsSetupProgram, { context.installer_path, { "/P", "/R", "/UPDATE", "/ARGS", "--a", "b c" } } },
        { InstallerKind::WindowsMsiPackage, { "C:\\Windows\\System32\\msiexec.exe",
            { "/i", context.installer_path, "/passive", "/promptrestart", "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=--a \"b c\"" } } },
        { InstallerKind::LinuxSetupProgram, { context.installer_path, { "--target", "/opt/kivoro/kivoro", "--wait-pid", "4242", "--", "--a", "b c" } } },
    };
    for (auto const& [kind, expected] : cases) {
        auto command = installer_command(kind, context);
        ASSERT_FALSE(command.is_error()) << static_cast<int>(kind);
        EXPECT_EQ(command.value(), expected) << static_cast<int>(kind);
    }
    // An archive must be unpacked before there is anything to start, so it gets no command, just
    // like an unknown file.
    for (auto kind : { InstallerKind::ZipArchive, InstallerKind::Unknown })
        EXPECT_TRUE(installer_command(kind, context).is_error());

    auto bare = context;
    // Without arguments the MSI property is still passed, with an empty value, and the Linux
    // command still ends in its "--" separator.
    bare.current_arguments.clear();
    EXPECT_EQ(installer_command(InstallerKind::WindowsMsiPackage, bare).value().arguments.back(), "LAUNCHAPPARGS=");
    EXPECT_EQ(installer_command(InstallerKind::LinuxSetupProgram, bare).value().arguments.back(), "--");
    // An empty argument becomes a pair of quotes so that it is not lost, and quotes inside an
    // argument are doubled; "plain" needs neither.
    EXPECT_EQ(windows_command_line({ "plain", "", "say \"hi\"" }), "plain \"\" \"say \"\"hi\"\"\"");
}
