"""A small client of Chromium's DevTools protocol for the workbench's tests
and benchmark, over the pipe Chromium opens with --remote-debugging-pipe
(file descriptors 3 and 4, messages of JSON ended by a NUL byte): no
network, no WebSocket, nothing beyond Python's standard library and
Debian's chromium.

    with Browser(chromium) as browser:
        page = browser.open("file:///.../workbench.html", 1280, 800)
        page.evaluate("1 + 1")
"""
import base64
import json
import os
import select
import shutil
import subprocess
import tempfile
import time


class ProtocolError(Exception):
    pass


class Browser:
    def __init__(self, chromium, downloads=None):
        self.profile = tempfile.mkdtemp(prefix="quorvin-chromium-")
        self.downloads = downloads or os.path.join(self.profile, "downloads")
        os.makedirs(self.downloads, exist_ok=True)
        to_chromium_read, self._write = os.pipe()
        self._read, from_chromium_write = os.pipe()

        def descriptors():
            # Through numbers above both, so that neither end is lost, and
            # inheritable (dup2 onto itself would keep close-on-exec).
            high_read = os.dup(to_chromium_read) + 10
            os.dup2(to_chromium_read, high_read)
            high_write = high_read + 1
            os.dup2(from_chromium_write, high_write)
            os.dup2(high_read, 3)
            os.dup2(high_write, 4)
            os.close(high_read)
            os.close(high_write)

        self.process = subprocess.Popen(
            [chromium, "--headless", "--remote-debugging-pipe", "--no-sandbox",
             "--disable-gpu", "--disable-quic", "--no-first-run", "--no-default-browser-check",
             "--disable-extensions", "--disable-background-networking", "--disable-sync",
             "--disable-component-update", "--disable-default-apps", "--mute-audio",
             "--allow-file-access-from-files", "--user-data-dir=" + self.profile,
             "about:blank"],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            close_fds=False, preexec_fn=descriptors)
        os.close(to_chromium_read)
        os.close(from_chromium_write)
        self._buffer = b""
        self._next = 0
        self.events = []
        self.send("Browser.setDownloadBehavior",
                  {"behavior": "allow", "downloadPath": self.downloads, "eventsEnabled": True})

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        try:
            self.send("Browser.close", timeout=10)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        for fd in (self._read, self._write):
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)

    def _receive(self, timeout):
        deadline = time.monotonic() + timeout
        while b"\0" not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise ProtocolError("no answer from chromium in %.0f s" % timeout)
            ready, _, _ = select.select([self._read], [], [], left)
            if ready:
                chunk = os.read(self._read, 1 << 20)
                if not chunk:
                    raise ProtocolError("chromium closed the pipe")
                self._buffer += chunk
        message, self._buffer = self._buffer.split(b"\0", 1)
        return json.loads(message)

    def send(self, method, params=None, session=None, timeout=60):
        self._next += 1
        message = {"id": self._next, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        data = json.dumps(message).encode() + b"\0"
        while data:
            data = data[os.write(self._write, data):]
        while True:
            reply = self._receive(timeout)
            if reply.get("id") == self._next:
                if "error" in reply:
                    raise ProtocolError("%s: %s" % (method, reply["error"]))
                return reply.get("result", {})
            self.events.append(reply)

    def wait_event(self, method, timeout=60, session=None, matching=None):
        """The first event of method (from the session) seen or to come."""
        deadline = time.monotonic() + timeout
        while True:
            for i, event in enumerate(self.events):
                if event.get("method") == method and (session is None or
                                                      event.get("sessionId") == session):
                    if matching is None or matching(event.get("params", {})):
                        return self.events.pop(i)
            left = deadline - time.monotonic()
            if left <= 0:
                raise ProtocolError("no %s in %.0f s" % (method, timeout))
            self.events.append(self._receive(left))

    def open(self, url, width, height, touch=False, scale=1):
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget",
                            {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self, session)
        page.send("Page.enable")
        page.send("Runtime.enable")
        page.send("DOM.enable")
        page.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": scale,
                   "mobile": touch})
        if touch:
            page.send("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
        page.navigate(url)
        return page


class Page:
    def __init__(self, browser, session):
        self.browser = browser
        self.session = session

    def send(self, method, params=None, timeout=60):
        return self.browser.send(method, params, self.session, timeout)

    def navigate(self, url):
        self.browser.events = [e for e in self.browser.events
                               if e.get("method") != "Page.loadEventFired"]
        self.send("Page.navigate", {"url": url})
        self.browser.wait_event("Page.loadEventFired", session=self.session)

    def reload(self):
        self.browser.events = [e for e in self.browser.events
                               if e.get("method") != "Page.loadEventFired"]
        self.send("Page.reload", {"ignoreCache": True})
        self.browser.wait_event("Page.loadEventFired", session=self.session)

    def evaluate(self, expression, timeout=60):
        result = self.send("Runtime.evaluate",
                           {"expression": expression, "returnByValue": True,
                            "awaitPromise": True}, timeout)
        if "exceptionDetails" in result:
            raise ProtocolError("%s: %s" % (expression[:80], json.dumps(result["exceptionDetails"])[:2000]))
        return result["result"].get("value")

    def wait_for(self, expression, timeout=30):
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() > deadline:
                raise ProtocolError("waited %.0f s for %s" % (timeout, expression))
            time.sleep(0.05)

    def centre(self, selector):
        box = self.evaluate(
            "(() => { const e = document.querySelector(%s); e.scrollIntoView({block: 'center'});"
            " const r = e.getBoundingClientRect();"
            " return [r.left + r.width / 2, r.top + r.height / 2]; })()" % json.dumps(selector))
        return box

    def click_at(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.send("Input.dispatchMouseEvent",
                      {"type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})

    def tap_at(self, x, y):
        self.send("Input.dispatchTouchEvent",
                  {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
        self.send("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def click(self, selector):
        x, y = self.centre(selector)
        self.click_at(x, y)

    KEYS = {
        "Tab": (9, "Tab"), "Enter": (13, "Enter"), "ArrowDown": (40, "ArrowDown"),
        "ArrowUp": (38, "ArrowUp"), "Home": (36, "Home"), "End": (35, "End"),
        "Escape": (27, "Escape"), "Space": (32, "Space"),
    }

    def key(self, key, modifiers=0):
        """A key press: a named key (KEYS) or a single character."""
        if key in self.KEYS:
            code, name = self.KEYS[key]
            params = {"key": key if key != "Space" else " ", "code": name,
                      "windowsVirtualKeyCode": code, "modifiers": modifiers}
            text = {"Enter": "\r", "Space": " "}.get(key)
        else:
            upper = key.upper()
            params = {"key": key, "code": "Key" + upper if upper.isalpha() else "Digit" + key,
                      "windowsVirtualKeyCode": ord(upper), "modifiers": modifiers}
            text = key if modifiers == 0 else None
        down = dict(params, type="keyDown" if text is None else "keyDown")
        if text is not None:
            down["text"] = text
        self.send("Input.dispatchKeyEvent", down)
        self.send("Input.dispatchKeyEvent", dict(params, type="keyUp"))

    def set_files(self, selector, paths):
        node = self.send("Runtime.evaluate",
                         {"expression": "document.querySelector(%s)" % json.dumps(selector)})
        self.send("DOM.setFileInputFiles",
                  {"files": paths, "objectId": node["result"]["objectId"]})
        self.evaluate("document.querySelector(%s).dispatchEvent(new Event('change'))"
                      % json.dumps(selector))

    def drop(self, selector, paths):
        """Drags files from outside the page and drops them on selector."""
        x, y = self.centre(selector)
        data = {"items": [], "files": paths, "dragOperationsMask": 1}
        for kind in ("dragEnter", "dragOver", "drop"):
            self.send("Input.dispatchDragEvent", {"type": kind, "x": x, "y": y, "data": data})

    def screenshot(self, path):
        data = self.send("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def download(self, selector, timeout=30):
        """Clicks selector and gives the bytes of the file it downloads."""
        browser = self.browser
        browser.events = [e for e in browser.events
                          if not e.get("method", "").startswith("Browser.download")]
        self.click(selector)
        begun = browser.wait_event("Browser.downloadWillBegin", timeout)
        guid = begun["params"]["guid"]
        browser.wait_event("Browser.downloadProgress", timeout,
                           matching=lambda p: p.get("guid") == guid and p.get("state") == "completed")
        path = os.path.join(browser.downloads, begun["params"]["suggestedFilename"])
        with open(path, "rb") as f:
            data = f.read()
        os.remove(path)
        return begun["params"]["suggestedFilename"], data
