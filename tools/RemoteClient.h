#pragma once

#include <memory>
#include <string>

#include "control/RemoteProtocol.h"

// kavelo-cli's side of the door into a running application: connect to its
// endpoint, send one request, wait (bounded) for the reply. One implementation
// per platform: RemoteClientPosix.cpp (a Unix socket) and
// RemoteClientWindows.cpp (a named pipe).
namespace kavelo::cli {

class RemoteConnection {
public:
    virtual ~RemoteConnection() = default;
    // Sends `request` and reads the reply within `timeoutMs`. False with the
    // reason when the application went away, stayed silent or answered
    // something that is not a reply.
    virtual bool Ask(const RemoteRequest& request, RemoteReply& reply, std::string& error,
                     int timeoutMs) = 0;
};

enum class RemoteConnect { NoApplication, Connected, Failed };

// Connects to the application listening at `endpoint`. NoApplication when
// none listens there (no socket, or a socket left behind by one that ended);
// Failed, with the reason, when one seems to be there but cannot be reached.
RemoteConnect ConnectToApplication(const std::string& endpoint,
                                   std::unique_ptr<RemoteConnection>& connection,
                                   std::string& error);

// This process's id, for the log's tag.
long ThisProcessId();

}  // namespace kavelo::cli
