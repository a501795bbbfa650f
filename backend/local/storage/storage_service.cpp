/*
 * Serves objects of public buckets and stores uploads, keeping object bytes in PostgreSQL beside
 * their metadata rows. A download needs no identity, because its query admits only public buckets.
 * An upload is identified, addressed and read before store() opens one transaction: the metadata
 * row is written under the caller's role, then the bytes under the service's own. Helpers return a
 * StorageError on failure, and handle() renders it as the JSON error body.
 */
#include "storage/storage_service.h"

#include "auth/request_identity.h"
#include "db/pg_pool.h"
#include "storage/multipart.h"
#include "storage/object_name.h"

#include <sodium.h>

namespace kivoro::backend {

namespace {

// The error body storage clients read: {statusCode, error, message}.
struct StorageError {
    int status;
    std::string error;
    std::string message;
};

// The status appears twice, as the HTTP status and as a string in the body, both from the same
// number.
HttpResponse render(StorageError const& error)
{
    return json_response(static_cast<http::status>(error.status),
        { { "statusCode", std::to_string(error.status) }, { "error", error.error }, { "message", error.message } });
}

}
}

// Lets database failures inside functions that return StorageError become HTTP errors by their
// SQLSTATE.
template<>
struct kivoro::ErrorConversion<kivoro::backend::StorageError, kivoro::backend::DbError> {
    static kivoro::backend::StorageError convert(kivoro::backend::DbError const& error)
    {
        // 42501 is insufficient privilege, which PostgreSQL also reports when a row-level security
        // policy refuses a new row.
        if (error.sqlstate == "42501")
            return { 403, "Unauthorized", "new row violates row-level security policy" };
        // Unique violation: a plain insert in store() ends here when the name is already taken.
        if (error.sqlstate == "23505")
            return { 409, "Duplicate", "The resource already exists" };
        // Class 08 covers connection exceptions; an error with no SQLSTATE is treated the same
        // way.
        if (error.sqlstate.empty() || error.sqlstate.rfind("08", 0) == 0)
            return { 503, "Service Unavailable", "The database is not reachable" };
        return { 500, "Internal Server Error", error.message };
    }
};

namespace kivoro::backend {
namespace {

struct Upload {
    // Points into the request body, so an Upload must not outlive its request.
    std::string_view bytes;
    std::string content_type;
    std::string cache_control;
};

// Accepts a multipart form or a raw body. In a form, the cache lifetime comes from the
// cacheControl field; for a raw body, the Cache-Control header is taken whole.
Result<Upload, StorageError> read_upload(HttpRequest const& request)
{
    auto content_type = header_value(request, "Content-Type");
    Upload upload;
    // The default lifetime of one hour, used unless the request names another.
    upload.cache_control = "max-age=3600";
    if (content_type.rfind("multipart/form-data", 0) == 0) {
        auto parts = parse_multipart(content_type, request.body());
        if (!parts)
            return StorageError { 400, "Invalid Input", "The multipart body is not well formed" };
        FormPart const* file = nullptr;
        for (auto const& part : *parts) {
            // A part with a filename replaces any earlier choice, so the last one wins; an unnamed
            // part counts only while no file has been found. A cacheControl field of "600" becomes
            // "max-age=600".
            if (part.filename || (part.name.empty() && !file))
                file = &part;
            else if (part.name == "cacheControl" && !part.content.empty())
                upload.cache_control = "max-age=" + std::string(part.content);
        }
        if (!file)
            return StorageError { 400, "Invalid Input", "The multipart body has no file" };
        // The parts vector dies with this block, but the view refers to the request body and the
        // type is copied.
        upload.bytes = file->content;
        upload.content_type = file->content_type;
    } else {
        upload.bytes = request.body();
        upload.content_type = content_type.empty() ? "application/octet-stream" : content_type;
        if (auto cache = header_value(request, "Cache-Control"); !cache.empty())
            upload.cache_control = cache;
    }
    // Both values are stored and later sent as response headers by download(), so control
    // characters such as line breaks must not get in; non-ASCII bytes are refused too.
    for (char c : upload.content_type + upload.cache_control)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f)
            return StorageError { 400, "Invalid Input", "Invalid content type or cache control" };
    return upload;
}

// A hash of the content, so equal bytes get equal tags: 16 bytes become 32 hex digits, 34
// characters with the quotes HTTP requires.
std::string etag_of(std::string_view bytes)
{
    unsigned char digest[16];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(), nullptr, 0);
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return std::string("\"") + hex + "\"";
}

// Each kind maps to 401; only the message differs, and an invalid token passes on the message from
// the check.
StorageError identity_error(IdentityError const& error)
{
    switch (error.kind) {
    case IdentityErrorKind::MissingApiKey:
        return { 401, "Unauthorized", "No API key found in request" };
    case IdentityErrorKind::InvalidApiKey:
        return { 401, "Unauthorized", "Invalid API key" };
    case IdentityErrorKind::ExpiredToken:
        return { 401, "Unauthorized", "jwt expired" };
    case IdentityErrorKind::InvalidToken:
        break;
    }
    return { 401, "Unauthorized", error.message };
}

