// Owns org.freedesktop.Notifications on the session bus and prints every Notify call as one JSON line.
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
    QStringList GetCapabilities() { return { QStringLiteral("body") }; }
    QString GetServerInformation(QString& vendor, QString& version, QString& spec_version)
    {
        vendor = QStringLiteral("kivoro-tests");
        version = QStringLiteral("1");
        spec_version = QStringLiteral("1.2");
        return QStringLiteral("kivoro-test-notification-service");
    }
    void CloseNotification(uint) { }

private:
    uint m_last_id { 0 };
};

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    auto bus = QDBusConnection::sessionBus();
    NotificationService service;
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
