#pragma once

#include "platform/qt/host-page.h"

#include <QObject>
#include <QTimer>

namespace kivoro::platform::qt {

class EngineProfile;

// One page kept ready in the background for the next window: its web process has already started, so
// creating a window costs a navigation instead of a process start. It belongs to no window, has no bridge,
// shows nothing and holds only an empty document, so no page can see it.
class WarmPage final : public QObject {
public:
    explicit WarmPage(EngineProfile&);
    ~WarmPage() override;

    // Asks for a warm page a little later, when there is none: the work that just ended goes first.
    void prepare_soon();
    // The warm page, now the caller's, or null when none is ready. The next one is asked for at once.
    HostPage* take(HostPage::ExternalOpener, QObject* parent);

private:
    void prepare();

    EngineProfile& m_engine;
    HostPage* m_page { nullptr };
    QTimer m_delay;
};

}