// Blocks subresources and scripts but permits inline styles; sandbox also gives a displayed
// document an opaque origin.
constexpr char const* OBJECT_CSP = "default-src 'none'; style-src 'unsafe-inline'; sandbox";

// Types a browser would run as a document or script when opened from the backend's origin.
bool is_active_content_type(std::string_view content_type)
{
    std::string type;
    // Drops parameters, blanks and case before comparing, so "Text/HTML; charset=utf-8" is
    // compared as "text/html".
    for (char c : content_type.substr(0, content_type.find(';')))
        if (c != ' ' && c != '\t')
            type += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (type.empty())
        return false;
    for (std::string_view active : { "text/html", "application/xhtml+xml", "image/svg+xml", "text/xml", "application/xml", "text/xsl",
             "text/javascript", "application/javascript", "application/x-javascript", "text/ecmascript", "application/ecmascript",
             "application/pdf", "multipart/x-mixed-replace" })
        if (type == active)
            return true;
    // Covers the other XML formats, such as "application/atom+xml".
    return type.ends_with("+xml");
}

struct ObjectAddress {
    std::string bucket;
    std::string name;
};

Result<ObjectAddress, StorageError> split_address(std::string_view rest)
{
    auto slash = rest.find('/');
    // Only the first slash separates: "photos/a/b.png" gives the bucket "photos" and the name
    // "a/b.png". Without a slash the name is empty, which the name check below refuses.
    ObjectAddress address { std::string(rest.substr(0, slash)), slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash + 1)) };
    if (!is_valid_bucket_id(address.bucket))
        return StorageError { 400, "Invalid Input", "The bucket id is not valid" };
    if (auto problem = object_name_problem(address.name))
        return StorageError { 400, "Invalid Key", *problem };
    return address;
}

Result<HttpResponse, StorageError> download(BackendContext const& context, std::string const& bucket, std::string const& name, HttpRequest const& request)
{
    auto lease = TRY(context.pool->acquire());
    // The joins need the bucket, the metadata row and the bytes together. The time is formatted in
    // UTC as an HTTP date for Last-Modified.
    auto rows = TRY(lease->exec_with_bytes(
        "SELECT d.content, o.metadata->>'mimetype', o.metadata->>'cacheControl', o.metadata->>'eTag', "
        "to_char(o.updated_at AT TIME ZONE 'UTC', 'Dy, DD Mon YYYY HH24:MI:SS \"GMT\"') "
        "FROM storage.buckets b JOIN storage.objects o ON o.bucket_id = b.id "
        "JOIN kivoro_local.object_data d ON d.bucket_id = o.bucket_id AND d.name = o.name "
        "WHERE b.id = $1 AND b.public AND o.name = $2",
        { bucket, name }, {}, true));
    // A private bucket gives the same answer as a missing object, so its contents are not
    // revealed.
    if (rows.rows() == 0)
        return StorageError { 404, "not_found", "Object not found" };
    auto etag = std::string(rows.get(0, 3));
    // The tag must be non-empty because an absent If-None-Match also reads as "", and the two
    // would compare equal.
    if (!etag.empty() && header_value(request, "If-None-Match") == etag) {
        auto response = empty_response(http::status::not_modified);
        response.set(http::field::etag, etag);
        return response;
    }
    auto content_type = std::string(rows.get(0, 1));
    auto response = text_response(http::status::ok, std::string(rows.get(0, 0)), content_type.empty() ? "application/octet-stream" : content_type);
    // Objects come from users but are served from the backend's own origin: nothing in them may run there.
    response.set("Content-Security-Policy", OBJECT_CSP);
    // Makes browsers save such a type instead of displaying it.
    if (is_active_content_type(content_type))
        response.set(http::field::content_disposition, "attachment");
    auto cache_control = std::string(rows.get(0, 2));
    response.set(http::field::cache_control, cache_control.empty() ? "max-age=3600" : cache_control);
    if (!etag.empty())
        response.set(http::field::etag, etag);
    response.set(http::field::last_modified, std::string(rows.get(0, 4)));
    response.set("X-Content-Type-Options", "nosniff");
    return response;
}

