// Renders one window of the skin to a PNG for reviewing the look:
//   kavelo-screenshot <main|msg|checkbox|name|loading|about|update|force> <out.png>
//                     [en|cn_zh|ru] [dpi]
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "app/MainWnd.h"
#include "app/PromptWindows.h"
#include "device/DeviceLink.h"
#include "device/HidPort.h"
#include "ui/LanguageService.h"
#include "ui/Skin.h"
#include "windows/ForceUpdateWnd.h"
#include "windows/UpdateFwWnd.h"

using namespace kavelo;

// Argument errors return 2 before any QApplication exists, and a failed write returns 1.
int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s <main|msg|checkbox|name|loading|about|update|force> <out.png> "
                     "[lang] [dpi]\n",
                     argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    ApplySkinStyle(app);
    const QString which = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    const QString language = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("en");
    // The language defaults to en and the dpi to 96; a dpi that is not a number becomes 0 through
    // toInt.
    const int dpi = argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 96;

    // Languages are registered and one is chosen before any window is built, so each window's
    // texts come out in that language.
    RegisterLanguages();
    LanguageService::Instance().SetLanguage(language);
    // This holds the text CNameMsgWnd gets a pointer to; it is declared before `window`, so it is
    // destroyed after the window.
    QString name = QStringLiteral("Stage");
    std::unique_ptr<WindowImplBase> window;
    if (which == QLatin1String("main")) {
        // No amplifier, no plug events and a private lock: just the window.
        static HidapiPort noAmplifier;
        CMainWnd::Options options =
            CMainWnd::DetachedOptions(QDir::tempPath() + QStringLiteral("/kavelo-screenshot"));
        // Chosen before the window makes its texts, so values carry the language's units.
        options.language = language;
        auto* w = new CMainWnd(noAmplifier, std::move(options));
        w->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint);
        // Ownership is taken before Create, so the window is freed on every return path.
        window.reset(w);
        w->Create(QStringLiteral("Kavelo DSP Audio"));
    } else if (which == QLatin1String("msg")) {
        auto* w = new CMsgWnd;
        window.reset(w);
        // The message and buttons are set only when Create succeeds; a failed Create is still
        // shown and grabbed as it is.
        if (w->Create(QStringLiteral("msgwnd"))) {
            w->SetMsg(QStringLiteral("${empty_output_tips}"));
            const QString labels[3] = {"${default}", "${cancel}", "${emptied}"};
            w->SetButtons(labels, 3);
        }
    } else if (which == QLatin1String("checkbox")) {
        auto* w = new CMsgCheckBoxWnd;
        window.reset(w);
        if (w->Create(QStringLiteral("msgcbwnd"))) w->SetMsg(QStringLiteral("${link_tips}"));
    } else if (which == QLatin1String("name")) {
        auto* w = new CNameMsgWnd(nullptr, &name);
        window.reset(w);
        if (w->Create(QStringLiteral("namemsgwnd")))
            w->SetTitle(QStringLiteral("${save_as_scene}"));
    } else if (which == QLatin1String("loading")) {
        window.reset(new CLoadingWnd);
        window->Create(QStringLiteral("loadingwnd"));
    } else if (which == QLatin1String("about")) {
        window.reset(new CAboutWnd(nullptr, AboutDeviceInfo{87, 1, 20}));
        window->Create(QStringLiteral("msgwnd"));
    } else if (which == QLatin1String("update") || which == QLatin1String("force")) {
        // The update windows as they open, on a link to no amplifier.
        static HidapiPort noAmplifier;
        // The link refers to the static port and is static itself, so both outlive the update
        // window that holds it.
        static DeviceLink link(noAmplifier);
        if (which == QLatin1String("update")) {
            window.reset(new CUpdateFwWnd(nullptr, link));
        } else {
            const QString folder = QDir::tempPath();
            window.reset(new CForceUpdateWnd(nullptr, link, folder + QStringLiteral("/MCU_UPG.bin"),
                                             folder + QStringLiteral("/FLASH_UPG.bin"), {}));
        }
        window->Create(QStringLiteral("updatefwwnd"));
    } else {
        std::fprintf(stderr, "unknown window %s\n", argv[1]);
        return 2;
    }
    // The dpi is applied after Create and before show, so the first paint already uses it.
    window->ApplyDpi(dpi);
    window->show();
    // A single pass of the event loop lets layout and painting happen before the grab; app.exec()
    // is never entered.
    QApplication::processEvents();
    // grab() renders the widget to a pixmap, and save() picks the image format from the file
    // name's suffix.
    if (!window->grab().save(out)) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
