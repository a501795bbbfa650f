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

protected:
    bool acceptNavigationRequest(QUrl const&, NavigationType, bool is_main_frame) override;

private:
    void answer_permission(QUrl const& origin, Feature);

    QStringList m_trusted_origins;
    ExternalOpener m_open_external;
};

}
