// Owns org.freedesktop.Notifications on the session bus and prints every Notify call as one JSON line.
// Usage: kivoro-test-notification-service [capability…]   (the capabilities it reports; default: body)
#include <QCoreApplication>
#include <QDBusConnection>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QVariantMap>
#include <cstdio>

class NotificationService final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit NotificationService(QStringList capabilities) : m_capabilities(std::move(capabilities)) { }

public slots:
    uint Notify(QString const& app_name, uint, QString const& app_icon, QString const& summary, QString const& body,
        QStringList const&, QVariantMap const& hints, int)
    {
        QJsonObject record {
            { "app_name", app_name },
            { "app_icon", app_icon },
            { "summary", summary },
            { "body", body },
            { "desktop_entry", hints.value(QStringLiteral("desktop-entry")).toString() },
        };
        std::printf("%s\n", QJsonDocument(record).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
        return ++m_last_id;
    }
    QStringList GetCapabilities() { return m_capabilities; }
    QString GetServerInformation(QString& vendor, QString& version, QString& spec_version)
    {
        vendor = QStringLiteral("kivoro-tests");
        version = QStringLiteral("1");
        spec_version = QStringLiteral("1.2");
        return QStringLiteral("kivoro-test-notification-service");
    }
    void CloseNotification(uint) { }

private:
    QStringList m_capabilities;
    uint m_last_id { 0 };
};

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    auto bus = QDBusConnection::sessionBus();
    auto capabilities = application.arguments().mid(1);
    NotificationService service(capabilities.isEmpty() ? QStringList { QStringLiteral("body") } : capabilities);
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service, QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "cannot own org.freedesktop.Notifications\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}

#include "main.moc"
