#pragma once

#include "assets/asset-table.h"

#include <QWebEngineUrlSchemeHandler>

namespace kivoro::platform::qt {

// Answers every request of the application scheme from the compiled-in asset table.
class AssetSchemeHandler final : public QWebEngineUrlSchemeHandler {
public:
    AssetSchemeHandler(assets::AssetTable const&, QObject* parent);
    void requestStarted(QWebEngineUrlRequestJob*) override;

private:
    assets::AssetTable const& m_table;
};

}
