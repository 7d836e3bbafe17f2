#!/usr/bin/env python3
"""The Windows application under Wine, as a Windows user gets it: each case in
a fresh Wine prefix (a machine nothing was installed on) with a virtual display
of its own.

    app_under_wine.py CASE --deployed DIR --setup SETUP.exe --probe ... \
                      --layouts ... --xvfb ... --xdotool ... --out DIR
    app_under_wine.py --list

Cases:
  deployed   the deployed folder starts on a clean machine (every DLL and
             plugin it loads is in it) and shows its main window, connected
             to the demo amplifier; the session ends (WM_ENDSESSION) while it
             is open: it closes as with its close button, what was typed is
             kept.
  installed  the installer runs silently; the installed kavelo-dsp.exe --demo
             is driven with keys and clicks (main volume, one EQ band), closed
             with its close button, and the installed kavelo-cli.exe reads the
             amplifier back; then the silent uninstall removes every file and
             leaves the user's data.

Exit status 0 passed, 1 failed, 77 skipped (no display could start).
"""

import argparse
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import traceback
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from e2e_support import (MAIN_TITLE, SKIP, TIMEOUT, Failure, Layout, Session,  # noqa: E402
                         Skipped, WindowWatcher)

# Wine starts slowly on a busy machine: its first start in a prefix most.
WINE_TIMEOUT = 300
APP_FOLDER = "Kavelo DSP"
FACTORY_MAIN_VOLUME = 28


def expect(condition, message):
    if not condition:
        raise Failure(message)


