/*
 * Turns the text of an update manifest into an offer, no offer, or an error. Parsing goes from the
 * version and descriptive fields to the download entry, and the version comparison comes last, so
 * a malformed manifest is reported even when it offers nothing new. Downloads come either from a
 * table of platforms or, without one, from the top level of the manifest.
 */
#include "facilities/updater/manifest.h"

#include <regex>

namespace kivoro::updater {

namespace {

ErrorOr<std::optional<std::string>> optional_text(nlohmann::json const& manifest, char const* name)
{
    auto it = manifest.find(name);
    // An explicit null counts as absent, while a value of another type, such as a number, is an
    // error.
    if (it == manifest.end() || it->is_null())
        return std::optional<std::string> {};
    if (!it->is_string())
        return make_error(std::string("invalid manifest: '") + name + "' must be a text");
    return std::optional<std::string> { it->get<std::string>() };
}

ErrorOr<DownloadEntry> entry_from(nlohmann::json const& object, std::string const& where)
{
    if (!object.is_object())
        return make_error("invalid manifest: " + where + " must be an object");
    auto url = HOST_TRY(optional_text(object, "url"));
    auto signature = HOST_TRY(optional_text(object, "signature"));
    if (!url || !signature)
        return make_error("invalid manifest: " + where + " needs 'url' and 'signature'");
    return DownloadEntry { *url, *signature };
}

}

nlohmann::json UpdateOffer::to_page_json() const
{
    // The notes go out under two keys, "notes" and "body", with the same value. Absent texts
    // become JSON null, so the keys exist either way.
    return {
        { "currentVersion", current_version },
        { "version", version },
        { "notes", notes ? nlohmann::json(*notes) : nlohmann::json(nullptr) },
        { "body", notes ? nlohmann::json(*notes) : nlohmann::json(nullptr) },
        { "date", date ? nlohmann::json(*date) : nlohmann::json(nullptr) },
        { "rawJson", raw_json },
    };
}

bool is_rfc3339_date_time(std::string const& text)
{
    static std::regex const pattern(R"(^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(\.\d+)?([Zz]|[+-](\d{2}):(\d{2}))$)");
    std::smatch match;
    if (!std::regex_match(text, match, pattern))
        return false;
    // The pattern guarantees short digit groups, so stoi cannot throw for the groups read here.
    auto number = [&](int group) { return std::stoi(match[group].str()); };
    int month = number(2), day = number(3), hour = number(4), minute = number(5), second = number(6);
    // Second 60 is let through because RFC 3339 allows leap seconds, as in 23:59:60.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return false;
    // The offset groups match only for a numeric offset such as +02:00; after "Z" they are empty
    // and must not be converted.
    if (match[9].matched && (number(9) > 23 || number(10) > 59))
        return false;
    return true;
}

std::vector<std::string> update_targets(std::string const& package_kind)
{
    std::string target = "linux-x86_64";
    if (package_kind.empty())
        return { target };
    return { target + "-" + package_kind, target };
}

ErrorOr<std::optional<UpdateOffer>> evaluate_manifest(std::string const& body, std::string const& current_version, std::string const& package_kind)
{
    // With exceptions turned off, a syntax error yields a discarded value instead of a throw.
    auto manifest = nlohmann::json::parse(body, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object())
        return make_error("invalid manifest: not a JSON object");
    auto version_text = HOST_TRY(optional_text(manifest, "version"));
    if (!version_text)
        return make_error("invalid manifest: 'version' is missing");
    // A leading "v" is common in release tooling; the rest must be a semantic version.
    auto version_view = std::string_view(*version_text);
    // "v1.4.0" is parsed as 1.4.0, and the offer carries the text without the "v". One such letter
    // is removed, so "vv1.4.0" fails to parse.
    if (version_view.starts_with('v'))
        version_view.remove_prefix(1);
    auto offered = HOST_TRY(SemanticVersion::parse(version_view));
    auto notes = HOST_TRY(optional_text(manifest, "notes"));
    auto date = HOST_TRY(optional_text(manifest, "pub_date"));
    if (date && !is_rfc3339_date_time(*date))
        return make_error("invalid manifest: 'pub_date' is not an RFC 3339 date-time");

    std::optional<DownloadEntry> entry;
    auto platforms = manifest.find("platforms");
    if (platforms != manifest.end() && !platforms->is_null()) {
        if (!platforms->is_object())
            return make_error("invalid manifest: 'platforms' must be an object");
        // Every listed platform is checked, not just the one used here, so a broken entry for
        // another system rejects the manifest.
        for (auto const& [name, value] : platforms->items())
            HOST_TRY(entry_from(value, "platform '" + name + "'"));
        // The first match wins. With package kind "deb", linux-x86_64-deb is preferred and
        // linux-x86_64 is the fallback.
        for (auto const& target : update_targets(package_kind)) {
            if (auto found = platforms->find(target); found != platforms->end()) {
                entry = HOST_TRY(entry_from(*found, "platform '" + target + "'"));
                break;
            }
        }
    } else {
        // Without a platform table, the manifest object itself must carry 'url' and 'signature'.
        entry = HOST_TRY(entry_from(manifest, "the manifest"));
    }

    auto current = HOST_TRY(SemanticVersion::parse(current_version));
    // An equal or older version ends here without an offer, before the missing-download check. A
    // manifest that lacks this platform is thus an error only when its version is newer.
    if (offered <= current)
        return std::optional<UpdateOffer> {};
    if (!entry)
        return make_error("the update has no download for " + update_targets(package_kind).back());
    return std::optional<UpdateOffer> { UpdateOffer { current_version, std::string(version_view), notes, date, manifest, *entry } };
}

}
