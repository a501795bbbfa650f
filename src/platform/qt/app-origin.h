#pragma once

#include <QString>
#include <QUrl>

namespace kivoro::platform::qt {

// The fixed application origin: a custom scheme registered as secure, so pages run in a secure context.
inline constexpr char app_scheme[] = "kivoro";
inline constexpr char app_host[] = "app";

QString origin_of(QUrl const&);
QUrl app_url(QString const& path);

// Must run before the application object exists.
void register_app_scheme();

}
