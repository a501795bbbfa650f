#include "platform/qt/desktop-notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace kivoro::platform::qt {

namespace {
constexpr char service[] = "org.freedesktop.Notifications";
constexpr char path[] = "/org/freedesktop/Notifications";
}

DesktopNotifications::DesktopNotifications(QString application_name, QString application_identifier, QObject* parent)
    : QObject(parent)
    , m_application_name(std::move(application_name))
    , m_application_identifier(std::move(application_identifier))
{
}

void DesktopNotifications::show(QString const& title, QString const& body, std::function<void(ErrorOr<void>)> done)
{
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return done(make_error("no session bus for desktop notifications"));
    // Asked every time: the service behind the name can change while the program runs.
    auto capabilities = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(capabilities), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, title, body, done = std::move(done)](QDBusPendingCallWatcher* finished) mutable {
            QDBusPendingReply<QStringList> reply = *finished;
            finished->deleteLater();
            // A service that does not answer is treated as one that reads markup: escaped text is safe there.
            bool reads_markup = reply.isError() || reply.value().contains(QStringLiteral("body-markup"));
            notify(title, reads_markup ? body.toHtmlEscaped() : body, std::move(done));
        });
}

void DesktopNotifications::notify(QString const& title, QString const& body, std::function<void(ErrorOr<void>)> done)
{
    auto bus = QDBusConnection::sessionBus();
    auto message = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    QVariantMap hints { { QStringLiteral("desktop-entry"), m_application_identifier } };
    message << m_application_name << 0u << m_application_identifier << title << body << QStringList() << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher* finished) {
        QDBusPendingReply<uint> reply = *finished;
        if (reply.isError())
            done(make_error("the notification was not shown: " + reply.error().message().toStdString()));
        else
            done({});
        finished->deleteLater();
    });
}

}
