#include "platform/qt/asset-scheme-handler.h"

#include "assets/asset-router.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>

namespace kivoro::platform::qt {

AssetSchemeHandler::AssetSchemeHandler(assets::AssetTable const& table, QObject* parent)
    : QWebEngineUrlSchemeHandler(parent)
    , m_table(table)
{
}

void AssetSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    auto path = job->requestUrl().path(QUrl::FullyEncoded).toStdString();
    auto served = assets::serve_asset(m_table, path);
    if (served.is_error()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto& asset = served.value();
    auto* buffer = new QBuffer(job);
    buffer->setData(reinterpret_cast<char const*>(asset.body.data()), static_cast<qsizetype>(asset.body.size()));
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArray::fromStdString(asset.content_type), buffer);
}

}
