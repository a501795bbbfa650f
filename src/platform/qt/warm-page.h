#pragma once

#include "platform/qt/host-page.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

class QWebEngineProfile;

namespace kivoro::platform::qt {

// One spare page kept ready for the next window: its web process and document are already up, so creating a
// window costs a navigation instead of a process start. It belongs to no window, has no bridge and no
// listeners, and holds only an empty document, so no page can see it or reach it.
class WarmPage final : public QObject {
public:
    WarmPage(QWebEngineProfile*, QStringList trusted_origins);
    ~WarmPage() override;

    // Asks for a spare once the windows have been idle a moment; nothing when one exists or is coming.
    void prepare_when_idle();
    // The spare, now the parent's, or null when none has finished loading. The next spare waits for idle again.
    HostPage* take(HostPage::ExternalOpener, QObject* parent);

private:
    void prepare();
    void discard();

    QWebEngineProfile* m_profile;
    QStringList m_trusted_origins;
    QPointer<HostPage> m_page;
    bool m_ready { false }; // the empty document has loaded
    QTimer m_idle;
};

}
