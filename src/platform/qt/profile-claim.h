#pragma once

#include "lib/error-or.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;

namespace kivoro::platform::qt {

// One process per profile folder. The web engine locks the folder's storage for the process that opened it:
// a second process would read none of the stored session and settings, and what it wrote would be lost. So the
// first start holds a lock on the folder for its whole life and serves a socket; a later start asks it for
// another, independent main window and ends.
class ProfileClaim final : public QObject {
public:
    // The claim when this process now owns the folder; none when a running owner has opened a window instead.
    static ErrorOr<std::unique_ptr<ProfileClaim>> take_or_hand_off(QString const& folder);
    ~ProfileClaim() override; // releases the folder: only after the engine profile is gone

    // Serves later starts: each asks for one more main window.
    ErrorOr<void> listen(std::function<ErrorOr<void>()> open_main_window);
    // When this process begins to quit: later starts then wait for the folder instead of handing off to it.
    void stop_listening();

private:
    ProfileClaim(int lock_fd, QString socket_path);

    int m_lock_fd { -1 };
    QString m_socket_path;
    QLocalServer* m_server { nullptr };
};

}
