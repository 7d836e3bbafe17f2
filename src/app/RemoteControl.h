#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include "app/RemoteCommands.h"

namespace kavelo {

class CMainWnd;

// The running application's door for kavelo-cli: a local socket in the
// runtime folder (a named pipe on Windows) whose name says the model and
// whether the amplifier is the demo one or the one on USB. Each connection
// carries one request and gets one reply; RemoteCommandRunner does the work.
// A request that is malformed, too large or not finished in time gets an
// error reply (or, once its client has gone, nothing); none of it blocks the
// UI thread.
class RemoteControl : public QObject {
    Q_OBJECT
public:
    RemoteControl(CMainWnd& window, bool demo, QObject* parent = nullptr);
    ~RemoteControl() override;

    // Starts listening at `endpoint` (RemoteEndpoint(demo) when empty). Only
    // the holder of the single-instance lock calls it, so a socket found there
    // was left by an instance that ended and is replaced. False, with the
    // reason, when it cannot listen; the application runs on without the door.
    bool Listen(QString& error, const QString& endpoint = QString());
    QString Endpoint() const { return mServer.fullServerName(); }

    // Longest time a client may take to send its request.
    static constexpr int kRequestTimeoutMs = 10000;

private:
    void OnNewConnection();

    QLocalServer mServer;
    RemoteCommandRunner mRunner;
};

}  // namespace kavelo
