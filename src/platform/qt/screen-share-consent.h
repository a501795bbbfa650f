#pragma once

#include <functional>

class QWidget;

namespace kivoro::platform::qt {

enum class ShareAnswer {
    Share,
    Cancel,
};

// The engine of Qt WebEngine 6.4 has no source picker: a granted screen capture shares the whole desktop at
// once. So the user sees what would be shared, one entry per screen, and answers first. The dialog is
// window-modal over `parent` and does not block; closing it in any other way counts as "Cancelar".
void ask_screen_share_consent(QWidget* parent, std::function<void(ShareAnswer)> answered);

}
