#pragma once

#include <QStringList>
#include <QWebEnginePage>
#include <functional>

namespace kivoro::platform::qt {

// A page that never leaves the application's origins: other main-frame destinations go to the system handler,
// other subframes are refused. The microphone is granted to the own origin only, screen capture to it only once
// the user agreed in the host's own dialog.
class HostPage final : public QWebEnginePage {
    Q_OBJECT

public:
    using ExternalOpener = std::function<void(QUrl const&)>;
    HostPage(QWebEngineProfile*, QStringList trusted_origins, ExternalOpener, QObject* parent);

    bool is_trusted(QUrl const&) const;
    // A spare page (warm-page.h) gets the opener of the window that takes it.
    void set_external_opener(ExternalOpener open_external) { m_open_external = std::move(open_external); }
    // One main-frame address the host itself loads besides the own origins (a spare's empty document); an
    // empty address allows none.
    void allow_navigation_to(QUrl url) { m_host_document = std::move(url); }

protected:
    bool acceptNavigationRequest(QUrl const&, NavigationType, bool is_main_frame) override;

private:
    void answer_permission(QUrl const& origin, Feature);

    QStringList m_trusted_origins;
    ExternalOpener m_open_external;
    QUrl m_host_document;
};

}
