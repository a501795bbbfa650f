#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace kivoro::platform::qt {

// The one host object of one page's channel. Calls come in as {id, operation, args} text; replies and events go
// back as signals, so one window's replies can never settle another window's promises.
class BridgeObject final : public QObject {
    Q_OBJECT

public:
    using CallHandler = std::function<void(BridgeObject&, QString const& message)>;
    BridgeObject(CallHandler, QObject* parent);

    Q_INVOKABLE void call(QString const& message);

signals:
    void replied(QString const& reply);
    void eventDelivered(QString const& record);

private:
    CallHandler m_handler;
};

}
