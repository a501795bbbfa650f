#include "platform/qt/engine-switches.h"

#include <QByteArray>
#include <QList>
#include <QtGlobal>

namespace kivoro::platform::qt {

namespace {

constexpr char flags_variable[] = "QTWEBENGINE_CHROMIUM_FLAGS";
constexpr char disable_features[] = "--disable-features=";

// The engine's audio service otherwise runs in a helper process that a page's first sound starts. A new
// AudioContext, a remote audio element and a first peer connection wait for it to answer, and starting it
// (a whole engine process) took seconds on a busy machine: a voice join in the host heard its peer seconds
// later than the same join in a browser. Inside the host process it answers at once.
constexpr char in_process_audio[] = "AudioServiceOutOfProcess";

QByteArray with_engine_switches(QByteArray const& given)
{
    auto switches = given.simplified().split(' ');
    switches.removeAll(QByteArray());
    // The engine reads only the last --disable-features, so the host's feature joins a given list.
    for (auto it = switches.rbegin(); it != switches.rend(); ++it) {
        if (!it->startsWith(disable_features))
            continue;
        if (!it->mid(sizeof(disable_features) - 1).split(',').contains(in_process_audio))
            *it += QByteArray(it->endsWith('=') ? "" : ",") + in_process_audio;
        return switches.join(' ');
    }
    switches.append(QByteArray(disable_features) + in_process_audio);
    return switches.join(' ');
}

}

void add_engine_switches()
{
    qputenv(flags_variable, with_engine_switches(qgetenv(flags_variable)));
}

}
