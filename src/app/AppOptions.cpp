/*
 * Turns the command line into AppOptions and, for --screenshot, saves the main window once it is
 * connected. ParseAppOptions walks argv once. --help and --version stop parsing with text to print
 * and exit code 0, and any bad option stops it with a GNU-style message and code 2. The remaining
 * options fill fields for the caller. ScreenshotWhenConnected polls the window on a timer until it
 * is ready or 30 s pass, then saves a picture and closes.
 */
#include "app/AppOptions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "app/MainWnd.h"
#include "base/BuildConstants.h"
#include "base/ProgramInfo.h"

namespace kavelo {

namespace {

constexpr char kProgram[] = "kavelo-dsp";

std::string Usage() {
    return std::string("Usage: ") + kProgram +
           " [OPTION]...\n"
           "Tune the " +
           MODEL_NAME +
           " car-audio amplifier on USB: crossovers, EQ, delays, levels,\n"
           "speaker roles, routing, scenes, calibration and firmware updates.\n\n"
           "  --demo             use a built-in virtual amplifier instead of USB; its\n"
           "                     stored scenes are kept in the user's data folder\n"
           "  --firmware X.Y     the virtual amplifier runs firmware X.Y (for example\n"
           "                     1.17, older than this software expects: the forced\n"
           "                     update starts)\n"
           "  --screenshot FILE  save a PNG of the main window once connected, then quit\n"
           "  -h, --help         display this help and exit\n"
           "      --version      output version information and exit\n\n"
#ifdef _WIN32
           "Without --demo the amplifier (USB 0483:5750) is used; it needs no driver of\n"
           "its own: Windows serves it as an input device (HID).\n";
#else
           "Without --demo the amplifier (USB 0483:5750) is used; the udev rule installed\n"
           "with the program gives the logged-in user access to it.\n";
#endif
}

// A usage error as GNU programs report it: the reason, then where help is.
std::string UsageError(const std::string& reason) {
    return std::string(kProgram) + ": " + reason + "\nTry '" + kProgram +
           " --help' for more information.\n";
}

// "1.17" → 1 and 17; each part a whole number the handshake can carry (0..255).
bool ParseFirmwareVersion(const char* text, int* major, int* minor) {
    // "1.17" gives the parts "1" and "17". "1.2.3" and "117" fail on the part count, and "1.x"
    // fails because toInt rejects it.
    const QStringList parts = QString::fromLocal8Bit(text).split(QLatin1Char('.'));
    if (parts.size() != 2) return false;
    bool okMajor = false;
    bool okMinor = false;
    *major = parts[0].toInt(&okMajor);
    *minor = parts[1].toInt(&okMinor);
    // Each part must fit one byte, so "1.256" is refused.
    return okMajor && okMinor && *major >= 0 && *major <= 255 && *minor >= 0 && *minor <= 255;
}

}  // namespace

AppOptions ParseAppOptions(int argc, char* argv[]) {
    AppOptions options;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Returns at once, so --help wins over everything before it, and nothing after it is
        // checked.
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            options.exitCode = 0;
            options.output = Usage();
            return options;
        }
        if (std::strcmp(arg, "--version") == 0) {
            options.exitCode = 0;
            options.output = VersionText(kProgram);
            return options;
        }
        if (std::strcmp(arg, "--demo") == 0) {
            options.demo = true;
        } else if (std::strcmp(arg, "--firmware") == 0) {
            // The value must follow as the next argument; a missing or malformed one is a usage
            // error with code 2.
            if (i + 1 >= argc || !ParseFirmwareVersion(argv[i + 1], &options.demoFirmwareMajor,
                                                       &options.demoFirmwareMinor)) {
                options.exitCode = 2;
                options.output = UsageError("--firmware needs a version such as 1.17");
                return options;
            }
            // Steps past the version so it is not read as an option.
            ++i;
        } else if (std::strcmp(arg, "--screenshot") == 0) {
            if (i + 1 >= argc) {
                options.exitCode = 2;
                options.output = UsageError("--screenshot needs a file name");
                return options;
            }
            options.screenshot = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strncmp(arg, "-platform", 9) == 0 && i + 1 < argc) {
            ++i;  // Qt's own option
        } else {
            options.exitCode = 2;
            options.output = UsageError(std::string("unrecognized option '") + arg + "'");
            return options;
        }
    }
    // Relies on the major staying negative unless --firmware set it; the flag only makes sense
    // together with --demo.
    if (options.demoFirmwareMajor >= 0 && !options.demo) {
        options.exitCode = 2;
        options.output = UsageError("--firmware is for the virtual amplifier: add --demo");
    }
    return options;
}

void ScreenshotWhenConnected(CMainWnd& window, const QString& path) {
    // The timer is parented to the window, so it is destroyed with it.
    auto* poll = new QTimer(&window);
    // Held by a shared pointer so that the lambda's copy keeps the clock alive as long as the
    // connection.
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, clock, path] {
        const bool ready = window.Controller().IsConnected() && !window.LoadingWindowOpen();
        // Keeps polling every 50 ms until connected with no loading window, or until 30 s have
        // passed. After a timeout, the picture is still taken.
        if (!ready && clock->elapsed() < 30000) return;
        poll->stop();
        if (!ready) std::fprintf(stderr, "screenshot: no connection within 30 s\n");
        // The picture shows the design size (1230 x 650), whatever the screen.
        window.ApplyDpi(96);
        // Lets the DPI change reach the layout before grab() renders the window.
        QApplication::processEvents();
        const bool saved = window.grab().save(path);
        std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "saved" : "cannot write",
                     path.toLocal8Bit().constData());
        // Passes 0 only when the window was ready and the file was written, and 1 otherwise.
        window.Close(ready && saved ? 0 : 1);
    });
    poll->start(50);
}

}  // namespace kavelo
