#include "platform/qt/app-origin.h"

#include <QWebEngineUrlScheme>

namespace kivoro::platform::qt {

QString origin_of(QUrl const& url)
{
    if (url.scheme().isEmpty() || url.host().isEmpty())
        return {};
    auto origin = url.scheme() + QStringLiteral("://") + url.host();
    if (url.port() != -1)
        origin += QLatin1Char(':') + QString::number(url.port());
    return origin;
}

QUrl app_url(QString const& path)
{
    QUrl url;
    url.setScheme(QString::fromLatin1(app_scheme));
    url.setHost(QString::fromLatin1(app_host));
    url.setPath(path.startsWith(QLatin1Char('/')) ? path : QLatin1Char('/') + path);
    return url;
}

void register_app_scheme()
{
    QWebEngineUrlScheme scheme(app_scheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

}