// Nothing is committed until the last step, so a refused row or a failed write leaves neither
// metadata nor bytes behind.
Result<HttpResponse, StorageError> store(BackendContext const& context, Identity const& identity, std::string const& bucket, std::string const& name, Upload const& upload,
    bool upsert, bool update_only)
{
    auto transaction = TRY(Transaction::begin(*context.pool));
    // Read before act_as(), so the bucket lookup does not depend on what the caller's role may
    // see.
    auto limits = TRY(transaction.exec("SELECT file_size_limit, allowed_mime_types FROM storage.buckets WHERE id = $1", { bucket }));
    if (limits.rows() == 0)
        return StorageError { 404, "Bucket not found", "Bucket not found" };
    // A null limit means the bucket sets none; an object of exactly the limit is accepted.
    if (!limits.is_null(0, 0) && static_cast<long long>(upload.bytes.size()) > std::stoll(std::string(limits.get(0, 0))))
        return StorageError { 413, "Payload too large", "The object exceeded the maximum allowed size" };

    // download() reads mimetype, cacheControl and eTag back from this object, so the key names
    // must match its query.
    nlohmann::json metadata = {
        { "eTag", etag_of(upload.bytes) },
        { "size", upload.bytes.size() },
        { "mimetype", upload.content_type },
        { "cacheControl", upload.cache_control },
        { "contentLength", upload.bytes.size() },
        { "httpStatusCode", 200 },
    };
    auto owner = identity.user_id ? SqlParam(*identity.user_id) : SqlParam();

    // The caller's own role decides through the policies on storage.objects.
    TRY(transaction.act_as(identity.role, identity.claims.dump()));
    std::string sql;
    // Tested first because a PUT sets both flags: it changes an existing object and never creates
    // one.
    if (update_only)
        sql = "UPDATE storage.objects SET metadata = $3::jsonb, owner = $4, updated_at = now() WHERE bucket_id = $1 AND name = $2 RETURNING id";
    else if (upsert)
        sql = "INSERT INTO storage.objects AS o (bucket_id, name, metadata, owner) VALUES ($1, $2, $3::jsonb, $4) "
              "ON CONFLICT (bucket_id, name) DO UPDATE SET metadata = EXCLUDED.metadata, owner = EXCLUDED.owner, updated_at = now() RETURNING o.id";
    else
        sql = "INSERT INTO storage.objects (bucket_id, name, metadata, owner) VALUES ($1, $2, $3::jsonb, $4) RETURNING id";
    auto written = TRY(transaction.exec(sql, { bucket, name, metadata.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), owner }));
    // Reached when an update matched no row, either because the object does not exist or because
    // the policies hide it from this role.
    if (written.rows() == 0)
        return StorageError { 404, "not_found", "Object not found" };
    auto id = std::string(written.get(0, 0));

    // The bytes belong to the service itself, written in the same transaction once the row was admitted.
    TRY(transaction.exec("RESET ROLE"));
    // Replaces existing content whatever the mode, since the metadata statement above has already
    // decided whether the write is allowed.
    TRY(transaction.connection().exec_with_bytes(
        "INSERT INTO kivoro_local.object_data (bucket_id, name, content) VALUES ($1, $2, $3) "
        "ON CONFLICT (bucket_id, name) DO UPDATE SET content = EXCLUDED.content",
        { bucket, name, std::string(upload.bytes) }, { false, false, true }, false));
    TRY(transaction.commit());
    return json_response(http::status::ok, { { "Id", id }, { "Key", bucket + "/" + name } });
}

}

// The path arrives decoded and without the service prefix. Steps run from cheap to costly, and
// each failure is rendered at once.
HttpResponse StorageService::handle(HttpRequest const& request, std::string_view path)
{
    auto method = request.method();
    constexpr std::string_view PUBLIC_PREFIX = "/object/public/";
    constexpr std::string_view OBJECT_PREFIX = "/object/";

    // substr clips at the end of a shorter path, so the comparison simply fails there.
    if ((method == http::verb::get || method == http::verb::head) && path.substr(0, PUBLIC_PREFIX.size()) == PUBLIC_PREFIX) {
        auto address = split_address(path.substr(PUBLIC_PREFIX.size()));
        if (address.is_error())
            return render(address.error());
        auto result = download(m_context, address.value().bucket, address.value().name, request);
        return result.is_error() ? render(result.error()) : result.release_value();
    }
    // Uploads have no public form: a POST to "/object/public/x" addresses the object "x" in a
    // bucket called "public".
    if ((method == http::verb::post || method == http::verb::put) && path.substr(0, OBJECT_PREFIX.size()) == OBJECT_PREFIX) {
        auto identity = identify(request, m_context);
        if (identity.is_error())
            return render(identity_error(identity.error()));
        auto address = split_address(path.substr(OBJECT_PREFIX.size()));
        if (address.is_error())
            return render(address.error());
        auto upload = read_upload(request);
        if (upload.is_error())
            return render(upload.error());
        // A POST overwrites only when x-upsert is exactly "true"; otherwise an existing name ends
        // in a 409.
        bool upsert = method == http::verb::put || header_value(request, "x-upsert") == "true";
        auto result = store(m_context, identity.value(), address.value().bucket, address.value().name, upload.value(), upsert, method == http::verb::put);
        return result.is_error() ? render(result.error()) : result.release_value();
    }
    // The echoed path is cut to 200 bytes to bound the answer; if that splits a UTF-8 character,
    // json_response substitutes the broken bytes.
    return render({ 404, "not_found", "No route for " + std::string(path.substr(0, 200)) });
}

}
