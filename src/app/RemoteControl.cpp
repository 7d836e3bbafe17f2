/*
 * Runs the local-socket server that kavelo-cli connects to. Listen picks the endpoint, clears a
 * stale socket and listens with access for the current user only. Each accepted socket gets its
 * own message reader, a deadline timer and a readyRead handler. The handler feeds bytes to the
 * reader until the request is complete or bad. A bad request gets an exit-code-2 reply, and a good
 * one goes to the command runner, whose answer is written back only if the client is still
 * connected. Sockets delete themselves when they disconnect, which also frees their timer.
 */
#include "app/RemoteControl.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <memory>

#include "app/MainWnd.h"
#include "base/Log.h"

namespace kavelo {

namespace {

void SendReply(QLocalSocket* socket, const RemoteReply& reply) {
    const std::string text = EncodeRemoteReply(reply);
    socket->write(text.data(), static_cast<qint64>(text.size()));
    // Closed once everything is written; a client that has gone away meanwhile
    // ends the connection with an error instead.
    socket->disconnectFromServer();
}

}  // namespace

RemoteControl::RemoteControl(CMainWnd& window, bool demo, QObject* parent)
    : QObject(parent), mRunner(window, demo) {
    // Every connection is accepted through this slot; the server is a member, so it stops emitting
    // when this object is destroyed.
    connect(&mServer, &QLocalServer::newConnection, this, &RemoteControl::OnNewConnection);
}

// Sockets from nextPendingConnection are children of the server, so those still open go with it; a
// runner answer that arrives later finds its QPointer null and sends nothing.
RemoteControl::~RemoteControl() { mServer.close(); }

bool RemoteControl::Listen(QString& error, const QString& endpoint) {
    QString name = endpoint;
    if (name.isEmpty()) {
        name = QString::fromStdString(RemoteEndpoint(mRunner.Demo()));
#ifndef _WIN32
        // The fallback folder in /tmp is made private; the runtime folder is already.
        const QString folder = QString::fromStdString(RemoteEndpointFolder());
        // The folder is made with owner-only permissions only when it is missing; an existing
        // folder keeps the permissions it has.
        if (!QDir(folder).exists()) {
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
#endif
    }
    // RemoteEndpoint can come back empty, for example when there is no folder to put the socket
    // in, and an explicit endpoint can be empty too.
    if (name.isEmpty()) {
        error = QStringLiteral("no place for the socket");
        return false;
    }
    // The option must be set before listen(), because it governs the socket or pipe that listen
    // creates.
    mServer.setSocketOptions(QLocalServer::UserAccessOption);
    // Without this, a socket file left behind by an ended instance would make listen() fail.
    QLocalServer::removeServer(name);
    if (!mServer.listen(name)) {
        error = mServer.errorString();
        LogPrintA("kavelo-cli door: cannot listen at %s: %s\n", name.toUtf8().constData(),
                  error.toUtf8().constData());
        return false;
    }
    LogPrintA("kavelo-cli door: listening at %s\n", mServer.fullServerName().toUtf8().constData());
    return true;
}

void RemoteControl::OnNewConnection() {
    // One newConnection signal can stand for several waiting clients, so the loop drains them all.
    while (QLocalSocket* socket = mServer.nextPendingConnection()) {
        // Covers both ends: the client hanging up, and this side closing after SendReply.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Shared because the lambda below is copied into the connection; each socket has its own
        // reader, capped at kRemoteMaxRequestBytes.
        auto reader = std::make_shared<RemoteMessageReader>(kRemoteMaxRequestBytes);
        // A client that never finishes its request is cut off.
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        // The socket is the context object, so the timeout handler is dropped if the socket is
        // deleted first; abort() sends no reply.
        connect(deadline, &QTimer::timeout, socket, [socket] {
            LogPrintA("kavelo-cli door: a request did not arrive in time\n");
            socket->abort();
        });
        deadline->start(kRequestTimeoutMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, reader, deadline] {
            if (reader->CurrentState() != RemoteMessageReader::State::NeedMore) {
                // Anything after the request is ignored; the reply is on its way.
                socket->readAll();
                return;
            }
            const QByteArray bytes = socket->readAll();
            const auto state =
                reader->Feed(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            if (state == RemoteMessageReader::State::NeedMore) return;
            // The deadline only bounds the arrival of the request, so a slow command such as a
            // scene worker is never aborted by it.
            deadline->stop();
            if (state == RemoteMessageReader::State::Error) {
                LogPrintA("kavelo-cli door: refused a request: %s\n", reader->Error().c_str());
                RemoteReply reply;
                reply.exitCode = 2;
                reply.err =
                    "kavelo-cli: the running application refused the request: " + reader->Error() +
                    "\n";
                SendReply(socket, reply);
                return;
            }
            RemoteRequest request;
            std::string error;
            if (!DecodeRemoteRequest(reader->Text(), request, error)) {
                LogPrintA("kavelo-cli door: refused a request: %s\n", error.c_str());
                RemoteReply reply;
                reply.exitCode = 2;
                reply.err =
                    "kavelo-cli: the running application refused the request: " + error + "\n";
                SendReply(socket, reply);
                return;
            }
            // The QPointer becomes null if the socket was deleted after a disconnect while the
            // runner was still working.
            QPointer<QLocalSocket> client(socket);
            mRunner.Run(request, [client](const RemoteReply& reply) {
                // The client may have given up meanwhile: then there is no one to tell.
                if (client && client->state() == QLocalSocket::ConnectedState)
                    SendReply(client, reply);
            });
        });
    }
}

}  // namespace kavelo
