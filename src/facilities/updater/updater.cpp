#include "facilities/updater/updater.h"

#include "facilities/updater/installer.h"
#include "facilities/updater/signature.h"
#include "facilities/updater/update-transport.h"

namespace kivoro::updater {

ErrorOr<std::optional<UpdateOffer>> check_for_update(HttpClient& http, UpdaterSettings const& settings)
{
    HOST_TRY(check_update_address(settings.endpoint, settings.endpoint));
    auto response = HOST_TRY(http.get(settings.endpoint));
    if (response.status == 204)
        return std::optional<UpdateOffer> {};
    if (response.status < 200 || response.status > 299)
        return make_error("the update endpoint answered " + std::to_string(response.status));
    std::string body(response.body.begin(), response.body.end());
    return evaluate_manifest(body, settings.current_version, settings.package_kind);
}

ErrorOr<std::filesystem::path> download_and_prepare(HttpClient& http, UpdaterSettings const& settings, UpdateOffer const& offer)
{
    auto key = HOST_TRY(PublicKey::parse(settings.public_key));
    HOST_TRY(check_update_address(offer.download.url, settings.endpoint));
    auto response = HOST_TRY(http.get(offer.download.url));
    if (response.status < 200 || response.status > 299)
        return make_error("the update download answered " + std::to_string(response.status));
    HOST_TRY(verify_detached_signature(key, offer.download.signature, response.body));
    auto program = HOST_TRY(runnable_installer(response.body));
    return write_installer(program);
}

}
