#pragma once

#include "lib/error-or.h"

#include <QObject>
#include <QString>
#include <functional>

namespace kivoro::platform::qt {

// Shows notifications through the freedesktop notification service on the session bus, attributed to the
// application identifier through the "desktop-entry" hint.
class DesktopNotifications final : public QObject {
public:
    DesktopNotifications(QString application_name, QString application_identifier, QObject* parent);
    void show(QString const& title, QString const& body, std::function<void(ErrorOr<void>)> done);

private:
    QString m_application_name;
    QString m_application_identifier;
};

}
