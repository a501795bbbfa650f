#include "platform/qt/engine-profile.h"

#include "platform/qt/app-origin.h"
#include "platform/qt/asset-scheme-handler.h"
#include "platform/qt/desktop-notifications.h"
#include "platform/qt/warm-page.h"

#include <QDir>
#include <QStandardPaths>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace kivoro::platform::qt {

QString EngineProfile::storage_folder(config::Settings const& settings)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QDir::separator()
        + QString::fromStdString(settings.application_identifier);
}

EngineProfile::EngineProfile(config::Configuration const& configuration)
{
    auto const& settings = configuration.settings;
    if (settings.development_url.empty())
        m_base_url = app_url(QStringLiteral("/"));
    else
        m_base_url = QUrl(QString::fromStdString(settings.development_url));
    m_trusted_origins << origin_of(m_base_url);

    auto identifier = QString::fromStdString(settings.application_identifier);
    m_profile = new QWebEngineProfile(identifier, this);
    m_profile->setPersistentStoragePath(storage_folder(settings));
    m_profile->setCachePath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QDir::separator() + identifier);
    auto* web_settings = m_profile->settings();
    web_settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    web_settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, true);
    web_settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
    web_settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, true);
    web_settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
    web_settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);

    m_scheme_handler = new AssetSchemeHandler(*configuration.pages, this);
    m_profile->installUrlSchemeHandler(app_scheme, m_scheme_handler);
    m_notifications = new DesktopNotifications(QString::fromStdString(settings.product_name), identifier, this);
    m_warm_page = std::make_unique<WarmPage>(m_profile, m_trusted_origins);
}

EngineProfile::~EngineProfile()
{
    // A page goes before its profile.
    m_warm_page.reset();
    delete m_profile;
    m_profile = nullptr;
}

}
