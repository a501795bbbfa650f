#pragma once

#include "lib/error-or.h"

#include <QObject>
#include <QString>
#include <functional>

namespace kivoro::platform::qt {

// Shows notifications through the freedesktop notification service on the session bus, attributed to the
// application identifier through the "desktop-entry" hint. Bodies are members' plain text: a service that
// reads markup in bodies gets them escaped, so "<b>", "&" or "<img src=…>" show as typed and fetch nothing.
class DesktopNotifications final : public QObject {
public:
    DesktopNotifications(QString application_name, QString application_identifier, QObject* parent);
    void show(QString const& title, QString const& body, std::function<void(ErrorOr<void>)> done);

private:
    void notify(QString const& title, QString const& body, std::function<void(ErrorOr<void>)> done);

    QString m_application_name;
    QString m_application_identifier;
};

}
