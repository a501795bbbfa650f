#include "project/hosted_config.h"

#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <unistd.h>

using namespace kivoro::backend;
using namespace std::chrono_literals;

namespace {

// The real project, as the hosted platform and the local backend both read it.
std::filesystem::path const REAL_CONFIG = KIVORO_HOSTED_CONFIG;

TEST(HostedConfig, TheProjectsOwnConfigLoadsWithItsValues)
{
    auto settings = read_hosted_auth_settings(REAL_CONFIG);
    ASSERT_FALSE(settings.is_error()) << settings.error().message;
    EXPECT_EQ(settings.value().access_token_lifetime, 3600s);
    EXPECT_EQ(settings.value().code_lifetime, 3600s);
    EXPECT_EQ(settings.value().code_resend_interval, 60s);
    EXPECT_EQ(settings.value().code_length, 6);
}

TEST(HostedConfig, TheCodeMailIsPortugueseAndCarriesTheCodeOnly)
{
    auto settings = read_hosted_auth_settings(REAL_CONFIG);
    ASSERT_FALSE(settings.is_error()) << settings.error().message;
    auto subject = settings.value().code_mail.subject.render("480213");
    auto body = settings.value().code_mail.body.render("480213");
    EXPECT_EQ(subject, "Seu código do Kivoro: 480213");
    EXPECT_NE(body.find("lang=\"pt-BR\""), std::string::npos);
    EXPECT_NE(body.find("480213"), std::string::npos);
    EXPECT_EQ(body.find("href"), std::string::npos) << "no link";
    EXPECT_EQ(body.find("://"), std::string::npos) << "no address to follow";
    // Mailbox readers take the first run of six or more digits: nothing in the mail may come before the code.
    std::smatch first;
    auto whole = subject + "\n" + body;
    ASSERT_TRUE(std::regex_search(whole, first, std::regex("[0-9]{6,}")));
    EXPECT_EQ(first.str(), "480213");
}

TEST(MailTemplate, PutsTheCodeWhereEveryTokenActionStands)
{
    struct Case {
        char const* text;
        char const* rendered;
    } cases[] = {
        { "{{ .Token }}", "123456" },
        { "Código: {{.Token}}.", "Código: 123456." },
        { "<b>{{  .Token\t}}</b> e de novo {{ .Token }}", "<b>123456</b> e de novo 123456" },
        { "sem código", "sem código" },
    };
    for (auto const& c : cases) {
        auto parsed = MailTemplate::parse(c.text);
        ASSERT_FALSE(parsed.is_error()) << c.text << ": " << parsed.error().message;
        EXPECT_EQ(parsed.value().render("123456"), c.rendered) << c.text;
    }
    EXPECT_EQ(MailTemplate().render("123456"), "123456");
}

TEST(MailTemplate, RefusesWhatWouldRenderDifferentlyOnTheHostedProject)
{
    for (auto text : { "Entre: {{ .ConfirmationURL }}", "{{ .Token }} {{ .Email }}", "{{- .Token }}", "{{ .Token", "{{ if .Token }}x{{ end }}" })
        EXPECT_TRUE(MailTemplate::parse(text).is_error()) << text;
}

TEST(HostedConfig, DurationsAsThePlatformToolWritesThem)
{
    struct Case {
        char const* text;
        std::chrono::milliseconds value;
    } good[] = { { "60s", 60s }, { "1m30s", 90s }, { "1h", 1h }, { "500ms", 500ms }, { "0s", 0s } };
    for (auto const& c : good) {
        auto parsed = parse_duration(c.text);
        ASSERT_FALSE(parsed.is_error()) << c.text;
        EXPECT_EQ(parsed.value(), c.value) << c.text;
    }
    for (auto text : { "", "60", "s", "1d", "1.5s", "-1s" })
        EXPECT_TRUE(parse_duration(text).is_error()) << text;
}

// A small project in a temporary folder, one setting spoiled at a time.
class BrokenConfig : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kivoro-config-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        std::filesystem::create_directories(m_root / "supabase/templates");
        write("supabase/templates/code.html", "<p>Código: {{ .Token }}</p>");
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    void write(std::string const& name, std::string const& text) { std::ofstream(m_root / name) << text; }

    // The smallest config this backend runs with, with `from` replaced by `to`.
    std::string load_error(std::string const& from, std::string const& to)
    {
        std::string config = R"([auth]
jwt_expiry = 3600
refresh_token_reuse_interval = 10
enable_signup = true
minimum_password_length = 6
[auth.rate_limit]
sign_in_sign_ups = 30
[auth.email]
enable_signup = true
enable_confirmations = false
max_frequency = "60s"
otp_length = 6
otp_expiry = 3600
[auth.email.template.magic_link]
subject = "Código {{ .Token }}"
content_path = "./supabase/templates/code.html"
[auth.email.template.confirmation]
subject = "Código {{ .Token }}"
content_path = "./supabase/templates/code.html"
)";
        if (!from.empty()) {
            auto at = config.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            config.replace(at, from.size(), to);
        }
        write("supabase/config.toml", config);
        auto loaded = read_hosted_auth_settings(m_root / "supabase/config.toml");
        return loaded.is_error() ? loaded.error().message : "";
    }

    std::filesystem::path m_root;
};

TEST_F(BrokenConfig, EachSpoiledSettingIsNamed)
{
    ASSERT_EQ(load_error("", ""), "") << "the fixture itself loads";
    struct Case {
        char const* from;
        char const* to;
        char const* named;
    } cases[] = {
        { "jwt_expiry = 3600\n", "", "auth.jwt_expiry" },
        { "jwt_expiry = 3600", "jwt_expiry = \"3600\"", "auth.jwt_expiry" },
        { "otp_length = 6", "otp_length = 4", "auth.email.otp_length" },
        { "otp_expiry = 3600", "otp_expiry = 0", "auth.email.otp_expiry" },
        { "max_frequency = \"60s\"", "max_frequency = \"60\"", "auth.email.max_frequency" },
        { "sign_in_sign_ups = 30\n", "", "auth.rate_limit.sign_in_sign_ups" },
        { "enable_confirmations = false", "enable_confirmations = true", "auth.email.enable_confirmations" },
        { "[auth]\n", "[auth]\nenable_signup = false\n", "" }, // duplicate key: a parse error
        { "[auth.email.template.magic_link]\nsubject = \"Código {{ .Token }}\"\n", "[auth.email.template.magic_link]\n",
            "auth.email.template.magic_link.subject" },
        { "[auth.email.template.confirmation]\nsubject = \"Código {{ .Token }}\"", "[auth.email.template.confirmation]\nsubject = \"Outro\"",
            "auth.email.template.confirmation" },
    };
    for (auto const& c : cases) {
        auto error = load_error(c.from, c.to);
        EXPECT_NE(error, "") << c.from;
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
    }
}

TEST_F(BrokenConfig, TheTemplateFileMustBeThereAndHoldTheCodeOnly)
{
    std::filesystem::remove(m_root / "supabase/templates/code.html");
    EXPECT_NE(load_error("", "").find("code.html"), std::string::npos);

    write("supabase/templates/code.html", "<a href=\"{{ .ConfirmationURL }}\">Entrar</a>");
    auto error = load_error("", "");
    EXPECT_NE(error.find("code.html"), std::string::npos) << error;
    EXPECT_NE(error.find(".ConfirmationURL"), std::string::npos) << error;
}

}
