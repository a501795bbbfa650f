/*
 * Makes one process the owner of a profile folder and lets later starts reach it. Ownership is a
 * file lock; the socket beside it only carries the request for a window and its one-line answer. A
 * start alternates between trying the lock and asking the owner until one succeeds, an error comes
 * back or time runs out. The owner calls listen after taking the claim and stop_listening when it
 * begins to quit.
 */
#include "platform/qt/profile-claim.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kivoro::platform::qt {

namespace {

constexpr char open_request[] = "open-main-window\n";
// A starting owner is listening within moments, and a quitting one releases the folder once its pages are
// saved; past this a start gives up with a message.
constexpr int give_up_after_ms = 30'000;
constexpr int connect_wait_ms = 1'000;
// One try can last 1 + 1 + 15 seconds. The overall limit is checked after a try, so a start may
// take up to about 47 seconds.
constexpr int answer_wait_ms = 15'000;
constexpr int retry_interval_ms = 100;

// Per user (the runtime folder) and per profile folder, and short enough for a socket address.
QString socket_path_for(QString const& folder)
{
    // The absolute path gives relative and full spellings one address. With 16 hex digits a name
    // such as /run/user/1000/kivoro-….socket has 45 characters, well below the limit of 108 bytes
    // on Linux.
    auto digest = QCryptographicHash::hash(QDir(folder).absolutePath().toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/kivoro-%1.socket").arg(QString::fromLatin1(digest));
}

enum class HandOff { Done, NoAnswer };

// NoAnswer means that trying again makes sense; an error is the owner's own reply and ends the
// start.
ErrorOr<HandOff> ask_owner_for_window(QString const& socket_path)
{
    QLocalSocket socket;
    socket.connectToServer(socket_path);
    if (!socket.waitForConnected(connect_wait_ms))
        return HandOff::NoAnswer;
    socket.write(open_request);
    if (!socket.waitForBytesWritten(connect_wait_ms))
        return HandOff::NoAnswer;
    QByteArray answer;
    QDeadlineTimer deadline(answer_wait_ms);
    while (!answer.contains('\n') && socket.waitForReadyRead(int(deadline.remainingTime())))
        answer += socket.readAll();
    // Picks up bytes that arrived together with the end of the connection, when the wait above
    // already reports failure.
    answer += socket.readAll();
    if (answer.startsWith("ok\n"))
        return HandOff::Done;
    // The prefix has 6 characters, so "error no display\n" yields "no display".
    if (answer.startsWith("error "))
        return make_error("the running Kivoro could not open a window: " + answer.mid(6).trimmed().toStdString());
    // The owner closed the connection unanswered: it is quitting.
    return HandOff::NoAnswer;
}

}

ErrorOr<std::unique_ptr<ProfileClaim>> ProfileClaim::take_or_hand_off(QString const& folder)
{
    if (!QDir().mkpath(folder))
        return make_error("cannot create the profile folder " + folder.toStdString());
    auto lock_path = QDir(folder).filePath(QStringLiteral("instance.lock")).toLocal8Bit();
    // The lock belongs to the open file, not to the process. Without O_CLOEXEC a started program
    // would inherit the descriptor and keep the folder locked after this process ends.
    int fd = ::open(lock_path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return make_error("cannot open " + lock_path.toStdString());
    auto socket_path = socket_path_for(folder);
    QDeadlineTimer deadline(give_up_after_ms);
    while (true) {
        // Tried before each request, so a waiting start takes over once the owner is gone. The
        // kernel drops the lock even when the owner crashes, and the file itself may stay.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return std::unique_ptr<ProfileClaim>(new ProfileClaim(fd, socket_path));
        auto handed_off = ask_owner_for_window(socket_path);
        if (handed_off.is_error() || handed_off.value() == HandOff::Done) {
            ::close(fd);
            if (handed_off.is_error())
                return handed_off.release_error();
            return std::unique_ptr<ProfileClaim> {};
        }
        if (deadline.hasExpired()) {
            ::close(fd);
            return make_error("another Kivoro process holds the profile folder " + folder.toStdString() + " and does not answer");
        }
        QThread::msleep(retry_interval_ms);
    }
}

ProfileClaim::ProfileClaim(int lock_fd, QString socket_path)
    : m_lock_fd(lock_fd)
    , m_socket_path(std::move(socket_path))
{
}

ProfileClaim::~ProfileClaim()
{
    // Must come before the lock is released: closing the server removes the socket file, which by
    // then could be that of a new owner.
    stop_listening();
    ::close(m_lock_fd);
}

ErrorOr<void> ProfileClaim::listen(std::function<ErrorOr<void>()> open_main_window)
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, this process is the only one that may serve the address: a file left there is stale.
    QLocalServer::removeServer(m_socket_path);
    if (!m_server->listen(m_socket_path))
        return make_error("cannot listen on " + m_socket_path.toStdString() + ": " + m_server->errorString().toStdString());
    connect(m_server, &QLocalServer::newConnection, this, [this, open_main_window = std::move(open_main_window)] {
        while (auto* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [socket, open_main_window] {
                // A request may arrive in pieces; the rest triggers this handler again.
                if (!socket->canReadLine())
                    return;
                // The line keeps its newline, as does the constant. Another request is closed
                // unanswered, which the asking side reads as NoAnswer.
                if (socket->readLine() != open_request) {
                    socket->disconnectFromServer();
                    return;
                }
                auto opened = open_main_window();
                socket->write(opened.is_error() ? "error " + QByteArray::fromStdString(opened.error().message) + "\n" : QByteArray("ok\n"));
                // Pending data is still sent before the connection closes.
                socket->disconnectFromServer();
            });
        }
    });
    return {};
}

// May be called repeatedly, as the destructor does after an earlier call. Accepted sockets are
// children of the server and go with it, so a start still waiting for its answer gets NoAnswer and
// tries the lock again.
void ProfileClaim::stop_listening()
{
    if (!m_server)
        return;
    m_server->close();
    delete m_server;
    m_server = nullptr;
}

}
