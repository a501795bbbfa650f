#include "platform/qt/bridge-object.h"

namespace kivoro::platform::qt {

BridgeObject::BridgeObject(CallHandler handler, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
}

void BridgeObject::call(QString const& message)
{
    m_handler(*this, message);
}

}
