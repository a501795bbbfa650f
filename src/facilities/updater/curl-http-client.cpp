/*
 * Fetches one URL per call through a libcurl handle that lives for that call, so requests share
 * nothing but the CA path. Body bytes stream through the write callback into the response, and the
 * status is read once the transfer has succeeded. A 404 therefore comes back as a response with
 * its body, not as an error.
 */
#include "facilities/updater/curl-http-client.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace kivoro::updater {

namespace {

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* opaque)
{
    auto& body = *static_cast<std::vector<unsigned char>*>(opaque);
    body.insert(body.end(), data, data + size * count);
    // libcurl aborts the transfer when the returned count differs from the number of bytes it
    // handed over.
    return size * count;
}

}

CurlHttpClient::CurlHttpClient(std::string ca_bundle)
    : m_ca_bundle(std::move(ca_bundle))
{
    // Global setup runs once per process, however many clients are built and on whichever threads.
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

ErrorOr<HttpResponse> CurlHttpClient::get(std::string const& url)
{
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        return make_error("the HTTP client could not start");
    HttpResponse response;
    char error_text[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is never plain http: only the addresses the updater checked itself may be.
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error_text);
    // Keeps libcurl from installing signal handlers, which are process-wide and do not suit
    // requests made on a worker thread.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "Kivoro-Updater");
    if (!m_ca_bundle.empty())
        curl_easy_setopt(curl.get(), CURLOPT_CAINFO, m_ca_bundle.c_str());
    auto result = curl_easy_perform(curl.get());
    if (result != CURLE_OK)
        return make_error(std::string("request failed: ") + (error_text[0] ? error_text : curl_easy_strerror(result)));
    // libcurl writes through a pointer to long here, which fixes the type of the status field.
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

}
