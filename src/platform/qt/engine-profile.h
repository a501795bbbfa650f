#pragma once

#include "config/configuration.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <memory>

class QWebEngineProfile;

namespace kivoro::platform::qt {

class AssetSchemeHandler;
class DesktopNotifications;
class WarmPage;

// What every window group of the process shares: the named engine profile (local storage, cache) in the
// profile folder, the asset scheme handler serving the pages, the notification facility and the spare page
// the next window takes. Deleted after the groups' pages, so storage reaches the disk.
class EngineProfile final : public QObject {
public:
    explicit EngineProfile(config::Configuration const&);
    ~EngineProfile() override;

    // Where local storage lives: named after the application identifier, which never changes.
    static QString storage_folder(config::Settings const&);

    QWebEngineProfile* profile() const { return m_profile; }
    QUrl const& base_url() const { return m_base_url; }
    QStringList const& trusted_origins() const { return m_trusted_origins; }
    DesktopNotifications& notifications() const { return *m_notifications; }
    WarmPage& warm_page() const { return *m_warm_page; }

private:
    QUrl m_base_url;
    QStringList m_trusted_origins;
    QWebEngineProfile* m_profile { nullptr };
    AssetSchemeHandler* m_scheme_handler { nullptr };
    DesktopNotifications* m_notifications { nullptr };
    std::unique_ptr<WarmPage> m_warm_page;
};

}
