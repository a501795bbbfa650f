#include "platform/qt/application.h"

#include "platform/qt/app-origin.h"
#include "platform/qt/engine-profile.h"
#include "platform/qt/engine-switches.h"
#include "platform/qt/profile-claim.h"
#include "platform/qt/render-backend.h"
#include "platform/qt/window-groups.h"

#include <QApplication>
#include <QIcon>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace kivoro::platform::qt {

namespace {

int termination_pipe[2] = { -1, -1 };

void on_termination_signal(int)
{
    char byte = 1;
    [[maybe_unused]] auto ignored = ::write(termination_pipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the event loop like a window close, so recent storage writes reach the disk.
void quit_cleanly_on_signals(QObject* parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, termination_pipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(termination_pipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
        char byte;
        [[maybe_unused]] auto ignored = ::read(termination_pipe[0], &byte, 1);
        QCoreApplication::exit(0);
    });
    struct sigaction action { };
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

QIcon application_icon()
{
    QIcon icon;
    for (auto size : { 16, 32, 128, 256 })
        icon.addFile(QStringLiteral(":/icons/%1x%1.png").arg(size), QSize(size, size));
    return icon;
}

}

int run_application(int argc, char** argv, config::Configuration const& configuration, std::shared_ptr<updater::HttpClient> http)
{
    register_app_scheme();
    add_engine_switches();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(configuration.settings.product_name));
    QApplication::setApplicationVersion(QString::fromStdString(configuration.settings.version));
    QGuiApplication::setDesktopFileName(QString::fromStdString(configuration.settings.application_identifier));
    QApplication::setWindowIcon(application_icon());

    auto claim = ProfileClaim::take_or_hand_off(EngineProfile::storage_folder(configuration.settings));
    if (claim.is_error()) {
        std::fprintf(stderr, "fatal: error while running the application: %s\n", claim.error().message.c_str());
        return 1;
    }
    if (!claim.value()) {
        std::printf("Kivoro is already running with this profile: it opened another main window\n");
        return 0;
    }
    quit_cleanly_on_signals(&application);
    choose_render_backend();

    int exit_code;
    {
        // Declared in the order they must go: the claim outlives the profile, the profile outlives the pages.
        EngineProfile engine(configuration);
        WindowGroups groups(configuration, engine, std::move(http), [&claim] { claim.value()->stop_listening(); });
        if (auto opened = groups.open(); opened.is_error()) {
            std::fprintf(stderr, "fatal: error while running the application: %s\n", opened.error().message.c_str());
            return 1;
        }
        if (auto listening = claim.value()->listen([&groups] { return groups.open(); }); listening.is_error())
            std::fprintf(stderr, "warning: a second start of the program cannot reach this one: %s\n", listening.error().message.c_str());
        exit_code = application.exec();
        claim.value()->stop_listening();
        groups.shut_down();
    }
    return exit_code;
}

}
