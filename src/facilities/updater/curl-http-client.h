#pragma once

#include "facilities/updater/http-client.h"

namespace kivoro::updater {

// libcurl with the system's trust store (OpenSSL's default paths). A test build may name an extra CA bundle.
class CurlHttpClient final : public HttpClient {
public:
    explicit CurlHttpClient(std::string ca_bundle = {});
    ErrorOr<HttpResponse> get(std::string const& url) override;

private:
    std::string m_ca_bundle;
};

}