def save_png(path, width, height, rows):
    """`rows`: height rows of width RGB triples as bytes."""
    raw = b"".join(b"\0" + row for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def grab_window(display_number, window, geometry, path):
    """Saves what the X server shows of `window` (x, y, w, h on the root) as a
    PNG: GetImage of the root window in ZPixmap format (24-bit depth, 32 bits
    a pixel, little-endian BGRX on Xvfb)."""
    x, y, width, height = geometry
    sock = socket.socket(socket.AF_UNIX)
    sock.connect("/tmp/.X11-unix/X%d" % display_number)

    def read(n):
        data = b""
        while len(data) < n:
            chunk = sock.recv(n - len(data))
            if not chunk:
                raise Failure("the X server closed the connection")
            data += chunk
        return data
    sock.sendall(struct.pack("<BxHHHHxx", ord("l"), 11, 0, 0, 0))
    head = read(8)
    body = read(struct.unpack_from("<H", head, 6)[0] * 4)
    vendor_length = struct.unpack_from("<H", body, 16)[0]
    formats = body[21]
    root = struct.unpack_from("<I", body, 32 + ((vendor_length + 3) & ~3) + 8 * formats)[0]
    # GetImage(format ZPixmap, root, x, y, width, height, all planes)
    sock.sendall(struct.pack("<BBHIhhHHI", 73, 2, 5, root, x, y, width, height, 0xFFFFFFFF))
    reply = read(32)
    if reply[0] != 1:
        raise Failure("GetImage failed (X error %d)" % reply[1])
    data = read(struct.unpack_from("<I", reply, 4)[0] * 4)
    sock.close()
    stride = len(data) // height
    rows = []
    for r in range(height):
        line = data[r * stride:r * stride + width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3] = line[2::4]
        rgb[1::3] = line[1::4]
        rgb[2::3] = line[0::4]
        rows.append(bytes(rgb))
    save_png(path, width, height, rows)


class WineMachine:
    """A fresh Wine prefix on a display of its own, with the window watcher and
    the main window's layout of the end-to-end tests."""

    def __init__(self, args):
        self.args = args
        self._temp = tempfile.mkdtemp(prefix="kavelo-wine-")
        self._xvfb = None
        self.watcher = None
        self.processes = []
        try:
            # The display as the Linux end-to-end tests start it.
            self.display = Session._start_xvfb(self)
            self.env = {k: v for k, v in os.environ.items() if k not in ("WINEPATH", "XAUTHORITY")}
            self.env.update({
                "WINEPREFIX": os.path.join(self._temp, "prefix"),
                "DISPLAY": ":%d" % self.display,
                "WINEDEBUG": "-all",
                "WINEDLLOVERRIDES": "mscoree,mshtml=",
                "LANG": "C.UTF-8",
                "LC_ALL": "C.UTF-8",
            })
            self.watcher = WindowWatcher(self.display)
            self.wine(["wineboot", "--init"], timeout=WINE_TIMEOUT)
            self.layout = self._probe_layout()
        except BaseException:
            self.close()
            raise

    def _probe_layout(self):
        home = os.path.join(self._temp, "probe")
        env = dict(self.env, HOME=home, XDG_DATA_HOME=home + "/data",
                   XDG_CONFIG_HOME=home + "/config", QT_QPA_PLATFORM="xcb")
        result = subprocess.run([self.args.probe], env=env, capture_output=True, text=True,
                                timeout=TIMEOUT * 2)
        if result.returncode != 0:
            raise Failure("layout probe failed (%d): %s" % (result.returncode, result.stderr))
        return Layout(result.stdout, self.args.layouts)

    def unix_path(self, windows_path):
        """Where C:\\... of the prefix is on this machine."""
        drive, rest = windows_path.split(":", 1)
        expect(drive.upper() == "C", "not on drive C: %s" % windows_path)
        return os.path.join(self.env["WINEPREFIX"], "drive_c", *rest.strip("\\").split("\\"))

    def wine(self, command, timeout=WINE_TIMEOUT, check=True):
        result = subprocess.run(["wine"] + command, env=self.env, capture_output=True,
                                timeout=timeout, cwd=self._temp)
        if check and result.returncode != 0:
            raise Failure("wine %s failed (%d):\n%s%s" % (
                " ".join(command), result.returncode, result.stdout.decode(errors="replace"),
                result.stderr.decode(errors="replace")[-3000:]))
        return result

    def wait_idle(self):
        """Until every process of the prefix has ended (an uninstaller runs a
        copy of itself and returns at once)."""
        subprocess.run(["wineserver", "-w"], env=self.env, timeout=WINE_TIMEOUT)

    def xdotool(self, *args):
        result = subprocess.run([self.args.xdotool] + [str(a) for a in args], env=self.env,
                                capture_output=True, text=True, timeout=TIMEOUT)
        if result.returncode != 0:
            raise Failure("xdotool %s failed: %s" % (" ".join(map(str, args)), result.stderr))
        return result.stdout

    def geometry(self, window):
        values = dict(line.split("=", 1)
                      for line in self.xdotool("getwindowgeometry", "--shell", window).split())
        return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))

    def start_app(self, exe, *options):
        """Starts `exe` under Wine and waits for its main window, connected (the
        loading window of the read-back has come and gone)."""
        mark = self.watcher.mark()
        log_path = os.path.join(self._temp, "app-%d.log" % len(self.processes))
        with open(log_path, "w") as log:
            process = subprocess.Popen(["wine", exe] + list(options), env=self.env,
                                       cwd=self._temp, stdout=log, stderr=subprocess.STDOUT)
        self.processes.append(process)

        def output():
            with open(log_path, encoding="utf-8", errors="replace") as f:
                return f.read()[-4000:]

        def connected(events, names):
            if process.poll() is not None:
                raise Failure("%s exited early (%d):\n%s" % (exe, process.returncode, output()))
            recent = events[mark:]
            main = [w for k, w in recent if k == "mapped" and names.get(w) == MAIN_TITLE]
            if not main:
                return None
            # The loading window opens after the main window and closes when
            # the read-back is done. Wine maps frameless windows
            # override-redirect, so a title tells it from a menu or tooltip.
            after = recent[recent.index(("mapped", main[0])):]
            loading = [w for k, w in after if k == "mapped" and w not in main
                       and names.get(w)][:1]
            gone = {w for k, w in after if k in ("unmapped", "destroyed")}
            if loading and loading[0] in gone:
                return main[-1]
            return None
        window = self.watcher.wait(connected, "the main window, connected", WINE_TIMEOUT)
        self.xdotool("windowfocus", "--sync", window)
        return process, window, output

    def click(self, window, control):
        x, y = self.layout.centre(control)
        left, top = self.geometry(window)[:2]
        self.xdotool("mousemove", left + x, top + y, "click", 1)

    def type_into(self, window, control, text):
        self.click(window, control)
        self.xdotool("key", "--delay", 40, "ctrl+a")
        self.xdotool("type", "--delay", 40, "--", text)
        self.xdotool("key", "--delay", 40, "Return")

    def close_app(self, process, window, output):
        self.click(window, "closebtn")
        try:
            code = process.wait(timeout=WINE_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure("the application did not end within %d s after its close button"
                          % WINE_TIMEOUT)
        expect(code == 0, "the application ended with %d:\n%s" % (code, output()))

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        if getattr(self, "env", None):
            subprocess.run(["wineserver", "-k"], env=self.env, capture_output=True)
        if self.watcher:
            self.watcher.close()
        if self._xvfb:
            self._xvfb.terminate()
            try:
                self._xvfb.wait(timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                self._xvfb.kill()
                self._xvfb.wait()
        shutil.rmtree(self._temp, ignore_errors=True)


def deployed(m, args):
    """The deployed folder on a machine without Qt or MinGW: it starts and
    shows its main window, connected (every DLL and plugin it loads is in the
    folder). Then Windows ends the session (logoff, shutdown) while it is open:
    it closes as with its close button, and the volume just typed is in the
    amplifier, as the folder's kavelo-cli.exe reads it back."""
    folder = os.path.join(m._temp, "deployed")
    shutil.copytree(args.deployed, folder)
    process, window, output = m.start_app(os.path.join(folder, "kavelo-dsp.exe"), "--demo")
    # The master field takes dB: -5.5 dB is position 21 of 40.
    m.type_into(window, "edit_main_volume", "-5.5")
    # wineboot --end-session sends WM_QUERYENDSESSION and WM_ENDSESSION to
    # every top-level window of the prefix, as Windows does at logoff.
    m.wine(["wineboot", "--end-session"], check=False)
    try:
        process.wait(timeout=WINE_TIMEOUT)
    except subprocess.TimeoutExpired:
        raise Failure("the application did not end with the session")
    state = json.loads(m.wine([os.path.join(folder, "kavelo-cli.exe"), "--demo", "dump"]).stdout)
    expect(state["mainVolume"] == 21,
           "main volume read back %r after the session ended, typed -5.5 dB (21)\n%s"
           % (state["mainVolume"], output()))


def installed(m, args):
    """Silent install, the installed application driven and read back, silent
    uninstall."""
    m.wine([args.setup, "/S"])
    m.wait_idle()
    local_app_data = m.wine(["cmd", "/c", "echo %LOCALAPPDATA%"]).stdout.decode().strip()
    program_files = m.wine(["cmd", "/c", "echo %ProgramW6432%"]).stdout.decode().strip()
    install_dir = program_files + "\\" + APP_FOLDER
    expect(os.path.isdir(m.unix_path(install_dir)),
           "nothing installed in %s (Wine's user is an administrator)" % install_dir)
    for name in ("kavelo-dsp.exe", "kavelo-cli.exe", "uninstall.exe", "qt.conf",
                 "platforms\\qwindows.dll"):
        expect(os.path.isfile(m.unix_path(install_dir + "\\" + name)), "%s not installed" % name)
    key = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KaveloDsp"
    listed = m.wine(["reg", "query", key, "/v", "UninstallString"], check=False)
    expect(listed.returncode == 0 and b"uninstall.exe" in listed.stdout,
           "no uninstaller in Apps & features:\n%s" % listed.stdout.decode(errors="replace"))
    start_menu = m.wine(["cmd", "/c", "echo %ProgramData%"]).stdout.decode().strip() + \
        "\\Microsoft\\Windows\\Start Menu\\Programs\\Kavelo DSP.lnk"
    expect(os.path.isfile(m.unix_path(start_menu)), "no Start-menu entry %s" % start_menu)

    # The installed application, driven as a user does.
    exe = install_dir + "\\kavelo-dsp.exe"
    cli = install_dir + "\\kavelo-cli.exe"
    process, window, output = m.start_app(exe, "--demo")
    size = m.geometry(window)[2:]
    expect(size == m.layout.size, "main window is %dx%d, laid out %dx%d"
           % (size + m.layout.size))
    # The master field takes dB: -9.2 dB is position 17 of 40.
    m.type_into(window, "edit_main_volume", "-9.2")
    m.type_into(window, "eq_gain_3", "-4.5")
    # A click elsewhere: the typed band is committed and the window redrawn.
    m.click(window, "edit_main_volume")
    if args.out:
        os.makedirs(args.out, exist_ok=True)
        shot = os.path.join(args.out, "main-window-wine.png")
        grab_window(m.display, window, m.geometry(window), shot)
        print("screenshot: %s" % shot)
    m.close_app(process, window, output)

    state = json.loads(m.wine([cli, "--demo", "dump"]).stdout)
    expect(state["mainVolume"] == 17,
           "main volume read back %r, typed -9.2 dB (17)" % state["mainVolume"])
    gains = [band["eqGain"] for band in state["channels"][0]["eqArray"]]
    expect(abs(gains[3] - (-4.5)) < 1e-6 or gains[3] == -45,
           "EQ band 4 of output 1 read back %r, typed -4.5 (all: %s)" % (gains[3], gains))
    info = m.wine([cli, "--demo", "info"]).stdout.decode(errors="replace")
    expect("TRQ5.40AMP" in info, "kavelo-cli info names no amplifier:\n%s" % info)

    state_file = local_app_data + "\\kavelo\\demo-amplifier.json"
    expect(os.path.isfile(m.unix_path(state_file)), "no demo amplifier state in %s" % state_file)
    # Its exit status tells little (it hands over to a copy of itself in the
    # temporary folder): what it removed and kept is checked below.
    m.wine([install_dir + "\\uninstall.exe", "/S"], check=False)
    m.wait_idle()
    left = []
    for root, dirs, files in os.walk(m.unix_path(install_dir)):
        left += [os.path.join(root, f) for f in files + dirs]
    expect(not os.path.exists(m.unix_path(install_dir)),
           "the uninstaller left %s: %s" % (install_dir, left))
    expect(not os.path.exists(m.unix_path(start_menu)), "the Start-menu entry is still there")
    listed = m.wine(["reg", "query", key], check=False)
    expect(listed.returncode != 0, "Apps & features still lists the program")
    expect(os.path.isfile(m.unix_path(state_file)),
           "the uninstaller removed the user's data (%s)" % state_file)


CASES = {"deployed": deployed, "installed": installed}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", nargs="?")
    parser.add_argument("--list", action="store_true")
    for option in ("deployed", "setup", "probe", "layouts", "xvfb", "xdotool", "out"):
        parser.add_argument("--" + option)
    args = parser.parse_args()
    if args.list:
        print("\n".join(CASES))
        return 0
    if args.case not in CASES:
        parser.error("unknown case %r" % args.case)
    for option in ("deployed", "setup", "probe", "out"):
        if getattr(args, option):
            setattr(args, option, os.path.abspath(getattr(args, option)))
    machine = None
    try:
        machine = WineMachine(args)
        CASES[args.case](machine, args)
        print("passed: %s" % args.case)
        return 0
    except Skipped as e:
        print("skipped: %s" % e)
        return SKIP
    except Failure as e:
        print("FAILED: %s" % e)
        return 1
    except Exception:
        traceback.print_exc()
        return 1
    finally:
        if machine:
            machine.close()


if __name__ == "__main__":
    sys.exit(main())
