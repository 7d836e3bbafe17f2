#pragma once

#include <functional>

#include "control/RemoteProtocol.h"

namespace kavelo {

class CMainWnd;

// Carries out kavelo-cli's commands in the running application, through the
// paths its windows use: volume and source as if the control was moved (the
// queue, the screen, undo), scenes with the controller's scene workers (their
// loading, read-back and the name table), reading from the live settings the
// application holds. Texts and exit codes are the tool's own.
class RemoteCommandRunner {
public:
    using Answer = std::function<void(const RemoteReply&)>;
    RemoteCommandRunner(CMainWnd& window, bool demo) : mWindow(window), mDemo(demo) {}

    // On the UI thread. `answer` is called once: at once, or when a scene
    // worker has ended. Not called when the application goes away first.
    void Run(const RemoteRequest& request, const Answer& answer);
    bool Demo() const { return mDemo; }

private:
    CMainWnd& mWindow;
    bool mDemo;
};

}  // namespace kavelo
