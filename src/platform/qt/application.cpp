#include "platform/qt/application.h"

#include "platform/qt/app-origin.h"
#include "platform/qt/qt-platform.h"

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
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromStdString(configuration.settings.product_name));
    QApplication::setApplicationVersion(QString::fromStdString(configuration.settings.version));
    QGuiApplication::setDesktopFileName(QString::fromStdString(configuration.settings.application_identifier));
    QApplication::setWindowIcon(application_icon());
    quit_cleanly_on_signals(&application);

    int exit_code;
    {
        QtPlatform platform(configuration, std::move(http));
        if (auto opened = platform.open_main_window(); opened.is_error()) {
            std::fprintf(stderr, "fatal: error while running the application: %s\n", opened.error().message.c_str());
            return 1;
        }
        exit_code = application.exec();
        platform.shut_down();
    }
    return exit_code;
}

}
